// The column tool dialogs and commands through the modal seam: remembered
// values, Escape, the closing messages, failures, and the name-list files.
#include "workbook/CellHistory.h"
#include "workbook/Workbook.h"
#include "support/ScriptedRunner.h"
#include "tools/ColumnCommands.h"
#include "tools/ufrmExplodeColumn.h"
#include "tools/ufrmExtractParam.h"
#include "tools/ufrmFastReplace.h"
#include "tools/ufrmSelectColumn.h"
#include "ui/OkCancelFrame.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Press the dialog's own OK or Cancel button as a person would, found through the T_frmOkCancel
// frame the dialog contains.
void pressOk(QDialog &d) { d.findChild<T_frmOkCancel *>()->okButton()->click(); }
void pressCancel(QDialog &d) { d.findChild<T_frmOkCancel *>()->cancelButton()->click(); }

// Column choices as ColumnChoiceList builds them for three columns: the index in brackets, then
// the trimmed header.
const QStringList kThree = {"[0] Name", "[1] Case", "[2] Desc"};

// The remembered values are globals that outlive a dialog and a test, so each test clears them
// first and no earlier OK changes what a dialog opens with.
void resetRemembered()
{
    FastReplaceValues = {};
    ExplodeColumnValues = {};
    ExtractParamValues = {};
    SelectColumnIndex = 0;
}

void fill(Page &p, const std::vector<QStringList> &rows)
{
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            p.setCellText(c, r, rows[r][c]);
}

} // namespace

// Shows the dialog several times. OK stores the column and both texts, Cancel and Escape leave
// them as stored, and a remembered column beyond the list leaves the box without a selection.
TEST(ToolDialogs, FastReplaceRemembersWhatOkConfirmed)
{
    resetRemembered();
    ScriptedRunner script;
    script.thenDialog<TfrmFastReplace>([](TfrmFastReplace &d) {
        EXPECT_EQ(d.size(), QSize(393, 153));
        EXPECT_EQ(d.ReplaceColumnName_ComboBox->count(), 3);
        EXPECT_FALSE(d.ReplaceColumnName_ComboBox->isEditable());
        EXPECT_EQ(d.ReplaceColumnName_ComboBox->currentIndex(), 0); // before any OK: column 0
        EXPECT_EQ(d.SourceStr_TextEdit->text(), "");
        d.ReplaceColumnName_ComboBox->setCurrentIndex(2);
        // keyClicks types into the edit, so the leading and trailing blanks reach the stored text
        // unchanged.
        QTest::keyClicks(d.SourceStr_TextEdit, " ok ");
        QTest::keyClicks(d.ReplaceStr_TextEdit, "done");
        pressOk(d);
    });
    // ShowFastReplace returns the dialog's result: 1 after OK, 2 after Cancel or Escape below.
    EXPECT_EQ(ShowFastReplace(kThree), 1);
    EXPECT_EQ(FastReplaceValues.Column, 2);
    EXPECT_EQ(FastReplaceValues.SourceStr, " ok ");
    EXPECT_EQ(FastReplaceValues.ReplaceStr, "done");

    // Cancel and Escape store nothing.
    script.thenDialog<TfrmFastReplace>([](TfrmFastReplace &d) {
        EXPECT_EQ(d.ReplaceColumnName_ComboBox->currentIndex(), 2);
        EXPECT_EQ(d.SourceStr_TextEdit->text(), " ok ");
        EXPECT_EQ(d.ReplaceStr_TextEdit->text(), "done");
        d.SourceStr_TextEdit->setText("changed");
        pressCancel(d);
    });
    EXPECT_EQ(ShowFastReplace(kThree), 2);
    // This step gets the plain QDialog, so it casts to reach the edit.
    script.then([](QDialog &d) {
        static_cast<TfrmFastReplace &>(d).SourceStr_TextEdit->setText("changed");
        static_cast<TfrmFastReplace &>(d).SourceStr_TextEdit->setFocus();
        QTest::keyClick(d.focusWidget(), Qt::Key_Escape);
    });
    EXPECT_EQ(ShowFastReplace(kThree), 2);
    EXPECT_EQ(FastReplaceValues.SourceStr, " ok ");

    // With fewer columns the box stays without a selection, and OK then
    // remembers "none".
    script.thenDialog<TfrmFastReplace>([](TfrmFastReplace &d) {
        // Column 2 was remembered but the list now has only two entries, so no item is selected.
        EXPECT_EQ(d.ReplaceColumnName_ComboBox->currentIndex(), -1);
        pressOk(d);
    });
    ShowFastReplace(kThree.mid(0, 2));
    // -1 is the index of an empty selection, and FastReplace with column -1 does not run.
    EXPECT_EQ(FastReplaceValues.Column, -1);
    script.thenDialog<TfrmFastReplace>([](TfrmFastReplace &d) {
        EXPECT_EQ(d.ReplaceColumnName_ComboBox->currentIndex(), -1);
        pressCancel(d);
    });
    ShowFastReplace(kThree);
    // No columns at all: an empty list and no selection.
    script.thenDialog<TfrmFastReplace>([](TfrmFastReplace &d) {
        EXPECT_EQ(d.ReplaceColumnName_ComboBox->count(), 0);
        pressCancel(d);
    });
    ShowFastReplace({});
}

