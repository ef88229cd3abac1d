/*
 * Runs the main window. Eight pin selectors, the bit-order selector and the inverse box together
 * make the PinOut that CurrentPinOut reads fresh from the controls each time. FSegments holds the
 * lit pattern. Bar clicks, the symbol menu and rows chosen in the read-back window change it, and
 * each change is followed by DrawSegmState and ResultSegmData. A change of the settings empties
 * the generated table and decodes an open read-back window again. Settings set from code go
 * through SetPinOut with signals blocked, so those paths run the redraw and PinOutChanged steps
 * themselves.
 */
#include "lumora/ufrmMain.h"

#include "lumora/Bits.h"
#include "lumora/PocFile.h"
#include "lumora/Symbols.h"
#include "lumora/ufrmReadTable.h"
#include "ui/ModalSeam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>

#include <cerrno>

namespace lumora {

// Fills for lit and unlit bars. DrawSegmState picks one per bar from its bit in FSegments.
const QColor TfrmMain::SegmOnColor(0, 255, 0);
const QColor TfrmMain::SegmOffColor(0, 64, 0);

namespace {

// Letter k captions bar k, the bar that bit k of FSegments lights, so bit 0 is A and bit 7 is H,
// the point.
const char *const kSegmLetters = "ABCDEFGH";

// Geometry of one bar relative to Ind_Panel. Entry k of kSegmPlaces goes to bar k.
struct SegmPlace {
    int left, top, width, height;
};
// Bars of the figure, A..G then the point, in indicator coordinates.
const SegmPlace kSegmPlaces[8] = {
    {25, 9, 64, 17},   {89, 26, 17, 57}, {89, 100, 17, 57}, {25, 157, 64, 17},
    {8, 100, 17, 57},  {8, 26, 17, 57},  {25, 83, 64, 17},  {112, 152, 17, 25},
};

// Takes the font by value, so the caller's font stays as it is and a bold copy comes back.
QFont boldOf(QFont f)
{
    f.setBold(true);
    return f;
}

// Used after an exception other than PocFileError. It returns the current errno when one is set,
// otherwise the fallback, so the code the callers test for failure does not come out as 0.
int errnoOr(int fallback) { return errno != 0 ? errno : fallback; }

} // namespace

// ---------------------------------------------------------------- indicator

TSegmPanel::TSegmPanel(const QString &caption, int bit, QWidget *parent)
    : QLabel(caption, parent), m_bit(bit)
{
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    setFont(boldOf(font()));
    setCursor(Qt::PointingHandCursor);
}

void TSegmPanel::mousePressEvent(QMouseEvent *event)
{
    // Only a left press arms a click. A right press leaves it unarmed, and the release test also
    // needs the left button.
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void TSegmPanel::mouseReleaseEvent(QMouseEvent *event)
{
    // A click is a press and a release on the same bar.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Disarmed on every release, so a later release without its own press cannot count as a click.
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    // The signal comes last, after the base handler has seen the release.
    if (click)
        emit clicked(m_bit);
}

TIndPanel::TIndPanel(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Needed so the frame paints its Window color, black, behind the bars.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
}

void TIndPanel::contextMenuEvent(QContextMenuEvent *event)
{
    // The bars ignore the event, so it reaches here from them as well.
    if (menu)
        menu->popup(event->globalPos());
    // Accepted even when no menu is set, so the event stops at the panel instead of going on to
    // the window.
    event->accept();
}

// ---------------------------------------------------------------- window

TfrmMain::TfrmMain(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Lumora (ver 1.1)"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Where Tahoma is missing its condensed look-alike keeps the texts inside
    // the small controls.
    QFont f;
    f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed")});
    f.setPointSize(8);
    setFont(f);
    // Every child below is placed by absolute geometry inside these 697 by 233 pixels, with no
    // layout to adapt it.
    setFixedSize(697, 233);

    ReverseMode_ComboBox = new QComboBox(this);
    ReverseMode_ComboBox->setObjectName(QStringLiteral("ReverseMode_ComboBox"));
    // Index 0 is direct order and index 1 is reverse. CurrentPinOut reads any index above 0 as
    // reverse, and LoadPocFile sets only 0 or 1.
    ReverseMode_ComboBox->addItems({QStringLiteral("Direct pins (0 to 7)"), QStringLiteral("Reverse pins (7 to 0)")});
    ReverseMode_ComboBox->setGeometry(8, 8, 134, 21);
    connect(ReverseMode_ComboBox, &QComboBox::currentIndexChanged, this, [this] { ReverseMode_ComboBoxChange(); });

    // Item index k means segment k, the same index as bit k of the segment byte, so the default
    // 0..7 sends pin k to segment k.
    const QStringList segmItems{"A", "B", "C", "D", "E", "F", "G", "H (.)"};
    for (int k = 0; k < 8; ++k) {
        auto *panel = new QFrame(this);
        panel->setObjectName(QStringLiteral("Pin%1_Panel").arg(k));
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->setGeometry(8, 35 + 24 * k, 134, 24);
        auto *caption = new QLabel(QStringLiteral("  Pin %1").arg(k), panel);
        caption->setFont(boldOf(font()));
        caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        caption->setGeometry(1, 1, 70, 22);
        auto *combo = new QComboBox(panel);
        combo->setObjectName(QStringLiteral("Pin%1_ComboBox").arg(k));
        combo->addItems(segmItems);
        combo->setGeometry(72, 1, 61, 21);
        // Every pin selector runs ReverseMode_ComboBoxChange, as do the reverse selector and the
        // inverse box. It redraws the notations and drops the generated table.
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { ReverseMode_ComboBoxChange(); });
        Pin_ComboBox[k] = combo;
    }

    PinOutDef_Button = new QPushButton(QStringLiteral("Pin cfg def"), this);
    PinOutDef_Button->setObjectName(QStringLiteral("PinOutDef_Button"));
    PinOutDef_Button->setGeometry(154, 202, 65, 25);
    connect(PinOutDef_Button, &QPushButton::clicked, this, [this] { PinOutDef_ButtonClick(); });
    LoadOPCfg_Button = new QPushButton(QStringLiteral("Load"), this);
    LoadOPCfg_Button->setObjectName(QStringLiteral("LoadOPCfg_Button"));
    LoadOPCfg_Button->setGeometry(220, 202, 35, 25);
    connect(LoadOPCfg_Button, &QPushButton::clicked, this, [this] { LoadOPCfg_ButtonClick(); });
    SaveOPCfg_Button = new QPushButton(QStringLiteral("Save"), this);
    SaveOPCfg_Button->setObjectName(QStringLiteral("SaveOPCfg_Button"));
    SaveOPCfg_Button->setGeometry(256, 202, 35, 25);
    connect(SaveOPCfg_Button, &QPushButton::clicked, this, [this] { SaveOPCfg_ButtonClick(); });

    Ind_Panel = new TIndPanel(this);
    Ind_Panel->setObjectName(QStringLiteral("Ind_Panel"));
    Ind_Panel->setGeometry(154, 8, 137, 185);
    for (int k = 0; k < 8; ++k) {
        // The bar keeps its index k and hands it back in clicked, so one handler serves all eight
        // bars.
        auto *segm = new TSegmPanel(QString(QLatin1Char(kSegmLetters[k])), k, Ind_Panel);
        segm->setObjectName(QStringLiteral("Segm%1_Panel").arg(QLatin1Char(kSegmLetters[k])));
        const SegmPlace &p = kSegmPlaces[k];
        segm->setGeometry(p.left, p.top, p.width, p.height);
        connect(segm, &TSegmPanel::clicked, this, [this](int bit) { Segm_PanelClick(bit); });
        Segm_Panel[k] = segm;
    }

    Inverse_CheckBox = new QCheckBox(QStringLiteral("Inverse levels"), this);
    Inverse_CheckBox->setObjectName(QStringLiteral("Inverse_CheckBox"));
    Inverse_CheckBox->setGeometry(305, 33, 110, 17);
    connect(Inverse_CheckBox, &QCheckBox::toggled, this, [this] { ReverseMode_ComboBoxChange(); });

    const char *const editNames[5] = {"Result_Int_Edit", "Result_HexC_Edit", "Result_HexP_Edit",
                                      "Resilt_BitsC_Edit", "Resilt_Bits_Edit"};
    const char *const labels[5] = {"Integer", "Hex C style", "Hex Pascal style", "Bits C style", "Bits as text"};
    // Pointers to the member fields, so the loop can store each new edit in its named member. The
    // three arrays run in step by index.
    QLineEdit **edits[5] = {&Result_Int_Edit, &Result_HexC_Edit, &Result_HexP_Edit, &Resilt_BitsC_Edit,
                            &Resilt_Bits_Edit};
    for (int i = 0; i < 5; ++i) {
        // Rows are 27 pixels apart from 53. The fifth edit sits at 53 + 4 * 27 = 161 and ends at
        // 182, above the Read table button at 202.
        const int top = 53 + 27 * i;
        auto *label = new QLabel(QString::fromLatin1(labels[i]), this);
        label->setGeometry(305, top, 84, 21);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(editNames[i]));
        edit->setReadOnly(true);
        edit->setGeometry(391, top, 81, 21);
        label->setBuddy(edit);
        *edits[i] = edit;
    }

