// No work lost in the window: the question before a workbook with changes
// is replaced or the window closes, the caption that tells whether there are
// any, file dialogs that keep their own last choice, and undo that shows
// what it changed.
#include "app/CommandRules.h"
#include "app/ufrmMain.h"
#include "workbook/CellHistory.h"
#include "sheetview/SheetGridView.h"
#include "workbook/Workbook.h"
#include "support/ScriptedRunner.h"
#include "support/TestCatalogue.h"
#include "support/WindowSteps.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace {

// A connected window with a class selected, so that every command that
// replaces the workbook is at hand.
class UnsavedWork : public ::testing::Test {
protected:
    // Each test gets a fresh folder holding the demo.fdb catalogue and other.xls, whose A1 text
    // tells it apart once opened.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        catalogue = testdb::makeCatalogue(dir.path(), "demo.fdb", true);
        other = writeWorkbook("other.xls", "from the other file");
    }
    // Builds a window that keeps its files in the temporary folder, connects it to the catalogue
    // and selects the Resistors class through the script. That selection is the first entry in
    // script.seen, so later counts include it.
    std::unique_ptr<TfrmMain> newWindow(ScriptedRunner &script)
    {
        auto w = std::make_unique<TfrmMain>(dir.path());
        w->settings().ImportPath = dir.path();
        w->settings().DBPath = dir.path();
        EXPECT_TRUE(w->ConnectDB("SYSDBA", catalogue));
        w->applyCommandEvent(CommandEvent::Connect);
        windowsteps::selectClass(*w, script, "Resistors");
        w->show();
        return w;
    }
    // Saves a one-page workbook, with page caption Parts and the given A1 text, and returns its
    // path.
    QString writeWorkbook(const QString &name, const QString &a1)
    {
        Workbook b;
        b.page(0).setCaption("Parts");
        b.page(0).setCellText(0, 0, a1);
        const QString path = dir.filePath(name);
        b.saveToFile(path);
        return path;
    }
    // Reads A1 of the first page back from a file, to check what a save wrote.
    static QString cellA1(const QString &path)
    {
        Workbook b;
        b.loadFromFile(path);
        return b.page(0).cellText(0, 0);
    }
    // Types into the cell editor as a person does: the active cell changes.
    static void type(TfrmMain &w, const QString &text) { w.MainSpreadSheetBookMemo->setPlainText(text); }

    // dir owns every file the tests make; catalogue and other are paths inside it, set in SetUp.
    QTemporaryDir dir;
    QString catalogue;
    QString other;
};

// The three commands that can drop the current workbook.
enum class Command { OpenXls, CreatePattern, Close };
// SaveButCancelTheDialog answers Save, then rejects the file dialog. Escape closes the question by
// key rather than by a button.
enum class Answer { Save, SaveButCancelTheDialog, Discard, Cancel, Escape };

struct QuestionCase {
    const char *name;
    Command command;
    Answer answer;
    bool goesOn;  // the workbook is replaced / the window closes
    bool saved;   // the edited workbook reached a file
};

// One row per command and answer. For example, open-save-cancelled answers Save and then rejects
// the file dialog, so goesOn and saved are both false: Open is dropped and the edit stays.
const QuestionCase kQuestionCases[] = {
    {"open-save", Command::OpenXls, Answer::Save, true, true},
    {"open-save-cancelled", Command::OpenXls, Answer::SaveButCancelTheDialog, false, false},
    {"open-discard", Command::OpenXls, Answer::Discard, true, false},
    {"open-cancel", Command::OpenXls, Answer::Cancel, false, false},
    {"open-escape", Command::OpenXls, Answer::Escape, false, false},
    {"pattern-save", Command::CreatePattern, Answer::Save, true, true},
    {"pattern-discard", Command::CreatePattern, Answer::Discard, true, false},
    {"pattern-cancel", Command::CreatePattern, Answer::Cancel, false, false},
    {"close-save", Command::Close, Answer::Save, true, true},
    {"close-discard", Command::Close, Answer::Discard, true, false},
    {"close-cancel", Command::Close, Answer::Cancel, false, false},
};

} // namespace

