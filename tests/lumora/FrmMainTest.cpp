/*
 * Drives a TfrmMain window through its child widgets, found by object name. It checks the 8-bit
 * code in Segments(), the five result fields, the generated table in the memo, the .poc pin-out
 * files, and the read-back window. The pin selectors, bit order and inversion together decide how
 * lit segments map to the code. Several tests show that changing any of them drops the shown table
 * and its mode. ScriptedRunner answers the modal dialogs of one click in the order they were
 * queued (a file name, Escape, or a callback on the dialog) and records each dialog's title or
 * "caption|text".
 */
#include "lumora/ufrmMain.h"
#include "lumora/PocFile.h"
#include "lumora/ufrmReadTable.h"
#include "support/FileBytes.h"
#include "support/ScriptedRunner.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <sys/stat.h>

using lumora::TfrmMain;

namespace {

// gtest builds a new fixture for each test, so every test starts from a newly constructed window.
class LumoraWindow : public ::testing::Test {
protected:
    TfrmMain w;

    // Looks up a child by object name. A missing control is recorded as a test failure, and null
    // is returned to the caller.
    template <class T>
    T *get(const char *name)
    {
        T *c = w.findChild<T *>(QString::fromLatin1(name));
        if (!c)
            ADD_FAILURE() << "no control " << name;
        return c;
    }
    // The eight selectors are named Pin0_ComboBox to Pin7_ComboBox, and each one's index is the
    // segment chosen for that pin.
    QComboBox *pin(int k) { return get<QComboBox>(QStringLiteral("Pin%1_ComboBox").arg(k).toLatin1().constData()); }
    QComboBox *reverse() { return get<QComboBox>("ReverseMode_ComboBox"); }
    QComboBox *tableMode() { return get<QComboBox>("CreateAllResult_ComboBox"); }
    QCheckBox *inverse() { return get<QCheckBox>("Inverse_CheckBox"); }
    QPlainTextEdit *memo() { return get<QPlainTextEdit>("ResultAll_Memo"); }
    // Segment panels are named by letter, from SegmA_Panel to SegmH_Panel.
    QWidget *segment(char letter) { return get<QWidget>(QStringLiteral("Segm%1_Panel").arg(letter).toLatin1().constData()); }
    void click(const char *button)
    {
        auto *b = get<QPushButton>(button);
        ASSERT_TRUE(b->isEnabled());
        b->click();
    }
    // Asserts the action is enabled before triggering it, so a disabled menu entry fails the test.
    void trigger(const char *action)
    {
        auto *a = get<QAction>(action);
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
    }
    // The five result fields, in their order.
    QStringList results()
    {
        QStringList r;
        // The order is decimal, C hex, Pascal hex, C binary, then plain binary. kDark follows the
        // same order.
        for (const char *n : {"Result_Int_Edit", "Result_HexC_Edit", "Result_HexP_Edit", "Resilt_BitsC_Edit",
                              "Resilt_Bits_Edit"})
            r << get<QLineEdit>(n)->text();
        return r;
    }
    std::array<int, 8> pins()
    {
        std::array<int, 8> p{};
        for (int k = 0; k < 8; ++k)
            p[k] = pin(k)->currentIndex();
        return p;
    }
    // A segment counts as lit only when its panel background is exactly SegmOnColor.
    bool lit(char letter) { return segment(letter)->palette().color(QPalette::Window) == TfrmMain::SegmOnColor; }
};

// The identity assignment: pin k drives segment k.
const std::array<int, 8> kDefault{0, 1, 2, 3, 4, 5, 6, 7};
// The five result strings for code 0.
const QStringList kDark{"0", "0x00", "$00", "0b00000000", "00000000"};

// Next dialog: an error box with caption "Error"; records it and presses OK.
void thenErrorBox(ScriptedRunner &script)
{
    // Fails the test if the next dialog is not a critical box with only OK. Pressing OK closes it,
    // so the code under test can continue.
    script.then([](QDialog &d) {
        auto *box = qobject_cast<QMessageBox *>(&d);
        ASSERT_TRUE(box) << d.metaObject()->className();
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        box->button(QMessageBox::Ok)->click();
    });
}

} // namespace