    CreateAllResult_ComboBox = new QComboBox(this);
    CreateAllResult_ComboBox->setObjectName(QStringLiteral("CreateAllResult_ComboBox"));
    CreateAllResult_ComboBox->addItems(TableModeNames());
    // No mode is chosen at first, so the memo stays empty until one is picked. ClearTable returns
    // to this state.
    CreateAllResult_ComboBox->setCurrentIndex(-1);
    // Spans the results as well so that the longest mode text fits.
    CreateAllResult_ComboBox->setGeometry(305, 8, 384, 21);
    connect(CreateAllResult_ComboBox, &QComboBox::currentIndexChanged, this,
            [this] { CreateAllResult_ComboBoxChange(); });

    ResultAll_Memo = new QPlainTextEdit(this);
    ResultAll_Memo->setObjectName(QStringLiteral("ResultAll_Memo"));
    ResultAll_Memo->setReadOnly(true);
    ResultAll_Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ResultAll_Memo->setGeometry(484, 39, 205, 186);

    ReadTable_Button = new QPushButton(QStringLiteral("Read table..."), this);
    ReadTable_Button->setObjectName(QStringLiteral("ReadTable_Button"));
    ReadTable_Button->setGeometry(305, 202, 167, 25);
    connect(ReadTable_Button, &QPushButton::clicked, this, [this] { ReadTable_ButtonClick(); });