TEST_F(UnsavedWork, ReplacingOrClosingAnEditedWorkbookAsksSaveDiscardOrCancel)
{
    for (const QuestionCase &c : kQuestionCases) {
        SCOPED_TRACE(c.name);
        ScriptedRunner script;
        auto w = newWindow(script);
        // The edit goes through the cell editor, so the workbook is marked modified as a keystroke
        // would mark it.
        type(*w, "typed by hand");
        ASSERT_TRUE(w->workbook()->isModified());
        // The target is named after the case, so a file left by one case cannot satisfy another.
        const QString target = dir.filePath(QStringLiteral("%1.xls").arg(c.name));

        QString question;
        // The question must default to Save, so Enter saves.
        script.thenDialog<QMessageBox>([&](QMessageBox &box) {
            question = box.text();
            EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::Save));
            switch (c.answer) {
            case Answer::Save:
            case Answer::SaveButCancelTheDialog: box.button(QMessageBox::Save)->click(); break;
            case Answer::Discard: box.button(QMessageBox::Discard)->click(); break;
            case Answer::Cancel: box.button(QMessageBox::Cancel)->click(); break;
            case Answer::Escape: QTest::keyClick(&box, Qt::Key_Escape); break;
            }
        });
        // The typed workbook was never saved, so Save leads to the Save Excel dialog, which is
        // answered with the case's target.
        if (c.answer == Answer::Save)
            script.thenDialog<QFileDialog>([&](QFileDialog &d) {
                EXPECT_EQ(d.windowTitle(), "Save Excel");
                ScriptedRunner::chooseFileIn(d, target);
            });
        if (c.answer == Answer::SaveButCancelTheDialog)
            script.thenDialog<QFileDialog>([](QFileDialog &d) { d.reject(); });
        // Open shows its own file dialog only when it is allowed to go on; that dialog is answered
        // with other.xls.
        if (c.goesOn && c.command == Command::OpenXls)
            script.thenFile(other);

        bool closed = false;
        switch (c.command) {
        case Command::OpenXls: w->OpenXLS_ToolButtonClick(); break;
        case Command::CreatePattern: w->CreatePattern_ToolButton->click(); break;
        case Command::Close: closed = w->close(); break;
        }
        // No queued answer is left over, so every expected dialog did appear.
        EXPECT_EQ(script.pending(), 0);
        EXPECT_TRUE(question.contains("not saved")) << question.toStdString();
        EXPECT_EQ(QFileInfo::exists(target), c.saved);
        if (c.saved) {
            EXPECT_EQ(cellA1(target), "typed by hand");
        }
        // A1 after the command tells the outcomes apart: other.xls's text after Open, NAME after a
        // built pattern.
        const QString a1 = w->workbook()->page(0).cellText(0, 0);
        switch (c.command) {
        case Command::OpenXls: EXPECT_EQ(a1 == "from the other file", c.goesOn); break;
        case Command::CreatePattern: EXPECT_EQ(a1 == "NAME", c.goesOn); break;
        case Command::Close: EXPECT_EQ(closed, c.goesOn); break;
        }
        // Cancelled: the edit is still there and still unsaved.
        if (!c.goesOn) {
            EXPECT_EQ(a1, "typed by hand");
            EXPECT_TRUE(w->workbook()->isModified());
        }
    }
}

TEST_F(UnsavedWork, NoQuestionWithoutChangesOrAfterTheyAreUndoneOrSaved)
{
    ScriptedRunner script;
    auto w = newWindow(script);
    // Nothing changed: straight to the file dialog, and the pattern is built.
    script.thenFile(other);
    w->OpenXLS_ToolButtonClick();
    EXPECT_EQ(w->workbook()->page(0).cellText(0, 0), "from the other file");

    type(*w, "edit");
    // Undoing back to the saved state clears modified, so the pattern that follows is built
    // without a question.
    w->mmiUndoClick();
    EXPECT_FALSE(w->workbook()->isModified());
    w->CreatePattern_ToolButton->click();
    EXPECT_EQ(w->workbook()->page(0).cellText(0, 0), "NAME");

    type(*w, "edit again");
    // This answers the save dialog. After saving, close must not ask, which the count of three
    // seen entries confirms.
    script.thenFile(dir.filePath("pattern.xls"));
    w->SaveXLS_ToolButtonClick();
    EXPECT_FALSE(w->workbook()->isModified());
    EXPECT_TRUE(w->close());
    EXPECT_EQ(script.pending(), 0);
    EXPECT_EQ(script.seen().size(), 3) << script.seen().join('\n').toStdString(); // class, open, save
}