// Each dialog's OK stores its choices in its own global: the explode column, start column and
// divider; the selected column; the extract source, destination and name list.
TEST(ToolDialogs, ExplodeSelectColumnAndExtractRememberTheirValues)
{
    resetRemembered();
    ScriptedRunner script;
    script.thenDialog<TfrmExplodeColumn>([](TfrmExplodeColumn &d) {
        EXPECT_EQ(d.StartResultColumn_ComboBox->count(), 3);
        QTest::keyClicks(d.DividerStr_TextEdit, "abcdef");
        EXPECT_EQ(d.DividerStr_TextEdit->text(), "abcd"); // at most 4 characters
        d.ExplodeColumnName_ComboBox->setCurrentIndex(1);
        d.StartResultColumn_ComboBox->setCurrentIndex(2);
        pressOk(d);
    });
    ShowExplodeColumn(kThree);
    EXPECT_EQ(ExplodeColumnValues.Column, 1);
    EXPECT_EQ(ExplodeColumnValues.StartResultColumn, 2);
    EXPECT_EQ(ExplodeColumnValues.DividerStr, "abcd");

    script.thenDialog<TfrmSelectColumn>([](TfrmSelectColumn &d) {
        EXPECT_EQ(d.size(), QSize(393, 97));
        d.SelectColumnName_ComboBox->setCurrentIndex(1);
        pressOk(d);
    });
    ShowSelectColumn(kThree);
    EXPECT_EQ(SelectColumnIndex, 1);

    script.thenDialog<TfrmExtractParam>([](TfrmExtractParam &d) {
        EXPECT_EQ(d.size(), QSize(393, 193));
        d.DestColumnName_ComboBox->setCurrentIndex(2);
        d.ParamNames_Memo->setPlainText("V\nmA");
        pressOk(d);
    });
    ShowExtractParam(kThree, QString());
    // The source box was left alone, so its first entry, column 0, is stored.
    EXPECT_EQ(ExtractParamValues.SourceColumn, 0);
    EXPECT_EQ(ExtractParamValues.DestColumn, 2);
    EXPECT_EQ(ExtractParamValues.ParamNames, "V\nmA");

    // Escape inside the memo cancels the dialog; the typed list is lost.
    script.thenDialog<TfrmExtractParam>([](TfrmExtractParam &d) {
        EXPECT_EQ(d.ParamNames_Memo->toPlainText(), "V\nmA");
        d.ParamNames_Memo->setFocus();
        // Return and typed text inside the memo must not close the dialog: the result below is
        // Cancel's 2, from the Escape alone.
        QTest::keyClick(d.ParamNames_Memo, Qt::Key_Return);
        QTest::keyClicks(d.ParamNames_Memo, "W");
        QTest::keyClick(d.ParamNames_Memo, Qt::Key_Escape);
    });
    EXPECT_EQ(ShowExtractParam(kThree, QString()), 2);
    EXPECT_EQ(ExtractParamValues.ParamNames, "V\nmA");
}