    // The menu is handed to Ind_Panel, and FormCreate reads the selectors and edits, so both calls
    // must come after every widget exists.
    BuildSymbolMenu();
    FormCreate();
}

void TfrmMain::BuildSymbolMenu()
{
    Symbol_PopupMenu = new QMenu(this);
    Symbol_PopupMenu->setObjectName(QStringLiteral("Symbol_PopupMenu"));
    QMenu *current = nullptr;
    QString currentName;
    for (const SymbolEntry &e : SymbolEntries()) {
        const QString sub = QString::fromUtf8(e.submenu);
        // A new submenu opens whenever the name differs from the previous entry's. Entries of one
        // group share a submenu only when they are adjacent in SymbolEntries.
        if (!current || sub != currentName) {
            current = Symbol_PopupMenu->addMenu(sub);
            currentName = sub;
        }
        QAction *a = current->addAction(QString::fromUtf8(e.caption));
        a->setObjectName(QString::fromLatin1(e.objectName));
        // Copied into the lambda, so each action keeps its own pattern after the loop moves on.
        const quint8 pattern = e.pattern;
        connect(a, &QAction::triggered, this, [this, pattern] { SymbolClick(pattern); });
    }
    QAction *clear = Symbol_PopupMenu->addAction(QStringLiteral("Clear"));
    clear->setObjectName(QStringLiteral("pmiClear"));
    // Pattern 0x00 lights no bar.
    connect(clear, &QAction::triggered, this, [this] { SymbolClick(0x00); });
    QAction *about = Symbol_PopupMenu->addAction(QStringLiteral("About..."));
    about->setObjectName(QStringLiteral("pmiAbout"));
    connect(about, &QAction::triggered, this, [this] { pmiAboutClick(); });
    // This hand-over is what lets a right click on the panel or its bars open the menu.
    Ind_Panel->menu = Symbol_PopupMenu;
}

void TfrmMain::CenterOnScreen()
{
    // Without a primary screen the window stays where it is.
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        // The available geometry leaves out taskbars and docks.
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
}

PinOut TfrmMain::CurrentPinOut() const
{
    PinOut p;
    for (int k = 0; k < 8; ++k)
        p.pins[k] = Pin_ComboBox[k]->currentIndex();
    p.reverse = ReverseMode_ComboBox->currentIndex() > 0;
    p.inverse = Inverse_CheckBox->isChecked();
    return p;
}

bool TfrmMain::PinsToSegmCheck() const { return lumora::PinsToSegmCheck(CurrentPinOut()); }