TEST_F(LumoraWindow, StartsWithDefaultsAndCodeZero)
{
    // The window has a fixed size, because its minimum and maximum are equal, and it cannot be
    // maximized.
    EXPECT_EQ(w.windowTitle(), "Lumora (ver 1.1)");
    EXPECT_EQ(w.minimumSize(), QSize(697, 233));
    EXPECT_EQ(w.maximumSize(), QSize(697, 233));
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(pins(), kDefault);
    EXPECT_EQ(pin(7)->itemText(7), "H (.)");
    EXPECT_EQ(reverse()->currentText(), "Direct pins (0 to 7)");
    EXPECT_EQ(reverse()->itemText(1), "Reverse pins (7 to 0)");
    EXPECT_FALSE(inverse()->isChecked());
    // The table mode starts with no selection, shown as index -1, and six modes to choose from.
    EXPECT_EQ(tableMode()->currentIndex(), -1);
    EXPECT_EQ(tableMode()->count(), 6);
    EXPECT_TRUE(memo()->toPlainText().isEmpty());
    EXPECT_EQ(w.Segments(), 0);
    EXPECT_EQ(results(), kDark);
    for (char s : QByteArray("ABCDEFGH"))
        EXPECT_FALSE(lit(s)) << s;
    // The colour of an unlit segment.
    EXPECT_EQ(segment('A')->palette().color(QPalette::Window), QColor(0, 64, 0));
}

TEST_F(LumoraWindow, SegmentClickTogglesAndResultsFollow)
{
    // With the default pins, segment A is bit 0, so one click gives code 1.
    QTest::mouseClick(segment('A'), Qt::LeftButton);
    EXPECT_EQ(w.Segments(), 0x01);
    EXPECT_TRUE(lit('A'));
    EXPECT_EQ(segment('A')->palette().color(QPalette::Window), QColor(0, 255, 0));
    EXPECT_EQ(results(), QStringList({"1", "0x01", "$01", "0b00000001", "00000001"}));

    for (char s : QByteArray("BDEG"))
        QTest::mouseClick(segment(s), Qt::LeftButton);
    // Worked example: A, B, D, E and G are bits 0, 1, 3, 4 and 6, and 0x01 + 0x02 + 0x08 + 0x10 +
    // 0x40 = 0x5B, which is 91.
    EXPECT_EQ(w.Segments(), 0x5B);
    EXPECT_EQ(results(), QStringList({"91", "0x5B", "$5B", "0b01011011", "01011011"}));

    QTest::mouseClick(segment('A'), Qt::LeftButton);
    EXPECT_FALSE(lit('A'));
    // A second click on A clears bit 0 again: 0x5B becomes 0x5A, which is 90.
    EXPECT_EQ(w.Segments(), 0x5A);
    EXPECT_EQ(results()[0], "90");

    QTest::mouseClick(segment('H'), Qt::RightButton); // opens the menu, toggles nothing
    EXPECT_EQ(w.Segments(), 0x5A);
    // Closes the context menu that the right click opened.
    for (QMenu *m : w.findChildren<QMenu *>())
        m->close();
}

TEST_F(LumoraWindow, RightClickInTheIndicatorOpensTheSymbolMenu)
{
    auto *menu = get<QMenu>("Symbol_PopupMenu");
    for (const char *where : {"SegmG_Panel", "Ind_Panel"}) {
        QWidget *target = get<QWidget>(where);
        // The event is sent straight to the panel, so both a segment panel and the surrounding
        // indicator panel are shown to open the same menu.
        QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(2, 2), target->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(target, &ev);
        EXPECT_TRUE(menu->isVisible()) << where;
        menu->close();
    }
}

