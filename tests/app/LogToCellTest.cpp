// A log that leads to its cell: entries of sheet rows and cells remember
// where they came from, a double-click shows that cell, the view filters by
// kind with counts, and rows are named as the grid labels them.
#include "app/CommandRules.h"
#include "app/ImportRunner.h"
#include "app/OperationLog.h"
#include "app/ufrmMain.h"
#include "import/ufrmImportParam.h"
#include "sheetview/SheetGridView.h"
#include "support/FileBytes.h"
#include "support/ScriptedRunner.h"
#include "support/TestCatalogue.h"
#include "support/WindowSteps.h"

#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace {

class LogToCell : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        catalogue = testdb::makeCatalogue(dir.path(), "demo.fdb", true);
        w = std::make_unique<TfrmMain>(dir.path());
        w->settings().LogPath = dir.path();
        ASSERT_TRUE(w->ConnectDB("SYSDBA", catalogue));
        w->applyCommandEvent(CommandEvent::Connect);
        windowsteps::selectClass(*w, script, "Resistors");
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
    // Page 0 holds notes; page 1, the active one, the import sheet.
    void buildSheet(const QList<QStringList> &rows)
    {
        Workbook &b = *w->workbook();
        b.page(0).setCaption("Notes");
        b.page(0).setCellText(0, 0, "not imported");
        Page &p = b.addPage("Import");
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                p.setCellText(c, r, rows[r][c]);
        b.setActivePageIndex(1);
    }
    void runImport()
    {
        script.thenDialog<TfrmImportParam>([](TfrmImportParam &d) { d.accept(); });
        windowsteps::triggerEnabled(*w, "pmiElementTypeImport");
    }
    int entryStartingWith(const QString &text) const
    {
        for (int i = 0; i < w->log()->count(); ++i)
            if (w->log()->entry(i).text.startsWith(text))
                return i;
        return -1;
    }
    // The view's row that shows log entry `entry`, or -1.
    int viewRowOf(int entry) const
    {
        const QAbstractItemModel *m = w->Log_ListView->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 3).data().toString() == w->log()->entry(entry).text)
                return r;
        return -1;
    }
    void doubleClickViewRow(int row)
    {
        QTreeView *v = w->Log_ListView;
        const QModelIndex i = v->model()->index(row, 3);
        v->scrollTo(i);
        // As a mouse delivers it: the first click, then the double-click.
        const QPoint at = v->visualRect(i).center();
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, at);
    }

    QTemporaryDir dir;
    QString catalogue;
    ScriptedRunner script;
    std::unique_ptr<TfrmMain> w;
};

const QList<QStringList> kSheet = {
    {"NAME", "MARKING", "DESCRIPTION", "CASE", "MAKER", "LV|Load voltage|V|d||F", "LA|Load amps|A|d||F"},
    {"GOOD-1", "", "", "", "", "1", "2"},
    {"BAD-2", "", "", "", "", "1", "abc"},
    {"CASELESS-3", "", "", "nosuchcase", "", "3", "4"},
};

} // namespace