quint8 TfrmMain::SegmToPinCode(quint8 segments) const { return lumora::SegmToPinCode(CurrentPinOut(), segments); }

void TfrmMain::ResultSegmData()
{
    // The notations are worked out from the current settings each time, so they follow bit order
    // and inversion as well as FSegments.
    const Notations n = ResultTexts(CurrentPinOut(), FSegments);
    Result_Int_Edit->setText(n.integer);
    Result_HexC_Edit->setText(n.hexC);
    Result_HexP_Edit->setText(n.hexP);
    Resilt_BitsC_Edit->setText(n.bitsC);
    Resilt_Bits_Edit->setText(n.bits);
}

void TfrmMain::FormCreate()
{
    // The defaults come first because ResultSegmData reads the selectors.
    SetPinOutDef();
    DrawSegmState();
    ResultSegmData();
}

void TfrmMain::SetPinOut(const std::array<int, 8> &pins, int reverseMode)
{
    for (int k = 0; k < 8; ++k) {
        // The blockers keep ReverseMode_ComboBoxChange from running on each set. Callers redraw
        // and call PinOutChanged once afterwards.
        const QSignalBlocker block(Pin_ComboBox[k]);
        Pin_ComboBox[k]->setCurrentIndex(pins[k]);
    }
    const QSignalBlocker block(ReverseMode_ComboBox);
    ReverseMode_ComboBox->setCurrentIndex(reverseMode);
}

void TfrmMain::SetPinOutDef() { SetPinOut({0, 1, 2, 3, 4, 5, 6, 7}, 0); }

void TfrmMain::DrawSegmState()
{
    for (int k = 0; k < 8; ++k) {
        QPalette p = Segm_Panel[k]->palette();
        // Bit k decides bar k. For FSegments 0x05, bits 0 and 2 light A and C, and the other six
        // bars take the off color.
        const bool lit = MaskIsSet(quint32(FSegments), quint32(1u << k));
        p.setColor(QPalette::Window, lit ? SegmOnColor : SegmOffColor);
        // Captions stay black on both fills.
        p.setColor(QPalette::WindowText, Qt::black);
        Segm_Panel[k]->setPalette(p);
    }
}

void TfrmMain::ClearTable()
{
    // Blocked, so moving back to no mode does not run CreateAllResult_ComboBoxChange and refill
    // the memo that is cleared next.
    const QSignalBlocker block(CreateAllResult_ComboBox);
    CreateAllResult_ComboBox->setCurrentIndex(-1);
    ResultAll_Memo->clear();
}

void TfrmMain::PinOutChanged(const PinOut &before)
{
    // A table built for other settings would now be wrong.
    const PinOut after = CurrentPinOut();
    // Inversion is not compared here. Only pins and bit order decide whether the table goes, while
    // the read-back is decoded again in any case.
    if (before.pins != after.pins || before.reverse != after.reverse)
        ClearTable();
    if (FReadTable)
        FReadTable->Decode();
}

void TfrmMain::PinOutDef_ButtonClick()
{
    // Taken before the reset, so PinOutChanged can tell whether the defaults differ from what was
    // shown.
    const PinOut before = CurrentPinOut();
    SetPinOutDef();
    DrawSegmState();
    ResultSegmData();
    PinOutChanged(before);
}

void TfrmMain::Segm_PanelClick(int bit)
{
    // The new FSegments comes from ToggleMask over this bar's BitMask. The bars and the five
    // notations are then redrawn from it.
    FSegments = ToggleMask(FSegments, BitMask(bit));
    DrawSegmState();
    ResultSegmData();
}

void TfrmMain::SymbolClick(quint8 pattern)
{
    // Replaces the whole pattern, unlike a bar click. The symbol menu, Clear and rows chosen in
    // the read-back window all come here.
    FSegments = pattern;
    DrawSegmState();
    ResultSegmData();
}

void TfrmMain::ReverseMode_ComboBoxChange()
{
    ResultSegmData();
    // The table is cleared whichever connected control changed, the inverse box included.
    ClearTable();
    if (FReadTable)
        FReadTable->Decode();
}

void TfrmMain::CreateAllResult_ComboBoxChange()
{
    // A nullopt result, for no usable table under this mode and these settings, leaves the memo as
    // it was.
    const std::optional<QStringList> lines = CodeTableLines(CurrentPinOut(), CreateAllResult_ComboBox->currentIndex());
    if (!lines)
        return;
    // Each line ends with a break, as appended lines do, so the text can be
    // pasted as it stands.
    QString text;
    // For example, the lines "a" and "b" become "a\nb\n".
    for (const QString &line : *lines)
        text += line + QLatin1Char('\n');
    ResultAll_Memo->setPlainText(text);
}

