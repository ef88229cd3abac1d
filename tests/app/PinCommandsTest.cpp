/*
 * Drives the main window's pin import, element type list, case import and pin count verification
 * commands against a freshly built demo catalogue, answering each dialog through queued scripted
 * steps. The fixture connects the window and fills its first page with a four-column pin table.
 * Tests then choose a class, collect element types, run imports and compare the log, as
 * kind|position|text lines, with the expected run. Other tests follow the import runner's progress
 * label through a long verification and stop it early. Counting database executions shows that
 * element types are read once per class choice.
 */
#include "app/ImportRunner.h"
#include "app/OperationLog.h"
#include "app/ufrmMain.h"
#include "db/ufrmSelectClass.h"
#include "import/ufrmElementTypeList.h"
#include "import/ufrmSelectElementType.h"
#include "import/ufrmSelectPinImportMode.h"
#include "support/ScriptedRunner.h"
#include "support/TestCatalogue.h"
#include "support/WindowSteps.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableView>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

// The window's pin, case and verification commands driven as a person would,
// on the demo catalogue (class Diodes 1:3 holds 1N4007 1:4 with two pins and
// BAS16 1:5 with three; both packages say so).
namespace {

class PinCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        catalogue = testdb::makeCatalogue(dir.path(), "demo.fdb", true);
        openWindow();
    }
    void openWindow()
    {
        window = std::make_unique<TfrmMain>(dir.path());
        ASSERT_TRUE(window->ConnectDB("SYSDBA", catalogue));
        // The window is told of the connection, as the Connect command would tell it.
        window->applyCommandEvent(CommandEvent::Connect);
        Page &p = window->workbook()->page(0);
        p.setCaption("SOT-23 pins");
        // A header row, then three pins with number, name, description and assignment; pin 2 has
        // no description.
        const QStringList rows[] = {{"Number", "Name", "Description", "Assignment"},
                                    {"1", "A", "Anode", "1"},
                                    {"2", "NC", "", "17"},
                                    {"3", "K", "Cathode", "2"}};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                p.setCellText(c, r, rows[r][c]);
    }
    QAction *action(const char *name) { return window->findChild<QAction *>(name); }
    void trigger(const char *name) { windowsteps::triggerEnabled(*window, name); }
    void selectClass(const QString &name)
    {
        windowsteps::selectClass(*window, script, name);
    }
    static void choose(TfrmSelectElementType &d, const QString &name)
    {
        QAbstractItemModel *m = d.ElementTypeList_ListView->model();
        // MatchFixedString compares the whole text without regard to case, and exactly one item
        // must match.
        const QModelIndexList items = m->match(m->index(0, 0), Qt::DisplayRole, name, -1, Qt::MatchFixedString);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        d.ElementTypeList_ListView->setCurrentIndex(items.first());
    }
    static QStringList chosenNames(TfrmSelectElementType &d)
    {
        QStringList names;
        // The names of the selected rows, used to see what the dialog preselects.
        for (const QModelIndex &i : d.ElementTypeList_ListView->selectionModel()->selectedRows())
            names << i.data().toString();
        return names;
    }
    // Adds the named element types through the Element Type List dialog.
    void collect(const QStringList &names)
    {
        // The list dialog's step runs first. Each Add click opens a select dialog that takes the
        // next queued step, one per name, before Cancel closes the list.
        script.thenDialog<TfrmElementTypeList>([n = names.size()](TfrmElementTypeList &d) {
            for (int i = 0; i < n; ++i)
                d.Add_Button->click();
            d.CancelBtn->click();
        });
        for (const QString &name : names)
            script.thenDialog<TfrmSelectElementType>([name](TfrmSelectElementType &d) {
                choose(d, name);
                d.OkBtn->click();
            });
        trigger("pmiElementTypeList");
    }
    QStringList logTexts()
    {
        QStringList out;
        for (int i = 0; i < window->log()->count(); ++i)
            out << QStringLiteral("%1|%2|%3")
                       .arg(window->log()->entry(i).kind)
                       .arg(window->log()->entry(i).position)
                       .arg(window->log()->entry(i).text);
        return out;
    }

    QTemporaryDir dir;
    QString catalogue;
    ScriptedRunner script;
    std::unique_ptr<TfrmMain> window;
};

} // namespace