TEST_F(LogToCell, DoubleClickOnTheErrorOfAValueCellShowsThatCell)
{
    buildSheet(kSheet);
    runImport();
    ASSERT_TRUE(w->ToolMode());
    const int error = entryStartingWith("ERROR: Failed to parse the Param \"Load amps\" for Element Type \"BAD-2\"");
    ASSERT_GE(error, 0);
    EXPECT_EQ(w->log()->entry(error).kind, lekError);

    // Only the ERROR entries, counted on their button and in the status bar.
    QTest::mouseClick(w->LogFilterError_Button, Qt::LeftButton);
    EXPECT_EQ(w->logFilter(), lekError);
    ASSERT_EQ(w->Log_ListView->model()->rowCount(), 1);
    EXPECT_EQ(w->LogFilterError_Button->text(), "ERROR (1)");
    const int warnings = w->log()->kindCount(lekWarning);
    EXPECT_GE(warnings, 1); // the case not found
    EXPECT_EQ(w->LogFilterWarning_Button->text(), QStringLiteral("WARNING (%1)").arg(warnings));
    EXPECT_EQ(w->LogFilterAll_Button->text(), QStringLiteral("All (%1)").arg(w->log()->count()));
    EXPECT_TRUE(w->RunCounts_Panel->isVisible());
    EXPECT_EQ(w->RunCounts_Panel->toolTip(), QStringLiteral("Last run: 1 ERROR, %1 WARNING entries").arg(warnings));
    // The error icon and 1, then the warning icon and the warnings.
    EXPECT_TRUE(w->RunCounts_Panel->text().contains("> 1&nbsp;&nbsp;<img")) << w->RunCounts_Panel->text().toStdString();
    EXPECT_TRUE(w->RunCounts_Panel->text().endsWith(QStringLiteral("> %1").arg(warnings)));
    // The row is shown as the grid labels it (row index 2 is row 3).
    EXPECT_EQ(w->Log_ListView->model()->index(0, 2).data().toString(), "3");

    w->workbook()->setActivePageIndex(0);
    doubleClickViewRow(0);
    EXPECT_FALSE(w->ToolMode());
    EXPECT_EQ(w->workbook()->activePageIndex(), 1);
    EXPECT_EQ(w->workbook()->page(1).activeCell(), QPoint(6, 2));
    EXPECT_EQ(w->MainSpreadSheetBook->currentIndex(), w->MainSpreadSheetBook->model()->index(2, 6));
    EXPECT_EQ(w->MainSpreadSheetBookMemo->toPlainText(), "abc");

    // A warning of a row's cell leads to that cell too; an entry of the run
    // as a whole leads nowhere.
    w->SwitchToolMode(true);
    QTest::mouseClick(w->LogFilterWarning_Button, Qt::LeftButton);
    const int caseWarning = entryStartingWith("WARNING: Case \"nosuchcase\" not found in DB;");
    ASSERT_GE(viewRowOf(caseWarning), 0);
    doubleClickViewRow(viewRowOf(caseWarning));
    EXPECT_EQ(w->workbook()->page(1).activeCell(), QPoint(3, 3));
    QTest::mouseClick(w->LogFilterAll_Button, Qt::LeftButton);
    EXPECT_EQ(w->Log_ListView->model()->rowCount(), w->log()->count());
    w->SwitchToolMode(true);
    EXPECT_FALSE(w->showLogEntryCell(entryStartingWith("Total ERRORS")));
    EXPECT_TRUE(w->ToolMode());
}

TEST_F(LogToCell, TheSavedLogKeepsThePositionsAndForgetsNothingButTheCells)
{
    buildSheet(kSheet);
    runImport();
    const int error = entryStartingWith("ERROR: Failed to parse");
    ASSERT_GE(error, 0);
    EXPECT_EQ(w->log()->entry(error).position, 2);
    script.thenFile(dir.filePath("run.log"));
    w->SaveEasyLog1Click();
    const QByteArray saved = readBytes(dir.filePath("run.log"));
    // Type, date, then the stored position 2 in its 10-character field.
    const int at = saved.indexOf("ERROR: Failed to parse");
    ASSERT_GT(at, 0);
    const QByteArray line = saved.mid(saved.lastIndexOf('\n', at) + 1, at - saved.lastIndexOf('\n', at) - 1);
    EXPECT_TRUE(line.startsWith("ERROR       ")) << line.toStdString();
    EXPECT_TRUE(line.endsWith(" 2         ")) << line.toStdString();

    // Another workbook: the entries no longer lead to cells of the old one.
    w->workbook()->clearAll();
    w->workbook()->addPage("New");
    EXPECT_FALSE(w->showLogEntryCell(error));
    EXPECT_EQ(w->Log_ListView->model()->index(error, 2).data().toString(), "2");
}

TEST_F(LogToCell, AQuestionOfTheRunIsNamedInTheStripInsteadOfABusyBar)
{
    // No annotated header: the run asks whether to go on.
    buildSheet({{"NAME", "", "", "", "", "plain"}, {"T1", "", "", "", "", "1"}});
    ImportRunner *runner = w->importRunner();
    auto *label = runner->progressPanel()->findChild<QLabel *>("ImportProgress_Label");
    script.thenDialog<TfrmImportParam>([](TfrmImportParam &d) { d.accept(); });
    script.thenDialog<QMessageBox>([&](QMessageBox &box) {
        EXPECT_EQ(box.text(), "Base Params has no element types. Continue importing?");
        EXPECT_TRUE(runner->progressPanel()->isVisible());
        EXPECT_FALSE(runner->progressBar()->isVisible());
        EXPECT_EQ(label->text(), "Waiting for your answer to the question shown");
        box.button(QMessageBox::No)->click();
    });
    windowsteps::triggerEnabled(*w, "pmiElementTypeImport");
    EXPECT_EQ(script.pending(), 0);
    EXPECT_EQ(w->log()->entry(w->log()->count() - 1).text, "Import canceled");
}
