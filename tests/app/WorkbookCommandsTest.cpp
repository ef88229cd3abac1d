/*
 * Drives the main window's workbook commands as a person would: opening, saving, choosing a page,
 * and editing cells through the grid and the cell editor. Each test builds a Fixture, which owns a
 * TfrmMain whose settings and files live in a temporary folder. Answers are queued on a
 * ScriptedRunner before the command that shows the dialogs; the runner answers them in order and
 * records their titles and texts in seen. Results are checked on the Workbook, on the grid's item
 * model and on the editor text, and written files are read back through a fresh Workbook.
 */
#include "app/OperationLog.h"
#include "app/ufrmMain.h"
#include "sheetview/SheetGridView.h"
#include "workbook/Workbook.h"
#include "sheetview/ufrmSelectPage.h"
#include "support/ScriptedRunner.h"
#include "support/WindowSteps.h"
#include "ui/OkCancelFrame.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

using windowsteps::enabled;

// Hex text of the file's bytes, or an empty string if it cannot be opened; used to compare a file
// before and after a refused overwrite.
QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().toHex()) : QString();
}

// A window whose settings live in a temporary folder, with workbooks to open
// in its import folder.
struct Fixture {
    // Declared before w, so the window is destroyed while the folder still exists.
    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> w;
    Fixture()
    {
        w = std::make_unique<TfrmMain>(dir.path());
        w->settings().ImportPath = dir.path();
        w->show();
        // Handles the events from showing the window before a test starts clicking cells.
        QApplication::processEvents();
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    Workbook &book() { return *w->workbook(); }
    // Text of the cell editor, compared with the active cell's text.
    QString editor() const { return w->MainSpreadSheetBookMemo->toPlainText(); }
    // Clicks cell (col, row) of the grid as a person does.
    void select(int col, int row) { windowsteps::clickCell(*w, col, row); }
    // Writes a workbook with two pages; the second is active at C2.
    QString makeWorkbook(const QString &name)
    {
        Workbook b;
        b.page(0).setCaption("Parts");
        b.page(0).setCellText(0, 0, "Name");
        b.page(0).setCellText(5, 0, "Ucc|V");
        Page &pins = b.addPage("Pins");
        pins.setCellText(2, 1, "VCC");
        // With Pins active at C2, an opened copy should show VCC in the editor.
        pins.setActiveCell(2, 1);
        b.setActivePageIndex(1);
        const QString p = path(name);
        b.saveToFile(p);
        return p;
    }
};

} // namespace

TEST(WorkbookCommands, OpenShowsTheFileOnTheTablePageWithItsActiveCellInTheEditor)
{
    Fixture f;
    const QString file = f.makeWorkbook("parts.xls");
    f.select(5, 0); // F1: a header cell from column F on
    ASSERT_TRUE(enabled(*f.w, "pmiEditAsBaseParam"));
    // Tool mode on, to show that Open switches back to the table.
    f.w->SwitchToolMode(true);

    QString title, folder;
    QStringList filters;
    ScriptedRunner script;
    // Records what the Open dialog offers, then picks the file by name in its folder.
    script.thenDialog<QFileDialog>([&](QFileDialog &d) {
        title = d.windowTitle();
        folder = d.directory().absolutePath();
        filters = d.nameFilters();
        d.setDirectory(QFileInfo(file).absolutePath());
        d.findChild<QLineEdit *>("fileNameEdit")->setText(QFileInfo(file).fileName());
        static_cast<QDialog &>(d).accept();
    });
    f.w->OpenXLS_ToolButtonClick();

    EXPECT_EQ(title, "Open Excel");
    // The dialog starts in ImportPath, the temporary folder.
    EXPECT_EQ(folder, QDir(f.dir.path()).absolutePath());
    EXPECT_EQ(filters, (QStringList{"Spreadsheets (*.xls *.xlsx *.ods)", "Excel tables (*.xls)",
                                    "Excel workbooks (*.xlsx)", "OpenDocument spreadsheets (*.ods)"}));
    ASSERT_EQ(f.book().pageCount(), 2);
    EXPECT_EQ(f.book().page(0).cellText(5, 0), "Ucc|V");
    // The file's own active page, Pins, becomes the active page.
    EXPECT_EQ(f.book().activePageIndex(), 1);
    EXPECT_FALSE(f.w->ToolMode());
    // The notebook shows its first page, the table.
    EXPECT_EQ(f.w->MainPagesNotebook->currentIndex(), 0);
    EXPECT_EQ(f.editor(), "VCC");
    // The grid's current cell is row 1, column 2: the saved active cell C2.
    EXPECT_EQ(f.w->MainSpreadSheetBook->currentIndex(), f.w->MainSpreadSheetBook->model()->index(1, 2));
    // The context menu waits for the next selection change.
    EXPECT_TRUE(enabled(*f.w, "pmiEditAsBaseParam"));
    EXPECT_FALSE(enabled(*f.w, "pmiEditAsParam"));
}