TEST_F(UnsavedWork, TheCaptionNamesTheFileThePageAndUnsavedChanges)
{
    ScriptedRunner script;
    auto w = newWindow(script);
    EXPECT_EQ(w->windowTitle(), "Kestrel");

    script.thenFile(other);
    w->OpenXLS_ToolButtonClick();
    EXPECT_EQ(w->windowTitle(), "other.xls - Parts - Kestrel");
    type(*w, "changed");
    EXPECT_EQ(w->windowTitle(), "other.xls* - Parts - Kestrel");
    w->mmiUndoClick();
    EXPECT_EQ(w->windowTitle(), "other.xls - Parts - Kestrel");
    w->mmiRedoClick();
    EXPECT_EQ(w->windowTitle(), "other.xls* - Parts - Kestrel");

    // Adding a page and switching to it changes the caption's page part; the mark stays because
    // the workbook is still modified.
    w->workbook()->addPage("Pins");
    w->workbook()->setActivePageIndex(1);
    EXPECT_EQ(w->windowTitle(), "other.xls* - Pins - Kestrel");

    // Saved under another name: that name, no mark. The dialog offers the
    // workbook's own file first.
    script.thenDialog<QFileDialog>([&](QFileDialog &d) {
        EXPECT_EQ(ScriptedRunner::fileNameField(d), "other.xls");
        ScriptedRunner::chooseFileIn(d, dir.filePath("renamed.xls"));
    });
    w->SaveXLS_ToolButtonClick();
    EXPECT_EQ(w->windowTitle(), "renamed.xls - Pins - Kestrel");

    // A built pattern has no file yet: it is unsaved work from the start.
    w->CreatePattern_ToolButton->click();
    // Untitled with the mark, and the page is named after the selected class.
    EXPECT_EQ(w->windowTitle(), "Untitled* - Resistors - Kestrel");
    // Closing now asks, and Discard lets the window close.
    script.thenMessage(QMessageBox::Discard);
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(script.seen().last().contains("not saved")) << script.seen().last().toStdString();
}