// Each command shows its dialog, runs its tool on the book and ends with a message box. seen lists
// every window shown, with message boxes as kind|text.
TEST(ToolDialogs, CommandsEndWithTheClosingMessage)
{
    resetRemembered();
    Workbook book;
    // Rows 1 and 2 hold ok and OK, and matching ignores case, so two records are replaced.
    fill(book.page(0), {{"Name", "Val"}, {"ok", "1;2;3;4"}, {"OK", "1;2"}, {"x"}});
    ScriptedRunner script;
    script.thenDialog<TfrmFastReplace>([](TfrmFastReplace &d) {
        d.SourceStr_TextEdit->setText("ok");
        d.ReplaceStr_TextEdit->setText("done");
        pressOk(d);
    });
    script.thenMessage();
    FastReplaceCommand(book, nullptr);
    EXPECT_EQ(script.seen().last(), "Information|Replaced by 2 record(s)!");
    EXPECT_EQ(book.page(0).cellText(0, 2), "done");

    // Nothing left to replace: the warning.
    script.thenAccept();
    script.thenMessage();
    FastReplaceCommand(book, nullptr);
    EXPECT_EQ(script.seen().last(), "Warning|Data for a replacement not found!");

    // Both texts empty, or Cancel: no message at all.
    script.thenDialog<TfrmFastReplace>([](TfrmFastReplace &d) {
        d.SourceStr_TextEdit->clear();
        d.ReplaceStr_TextEdit->clear();
        pressOk(d);
    });
    script.thenEscape();
    // The two runs use up the two queued steps. seen grows only by the two dialogs, so no message
    // box followed either run, and nothing is left pending.
    const int before = script.seen().size();
    FastReplaceCommand(book, nullptr);
    FastReplaceCommand(book, nullptr);
    EXPECT_EQ(script.seen().size(), before + 2);
    EXPECT_EQ(script.pending(), 0);

    // Column 1 is converted: 1;2;3;4 becomes a range, while 1;2 has too few values and stays.
    script.thenDialog<TfrmSelectColumn>([](TfrmSelectColumn &d) {
        d.SelectColumnName_ComboBox->setCurrentIndex(1);
        pressOk(d);
    });
    script.thenMessage();
    ConvertSetValueToRangeCommand(book, nullptr);
    EXPECT_EQ(script.seen().last(), "Information|Converted 1 record(s)!");

    script.thenMessage();
    // Needs no dialog: row 3's empty Val cell takes 1;2 from the row above, because row 3 has a
    // filled cell.
    DuplicateEmptyFromUpCellsCommand(book, nullptr);
    EXPECT_EQ(script.seen().last(), "Information|Dulicated 1 record(s)!");
    EXPECT_EQ(book.page(0).cellText(1, 3), "1;2");

    // Explode past the last column: an error box and no change.
    script.thenDialog<TfrmExplodeColumn>([](TfrmExplodeColumn &d) {
        d.ExplodeColumnName_ComboBox->setCurrentIndex(1);
        d.DividerStr_TextEdit->setText(";");
        d.StartResultColumn_ComboBox->setCurrentIndex(1);
        pressOk(d);
    });
    script.thenMessage();
    const int steps = book.history().count();
    // Index 1 splits into two parts and fits. Index 2, Row 3 in the message, gives 16385 parts
    // from 16384 semicolons, too many to fit from column 1 onward.
    book.page(0).setCellText(1, 1, "a;b");
    book.page(0).setCellText(1, 2, QString(16384, u';'));
    ExplodeColumnCommand(book, nullptr);
    EXPECT_TRUE(script.seen().last().startsWith("ERangeError|Row 3 splits into 16385 parts")) << script.seen().last().toStdString();
    EXPECT_EQ(book.page(0).cellText(1, 1), "a;b"); // row 2 fitted, was split, and was put back
    EXPECT_EQ(book.page(0).cellText(2, 1), "");
    // The failed run is undone as a whole and adds no step to the history.
    EXPECT_EQ(book.history().count(), steps);
}