TEST_F(LumoraWindow, SymbolMenuSetsEachPatternAndPutsOutThePoint)
{
    auto *menu = get<QMenu>("Symbol_PopupMenu");
    QStringList top;
    for (QAction *a : menu->actions())
        top << a->text();
    EXPECT_EQ(top, QStringList({"Digits", "Letters", "Symbols", "Clear", "About..."}));

    struct Entry {
        const char *action;
        const char *caption;
        quint8 pattern;
    };
    // The caption and the resulting code for each menu entry, in the menu's object names.
    const Entry entries[] = {
        {"pmi0", "0", 0x3F},     {"pmi1", "1", 0x06},     {"pmi2", "2", 0x5B},         {"pmi3", "3", 0x4F},
        {"pmi4", "4", 0x66},     {"pmi5", "5", 0x6D},     {"pmi6", "6", 0x7D},         {"pmi7", "7", 0x07},
        {"pmi8", "8", 0x7F},     {"pmi9", "9", 0x6F},     {"pmiA", "A", 0x77},         {"pmiB", "B", 0x7C},
        {"pmiC", "C", 0x39},     {"pmiD", "D", 0x5E},     {"pmiE", "E", 0x79},         {"pmiF", "F", 0x71},
        {"pmiG", "G", 0x3D},     {"pmiH", "H", 0x76},     {"pmiJ", "J", 0x1E},         {"pmiL", "L", 0x38},
        {"pmiP", "P", 0x73},     {"pmiQ", "Q", 0x67},     {"pmiR", "R", 0x31},         {"pmiT", "T", 0x78},
        {"pmiU", "U", 0x3E},     {"pmiY", "Y", 0x6E},     {"pmiMinus", " -", 0x40},    {"pmiDownMinus", "_", 0x08},
        {"pmiUpMinus", "\u00AF", 0x01}, {"pmiAngle", "\u00B0", 0x63}, {"pmiAngleMin", "'", 0x02},
        {"pmiAngleSec", "\"", 0x22}, {"pmiClear", "Clear", 0x00},
    };
    for (const Entry &e : entries) {
        SCOPED_TRACE(e.action);
        // Lighting the point before each entry shows that every menu pattern clears it.
        QTest::mouseClick(segment('H'), Qt::LeftButton); // light the point first
        trigger(e.action);
        EXPECT_EQ(get<QAction>(e.action)->text(), QString::fromUtf8(e.caption));
        EXPECT_EQ(w.Segments(), e.pattern);
        EXPECT_FALSE(lit('H'));
        // Segment A follows bit 0 of each pattern.
        EXPECT_EQ(lit('A'), bool(e.pattern & 0x01));
        EXPECT_EQ(results()[0], QString::number(e.pattern));
    }
    // "I" is one fixed pattern of its own, told apart from "1" and without the point.
    trigger("pmiI");
    // Compared with two values taken from the table above, and with the point bit that this test
    // relies on for H.
    EXPECT_NE(w.Segments(), 0x06);
    EXPECT_NE(w.Segments(), 0x00);
    EXPECT_FALSE(w.Segments() & 0x80);
    const quint8 i = w.Segments();
    trigger("pmi8");
    trigger("pmiI");
    EXPECT_EQ(w.Segments(), i);
}

TEST_F(LumoraWindow, TableFollowsModeAndAnySelectorChangeClearsIt)
{
    tableMode()->setCurrentIndex(0);
    const QString table0 = memo()->toPlainText();
    // 14 blocks are the header line, "{", ten rows, "};" and the empty block after the final
    // newline. The 16-row mode below gives 20 in the same way.
    EXPECT_EQ(memo()->document()->blockCount(), 14);
    EXPECT_TRUE(table0.startsWith("unsigned char Lumora[10] =\n{\n  0x3F, // 0\n")) << table0.toStdString();
    EXPECT_TRUE(table0.endsWith("  0x6F // 9\n};\n")) << table0.toStdString();
    tableMode()->setCurrentIndex(3);
    EXPECT_EQ(memo()->document()->blockCount(), 20);
    EXPECT_TRUE(memo()->toPlainText().endsWith("  0x71 // F\n};\n"));

    // The pattern being edited plays no part in the table.
    trigger("pmi2");
    tableMode()->setCurrentIndex(0);
    // The table is built from fixed symbols, so the code being edited leaves it unchanged.
    EXPECT_EQ(memo()->toPlainText(), table0);

    struct Change {
        const char *name;
        std::function<void()> act;
    };
    // Each change starts from default pins with mode 1 shown, so only the one change under test
    // can be what clears the table.
    const Change changes[] = {
        {"pin selector", [&] { pin(3)->setCurrentIndex(5); }},
        {"bit order", [&] { reverse()->setCurrentIndex(1); }},
        {"inverse click", [&] { QTest::mouseClick(inverse(), Qt::LeftButton, {}, QPoint(5, 8)); }},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.name);
        w.PinOutDef_ButtonClick();
        tableMode()->setCurrentIndex(1);
        ASSERT_FALSE(memo()->toPlainText().isEmpty());
        c.act();
        EXPECT_EQ(tableMode()->currentIndex(), -1);
        EXPECT_TRUE(memo()->toPlainText().isEmpty());
    }
    // Inversion now on, bit order reversed (Pin cfg def set it back only before the last change).
    EXPECT_TRUE(inverse()->isChecked());
    // Choosing the mode again rebuilds under the new settings.
    tableMode()->setCurrentIndex(2);
    // With inversion, digit 0's 0x3F becomes $C0, and 1's 0x06 becomes $F9.
    EXPECT_TRUE(memo()->toPlainText().contains("  $C0, // 0\n  $F9, // 1\n  $A4, // 2\n"))
        << memo()->toPlainText().toStdString();
}