TEST(WorkbookCommands, OpenShowsAWorkbookWrittenByAnotherProgramCellForCell)
{
    Fixture f;
    // base names a workbook in the test data, with its expected texts in a .tsv file beside it.
    const QString base = qEnvironmentVariable("KL_TEST_DATA") + "/xls/lo_types";
    ScriptedRunner script;
    script.thenFile(base + ".xls");
    f.w->OpenXLS_ToolButtonClick();
    // Only the open dialog was seen, so no warning box appeared.
    ASSERT_EQ(script.seen().size(), 1) << script.seen().join('\n').toStdString();

    // Every cell of the shown page, as the grid shows it, against the texts
    // the producing program showed.
    QFile expected(base + ".expected.tsv");
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    const QAbstractItemModel *grid = f.w->MainSpreadSheetBook->model();
    const QString shownPage = QString::number(f.book().activePageIndex());
    int checked = 0;
    // Each line holds a page index, a cell reference and the expected text, separated by tabs;
    // lines for other pages, or of another shape, are skipped.
    for (const QByteArray &line : expected.readAll().split('\n')) {
        const QStringList parts = QString::fromUtf8(line).split(u'\t');
        if (parts.size() != 3 || parts[0] != shownPage)
            continue;
        // Column letters count in base 26 with A as 1. For example, AB12 gives col 1*26+2 = 28 and
        // row 12-1 = 11, and the grid is read at column col-1 = 27.
        int col = 0, i = 0;
        for (; i < parts[1].size() && parts[1][i].isLetter(); ++i)
            col = col * 26 + (parts[1][i].unicode() - 'A' + 1);
        const int row = parts[1].mid(i).toInt() - 1;
        EXPECT_EQ(grid->index(row, col - 1).data().toString(), parts[2]) << parts[1].toStdString();
        ++checked;
    }
    // Requiring more than 100 checked cells keeps an empty or mismatched expectations file from
    // passing.
    EXPECT_GT(checked, 100);
    EXPECT_EQ(f.editor(), grid->index(f.book().activeCell().y(), f.book().activeCell().x()).data().toString());
}

TEST(WorkbookCommands, AFileThatCannotBeReadLeavesThePreviousWorkbookShown)
{
    Fixture f;
    f.book().page(0).setCellText(0, 0, "keep me");
    // The editor is loaded from A1, so the editor check below has a known text.
    f.w->fillEditorFromActiveCell();
    f.w->SwitchToolMode(true);

    const struct {
        const char *what;
        QByteArray bytes;
    } files[] = {
        {"empty file", QByteArray()},
        {"random bytes", QByteArray(4096, '\x5a')},
        {"truncated compound file", QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(100, '\0')},
    };
    for (const auto &bad : files) {
        SCOPED_TRACE(bad.what);
        const QString p = f.path("bad.xls");
        QFile out(p);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bad.bytes);
        out.close();

        ScriptedRunner script;
        script.thenFile(p);
        // Ok dismisses the error box that follows each failed load.
        script.thenMessage(QMessageBox::Ok);
        f.w->OpenXLS_ToolButtonClick();
        ASSERT_EQ(script.seen().size(), 2);
        // All three files end in the same error text.
        EXPECT_TRUE(script.seen().at(1).startsWith("Workbook error|The file is not a readable Excel 97 workbook"))
            << script.seen().at(1).toStdString();
        EXPECT_EQ(f.book().pageCount(), 1);
        EXPECT_EQ(f.book().page(0).cellText(0, 0), "keep me");
        EXPECT_EQ(f.w->MainSpreadSheetBook->model()->index(0, 0).data().toString(), "keep me");
        EXPECT_TRUE(f.w->ToolMode()); // not switched after a failed load
        EXPECT_EQ(f.editor(), "keep me");
    }
}