TEST_F(PinCommandsTest, WorkListLivesFromAClassChoiceToTheNext)
{
    EXPECT_FALSE(action("pmiElementTypeList")->isEnabled());
    selectClass("Diodes");
    collect({"BAS16", "1N4007"});
    // Entries read [DBID:ID] name (case [Pins: n]) in the order they were added, joined by CRLF.
    EXPECT_EQ(window->GetElementTypeListStr(true), "[1:5] BAS16 (SOT-23 [Pins: 3])\r\n[1:4] 1N4007 (DO-41 [Pins: 2])");
    // Choosing the class again empties the work list, and so does disconnecting.
    selectClass("Diodes"); // the same class again
    EXPECT_EQ(window->GetElementTypeCount(), 0);
    collect({"BAS16"});
    EXPECT_EQ(window->GetElementTypeCount(), 1);
    window->Disconnect_ToolButtonClick();
    EXPECT_EQ(window->GetElementTypeCount(), 0);
    EXPECT_FALSE(action("mmiElementTypeList")->isEnabled());
    // Every queued step was used.
    EXPECT_EQ(script.pending(), 0);
}

TEST_F(PinCommandsTest, MultiplePinImportThenVerificationInTheLog)
{
    selectClass("Diodes");
    collect({"BAS16", "1N4007"});
    script.thenDialog<TfrmSelectPinImportMode>([](TfrmSelectPinImportMode &d) {
        EXPECT_EQ(d.ElementTypeList_Memo->toPlainText(), "BAS16\n1N4007");
        d.MultipleImport_Button->click();
    });
    script.then([this](QDialog &d) {
        // The run holds the window: a second pin import is refused meanwhile.
        auto &box = dynamic_cast<QMessageBox &>(d);
        EXPECT_EQ(box.text(), "Import pins from page [ SOT-23 pins ] to 2 Selected Elements?");
        EXPECT_TRUE(window->importRunning());
        // Tried while the confirmation is open: refused with no dialog of its own, as no step is
        // queued for one.
        window->pmiPinImportClick();
        box.button(QMessageBox::Yes)->click();
    });
    trigger("mmiPinImport");
    EXPECT_TRUE(window->ToolMode());
    EXPECT_FALSE(window->importRunning());
    const QStringList log = logTexts();
    EXPECT_EQ(log.first(), "4|-1|Start pin import...");
    EXPECT_TRUE(log.contains("0|0|Import pins for \"BAS16\""));
    EXPECT_TRUE(log.contains("0|0|Import pins for \"1N4007\""));
    // BAS16's three pins all differ from the sheet (assignments, and pin 2
    // loses its description); 1N4007 updates pins 1 and 2 and gains pin 3.
    EXPECT_EQ(log[log.size() - 2], "4|-1|Total pin imported: 6");
    EXPECT_EQ(log.last(), "4|-1|Pin import complete");
    // The run empties the work list.
    EXPECT_EQ(window->GetElementTypeCount(), 0);

    trigger("mmiVerificationPinsforETinSelectClass");
    const QStringList verify = logTexts();
    EXPECT_EQ(verify.first(), "4|-1|Verification...");
    EXPECT_TRUE(verify.contains("0|-1|Count of Pins for Element \"BAS16 (SOT-23)\" [DBID:1; ID:5] correct"));
    EXPECT_TRUE(verify.contains(
        "1|-1|Count of Pins for Element \"1N4007 (DO-41)\" [DBID:1; ID:4] is not correct! Must be 2, actually there 3!"));
    EXPECT_EQ(verify[verify.size() - 2], "4|-1|Verificate items: 2");
    EXPECT_EQ(script.pending(), 0);
}