TEST_F(LumoraWindow, RepeatedSegmentEmptiesResultsAndRefusesTables)
{
    trigger("pmi2");
    pin(1)->setCurrentIndex(0); // pins 0 and 1 both on A
    // Two pins on one segment leave no valid code, so all five fields are blank and the table is
    // refused.
    EXPECT_EQ(results(), QStringList({"", "", "", "", ""}));
    tableMode()->setCurrentIndex(3);
    EXPECT_TRUE(memo()->toPlainText().isEmpty());

    pin(0)->setCurrentIndex(1); // swapped pair: usable again
    // Pins 0 and 1 now drive B and A. Both bits are set in 0x5B, so the swap does not change it.
    EXPECT_EQ(results(), QStringList({"91", "0x5B", "$5B", "0b01011011", "01011011"}));
    tableMode()->setCurrentIndex(0);
    // Digit 1 is B and C. With B now on bit 0 and C on bit 2, the code is 0x05.
    EXPECT_TRUE(memo()->toPlainText().contains("  0x05, // 1\n")) << memo()->toPlainText().toStdString();
}

TEST_F(LumoraWindow, PinCfgDefRestoresPinsButKeepsInversion)
{
    inverse()->setChecked(true);
    // Inversion alone turns code 0 into 255.
    EXPECT_EQ(results()[0], "255");
    pin(0)->setCurrentIndex(7);
    pin(7)->setCurrentIndex(0);
    reverse()->setCurrentIndex(1);
    trigger("pmi1");
    tableMode()->setCurrentIndex(0);
    ASSERT_FALSE(memo()->toPlainText().isEmpty());

    click("PinOutDef_Button");
    EXPECT_EQ(pins(), kDefault);
    EXPECT_EQ(reverse()->currentIndex(), 0);
    EXPECT_TRUE(inverse()->isChecked());
    EXPECT_EQ(w.Segments(), 0x06);
    // Code 0x06 inverted is 0xF9, which is 249. The inversion set before the reset still applies.
    EXPECT_EQ(results(), QStringList({"249", "0xF9", "$F9", "0b11111001", "11111001"}));
    // The table was built for the old pins.
    EXPECT_EQ(tableMode()->currentIndex(), -1);
    EXPECT_TRUE(memo()->toPlainText().isEmpty());

    // Nothing changes when the pins are default already: the table stays.
    tableMode()->setCurrentIndex(2);
    const QString table = memo()->toPlainText();
    // The pins are already default, so this click leaves the selected mode and the table as they
    // were.
    click("PinOutDef_Button");
    EXPECT_EQ(tableMode()->currentIndex(), 2);
    EXPECT_EQ(memo()->toPlainText(), table);
}

TEST_F(LumoraWindow, SaveAndLoadRoundTrip)
{
    QTemporaryDir dir;
    const std::array<int, 8> custom{1, 2, 0, 3, 4, 5, 7, 6};
    for (int k = 0; k < 8; ++k)
        pin(k)->setCurrentIndex(custom[k]);
    reverse()->setCurrentIndex(1);
    {
        ScriptedRunner script;
        script.thenFile(dir.filePath("board")); // the default extension is added
        click("SaveOPCfg_Button");
        EXPECT_EQ(script.seen(), QStringList({"Save pinout config"}));
    }
    const QString path = dir.filePath("board.poc");
    // The file holds one section with one line per pin and the bit order as RM.
    EXPECT_EQ(readBytes(path), "[LMPOC]\nPIN0=1\nPIN1=2\nPIN2=0\nPIN3=3\nPIN4=4\nPIN5=5\nPIN6=7\nPIN7=6\nRM=1\n");

    click("PinOutDef_Button");
    // Changes the pins, the pattern and the table before the load, so the checks below can show
    // what the load replaces.
    trigger("pmiA");
    tableMode()->setCurrentIndex(0);
    {
        ScriptedRunner script;
        script.thenFile(path);
        click("LoadOPCfg_Button");
        EXPECT_EQ(script.seen(), QStringList({"Load pinout config"}));
    }
    EXPECT_EQ(pins(), custom);
    EXPECT_EQ(reverse()->currentIndex(), 1);
    // A load shows the code under the loaded pins at once and drops the old table.
    // A (bit 0 -> 1), B (1 -> 2), C (2 -> 0), E, F, G (6 -> 7) = 0xB7, reversed 0xED.
    EXPECT_EQ(results(), QStringList({"237", "0xED", "$ED", "0b11101101", "11101101"}));
    EXPECT_EQ(tableMode()->currentIndex(), -1);
    EXPECT_TRUE(memo()->toPlainText().isEmpty());

    // Cancelling either dialog changes nothing and shows nothing else.
    ScriptedRunner script;
    // One Escape for each of the two dialogs opened below.
    script.thenEscape();
    script.thenEscape();
    click("LoadOPCfg_Button");
    click("SaveOPCfg_Button");
    EXPECT_EQ(pins(), custom);
    EXPECT_EQ(script.seen(), QStringList({"Load pinout config", "Save pinout config"}));
}