// File dialogs open in the folder passed to ShowExtractParam, and loading replaces the memo. A
// missing or unwritable file shows an error and keeps the dialog open, and OK stores what the memo
// holds last.
TEST(ToolDialogs, NameListsLoadAndSave)
{
    resetRemembered();
    QTemporaryDir dir;
    const QString utf8 = dir.filePath("utf8.txt"), cp = dir.filePath("eight.txt"), saved = dir.filePath("saved");
    {
        QFile f(utf8);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A UTF-8 file with a byte-order mark and CRLF endings; the load strips both.
        f.write("\xEF\xBB\xBFV\r\nmA\r\n\xC2\xB5" "A\r\n");
        QFile g(cp);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write("\xB5" "A\nOhm\n"); // not UTF-8: one byte per character
    }
    ScriptedRunner script;
    // The later steps are queued from inside this step, because the file dialogs open only while
    // this dialog is up.
    script.thenDialog<TfrmExtractParam>([&](TfrmExtractParam &d) {
        d.ParamNames_Memo->setPlainText("typed");
        // Load a UTF-8 list.
        script.thenDialog<QFileDialog>([&](QFileDialog &fd) {
            EXPECT_EQ(fd.windowTitle(), "Open param names");
            EXPECT_EQ(QDir(fd.directory()).absolutePath(), QDir(dir.path()).absolutePath());
            ScriptedRunner::chooseFileIn(fd, utf8);
        });
        d.pmiLoad->trigger();
        EXPECT_EQ(d.ParamNames_Memo->toPlainText(), QString::fromUtf8("V\nmA\nµA\n"));
        // A missing file: the error box, the memo keeps its text, the dialog stays.
        script.thenFile(dir.filePath("missing.txt"));
        script.thenMessage();
        d.pmiLoad->trigger();
        EXPECT_TRUE(script.seen().last().startsWith("Error|Cannot open file")) << script.seen().last().toStdString();
        EXPECT_EQ(d.ParamNames_Memo->toPlainText(), QString::fromUtf8("V\nmA\nµA\n"));
        EXPECT_TRUE(d.isVisible());
        // Save: UTF-8, one name per line, the default extension added.
        script.thenDialog<QFileDialog>([&](QFileDialog &fd) {
            EXPECT_EQ(fd.windowTitle(), "Save param names");
            ScriptedRunner::chooseFileIn(fd, saved);
        });
        d.pmiSave->trigger();
        // A folder that cannot hold the file.
        script.thenFile("/proc/names.txt");
        script.thenMessage();
        d.pmiSave->trigger();
        EXPECT_TRUE(script.seen().last().startsWith("Error|Cannot write file")) << script.seen().last().toStdString();
        // An 8-bit file.
        script.thenFile(cp);
        d.pmiLoad->trigger();
        EXPECT_EQ(d.ParamNames_Memo->toPlainText().left(2), QString::fromUtf8("µA"));
        pressOk(d);
    });
    ShowExtractParam(kThree, dir.path());
    // The saved file gained the .txt extension and holds the names in UTF-8 with LF endings,
    // although the loaded file had CRLF.
    QFile f(saved + ".txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("V\nmA\n\xC2\xB5" "A\n"));
    EXPECT_EQ(ExtractParamValues.ParamNames, QString::fromUtf8("µA\nOhm\n"));
}

// Mixchars accepts a memo of exactly one name, with a trailing line break allowed, and shows an
// error otherwise. In every case the memo is left unchanged.
TEST(ToolDialogs, MixCharsWantsExactlyOneLine)
{
    const struct {
        const char *memo;
        bool error;
    } cases[] = {{"mA", false}, {"mA\n", false}, {"", true}, {"V\nmA", true}, {"\n\n", true}};
    for (const auto &c : cases) {
        ScriptedRunner script;
        script.thenDialog<TfrmExtractParam>([&](TfrmExtractParam &d) {
            d.ParamNames_Memo->setPlainText(QString::fromUtf8(c.memo));
            if (c.error)
                script.thenMessage();
            d.pmiMixchars->trigger();
            EXPECT_EQ(d.ParamNames_Memo->toPlainText(), QString::fromUtf8(c.memo));
            pressCancel(d);
        });
        ShowExtractParam(kThree, QString());
        // One entry is for the dialog itself, and a second one for the error box.
        EXPECT_EQ(script.seen().size(), c.error ? 2 : 1) << c.memo;
        if (c.error) {
            EXPECT_EQ(script.seen().last(), "Error|Expected one sring with a parameter");
        }
    }
}