TEST_F(UnsavedWork, SaveInTheQuestionWritesBackToAFileOfAWritableFormatAndAsksOnlyOtherwise)
{
    const QString data = qEnvironmentVariable("KL_TEST_DATA");
    const QString xlsx = dir.filePath("parts.xlsx");
    {
        Workbook b;
        b.page(0).setCaption("Parts");
        b.page(0).setCellText(0, 0, "xlsx before");
        b.saveToFile(xlsx);
    }
    const QString ods = dir.filePath("parts.ods");
    ASSERT_TRUE(QFile::copy(data + "/xlsx/lo_ours.ods", ods));
    // The .ods bytes before any case runs, compared at the end.
    const QByteArray odsBytes = [&] {
        QFile f(ods);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    enum class Change { Typed, ColumnDragged, RowDragged, Pattern };
    struct Case {
        const char *name;
        QString open;       // empty: none, the change is a built pattern
        Change change;
        bool asksForAFile;  // the Save answer opens Save As
    };
    // xls and xlsx files are written back to their own file without a dialog; the .ods file and a
    // built pattern need a new file. Header drags change only a size, yet still count as changes
    // the question must cover.
    const Case cases[] = {
        {"xls typed", other, Change::Typed, false},
        {"xlsx typed", xlsx, Change::Typed, false},
        {"xls column dragged", other, Change::ColumnDragged, false},
        {"xlsx row dragged", xlsx, Change::RowDragged, false},
        {"ods typed", ods, Change::Typed, true},
        {"pattern", QString(), Change::Pattern, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRunner script;
        auto w = newWindow(script);
        if (!c.open.isEmpty()) {
            script.thenFile(c.open);
            w->OpenXLS_ToolButtonClick();
            ASSERT_EQ(w->workbook()->filePath(), c.open);
        }
        QHeaderView *columns = w->MainSpreadSheetBook->horizontalHeader();
        QHeaderView *rows = w->MainSpreadSheetBook->verticalHeader();
        switch (c.change) {
        case Change::Typed: type(*w, "typed by hand"); break;
        // As a drag on the header ends: the section takes the new size.
        case Change::ColumnDragged: columns->resizeSection(2, columns->sectionSize(2) + 57); break;
        case Change::RowDragged: rows->resizeSection(3, rows->sectionSize(3) + 21); break;
        case Change::Pattern: w->CreatePattern_ToolButton->click(); break;
        }
        EXPECT_TRUE(w->workbook()->isModified());
        EXPECT_TRUE(w->windowTitle().contains("* - ")) << w->windowTitle().toStdString();
        // Sizes after the change, compared later with the file read back.
        const int width = w->workbook()->page(0).columnWidth(2);
        const int height = w->workbook()->page(0).rowHeight(3);

        const QString target = dir.filePath(QStringLiteral("saved as %1.xlsx").arg(c.name));
        // For xls and xlsx no file dialog is queued, so the pending check proves none was shown.
        script.thenMessage(QMessageBox::Save);
        if (c.asksForAFile)
            script.thenDialog<QFileDialog>([&](QFileDialog &d) {
                EXPECT_EQ(d.windowTitle(), "Save Excel");
                ScriptedRunner::chooseFileIn(d, target);
            });
        EXPECT_TRUE(w->close());
        EXPECT_EQ(script.pending(), 0);
        // Exactly one question appears, even when Save goes on to a file dialog.
        EXPECT_TRUE(script.seen().filter("not saved").size() == 1) << script.seen().join('\n').toStdString();

        // Where the save went: the opened file itself, or the chosen target.
        const QString saved = c.asksForAFile ? target : c.open;
        Workbook back;
        ASSERT_NO_THROW(back.loadFromFile(saved));
        if (c.change == Change::Typed) {
            EXPECT_EQ(back.page(0).cellText(0, 0), "typed by hand");
        }
        // Widths travel in the file's own units: a pixel or two may go.
        EXPECT_NEAR(back.page(0).columnWidth(2), width, 3);
        EXPECT_NEAR(back.page(0).rowHeight(3), height, 3);
    }
    // The .ods file itself is never written.
    QFile f(ods);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), odsBytes);
}