TEST_F(LumoraWindow, RmTwoLoadsReversedAndSavesAsOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("rm.poc");
    // PIN3=259 is expected to load as 3 (259 − 256), and RM=2 is expected to load as reversed
    // order.
    writeBytes(path, "[LMPOC]\nPIN0=0\nPIN1=1\nPIN2=2\nPIN3=259\nPIN4=4\nPIN5=5\nPIN6=6\nPIN7=7\nRM=2\n");
    ScriptedRunner script;
    script.thenFile(path);
    // The first file name answers the load dialog and the second answers the save dialog.
    script.thenFile(path);
    click("LoadOPCfg_Button");
    EXPECT_EQ(pins(), kDefault);
    EXPECT_EQ(reverse()->currentIndex(), 1);
    click("SaveOPCfg_Button");
    // The save writes the values the window ended up with, not the ones that were read.
    EXPECT_TRUE(readBytes(path).contains("PIN3=3\nPIN4=4\nPIN5=5\nPIN6=6\nPIN7=7\nRM=1\n")) << readBytes(path).constData();
}

TEST_F(LumoraWindow, BadFilesShowTheirMessageAndChangeNothing)
{
    QTemporaryDir dir;
    const QByteArray good = "PIN0=0\nPIN1=1\nPIN2=2\nPIN4=4\nPIN5=5\nPIN6=6\nPIN7=7\n";
    struct Case {
        const char *name;
        std::optional<QByteArray> content; // nullopt: the name does not exist
        const char *message;
    };
    QByteArray big = "[LMPOC]\n" + good;
    // The extra bytes push the file past kPocMaxFileSize, which gives the open error instead of
    // the data error.
    big += QByteArray(int(lumora::kPocMaxFileSize), '#');
    const Case cases[] = {
        {"pin3 missing", "[LMPOC]\nPIN3=\n" + good, "Error|Load data error!"},
        {"pin3 8", "[LMPOC]\nPIN3=8\n" + good, "Error|Load data error!"},
        {"pin3 -1", "[LMPOC]\nPIN3=-1\n" + good, "Error|Load data error!"},
        {"pin3 abc", "[LMPOC]\nPIN3=abc\n" + good, "Error|Load data error!"},
        {"no section", "[Pins]\nPIN3=3\n" + good, "Error|Load data error!"},
        {"empty", QByteArray(), "Error|Load data error!"},
        {"junk", QByteArray("\x7f" "ELF\x02\x01\x01\x00\x00\x00[LMPOC]\nPIN0=0", 25), "Error|Load data error!"},
        {"does not exist", std::nullopt, "Error|Load data error!"},
        {"too large", big, "Error|Open file error. Code: 27"},
    };
    // A state that is not the default, with a table shown.
    pin(0)->setCurrentIndex(1);
    pin(1)->setCurrentIndex(0);
    inverse()->setChecked(true);
    trigger("pmi4");
    // A custom state with a table shown, so the checks in the loop can show that a failed load
    // leaves all of it in place.
    tableMode()->setCurrentIndex(4);
    const auto before = pins();
    const QStringList resultsBefore = results();
    const QString tableBefore = memo()->toPlainText();
    ASSERT_FALSE(tableBefore.isEmpty());

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One file per case, with spaces in the name turned into underscores.
        const QString path = dir.filePath(QStringLiteral("case_%1.poc").arg(QString::fromLatin1(c.name).replace(' ', '_')));
        if (c.content)
            writeBytes(path, *c.content);
        ScriptedRunner script;
        script.thenFile(path);
        thenErrorBox(script);
        click("LoadOPCfg_Button");
        // Each failed load shows the load dialog and then exactly one error box.
        EXPECT_EQ(script.seen(), QStringList({"Load pinout config", c.message}));
        EXPECT_EQ(pins(), before);
        // The bit order stays at direct in every case.
        EXPECT_EQ(reverse()->currentIndex(), 0);
        EXPECT_EQ(results(), resultsBefore);
        EXPECT_EQ(tableMode()->currentIndex(), 4);
        EXPECT_EQ(memo()->toPlainText(), tableBefore);
    }
}