TEST(WorkbookCommands, OpeningAFileWhoseTextsWereCutSaysWhichCells)
{
    Fixture f;
    ScriptedRunner script;
    script.thenFile(qEnvironmentVariable("KL_TEST_DATA") + "/xlsx/long_cell.ods");
    script.thenMessage(QMessageBox::Ok);
    f.w->OpenXLS_ToolButtonClick();
    ASSERT_EQ(script.seen().size(), 2);
    // The message names the page, how many cells were cut and the first of them.
    EXPECT_EQ(script.seen().at(1), "Open Excel|Page \"T\": the texts of 3 cells (the first A1) were longer than "
                                   "32767 characters and were cut to that length");
    // A3, column 0 row 2, is cut to exactly the limit.
    EXPECT_EQ(f.book().page(0).cellText(0, 2).size(), 32767);
}

TEST(WorkbookCommands, CancellingOpenChangesNothing)
{
    Fixture f;
    f.book().page(0).setCellText(1, 1, "here");
    f.w->SwitchToolMode(true);
    ScriptedRunner script;
    // Escape closes the dialog: nothing is loaded and tool mode is kept.
    script.thenEscape();
    f.w->OpenXLS_ToolButtonClick();
    EXPECT_EQ(f.book().page(0).cellText(1, 1), "here");
    EXPECT_TRUE(f.w->ToolMode());
}

TEST(WorkbookCommands, SaveWritesTheWholeWorkbookAndSwitchesToTheTableEvenOnCancel)
{
    Fixture f;
    f.book().page(0).setCaption("Parts");
    f.book().page(0).setCellText(0, 0, "Name");
    f.book().addPage("Pins").setCellText(3, 4, "GND");

    f.w->SwitchToolMode(true);
    {
        ScriptedRunner script;
        script.thenEscape();
        f.w->SaveXLS_ToolButtonClick();
    }
    // Save switches to the table before its dialog, so even a cancel leaves tool mode off and
    // writes no file.
    EXPECT_FALSE(f.w->ToolMode());
    EXPECT_TRUE(QDir(f.dir.path()).entryList({"*.xls"}).isEmpty());

    QString title, suffix;
    ScriptedRunner script;
    script.thenDialog<QFileDialog>([&](QFileDialog &d) {
        title = d.windowTitle();
        suffix = d.defaultSuffix();
        d.findChild<QLineEdit *>("fileNameEdit")->setText("saved"); // no extension typed
        static_cast<QDialog &>(d).accept();
    });
    f.w->SaveXLS_ToolButtonClick();
    EXPECT_EQ(title, "Save Excel");
    // The default suffix xls completes the typed name, so the file is saved.xls.
    EXPECT_EQ(suffix, "xls");

    Workbook back;
    back.loadFromFile(f.path("saved.xls"));
    ASSERT_EQ(back.pageCount(), 2);
    EXPECT_EQ(back.page(0).caption(), "Parts");
    EXPECT_EQ(back.page(0).cellText(0, 0), "Name");
    EXPECT_EQ(back.page(1).cellText(3, 4), "GND");
}

TEST(WorkbookCommands, SavingOverAFileAsksAndNoLeavesItWhole)
{
    Fixture f;
    const QString file = f.makeWorkbook("old.xls");
    const QString before = readAll(file);
    f.book().page(0).setCellText(0, 0, "new content");

    ScriptedRunner script;
    script.thenFile(file);
    script.thenMessage(QMessageBox::No);
    script.thenEscape(); // No goes back to the dialog; then the user cancels
    f.w->SaveXLS_ToolButtonClick();
    // The file's bytes are unchanged after No and then Escape.
    EXPECT_EQ(readAll(file), before);

    script.thenFile(file);
    // Yes overwrites the file, and no further dialog follows.
    script.thenMessage(QMessageBox::Yes);
    f.w->SaveXLS_ToolButtonClick();
    Workbook back;
    back.loadFromFile(file);
    EXPECT_EQ(back.page(0).cellText(0, 0), "new content");
}