TEST_F(UnsavedWork, EachFileDialogKeepsItsOwnLastNameAndFolder)
{
    ScriptedRunner script;
    auto w = newWindow(script);
    // The workbook sits in its own subfolder, so its folder differs from the catalogue's.
    QDir(dir.path()).mkdir("sheets");
    const QString sheet = dir.filePath("sheets/demo_import.xls");
    QFile::copy(other, sheet);

    script.thenFile(sheet);
    w->OpenXLS_ToolButtonClick();
    // Connect does not offer the workbook, and starts in its own folder.
    script.thenDialog<QFileDialog>([&](QFileDialog &d) {
        EXPECT_EQ(d.windowTitle(), "Open DataBase");
        EXPECT_EQ(ScriptedRunner::fileNameField(d), "");
        EXPECT_EQ(d.directory().absolutePath(), QDir(dir.path()).absolutePath());
        ScriptedRunner::chooseFileIn(d, catalogue);
    });
    // Disconnect first, so Connect shows its open dialog.
    w->Disconnect_ToolButtonClick();
    w->Connect_ToolButtonClick();
    EXPECT_TRUE(w->dbConnected());
    // Open XLS offers the workbook it opened last, in its folder, not the catalogue.
    script.thenDialog<QFileDialog>([&](QFileDialog &d) {
        EXPECT_EQ(ScriptedRunner::fileNameField(d), "demo_import.xls");
        EXPECT_EQ(d.directory().absolutePath(), QFileInfo(sheet).absolutePath());
        d.reject();
    });
    w->OpenXLS_ToolButtonClick();
    // The second Connect offers demo.fdb, the catalogue it opened, not the workbook's name.
    script.thenDialog<QFileDialog>([&](QFileDialog &d) {
        EXPECT_EQ(ScriptedRunner::fileNameField(d), "demo.fdb");
        d.reject();
    });
    w->Connect_ToolButtonClick();
    // The log's save dialog has not been used: it offers nothing.
    w->AddLog(lekInfo, -1, "entry");
    script.thenDialog<QFileDialog>([&](QFileDialog &d) {
        EXPECT_EQ(ScriptedRunner::fileNameField(d), "");
        d.reject();
    });
    w->SaveFullLog1Click();

    // A folder changed in Options since wins over the remembered one.
    QDir(dir.path()).mkdir("elsewhere");
    // ImportPath is changed after the last Open; the next Open dialog must start there.
    w->settings().ImportPath = dir.filePath("elsewhere");
    script.thenDialog<QFileDialog>([&](QFileDialog &d) {
        EXPECT_EQ(d.directory().absolutePath(), QDir(dir.filePath("elsewhere")).absolutePath());
        d.reject();
    });
    w->OpenXLS_ToolButtonClick();
    EXPECT_EQ(script.pending(), 0);
}

TEST_F(UnsavedWork, UndoOnAHiddenPageShowsThatPageAndSelectsTheChangedCells)
{
    ScriptedRunner script;
    auto w = newWindow(script);
    Workbook &book = *w->workbook();
    book.addPage("Second");
    // A tool-like step on page 0: a run of cells in column C and one apart.
    {
        // CellChangeScope gathers these writes into one undo step named Fast Replace, which ends
        // when the scope closes, before the page is switched.
        const CellChangeScope step(book, "Fast Replace");
        for (int r = 1; r <= 3; ++r)
            book.page(0).setCellText(2, r, "new");
        book.page(0).setCellText(4, 7, "apart");
    }
    book.setActivePageIndex(1);
    // Tool mode on, to show that undo goes back to the table.
    w->SwitchToolMode(true);

    w->mmiUndoClick();
    EXPECT_FALSE(w->ToolMode());
    EXPECT_EQ(book.activePageIndex(), 0);
    EXPECT_EQ(book.page(0).cellText(2, 1), "");
    const QItemSelectionModel *sel = w->MainSpreadSheetBook->selectionModel();
    const QAbstractItemModel *m = w->MainSpreadSheetBook->model();
    QList<QPoint> selected;
    for (const QModelIndex &i : sel->selectedIndexes())
        selected << QPoint(i.column(), i.row());
    // Sorted by row, then column, so the check does not rest on the order selectedIndexes returns.
    std::sort(selected.begin(), selected.end(),
              [](QPoint a, QPoint b) { return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x()); });
    EXPECT_EQ(selected, (QList<QPoint>{{2, 1}, {2, 2}, {2, 3}, {4, 7}}));
    // The model index takes row first, so (1, 2) is C2, the same cell as the active cell QPoint(2,
    // 1).
    EXPECT_EQ(w->MainSpreadSheetBook->currentIndex(), m->index(1, 2));
    EXPECT_EQ(book.page(0).activeCell(), QPoint(2, 1));

    // Redo from the other page, in Log mode, the same way.
    book.setActivePageIndex(1);
    w->SwitchToolMode(true);
    w->mmiRedoClick();
    EXPECT_FALSE(w->ToolMode());
    EXPECT_EQ(book.activePageIndex(), 0);
    // The editor shows the redone text of the active cell C2.
    EXPECT_EQ(w->MainSpreadSheetBookMemo->toPlainText(), "new");
    EXPECT_TRUE(sel->isSelected(m->index(7, 4)));
}