TEST_F(LumoraWindow, FailedSaveShowsTheSystemCodeAndKeepsTheFile)
{
    QTemporaryDir dir;
    // A NUL byte: the file cannot be kept line for line, so it is refused.
    const QString path = dir.filePath("binary.poc");
    // The explicit length of 25 keeps the embedded NUL byte, which would otherwise end the
    // literal.
    const QByteArray old("[LMPOC]\nPIN0=7\n\0[Other]\nx=1\n", 25);
    writeBytes(path, old);
    ScriptedRunner script;
    script.thenFile(path);
    thenErrorBox(script);
    click("SaveOPCfg_Button");
    // The message gives the error code and the path, and explains why the file was refused.
    EXPECT_EQ(script.seen(),
              QStringList({"Save pinout config", "Error|Save file error. Code: 84\n\"" + path
                                                     + "\" was left unchanged: it holds NUL bytes, so it is no "
                                                       "plain text."}));
    // The failed save leaves the existing file byte for byte as it was.
    EXPECT_EQ(readBytes(path), old);
}

TEST_F(LumoraWindow, AboutBox)
{
    ScriptedRunner script;
    script.then([](QDialog &d) {
        auto *box = qobject_cast<QMessageBox *>(&d);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->windowTitle(), "About Lumora");
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        // The about text has exactly three lines.
        EXPECT_EQ(box->text().split('\n').size(), 3);
        box->button(QMessageBox::Ok)->click();
    });
    trigger("pmiAbout");
    // Only the about box was opened.
    EXPECT_EQ(script.seen().size(), 1);
}

namespace {

// The read-back window's rows as "index|code|symbol".
QStringList readBackRows(QTableWidget *t)
{
    QStringList rows;
    for (int r = 0; r < t->rowCount(); ++r)
        rows << t->item(r, 0)->text() + '|' + t->item(r, 1)->text() + '|' + t->item(r, 2)->text();
    return rows;
}

} // namespace

