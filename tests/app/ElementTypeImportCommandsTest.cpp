#include "app/CommandRules.h"
#include "app/ImportRunner.h"
#include "app/OperationLog.h"
#include "app/ufrmMain.h"
#include "db/ufrmSelectClass.h"
#include "import/ufrmImportParam.h"
#include "sheetview/SheetGridView.h"
#include "support/ScriptedRunner.h"
#include "support/TestCatalogue.h"
#include "support/WindowSteps.h"

#include <QSpinBox>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

namespace {

QString demoFile(const QString &name) { return qEnvironmentVariable("KL_TEST_DATA") + "/demo/" + name; }

class ElementTypeImportCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        catalogue = testdb::makeCatalogue(dir.path(), "demo.fdb", true);
        window = std::make_unique<TfrmMain>(dir.path());
        window->settings().DBPath = dir.path();
        window->settings().ImportPath = dir.path();
        window->settings().LogPath = dir.path();
        ASSERT_TRUE(window->ConnectDB("SYSDBA", catalogue));
        window->applyCommandEvent(CommandEvent::Connect);
    }
    void selectClass(const QString &name)
    {
        windowsteps::selectClass(*window, script, name);
        ASSERT_TRUE(window->SelectClass());
    }
    void openXls(const QString &file)
    {
        script.thenFile(file);
        window->OpenXLS_ToolButtonClick();
    }
    // Element Type Import from the popup menu, answering the options dialog.
    void importWith(bool forced, bool test, bool withoutParams)
    {
        script.thenDialog<TfrmImportParam>([=](TfrmImportParam &d) {
            EXPECT_EQ(d.windowTitle(), "Import Param");
            // The boxes start clear whatever was chosen before.
            EXPECT_FALSE(d.ForcedImport_CheckBox->isChecked() || d.TestImport_CheckBox->isChecked() ||
                         d.ImportWithoutParams_CheckBox->isChecked());
            d.ForcedImport_CheckBox->setChecked(forced);
            d.TestImport_CheckBox->setChecked(test);
            d.ImportWithoutParams_CheckBox->setChecked(withoutParams);
            d.accept();
        });
        windowsteps::triggerEnabled(*window, "pmiElementTypeImport");
    }
    QStringList logTexts() const
    {
        QStringList t;
        for (int i = 0; i < window->log()->count(); ++i)
            t << window->log()->entry(i).text;
        return t;
    }
    int errorEntries() const
    {
        int n = 0;
        for (int i = 0; i < window->log()->count(); ++i)
            n += window->log()->entry(i).kind == lekError;
        return n;
    }
    bool enabled(const QString &name) const { return windowsteps::enabled(*window, name); }
    int count(const QString &table, const QString &where)
    {
        return testdb::queryValue(catalogue, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where)).toInt();
    }

    QTemporaryDir dir;
    QString catalogue;
    ScriptedRunner script;
    std::unique_ptr<TfrmMain> window;
};

} // namespace