TEST(WorkbookCommands, TheLogAndTheWorkbookSaveDialogsEachStartWithTheirOwnLastName)
{
    Fixture f;
    f.w->settings().LogPath = f.dir.path();
    f.w->AddLog(lekInfo, -1, "entry");
    auto nameField = [](QFileDialog &d) { return d.findChild<QLineEdit *>("fileNameEdit")->text(); };

    QString shown;
    ScriptedRunner script;
    // Saving the log as run.log sets only the log dialogs' last name.
    script.thenFile(f.path("run.log"));
    f.w->SaveFullLog1Click();
    script.thenDialog<QFileDialog>([&](QFileDialog &d) {
        shown = nameField(d);
        d.findChild<QLineEdit *>("fileNameEdit")->setText("book.xls");
        static_cast<QDialog &>(d).accept();
    });
    f.w->SaveXLS_ToolButtonClick();
    EXPECT_EQ(shown, ""); // not the log's name
    ASSERT_TRUE(QFileInfo::exists(f.path("book.xls")));

    script.thenDialog<QFileDialog>([&](QFileDialog &d) {
        shown = nameField(d);
        d.reject();
    });
    f.w->SaveEasyLog1Click();
    // The other log save offers run.log too, so both log saves share one last name.
    EXPECT_EQ(shown, "run.log");
    script.thenDialog<QFileDialog>([&](QFileDialog &d) {
        shown = nameField(d);
        d.reject();
    });
    f.w->SaveXLS_ToolButtonClick();
    // The workbook dialog offers its own last name, book.xls.
    EXPECT_EQ(shown, "book.xls");
}

TEST(WorkbookCommands, OpenDialogStartsWithTheFileOpenedLast)
{
    Fixture f;
    const QString file = f.makeWorkbook("first.xls");
    ScriptedRunner script;
    // This first Open sets the name the next Open dialog offers.
    script.thenFile(file);
    f.w->OpenXLS_ToolButtonClick();
    QString shown;
    script.thenDialog<QFileDialog>([&](QFileDialog &d) {
        shown = d.findChild<QLineEdit *>("fileNameEdit")->text();
        d.reject();
    });
    f.w->OpenXLS_ToolButtonClick();
    EXPECT_EQ(shown, "first.xls");

    // The catalogue's open dialog keeps its own: a workbook is no catalogue.
    QString title;
    script.thenDialog<QFileDialog>([&](QFileDialog &d) {
        title = d.windowTitle();
        shown = d.findChild<QLineEdit *>("fileNameEdit")->text();
        d.reject();
    });
    f.w->Connect_ToolButtonClick();
    EXPECT_EQ(title, "Open DataBase");
    EXPECT_EQ(shown, "");
}

TEST(WorkbookCommands, SelectPagePreselectsTheActivePageAndOkSwitchesToTheChoice)
{
    Fixture f;
    ScriptedRunner script;
    script.thenFile(f.makeWorkbook("pages.xls"));
    f.w->OpenXLS_ToolButtonClick();
    // A third page is added after opening, so the list must come from the workbook in memory, not
    // from the file.
    f.book().addPage("Cases").setCellText(0, 0, "SOT-23");

    QStringList listed;
    int shown = -1;
    script.thenDialog<TfrmSelectPage>([&](TfrmSelectPage &d) {
        for (int i = 0; i < d.SelectPageName_ComboBox->count(); ++i)
            listed << d.SelectPageName_ComboBox->itemText(i);
        // The combo starts on the active page, Pins, at index 1.
        shown = d.SelectPageName_ComboBox->currentIndex();
        d.SelectPageName_ComboBox->setCurrentIndex(0);
        // Return in the combo accepts the dialog with Parts chosen.
        QTest::keyClick(d.SelectPageName_ComboBox, Qt::Key_Return);
    });
    f.w->SelectPage_ToolButtonClick();
    EXPECT_EQ(listed, QStringList({"Parts", "Pins", "Cases"}));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(f.book().activePageIndex(), 0);
    // Row 0, column 5 of the grid is F1 on Parts.
    EXPECT_EQ(f.w->MainSpreadSheetBook->model()->index(0, 5).data().toString(), "Ucc|V");
    EXPECT_EQ(f.editor(), "Name"); // the grid reported the new page's active cell

    script.thenDialog<TfrmSelectPage>([&](TfrmSelectPage &d) {
        d.SelectPageName_ComboBox->setCurrentIndex(2);
        // Escape drops the choice of page 2, so the active page stays 0.
        QTest::keyClick(d.SelectPageName_ComboBox, Qt::Key_Escape);
    });
    f.w->SelectPage_ToolButtonClick();
    EXPECT_EQ(f.book().activePageIndex(), 0);
}