TEST_F(PinCommandsTest, SingleImportPreselectsTheTypeChosenLastUntilTheNextClassChoice)
{
    selectClass("Diodes");
    script.thenDialog<TfrmSelectElementType>([](TfrmSelectElementType &d) {
        EXPECT_TRUE(chosenNames(d).isEmpty());
        choose(d, "1N4007");
        d.OkBtn->click();
    });
    // Answering No imports nothing, but the start, total and end are still logged.
    script.thenMessage(QMessageBox::No);
    trigger("pmiPinImport");
    EXPECT_EQ(script.seen().last(), "Confirm|Import pins from page [ SOT-23 pins ] to Element [ 1N4007 ]?");
    EXPECT_EQ(logTexts(), (QStringList{"4|-1|Start pin import...", "4|-1|Total pin imported: 0", "4|-1|Pin import complete"}));
    // The chosen type's ID is kept and preselected at the next single import.
    EXPECT_EQ(window->tmpElementTypeId(), 4u);

    script.thenDialog<TfrmSelectElementType>([](TfrmSelectElementType &d) {
        EXPECT_EQ(chosenNames(d), QStringList{"1N4007"});
        d.OkBtn->click();
    });
    script.thenMessage(QMessageBox::Yes);
    trigger("mmiPinImport");
    // The three sheet rows are imported into 1N4007.
    EXPECT_EQ(logTexts()[logTexts().size() - 2], "4|-1|Total pin imported: 3");

    selectClass("Diodes");
    EXPECT_EQ(window->tmpElementTypeId(), 0u);
    EXPECT_EQ(script.pending(), 0);
}

TEST_F(PinCommandsTest, SingleImportWithNothingChosenIsRefused)
{
    selectClass("Diodes");
    script.thenDialog<TfrmSelectElementType>([](TfrmSelectElementType &d) { d.OkBtn->click(); });
    trigger("pmiPinImport");
    EXPECT_EQ(logTexts(), (QStringList{"4|-1|Start pin import...", "1|-1|No element type chosen: no pins imported",
                                       "4|-1|Total pin imported: 0", "4|-1|Pin import complete"}));
    // No pins were written for an element type ID of 0.
    EXPECT_EQ(testdb::queryValue(window->catalogue().MainIBDatabase.fileName(),
                                 "SELECT COUNT(*) FROM T_PIN WHERE ELEMENTTYPEID = 0"),
              "0");
}