// The first session of the README: Connect, Sel. Class, Open XLS the demo
// sheet, Import in test mode, then for real, then Save Log.
TEST_F(ElementTypeImportCommandsTest, DemoSessionImportsWithoutErrors)
{
    selectClass("Resistors");
    QFile::copy(demoFile("demo_import.xls"), dir.filePath("demo_import.xls"));
    openXls(dir.filePath("demo_import.xls"));
    const int typesBefore = count("T_ELEMENT_TYPE", "CLASSID = 1");

    importWith(false, true, false);
    EXPECT_EQ(script.pending(), 0);
    EXPECT_TRUE(window->ToolMode()); // log page shown
    EXPECT_EQ(errorEntries(), 0) << logTexts().join("\n").toStdString();
    EXPECT_EQ(logTexts().first(), "Enabled import test mode!");
    EXPECT_EQ(count("T_ELEMENT_TYPE", "CLASSID = 1"), typesBefore);
    const QStringList testTotals = logTexts().mid(logTexts().size() - 4);

    // The run ended the class selection.
    EXPECT_FALSE(window->SelectClass());
    EXPECT_EQ(window->SelectClassId(), 0u);
    EXPECT_TRUE(window->StatusPanels[1]->text().isEmpty());
    for (const QString &name : QStringList{"CreatePattern_ToolButton", "Import_ToolButton"} + classCommands())
        EXPECT_FALSE(enabled(name)) << name.toStdString();

    // Import stays off until the next connection.
    selectClass("Resistors");
    EXPECT_FALSE(enabled("Import_ToolButton"));
    EXPECT_TRUE(enabled("pmiElementTypeImport"));
    importWith(false, false, false);
    EXPECT_EQ(errorEntries(), 0) << logTexts().join("\n").toStdString();
    EXPECT_GT(count("T_ELEMENT_TYPE", "CLASSID = 1"), typesBefore);
    // The real run did what the test run announced.
    EXPECT_EQ(logTexts().mid(logTexts().size() - 4), testTotals);
    EXPECT_TRUE(logTexts().last().startsWith("Total Warnings: "));

    script.thenFile(dir.filePath("demo.log"));
    window->SaveFullLog1Click();
    QFile saved(dir.filePath("demo.log"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(saved.readAll());
    EXPECT_FALSE(text.contains("\r\nERROR "));
    EXPECT_TRUE(text.contains("Total Items imported: ")) << text.toStdString();
}

TEST_F(ElementTypeImportCommandsTest, CancelInTheOptionsDialogStartsNothing)
{
    selectClass("Resistors");
    window->AddLog(lekInfo, -1, "earlier entry");
    window->SwitchToolMode(false);
    script.thenEscape();
    window->pmiElementTypeImportClick();
    EXPECT_EQ(script.pending(), 0);
    EXPECT_EQ(logTexts(), QStringList{"earlier entry"});
    EXPECT_FALSE(window->ToolMode());
    EXPECT_TRUE(window->SelectClass());
    EXPECT_TRUE(enabled("Import_ToolButton"));
}

TEST_F(ElementTypeImportCommandsTest, NoAnnotatedColumnAsksAndNoEndsTheRun)
{
    selectClass("Resistors");
    Page &p = window->workbook()->addPage("Plain");
    window->workbook()->setActivePageIndex(p.index());
    for (int c = 0; c < 7; ++c)
        p.setCellText(c, 0, QStringLiteral("column %1").arg(c));
    p.setCellText(0, 1, "ROW-1");
    p.setCellText(5, 1, "7");
    script.thenDialog<TfrmImportParam>([](TfrmImportParam &d) { d.accept(); });
    script.thenMessage(QMessageBox::No);
    window->pmiElementTypeImportClick();
    EXPECT_EQ(script.seen().last(), "Confirm|Base Params has no element types. Continue importing?");
    EXPECT_EQ(logTexts().last(), "Import canceled");
    EXPECT_FALSE(window->SelectClass());
    EXPECT_EQ(count("T_ELEMENT_TYPE", "S_TYPENAME = 'ROW-1'"), 0);
}

// While a run goes the window paints and fills its log, but refuses the
// user's commands, edits and the close; Stop ends the run after a row.
TEST_F(ElementTypeImportCommandsTest, LongRunShowsProgressRefusesCommandsAndStops)
{
    selectClass("Resistors");
    Page &p = window->workbook()->addPage("Long");
    window->workbook()->setActivePageIndex(p.index());
    p.setCellText(5, 0, "R|Resistance|Ohm");
    const int rows = 400;
    for (int r = 1; r <= rows; ++r) {
        p.setCellText(0, r, QStringLiteral("LONG-%1").arg(r));
        p.setCellText(5, r, QString::number(r));
    }
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    ImportRunner *runner = window->importRunner();
    runner->setUpdateInterval(0); // an update at every row, however fast the machine
    int updates = 0;
    bool checked = false;
    runner->onUpdate = [&] {
        ++updates;
        if (checked || window->log()->count() < 20)
            return;
        checked = true;
        EXPECT_TRUE(runner->running());
        EXPECT_TRUE(runner->progressPanel()->isVisible());
        EXPECT_EQ(runner->progressBar()->maximum(), rows);
        EXPECT_GT(runner->progressBar()->value(), 0);
        // A click on a tool button, a key in the grid and the menu bar are
        // refused (no dialog opens: the script has none queued for them);
        // the close is refused with a word on why.
        QTest::mouseClick(window->Connect_ToolButton, Qt::LeftButton);
        QTest::mouseClick(window->SelectClass_ToolButton, Qt::LeftButton);
        QTest::keyClick(window->MainSpreadSheetBook, Qt::Key_Delete);
        QTest::mouseClick(window->menuBar(), Qt::LeftButton, {}, QPoint(10, 5));
        script.thenDialog<QMessageBox>([&](QMessageBox &box) {
            EXPECT_EQ(box.windowTitle(), "Import running");
            EXPECT_TRUE(box.text().contains("Stop ends the import after the row in progress")) << box.text().toStdString();
            // While the box waits, the strip says so instead of a busy bar.
            EXPECT_FALSE(runner->progressBar()->isVisible());
            EXPECT_TRUE(runner->progressPanel()->findChild<QLabel *>("ImportProgress_Label")->text().startsWith("Waiting"));
            box.accept();
        });
        EXPECT_FALSE(window->close());
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(runner->progressBar()->isVisible());
        QTest::mouseClick(runner->stopButton(), Qt::LeftButton);
    };
    script.thenDialog<TfrmImportParam>([](TfrmImportParam &d) { d.accept(); });
    window->pmiElementTypeImportClick();
    runner->onUpdate = nullptr;

    EXPECT_TRUE(checked);
    EXPECT_GT(updates, 1);
    // The class and options dialogs and the word on the refused close only.
    EXPECT_EQ(script.seen().size(), 3) << script.seen().join("\n").toStdString();
    EXPECT_FALSE(runner->running());
    EXPECT_FALSE(runner->progressPanel()->isVisible());
    const QStringList stopped = logTexts().filter("Import stopped by the user after row ");
    ASSERT_EQ(stopped.size(), 1);
    // The text names the last row done as the grid labels it: data rows
    // start at label 2.
    const int lastLabel = stopped.first().section(' ', -1).toInt();
    EXPECT_GT(lastLabel, 1);
    EXPECT_LE(lastLabel, rows);
    EXPECT_EQ(count("T_ELEMENT_TYPE", "S_TYPENAME STARTING WITH 'LONG-'"), lastLabel - 1);
    EXPECT_EQ(p.cellText(0, lastLabel - 1), QStringLiteral("LONG-%1").arg(lastLabel - 1));
    EXPECT_TRUE(logTexts().last().startsWith("Total Warnings: "));
    // The cells were not touched by the refused key.
    EXPECT_EQ(p.cellText(0, 1), "LONG-1");
    // After the run the window closes again as usual.
    EXPECT_TRUE(window->close());
}

// The phases the window names on their own close the window to commands as
// a whole run does, and none starts inside a run.
TEST_F(ElementTypeImportCommandsTest, PhasesRunInTheRunnerAndNeverInsideARun)
{
    selectClass("Resistors");
    QFile::copy(demoFile("demo_import.xls"), dir.filePath("demo_import.xls"));
    openXls(dir.filePath("demo_import.xls"));
    ImportRunner *runner = window->importRunner();
    runner->setUpdateInterval(0);
    int greyedUpdates = 0;
    runner->onUpdate = [&] { greyedUpdates += runner->running() && !window->menuBar()->isEnabled(); };
    window->AddLog(lekInfo, -1, "earlier entry");
    EXPECT_TRUE(window->ImportBaseParams(true));
    EXPECT_GT(greyedUpdates, 0);
    EXPECT_FALSE(window->BaseParamList().Empty());
    const int updatesOfFirst = greyedUpdates;
    EXPECT_EQ(window->ImportElementTypes(false, true, false), 0);
    EXPECT_GT(greyedUpdates, updatesOfFirst);
    EXPECT_FALSE(runner->running());
    EXPECT_TRUE(window->menuBar()->isEnabled());
    // Both phases added to the log; the element types were found as the
    // whole run finds them.
    EXPECT_EQ(logTexts().first(), "earlier entry");
    EXPECT_EQ(logTexts().filter("Import data to Class \"Resistors\"").size(), 1);
    EXPECT_GT(window->totals().FTotalItemsFound + window->totals().FTotalItemsImported, 0);
    EXPECT_EQ(errorEntries(), 0) << logTexts().join("\n").toStdString();

    // Called while a run goes, neither does anything.
    int nested = 0;
    runner->onUpdate = [&] {
        if (nested++ > 0)
            return;
        const int entries = window->log()->count();
        EXPECT_FALSE(window->ImportBaseParams(true));
        EXPECT_EQ(window->ImportElementTypes(false, true, false), 0);
        EXPECT_EQ(window->log()->count(), entries);
    };
    importWith(false, true, false);
    runner->onUpdate = nullptr;
    EXPECT_GT(nested, 0);
    EXPECT_EQ(logTexts().filter("Import data to Class \"Resistors\"").size(), 1);
    EXPECT_EQ(errorEntries(), 0) << logTexts().join("\n").toStdString();
}

TEST_F(ElementTypeImportCommandsTest, CreatePatternBuildsTheSheetOfTheClass)
{
    selectClass("Capacitors");
    window->workbook()->addPage("Old data").setCellText(0, 0, "discarded");
    window->SwitchToolMode(true);
    window->CreatePattern_ToolButton->click();
    EXPECT_FALSE(window->ToolMode());
    Workbook &book = *window->workbook();
    ASSERT_EQ(book.pageCount(), 1);
    const Page &p = book.page(0);
    EXPECT_EQ(p.caption(), "Capacitors");
    EXPECT_EQ(p.cellText(0, 0), "NAME");
    EXPECT_EQ(p.cellText(4, 1), "Maker names...");
    QStringList headers;
    for (int c = 5; c < p.columnCount(); ++c)
        headers << p.cellText(c, 0);
    headers.sort();
    EXPECT_EQ(headers, QStringList({"C|Capacitance|Farad|Nominal capacitance|2|F", "DIEL|Dielectric||Dielectric material|4|S",
                                    "POL|Polarized||Polarity matters|5|B", "U|Rated voltage|Volt|DC working voltage|3|F"}));
    EXPECT_EQ(p.cellText(5, 1), "Values...");
    EXPECT_EQ(p.columnWidth(2), 240);
    EXPECT_EQ(p.rowHeight(0), 30);
    EXPECT_TRUE(p.cellStyle(5, 0).bold);
    EXPECT_EQ(p.cellStyle(5, 0).fontColor, standardPaletteColor(2));
    EXPECT_EQ(p.cellStyle(0, 0).fillColor, standardPaletteColor(3));
    EXPECT_EQ(p.cellStyle(0, 1).fillColor, standardPaletteColor(1));
    EXPECT_EQ(window->MainSpreadSheetBookMemo->toPlainText(), p.cellText(p.activeCell().x(), p.activeCell().y()));
}

// Rows per commit: set in the options dialog, shown again by the next one,
// and the run with it imports the demo sheet as the run row by row does.
TEST_F(ElementTypeImportCommandsTest, RowsPerCommitIsRememberedAndUsed)
{
    ImportRowsPerCommitOption = 1;
    QFile::copy(demoFile("demo_import.xls"), dir.filePath("demo_import.xls"));
    openXls(dir.filePath("demo_import.xls"));
    const int typesBefore = count("T_ELEMENT_TYPE", "CLASSID = 1");
    selectClass("Resistors");
    script.thenDialog<TfrmImportParam>([](TfrmImportParam &d) {
        EXPECT_EQ(d.RowsPerCommit_SpinBox->value(), 1);
        d.RowsPerCommit_SpinBox->setValue(50);
        d.accept();
    });
    windowsteps::triggerEnabled(*window, "pmiElementTypeImport");
    EXPECT_EQ(script.pending(), 0);
    EXPECT_EQ(errorEntries(), 0) << logTexts().join("\n").toStdString();
    EXPECT_GT(count("T_ELEMENT_TYPE", "CLASSID = 1"), typesBefore);
    EXPECT_EQ(ImportRowsPerCommitOption, 50);

    selectClass("Resistors");
    script.thenDialog<TfrmImportParam>([](TfrmImportParam &d) {
        EXPECT_EQ(d.RowsPerCommit_SpinBox->value(), 50);
        d.reject();
    });
    windowsteps::triggerEnabled(*window, "pmiElementTypeImport");
    EXPECT_EQ(script.pending(), 0);
    EXPECT_EQ(ImportRowsPerCommitOption, 50);
    ImportRowsPerCommitOption = 1;
}