TEST(WorkbookCommands, SelectPageWithOnePageListsItAndWithNoPageShowsNothing)
{
    Fixture f;
    QStringList listed;
    ScriptedRunner script;
    script.thenDialog<TfrmSelectPage>([&](TfrmSelectPage &d) {
        for (int i = 0; i < d.SelectPageName_ComboBox->count(); ++i)
            listed << d.SelectPageName_ComboBox->itemText(i);
        d._frmOkCancel1->okButton()->click();
    });
    f.w->SelectPage_ToolButtonClick();
    // A new workbook has a single page, Sheet1.
    EXPECT_EQ(listed, QStringList{"Sheet1"});
    EXPECT_EQ(f.book().activePageIndex(), 0);

    // With no page left, SelectPage shows nothing and seen keeps its one earlier entry.
    f.book().clearAll();
    f.w->SelectPage_ToolButtonClick(); // an unexpected dialog would fail the script
    EXPECT_EQ(script.seen().size(), 1);
}

TEST(WorkbookCommands, SelectingACellShowsItsTextAndEnablesTheContextMenuByPosition)
{
    Fixture f;
    Page &p = f.book().page(0);
    p.setCellText(5, 0, "F1 text");
    p.setCellText(5, 1, "F2 text");
    p.setCellText(4, 0, "E1 text");
    p.setCellText(4, 1, "E2 text");
    p.setCellText(200, 300, "far");
    // From these rows: pmiEditAsBaseParam is on only in row 1 from column F, pmiEditAsParam and
    // pmiGroupSV only below row 1 from column F, and column E enables neither. The last row
    // repeats F1 to show the state follows each selection.
    const struct {
        int col, row;
        bool baseParam, param;
    } cells[] = {
        {5, 0, true, false},   // F1
        {5, 1, false, true},   // F2
        {4, 0, false, false},  // E1
        {4, 1, false, false},  // E2
        {200, 300, false, true},
        {5, 0, true, false},
    };
    for (const auto &c : cells) {
        SCOPED_TRACE(testing::Message() << "column " << c.col << " row " << c.row);
        f.select(c.col, c.row);
        EXPECT_EQ(f.editor(), p.cellText(c.col, c.row));
        EXPECT_EQ(enabled(*f.w, "pmiEditAsBaseParam"), c.baseParam);
        EXPECT_EQ(enabled(*f.w, "pmiEditAsParam"), c.param);
        EXPECT_EQ(enabled(*f.w, "pmiGroupSV"), c.param);
    }
    // Selecting changed no cell.
    EXPECT_EQ(p.cellText(5, 0), "F1 text");
    EXPECT_EQ(p.cellText(4, 1), "E2 text");
    // 301 rows come from the far cell at row 300 alone; selecting added no rows.
    EXPECT_EQ(p.rowCount(), 301);
}

TEST(WorkbookCommands, EveryKeystrokeInTheEditorWritesTheActiveCell)
{
    Fixture f;
    Page &p = f.book().page(0);
    p.setCellText(1, 2, "left alone");
    f.select(2, 3);
    QPlainTextEdit *memo = f.w->MainSpreadSheetBookMemo;
    // Focus on the editor, so the key clicks reach it.
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_A);
    EXPECT_EQ(p.cellText(2, 3), "a");
    QTest::keyClick(memo, Qt::Key_B);
    EXPECT_EQ(p.cellText(2, 3), "ab");
    // Return puts a line break into the cell's text.
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClick(memo, Qt::Key_C);
    EXPECT_EQ(p.cellText(2, 3), "ab\nc");
    EXPECT_EQ(f.w->MainSpreadSheetBook->model()->index(3, 2).data().toString(), "ab\nc");
    // Ctrl+A selects all, and Delete then leaves the cell empty.
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_Delete);
    EXPECT_EQ(p.cellText(2, 3), QString());
    EXPECT_EQ(p.cellText(1, 2), "left alone");

    // Back in the grid, another cell shows its own text.
    f.select(1, 2);
    EXPECT_EQ(f.editor(), "left alone");
    EXPECT_EQ(p.cellText(1, 2), "left alone");
}

TEST(WorkbookCommands, ACellEditedInTheGridIsShownInTheEditor)
{
    Fixture f;
    Page &p = f.book().page(0);
    f.select(0, 0);
    SheetGridView *g = f.w->MainSpreadSheetBook;
    // A letter typed on the viewport opens a line-edit editor in the current cell.
    QTest::keyClick(g->viewport(), Qt::Key_X);
    auto *editor = g->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the grid commits the edit queued
    EXPECT_EQ(p.cellText(0, 0), "x");
    EXPECT_EQ(f.editor(), "x");
    // A tool writing the active cell shows as well, and writing it elsewhere does not.
    p.setActiveCell(0, 0);
    p.setCellText(0, 0, "by a tool");
    EXPECT_EQ(f.editor(), "by a tool");
    p.setCellText(3, 3, "other");
    EXPECT_EQ(f.editor(), "by a tool");
}