TEST_F(LumoraWindow, ReadTableDecodesWithThePinsInForceAndShowsAChosenRow)
{
    // A board with pins 0..2 rotated and reversed order; its hex table.
    for (int k = 0; k < 3; ++k)
        pin(k)->setCurrentIndex((k + 1) % 3);
    // Pins 0, 1 and 2 now drive segments B, C and A, and bit order is reversed before the 16-entry
    // hex table is made.
    reverse()->setCurrentIndex(1);
    tableMode()->setCurrentIndex(3);
    const QString table = memo()->toPlainText();

    click("ReadTable_Button");
    auto *win = w.findChild<QWidget *>("frmReadTable");
    ASSERT_TRUE(win);
    EXPECT_TRUE(win->isVisible());
    auto *text = win->findChild<QPlainTextEdit *>("Table_Memo");
    auto *rows = win->findChild<QTableWidget *>("Rows_Table");
    auto *status = win->findChild<QLabel *>("Status_Label");
    ASSERT_TRUE(text && rows && status);
    text->setPlainText(table);
    // When the check fails, the status text is printed to show why no rows were read.
    ASSERT_EQ(rows->rowCount(), 16) << status->text().toStdString();
    // Reading the table back under the same pins yields the 16 symbols in order.
    EXPECT_EQ(status->text(), "16 entries, read with the current pin assignment.");
    QStringList symbols;
    for (int r = 0; r < 16; ++r)
        symbols << rows->item(r, 2)->text();
    EXPECT_EQ(symbols.join(""), "0123456789ABCDEF");
    EXPECT_EQ(rows->item(11, 0)->text(), "11");
    EXPECT_EQ(rows->item(11, 1)->text(), table.split('\n')[13].mid(2, 4));

    // Clicking a row lights its segments; the five fields show its code again.
    const QRect cell = rows->visualItemRect(rows->item(11, 2));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, cell.center());
    // Clicking row 11, symbol B, shows the decoded segment pattern rather than the raw code in the
    // table.
    EXPECT_EQ(w.Segments(), 0x7C);
    EXPECT_TRUE(lit('C'));
    EXPECT_FALSE(lit('A'));
    EXPECT_EQ(results()[1], rows->item(11, 1)->text());

    // The same text under other pins reads differently, at once.
    reverse()->setCurrentIndex(0);
    EXPECT_EQ(rows->rowCount(), 16);
    // Direct order no longer decodes the first code as "0".
    EXPECT_NE(rows->item(0, 2)->text(), "0");
    pin(0)->setCurrentIndex(pin(1)->currentIndex());
    // Two pins on one segment empty the rows and explain why in the status text.
    EXPECT_EQ(rows->rowCount(), 0);
    EXPECT_EQ(status->text(), "The pin assignment is not usable: two pins drive the same segment.");
    click("PinOutDef_Button");
    text->setPlainText("x[] = { 0x80, 0x49, 0 };");
    // Point alone decodes as ".", a pattern with no known symbol as "no symbol", and 0 as "blank".
    EXPECT_EQ(readBackRows(rows), QStringList({"0|0x80|.", "1|0x49|no symbol", "2|0|blank"}));
    text->setPlainText("x[] = { 0x80, 0x1FF };");
    EXPECT_EQ(rows->rowCount(), 0);
    // One value that does not fit a byte rejects the whole text and gives its line in the status.
    EXPECT_EQ(status->text(), "Line 1: \"0x1FF\" is not a byte value in C");

    // The button brings the one window up again rather than a second one.
    click("ReadTable_Button");
    // A second click reuses the existing read-back window.
    EXPECT_EQ(w.findChildren<lumora::TfrmReadTable *>().size(), 1);
}

TEST_F(LumoraWindow, ReadTableOpensASourceFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("segments.pas");
    // The file holds a byte that is not valid UTF-8.
    writeBytes(path, "{ \xe9tat } Seg: array[0..1] of Byte = ($3F, $06);\n");
    click("ReadTable_Button");
    lumora::TfrmReadTable *win = w.ReadTableWindow();
    ASSERT_TRUE(win);
    {
        ScriptedRunner script;
        script.thenFile(path);
        win->OpenFile_ButtonClick();
        EXPECT_EQ(script.seen(), QStringList({"Open code table"}));
    }
    EXPECT_EQ(readBackRows(win->findChild<QTableWidget *>("Rows_Table")), QStringList({"0|$3F|0", "1|$06|1"}));
    // The test expects that byte to appear as é in the loaded text.
    EXPECT_TRUE(win->findChild<QPlainTextEdit *>("Table_Memo")->toPlainText().startsWith(u"{ \u00e9tat }"));

    ScriptedRunner script;
    // A file that does not exist gives one error box after the file dialog.
    script.thenFile(dir.filePath("missing.c"));
    thenErrorBox(script);
    win->OpenFile_ButtonClick();
    EXPECT_EQ(script.seen().size(), 2);
    // The failed open keeps the rows that were read before.
    EXPECT_EQ(win->findChild<QTableWidget *>("Rows_Table")->rowCount(), 2);
}

// A file named on the command line loads as "Load" does, messages included.
TEST_F(LumoraWindow, LoadPocFileAsFromTheCommandLine)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("board.poc");
    writeBytes(good, "[LMPOC]\nPIN0=1\nPIN1=0\nPIN2=2\nPIN3=3\nPIN4=4\nPIN5=5\nPIN6=6\nPIN7=7\nRM=1\n");
    // LoadPocFile reports success, and the pins and bit order come from the file.
    EXPECT_TRUE(w.LoadPocFile(good));
    EXPECT_EQ(pins(), (std::array<int, 8>{1, 0, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(reverse()->currentIndex(), 1);

    ScriptedRunner script;
    thenErrorBox(script);
    // A missing file shows the same error box as a failed Load and returns false.
    EXPECT_FALSE(w.LoadPocFile(dir.filePath("none.poc")));
    EXPECT_EQ(script.seen(), QStringList({"Error|Load data error!"}));
    // The failed load keeps the reversed order that the earlier load set.
    EXPECT_EQ(reverse()->currentIndex(), 1);
}