TEST_F(PinCommandsTest, CaseImportNeedsOnlyAConnection)
{
    // Case import stays hidden until the ini file enables it; the window is reopened to read the
    // new setting.
    EXPECT_FALSE(action("pmiCaseImport")->isVisible());
    {
        QFile ini(dir.filePath("kestrel.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[SysImport]\r\nSysImportEnable=1\r\n");
    }
    window.reset();
    openWindow();
    Page &p = window->workbook()->addPage("Cases");
    const QStringList header{"DBID", "ID", "Type", "Description", "Pins", "Mount", "PTT", "Param"};
    const QStringList row{"1", "40", "SOT-223", "with tab", "4", "1", "", ""};
    for (int c = 0; c < 8; ++c) {
        p.setCellText(c, 0, header[c]);
        p.setCellText(c, 1, row[c]);
    }
    window->workbook()->setActivePageIndex(1);
    EXPECT_TRUE(action("pmiCaseImport")->isEnabled());
    // No class is chosen, yet the command is enabled and runs.
    EXPECT_FALSE(window->SelectClass());
    trigger("pmiCaseImport");
    EXPECT_EQ(logTexts(), (QStringList{"4|-1|Start case import...", "3|-1|Case \"SOT-223\" [DBID:1; ID:40] add in DB",
                                       "4|-1|Total Case imported: 1", "4|-1|Case import complete"}));
}

namespace {
// Class Diodes gains 2,000 more element types with a package of 3 pins and
// no pins stored.
const QStringList ManyDiodes = {
    "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= 2000) DO BEGIN "
    "INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, S_TYPENAME, CASEDBID, CASEID) "
    "VALUES (7, :i, 1, 3, 'D-' || :i, 1, 4); i = i + 1; END END"};
} // namespace

TEST_F(PinCommandsTest, VerificationTellsItsStepsAndTakesStopBeforeTheFirstElementType)
{
    // The 2000 added element types plus BAS16 and 1N4007 give 2002 to verify.
    testdb::runSql(catalogue, ManyDiodes);
    selectClass("Diodes");
    ImportRunner *runner = window->importRunner();
    runner->setUpdateInterval(0);
    QLabel *label = runner->progressPanel()->findChild<QLabel *>("ImportProgress_Label");
    QStringList shown;
    runner->onUpdate = [&] { shown << label->text(); };
    trigger("mmiVerificationPinsforETinSelectClass");
    EXPECT_TRUE(shown.contains("Reading the element types of the class..."));
    EXPECT_TRUE(shown.contains("Counting the pins of 2002 element types..."));
    EXPECT_TRUE(shown.contains("Checking element type 1000 of 2002"));
    // The verification's messages never mention importing.
    EXPECT_TRUE(shown.filter("Importing").isEmpty()) << shown.filter("Importing").first().toStdString();
    EXPECT_EQ(logTexts()[logTexts().size() - 2], "4|-1|Verificate items: 2002");

    // Stop while the class is read, and while its pins are counted: no
    // element type is checked.
    for (const QString &phase : {QStringLiteral("Reading"), QStringLiteral("Counting")}) {
        SCOPED_TRACE(phase.toStdString());
        shown.clear();
        runner->onUpdate = [&] {
            shown << label->text();
            if (label->text().startsWith(phase) && runner->stopButton()->isEnabled())
                runner->stopButton()->click();
        };
        trigger("mmiVerificationPinsforETinSelectClass");
        EXPECT_EQ(logTexts(), (QStringList{"4|-1|Verification...",
                                           "2|-1|Verification stopped by the user after 0 element types",
                                           "4|-1|Verificate items: 0", "4|-1|Verification complete"}));
        EXPECT_TRUE(shown.contains("Stopping after this element type...")) << shown.join('\n').toStdString();
        EXPECT_TRUE(shown.filter("Checking").isEmpty());
    }
    runner->onUpdate = nullptr;
    // No transaction is left open after the runs.
    EXPECT_FALSE(window->catalogue().MainIBTransaction.inTransaction());
}

TEST_F(PinCommandsTest, ElementTypesAreReadOncePerClassChoice)
{
    testdb::runSql(catalogue, ManyDiodes);
    selectClass("Diodes");
    auto add = [&](const QString &filter) {
        script.thenDialog<TfrmElementTypeList>([](TfrmElementTypeList &d) {
            d.Add_Button->click();
            d.CancelBtn->click();
        });
        script.thenDialog<TfrmSelectElementType>([filter](TfrmSelectElementType &d) {
            d.Filter_Edit->setText(filter);
            d.OkBtn->click();
        });
        // The executeCount difference tells how many statements this one add ran.
        const std::int64_t before = window->catalogue().MainIBDatabase.executeCount();
        trigger("mmiElementTypeList");
        return window->catalogue().MainIBDatabase.executeCount() - before;
    };
    EXPECT_EQ(add("d-1999"), 1);
    // The class's element types were already read, so a second add runs no statement.
    EXPECT_EQ(add("bas"), 0);
    // The lower-case filters found D-1999 and BAS16, so filtering ignores case.
    EXPECT_EQ(window->GetElementTypeListStr(false), "D-1999\r\nBAS16");
    // A case import may change the packages the list shows: read again.
    window->pmiCaseImportClick();
    EXPECT_EQ(add("d-7"), 1);
    // A new class choice reads the element types again, once.
    selectClass("Diodes");
    EXPECT_EQ(add("d-8"), 1);
    EXPECT_EQ(add("d-9"), 0);
}