TEST(WorkbookCommands, EditingAMultiLineCellKeepsItsLineBreaks)
{
    Fixture f;
    Page &p = f.book().page(0);
    // The cell holds a CR LF break, which must survive an edit made through the editor.
    p.setCellText(0, 1, "first\r\nsecond");
    f.select(0, 1);
    QPlainTextEdit *memo = f.w->MainSpreadSheetBookMemo;
    memo->setFocus();
    // The cursor goes to the end, so X is appended.
    memo->moveCursor(QTextCursor::End);
    QTest::keyClick(memo, Qt::Key_X);
    EXPECT_EQ(p.cellText(0, 1), "first\r\nsecondx");
}

TEST(WorkbookCommands, TypingInTheEditorKeepsTheCellsOtherCharacters)
{
    // The editor's plain text swaps some characters for ASCII look-alikes;
    // a keystroke must not rewrite them in the cell.
    const QString cases[] = {
        QString::fromUtf8("25\u00a0\u00b0C"),      // no-break space, as Excel files often hold
        QString::fromUtf8("1\u00a0000\u00a0000"),  // thousands grouped with no-break spaces
        QString::fromUtf8("top\u2028bottom"),      // line separator inside the cell
        QString::fromUtf8("a\nb\u00a0c"),
    };
    Fixture f;
    Page &p = f.book().page(0);
    QPlainTextEdit *memo = f.w->MainSpreadSheetBookMemo;
    for (const QString &text : cases) {
        SCOPED_TRACE(text.toStdString());
        p.setCellText(1, 1, text);
        // Selecting another cell first makes the second selection reload the editor with the new
        // text.
        f.select(0, 0);
        f.select(1, 1);
        memo->setFocus();
        memo->moveCursor(QTextCursor::End);
        QTest::keyClick(memo, Qt::Key_X);
        EXPECT_EQ(p.cellText(1, 1), text + "x");
    }
}

TEST(WorkbookCommands, AFailedSaveShowsTheErrorAndKeepsTheWorkbook)
{
    Fixture f;
    f.book().page(0).setCellText(0, 0, "still here");
    ScriptedRunner script;
    // A file cannot be created under /proc, so this save fails.
    script.thenFile("/proc/kestrel-cannot-write-here.xls");
    script.thenMessage(QMessageBox::Ok);
    f.w->SaveXLS_ToolButtonClick();
    ASSERT_EQ(script.seen().size(), 2);
    EXPECT_TRUE(script.seen().at(1).startsWith("Workbook error|")) << script.seen().at(1).toStdString();
    EXPECT_EQ(f.book().page(0).cellText(0, 0), "still here");
    EXPECT_FALSE(QFileInfo::exists("/proc/kestrel-cannot-write-here.xls"));
}

TEST(WorkbookCommands, SaveNamesTheSheetsWhoseCaptionsHadToChangeAndThePagesKeepTheirCaptions)
{
    Fixture f;
    // The empty caption of the second page would become Sheet2, which page 0 already has, so the
    // file gets Sheet2 (2).
    f.book().page(0).setCaption("Sheet2");
    f.book().addPage("");
    // The slash is replaced by an underscore in the file.
    f.book().addPage("Resistors/SMD");
    ScriptedRunner script;
    script.thenFile(f.path("renamed.xls"));
    script.thenMessage(QMessageBox::Ok);
    f.w->SaveXLS_ToolButtonClick();
    ASSERT_EQ(script.seen().size(), 2);
    const QString box = script.seen().at(1);
    EXPECT_TRUE(box.startsWith("Save Excel|")) << box.toStdString();
    EXPECT_TRUE(box.contains("\"\" -> \"Sheet2 (2)\"")) << box.toStdString();
    EXPECT_TRUE(box.contains("\"Resistors/SMD\" -> \"Resistors_SMD\"")) << box.toStdString();
    // Captions that stay the same are not listed.
    EXPECT_FALSE(box.contains("\"Sheet2\" ->")) << box.toStdString();
    // Pages in memory keep their captions; only the file has the changed ones.
    EXPECT_EQ(f.book().page(1).caption(), "");
    EXPECT_EQ(f.book().page(2).caption(), "Resistors/SMD");

    Workbook back;
    back.loadFromFile(f.path("renamed.xls"));
    ASSERT_EQ(back.pageCount(), 3);
    EXPECT_EQ(back.page(1).caption(), "Sheet2 (2)");
    EXPECT_EQ(back.page(2).caption(), "Resistors_SMD");

    // Captions every program accepts: no message.
    f.book().page(1).setCaption("Pins");
    f.book().page(2).setCaption("Resistors");
    script.thenFile(f.path("plain.xls"));
    f.w->SaveXLS_ToolButtonClick();
    // Only the file dialog is added to seen, so no message box was shown.
    EXPECT_EQ(script.seen().size(), 3);
}