namespace {

QString choosePoc(QWidget *parent, const QString &title, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(mode);
    // Neither dialog insists that the file exists nor asks before overwriting:
    // a missing file reads as empty and a save keeps the file's other data.
    dialog.setFileMode(QFileDialog::AnyFile);
    // Appends .poc to a name typed without a suffix.
    dialog.setDefaultSuffix(QStringLiteral("poc"));
    dialog.setNameFilters({QStringLiteral("Pinout config (*.poc)"), QStringLiteral("All Files (*)")});
    return modal::chooseFile(dialog, false);
}

} // namespace

void TfrmMain::LoadOPCfg_ButtonClick()
{
    const QString path = choosePoc(this, QStringLiteral("Load pinout config"), QFileDialog::AcceptOpen);
    // An empty path is taken as no choice, and nothing is loaded.
    if (!path.isEmpty())
        LoadPocFile(path);
}

bool TfrmMain::LoadPocFile(const QString &path)
{
    std::optional<PocData> data;
    int code = 0;
    try {
        data = LoadPoc(path);
    } catch (const PocFileError &e) {
        // The error's own code is shown. A PocFileError that carries 0 leaves data empty and ends
        // in the "Load data error!" message instead.
        code = e.code();
    } catch (const std::exception &) {
        // Any other standard exception reports errno, or ENOMEM when errno is 0.
        code = errnoOr(ENOMEM);
    }
    if (code != 0) {
        modal::error(this, QStringLiteral("Error"), QStringLiteral("Open file error. Code: %1").arg(code));
        return false;
    }
    // LoadPoc returned without throwing but gave no settings.
    if (!data) {
        modal::error(this, QStringLiteral("Error"), QStringLiteral("Load data error!"));
        return false;
    }
    const PinOut before = CurrentPinOut();
    // Any nonzero reverse mode in the file becomes index 1. The inverse box is not part of the
    // loaded data and keeps its state.
    SetPinOut(data->pins, data->reverseMode != 0 ? 1 : 0);
    // Show the code under the loaded settings at once; a table built for the
    // old settings goes.
    ResultSegmData();
    PinOutChanged(before);
    return true;
}

void TfrmMain::SaveOPCfg_ButtonClick()
{
    const QString path = choosePoc(this, QStringLiteral("Save pinout config"), QFileDialog::AcceptSave);
    if (path.isEmpty())
        return;
    PocData data;
    // Only the pin indexes and the bit order go into the file. The inverse box and the lit pattern
    // are not saved.
    for (int k = 0; k < 8; ++k)
        data.pins[k] = Pin_ComboBox[k]->currentIndex();
    data.reverseMode = ReverseMode_ComboBox->currentIndex();
    int code = 0;
    QString reason;
    try {
        SavePoc(path, data);
    } catch (const PocFileError &e) {
        code = e.code();
        reason = e.reason();
    } catch (const std::exception &) {
        code = errnoOr(ENOMEM);
    }
    // Zero means the save went through, and no message is shown.
    if (code == 0)
        return;
    QString text = QStringLiteral("Save file error. Code: %1").arg(code);
    // A file that was refused rather than failed says why.
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + reason;
    modal::error(this, QStringLiteral("Error"), text);
}

void TfrmMain::ReadTable_ButtonClick()
{
    if (!FReadTable) {
        // Created on first use and then reused. As a child of this window, it is deleted along
        // with it, and the lambda reads the controls afresh each time the read-back decodes.
        FReadTable = new TfrmReadTable([this] { return CurrentPinOut(); }, this);
        // A chosen row replaces the indicator pattern through SymbolClick.
        connect(FReadTable, &TfrmReadTable::segmentsChosen, this, [this](quint8 segments) { SymbolClick(segments); });
    }
    // Shown, raised and activated, so a window already open behind this one comes to the front.
    FReadTable->show();
    FReadTable->raise();
    FReadTable->activateWindow();
}

void TfrmMain::pmiAboutClick()
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("About Lumora"),
                    QStringLiteral("Copyright \u00A9 2026 the Lumora developers\n"
                                   "Lumora is free software, distributed free of charge.\n"
                                   "https://lumora.example.org"),
                    QMessageBox::Ok, this);
    modal::exec(box);
}

} // namespace lumora