namespace {

TEST(WorkbookCommands, OpensXlsxAndOdsByContentAndOffersXlsxWhenSaving)
{
    const QString data = qEnvironmentVariable("KL_TEST_DATA") + "/xlsx/";
    for (const char *name : {"lo_ours.xlsx", "gnumeric_ours.ods"}) {
        SCOPED_TRACE(name);
        Fixture f;
        // Named .xls: the content, not the name, picks the reader.
        const QString copy = f.path("supplier.xls");
        ASSERT_TRUE(QFile::copy(data + name, copy));
        ScriptedRunner script;
        script.thenFile(copy);
        f.w->OpenXLS_ToolButtonClick();
        ASSERT_EQ(script.seen().size(), 1) << script.seen().join('\n').toStdString();
        ASSERT_EQ(f.book().pageCount(), 2);
        EXPECT_EQ(f.book().page(0).caption(), "Ours");
        // The text as the source program showed it, with grouping and two decimals.
        EXPECT_EQ(f.book().page(0).cellText(1, 1), "1,234.50");
        EXPECT_EQ(f.w->MainSpreadSheetBook->model()->index(0, 0).data().toString(), "Header");

        QString suffix, filter;
        script.thenDialog<QFileDialog>([&](QFileDialog &d) {
            suffix = d.defaultSuffix();
            filter = d.selectedNameFilter();
            // A name with no extension, so the default suffix decides it: saved.xlsx.
            d.findChild<QLineEdit *>("fileNameEdit")->setText(f.path("saved"));
            static_cast<QDialog &>(d).accept();
        });
        f.w->SaveXLS_ToolButtonClick();
        // A workbook opened from xlsx or ods content is offered as xlsx when saving.
        EXPECT_EQ(suffix, "xlsx");
        EXPECT_EQ(filter, "Excel workbooks (*.xlsx)");
        Workbook back;
        back.loadFromFile(f.path("saved.xlsx"));
        EXPECT_EQ(back.fileFormat(), FileFormat::Xlsx);
        ASSERT_EQ(back.pageCount(), 2);
        EXPECT_EQ(back.page(0).cellText(1, 1), "1,234.50");
        // The second page's caption survives a round trip through xlsx.
        EXPECT_EQ(back.page(1).caption(), "Zweite Seite");
    }
}

TEST(WorkbookCommands, ChoosingTheXlsxFilterSavesAnXlsWorkbookAsXlsx)
{
    Fixture f;
    f.book().page(0).setCellText(0, 0, "Name");
    ScriptedRunner script;
    script.thenDialog<QFileDialog>([&](QFileDialog &d) {
        // A new workbook's save dialog starts on the xls filter.
        EXPECT_EQ(d.selectedNameFilter(), "Excel tables (*.xls)");
        auto *types = d.findChild<QComboBox *>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        QTest::keyClick(types, Qt::Key_Down); // as a person picks the next entry
        // Choosing the xlsx filter changes the default suffix, so the bare name becomes
        // picked.xlsx.
        EXPECT_EQ(d.defaultSuffix(), "xlsx");
        d.findChild<QLineEdit *>("fileNameEdit")->setText(f.path("picked"));
        static_cast<QDialog &>(d).accept();
    });
    f.w->SaveXLS_ToolButtonClick();
    Workbook back;
    back.loadFromFile(f.path("picked.xlsx"));
    EXPECT_EQ(back.fileFormat(), FileFormat::Xlsx);
    EXPECT_EQ(back.page(0).cellText(0, 0), "Name");
}

} // namespace
