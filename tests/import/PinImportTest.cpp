/*
 * Drives TPinImport against a demo catalogue built in a temporary directory. Each test lays out a
 * workbook page with Number, Name, Description and Assignment columns, scripts the prompter's
 * answers, runs the import, and compares the T_PIN rows, the log entries, the counts and the
 * prompts with what they should be. SetUp connects, selects class 1:5 and offers TL072 1:8 in the
 * selection dialog. TL072 holds no pins, so single runs add rows rather than update them. A
 * separate test checks ReadPinRow alone, cell by cell.
 */
#include "CatalogueRows.h"
#include "RunRecorder.h"
#include "import/PinImport.h"
#include "workbook/Workbook.h"
#include "support/TestCatalogue.h"

#include <QTemporaryDir>

// The demo catalogue: class Operational amplifiers is 1:5 with LM358D 1:7
// (eight pins stored) and TL072 1:8 (no pins); class Diodes 1:3 has 1N4007
// 1:4 and BAS16 1:5.
namespace {

// Each test gets its own catalogue file in its own temporary directory, so rows one test stores or
// triggers it creates never reach another.
class PinImportTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The ASSERT stops the test here if the catalogue cannot be made or opened, before any
        // import touches the session.
        ASSERT_TRUE(session.ConnectDB("SYSDBA", testdb::makeCatalogue(dir.path(), "demo.fdb", true)));
        // page points into book, which the fixture keeps for the whole test; it is the only page
        // added.
        page = &book.addPage("Pins");
        state.classSelected = true;
        state.classDBId = 1;
        state.classId = 5;
        // The selection dialog answers with TL072 1:8, one of the demo types that holds no pins.
        prompter.selection = {1, 8, "TL072", ""};
    }
    // Row 0 holds the headers, and data row r is written to sheet row r + 1. A read error on the
    // fourth data row is therefore logged at position 4.
    void sheet(const std::vector<QStringList> &rows)
    {
        page->setCellText(0, 0, "Number");
        page->setCellText(1, 0, "Name");
        page->setCellText(2, 0, "Description");
        page->setCellText(3, 0, "Assignment");
        for (int r = 0; r < int(rows.size()); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                page->setCellText(c, r + 1, rows[r][c]);
    }
    // Fields in the order the context takes them: page, session, log, prompter, progress; a test
    // that needs another progress swaps ctx.progress before building the run.
    ImportContext context() { return {page, &session, &log, &prompter, &progress}; }
    // The yes answer is queued before the run, because the confirmation is asked before any row is
    // read. With the fixture's empty work list there is no mode dialog, so the run goes straight
    // to the single import.
    int runSingle()
    {
        prompter.answers.push_back(true);
        TPinImport run(context(), prompter, workList.ops(), state);
        return run.Run();
    }
    // Rows are ordered by V_NUM and then ID, so two rows with the same number would appear in the
    // order they were stored. As the expectations show, NULL comes back as <null>.
    QStringList pins(int etId)
    {
        return catalogueRows(session, QStringLiteral("SELECT V_NUM, S_NAME, S_DESCRIPTION, V_ASSIGN FROM T_PIN WHERE "
                                                     "ELEMENTTYPEDBID = 1 AND ELEMENTTYPEID = %1 ORDER BY V_NUM, ID")
                                          .arg(etId));
    }
    // Log entries between the start line and the two closing lines.
    std::vector<LogEntry> body() const { return log.body(); }

    QTemporaryDir dir;
    CatalogueSession session;
    Workbook book;
    Page *page = nullptr;
    RecordingLog log;
    ScriptedPrompter prompter;
    StoppingProgress progress;
    TOwnedElementTypeList workList;
    PinImportState state;
};

} // namespace

// Each case is written to its own sheet row and read back with ReadPinRow. Numbers must fall in 1
// to 65535 and may carry leading blanks, a sign, a "$" or "0x" prefix. Trailing blanks, fractions,
// NUL and overflow all set ReadError.
TEST(PinRowReading, CellTextsOfEachColumn)
{
    struct Case {
        QString num, name, desc, assign;
        bool blank, error;
        int wantNum;
        QString wantName, wantDesc;
        int wantAssign;
    };
    // A thousand nines cannot fit any integer, so the number read must report an error instead of
    // wrapping.
    const QString thousandDigits = QString(1000, QLatin1Char('9'));
    // The table expects an assignment of 17 to be kept while 18, text, or a trailing blank reads
    // as 0. A leading blank is accepted. A name of only whitespace sets ReadError but still yields
    // the other cells.
    const std::vector<Case> cases = {
        {"1", "VCC", "Supply", "6", false, false, 1, "VCC", "Supply", 6},
        {"65535", "X", "", "17", false, false, 65535, "X", "", 17},
        {" +7", " \tIN\x01 ", "\x02 desc \r\n", "1", false, false, 7, "IN", "desc", 1},
        {"$10", "A", "", "0", false, false, 16, "A", "", 0},
        {"0x1f", "A", "", "18", false, false, 31, "A", "", 0},
        {"x2", "A", "", "abc", false, false, 2, "A", "", 0},
        {"3", "A", "", "", false, false, 3, "A", "", 0},
        {"3", "A", "", " 5", false, false, 3, "A", "", 5},
        {"3", "A", "", "5 ", false, false, 3, "A", "", 0},
        {"0", "A", "", "", false, true, 0, "A", "", 0},
        {"-1", "A", "", "", false, true, 0, "A", "", 0},
        {"65536", "A", "", "", false, true, 0, "A", "", 0},
        {"1.5", "A", "", "", false, true, 0, "A", "", 0},
        {"7 ", "A", "", "", false, true, 0, "A", "", 0},
        {"abc", "A", "", "", false, true, 0, "A", "", 0},
        {thousandDigits, "A", "", "", false, true, 0, "A", "", 0},
        {"$100000001", "A", "", "", false, true, 0, "A", "", 0},
        {QString("1") + QChar(0) + "2", "A", "", "", false, true, 0, "A", "", 0},
        {"4", " \t ", "d", "1", false, true, 4, "", "d", 1},
        {"   ", "ignored", "ignored", "1", true, false, 0, "", "", 0},
        {"\t\x01", "A", "", "", true, false, 0, "", "", 0},
    };
    Workbook book;
    Page &page = book.addPage("p");
    for (int i = 0; i < int(cases.size()); ++i) {
        const Case &c = cases[i];
        // Row 0 is left empty, so each case's row index is its position plus one.
        const int r = i + 1;
        page.setCellText(0, r, c.num);
        page.setCellText(1, r, c.name);
        page.setCellText(2, r, c.desc);
        page.setCellText(3, r, c.assign);
        const TPinRow pin = ReadPinRow(page, r);
        SCOPED_TRACE(c.num.left(20).toStdString() + " / " + c.name.toStdString());
        EXPECT_EQ(pin.Blank, c.blank);
        EXPECT_EQ(pin.ReadError, c.error);
        // A blank number cell makes the whole row blank; the other cells, such as "ignored", are
        // not checked.
        if (c.blank)
            continue;
        // Num is only compared when the read succeeded, since the table gives 0 there for every
        // error case.
        if (!c.error) {
            EXPECT_EQ(pin.Num, c.wantNum);
        }
        EXPECT_EQ(pin.Name, c.wantName);
        EXPECT_EQ(pin.Description, c.wantDesc);
        EXPECT_EQ(pin.Assign, c.wantAssign);
    }
}

// Of the six rows, the blank one is skipped without an entry. "abc" (sheet row 4) and the unnamed
// pin 3 (sheet row 5) log read errors. Pins 1, 2 and 17 are stored, so the run returns 3.
TEST_F(PinImportTest, SingleImportStoresRowsAndLogsEachDecision)
{
    sheet({{"1", "OUT", "Output", "2"},
           {"2", "IN", "", "1"},
           {"   ", "skipped", "", ""},
           {"abc", "BAD", "", ""},
           {"3", "", "no name", ""},
           {"17", "NC", "Not connected", "17"}});
    EXPECT_EQ(runSingle(), 3);
    EXPECT_EQ(prompter.questions, QStringList{"Import pins from page [ Pins ] to Element [ TL072 ]?"});
    EXPECT_EQ(pins(8), (QStringList{"1|OUT|Output|2", "2|IN|<null>|1", "17|NC|Not connected|17"}));
    // Turns a "DBID|ID" row such as "1|12" into "1; ID:12", the form the log writes after "DBID:".
    const QStringList ids = catalogueRows(session, "SELECT DBID, ID FROM T_PIN WHERE ELEMENTTYPEID = 8 ORDER BY V_NUM");
    ASSERT_EQ(ids.size(), 3);
    auto pair = [&](int i) { return QString(ids[i]).replace("|", "; ID:"); };
    EXPECT_EQ(log.entries.front(), (LogEntry{lekReport, -1, "Start pin import..."}));
    EXPECT_EQ(body(), (std::vector<LogEntry>{
                          {lekNone, -1, "Pin \"OUT\" [DBID:" + pair(0) + "] add in DB"},
                          {lekNone, -1, "Pin \"IN\" [DBID:" + pair(1) + "] add in DB"},
                          {lekError, 4, "Pin read error!"},
                          {lekError, 5, "Pin read error!"},
                          {lekNone, -1, "Pin \"NC\" [DBID:" + pair(2) + "] add in DB"},
                      }));
    EXPECT_EQ(log.entries[log.entries.size() - 2], (LogEntry{lekReport, -1, "Total pin imported: 3"}));
    EXPECT_EQ(log.entries.back(), (LogEntry{lekReport, -1, "Pin import complete"}));
    // No mode dialog with an empty work list; the chosen pair is remembered.
    EXPECT_EQ(prompter.modeDialogs, 0);
    // The chosen type is remembered in the state for the next selection dialog.
    EXPECT_EQ(state.tmpElementTypeId, 8u);
    // Progress counts every data row walked, blank and unreadable ones included: six here.
    EXPECT_EQ(progress.total, 6);
    // New rows get a creation timestamp; the update timestamp and the flag stay NULL.
    EXPECT_EQ(catalogueRows(session, "SELECT COUNT(*) FROM T_PIN WHERE ELEMENTTYPEID = 8 AND C_TIMESTAMP IS NOT NULL "
                                     "AND U_TIMESTAMP IS NULL AND V_FLAG IS NULL"),
              QStringList{"3"});
}

TEST_F(PinImportTest, UpdatesOnlyWhatDiffersAndKeepsCreationTime)
{
    // LM358D 1:7 holds pin 1 OUT1 "Output A" assignment 0 as id 1:6, pin 2 as 1:7, pin 3 as 1:8.
    prompter.selection = {1, 7, "LM358D", "SOIC-8 [Pins: 8]"};
    // A fixed creation time lets the test see that updates leave it untouched.
    runStatements(session, {"UPDATE T_PIN SET C_TIMESTAMP = '2020-01-02 03:04:05' WHERE ID IN (6, 7, 8)"});
    sheet({{"1", "out1", "output a", ""},       // letter case only: unchanged
           {"2", "IN1-", "", "0"},              // description emptied: update to NULL
           {"3", "IN1+", "Non-inverting input A", "1"}}); // assignment: update
    // Two updates are counted; pin 1 differs only in letter case, so it is neither rewritten nor
    // counted, and its stored text stays OUT1.
    EXPECT_EQ(runSingle(), 2);
    EXPECT_EQ(body(), (std::vector<LogEntry>{
                          {lekNone, -1, "Pin \"out1\" [DBID:1; ID:6] does not require update"},
                          {lekWarning, -1, "Pin \"IN1-\" [DBID:1; ID:7] updating"},
                          {lekWarning, -1, "Pin \"IN1+\" [DBID:1; ID:8] updating"},
                      }));
    EXPECT_EQ(catalogueRows(session, "SELECT ID, S_NAME, S_DESCRIPTION, V_ASSIGN, C_TIMESTAMP, U_TIMESTAMP IS NULL "
                                     "FROM T_PIN WHERE ID IN (6, 7, 8) ORDER BY ID"),
              (QStringList{"6|OUT1|Output A|0|2020-01-02 03:04:05.000|true",
                           "7|IN1-|<null>|0|2020-01-02 03:04:05.000|false",
                           "8|IN1+|Non-inverting input A|1|2020-01-02 03:04:05.000|false"}));
    // A stored NULL description against an empty cell, and NULL assignment
    // against an empty one, are equal.
    log.entries.clear();
    // On the second run, row 7 holds a NULL description and now a NULL assignment, while the sheet
    // gives an empty description and assignment 0. Row 8 already matches its row, so all three
    // compare equal and nothing is counted.
    runStatements(session, {"UPDATE T_PIN SET V_ASSIGN = NULL WHERE ID = 7"});
    EXPECT_EQ(runSingle(), 0);
    EXPECT_EQ(log.count(lekWarning), 0);
    EXPECT_EQ(log.entries[log.entries.size() - 2].text, "Total pin imported: 0");
}

TEST_F(PinImportTest, RepeatedPinNumberUpdatesWithTheLaterRow)
{
    // Pin 5 three times: the first row adds it, the second differs and updates it, and the third
    // differs from the second only in letter case, so it needs no update. That gives 2: one add
    // and one update.
    sheet({{"5", "A", "first", "1"}, {"5", "B", "second", "2"}, {"5", "b", "SECOND", "2"}});
    EXPECT_EQ(runSingle(), 2);
    EXPECT_EQ(pins(8), QStringList{"5|B|second|2"});
    ASSERT_EQ(body().size(), 3u);
    EXPECT_TRUE(body()[0].text.endsWith("add in DB"));
    EXPECT_EQ(body()[1].kind, lekWarning);
    EXPECT_TRUE(body()[2].text.endsWith("does not require update"));
}

TEST_F(PinImportTest, NothingIsImportedWithoutTheRunsPreconditions)
{
    struct Case {
        const char *what;
        std::function<void(PinImportTest &)> arrange;
        bool asked;
        bool warned = false; // says the page is too narrow to read
    };
    // The first three cases fail after the confirmation is asked: a missing fourth header, no data
    // row, or No. The last three fail before any question.
    const std::vector<Case> cases = {
        {"three columns", [](PinImportTest &t) { t.page->setCellText(3, 0, ""); }, true, true},
        {"header only",
         [](PinImportTest &t) {
             for (int c = 0; c < 4; ++c)
                 t.page->setCellText(c, 1, "");
         },
         true},
        {"No to the confirmation", [](PinImportTest &t) { t.prompter.answers = {false}; }, true},
        {"selection cancelled", [](PinImportTest &t) { t.prompter.selectionOk = false; }, false},
        {"no class", [](PinImportTest &t) { t.state.classSelected = false; }, false},
        {"not connected", [](PinImportTest &t) { t.session.DisconnectDB(); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        log.entries.clear();
        prompter.questions.clear();
        prompter.answers = {true};
        prompter.selectionOk = true;
        state.classSelected = true;
        // Each case starts connected, whatever the case before it left.
        if (!session.connected()) {
            ASSERT_TRUE(session.ConnectDB("SYSDBA", dir.filePath("demo.fdb")));
        }
        sheet({{"1", "P1", "", ""}});
        c.arrange(*this);
        TPinImport run(context(), prompter, workList.ops(), state);
        EXPECT_EQ(run.Run(), 0);
        EXPECT_EQ(prompter.questions.size(), c.asked ? 1 : 0);
        // The start line and the two closing lines are always written; only the narrow-page case
        // adds its warning between them.
        ASSERT_EQ(log.entries.size(), c.warned ? 4u : 3u);
        if (c.warned) {
            EXPECT_EQ(log.entries[1], (LogEntry{lekWarning, -1,
                                                "The page \"Pins\" has fewer than the 4 columns of a pin sheet (number, "
                                                "name, description, assignment), so no pin was read"}));
        }
        // The "not connected" case leaves the session down, and pins() needs a connection to check
        // that nothing was stored.
        if (!session.connected()) {
            ASSERT_TRUE(session.ConnectDB("SYSDBA", dir.filePath("demo.fdb")));
        }
        EXPECT_EQ(pins(8), QStringList());
    }
}

TEST_F(PinImportTest, OkWithNothingChosenIsRefusedAndStoresNothing)
{
    // A catalogue whose element type 0:0 exists would take the pins as orphans
    // of a type nobody chose.
    runStatements(session, {"INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, S_TYPENAME) VALUES (0, 0, 1, 5, 'zero')"});
    sheet({{"1", "A", "", ""}});
    // An empty selection stands for OK pressed with nothing chosen. Since 0:0 exists in class 1:5,
    // only an explicit refusal keeps pins from being stored under it.
    prompter.selection = TElementTypeSelection();
    state.tmpElementTypeDBId = 1;
    state.tmpElementTypeId = 7;
    TPinImport run(context(), prompter, workList.ops(), state);
    EXPECT_EQ(run.Run(), 0);
    EXPECT_TRUE(prompter.questions.isEmpty());
    EXPECT_EQ(body(), (std::vector<LogEntry>{{lekError, -1, "No element type chosen: no pins imported"}}));
    EXPECT_EQ(catalogueRows(session, "SELECT COUNT(*) FROM T_PIN WHERE ELEMENTTYPEID = 0"), QStringList{"0"});
    // The dialog was asked to preselect the type chosen before; nothing is
    // preselected next time.
    ASSERT_EQ(prompter.selections.size(), 1u);
    // The dialog was given class 1:5 and the type remembered from before, 1:7, to preselect.
    EXPECT_EQ(prompter.selections[0], (std::array<std::uint32_t, 4>{1, 5, 1, 7}));
    // After the refusal the remembered type is cleared to 0.
    EXPECT_EQ(state.tmpElementTypeId, 0u);
}

TEST_F(PinImportTest, MultipleImportWalksTheWorkListAndEmptiesIt)
{
    sheet({{"1", "A", "", "1"}, {"2", "B", "", "2"}, {"3", "C", "", "3"}, {"4", "D", "", "4"}, {"5", "E", "", "5"}});
    ASSERT_TRUE(workList.ops().AddElementTypeToETList("TL072", 1, 8, ""));
    ASSERT_TRUE(workList.ops().AddElementTypeToETList("1N4007", 1, 4, "DO-41 [Pins: 2]"));
    ASSERT_TRUE(workList.ops().AddElementTypeToETList("BAS16", 1, 5, "SOT-23 [Pins: 3]"));
    prompter.multiple = true;
    // One answer is enough: multiple mode asks one confirmation for the whole list, and no
    // selection dialog.
    prompter.answers = {true};
    TPinImport run(context(), prompter, workList.ops(), state);
    // 1N4007 and BAS16 already hold pins 1 and 2 (and 3): those are updates.
    EXPECT_EQ(run.Run(), 15);
    EXPECT_EQ(prompter.questions, QStringList{"Import pins from page [ Pins ] to 3 Selected Elements?"});
    EXPECT_EQ(prompter.modeDialogs, 1);
    // The work list is emptied once it has been walked.
    EXPECT_EQ(workList.ops().GetElementTypeCount(), 0);
    std::vector<LogEntry> headers;
    for (const LogEntry &e : log.entries)
        if (e.pos == 0)
            headers.push_back(e);
    EXPECT_EQ(headers, (std::vector<LogEntry>{{lekNone, 0, "Import pins for \"TL072\""},
                                              {lekNone, 0, "Import pins for \"1N4007\""},
                                              {lekNone, 0, "Import pins for \"BAS16\""}}));
    // Each type writes a header at position 0 followed by five row entries. The start line is
    // entry 0 and TL072's header is entry 1, so 1N4007's header lands at entry 7.
    EXPECT_EQ(log.entries[1], headers[0]);
    EXPECT_EQ(log.entries[7], headers[1]);
    for (int et : {8, 4, 5})
        EXPECT_EQ(pins(et), (QStringList{"1|A|<null>|1", "2|B|<null>|2", "3|C|<null>|3", "4|D|<null>|4", "5|E|<null>|5"}));
    // Progress counts rows across all types: five rows times three types.
    EXPECT_EQ(progress.total, 15);
    EXPECT_TRUE(prompter.selections.empty());
}

TEST_F(PinImportTest, NoToTheMultipleConfirmationStillEmptiesTheWorkList)
{
    sheet({{"1", "A", "", "1"}});
    workList.ops().AddElementTypeToETList("TL072", 1, 8, "");
    prompter.multiple = true;
    // Answering No still clears the list, and only the start and two closing lines are logged.
    prompter.answers = {false};
    TPinImport run(context(), prompter, workList.ops(), state);
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(workList.ops().GetElementTypeCount(), 0);
    EXPECT_EQ(pins(8), QStringList());
    EXPECT_EQ(log.entries.size(), 3u);
}

TEST_F(PinImportTest, ModeDialogOtherThanMultipleRunsTheSingleImport)
{
    sheet({{"1", "A", "", "1"}});
    workList.ops().AddElementTypeToETList("1N4007", 1, 4, "");
    prompter.multiple = false;
    // A mode dialog answered "not multiple" falls back to the single path: the selection dialog is
    // shown once, and the list is kept.
    EXPECT_EQ(runSingle(), 1);
    EXPECT_EQ(prompter.modeDialogs, 1);
    EXPECT_EQ(prompter.selections.size(), 1u);
    // The single import leaves the work list alone.
    EXPECT_EQ(workList.ops().GetElementTypeCount(), 1);
}

TEST_F(PinImportTest, ARowTheCatalogueRefusesLeavesNothingAndTheRunGoesOn)
{
    // The trigger refuses pin 3 on insert and on update, so the row fails on the server whichever
    // path it takes.
    runStatements(session, {"CREATE EXCEPTION E_TEST_PIN 'pin three refused'",
                            "CREATE TRIGGER T_TEST_PIN FOR T_PIN BEFORE INSERT OR UPDATE AS BEGIN "
                            "IF (NEW.V_NUM = 3) THEN EXCEPTION E_TEST_PIN; END"});
    sheet({{"1", "A", "", ""}, {"2", "B", "", ""}, {"3", "C", "", ""}, {"4", "D", "", ""}});
    // Pins 1, 2 and 4 are stored and counted; the refused row gets an error box but no log entry
    // of its own, and the run continues.
    EXPECT_EQ(runSingle(), 3);
    EXPECT_EQ(pins(8), (QStringList{"1|A|<null>|0", "2|B|<null>|0", "4|D|<null>|0"}));
    ASSERT_EQ(prompter.errors.size(), 1);
    EXPECT_TRUE(prompter.errors[0].startsWith("FirebirdError|")) << prompter.errors[0].toStdString();
    EXPECT_TRUE(prompter.errors[0].contains("pin three refused"));
    // After the refusal the main transaction is no longer open.
    EXPECT_FALSE(session.MainIBTransaction.inTransaction());
    EXPECT_EQ(log.entries[log.entries.size() - 2].text, "Total pin imported: 3");
    for (const LogEntry &e : log.entries)
        EXPECT_FALSE(e.text.startsWith("Pin \"C\"")) << e.text.toStdString();
}

TEST_F(PinImportTest, ARowRefusedAtItsCommitIsNeitherLoggedAsStoredNorCounted)
{
    // A database trigger that refuses any commit while a LATE pin exists. Pins 1 and 3 survive,
    // which shows each row is committed apart from the others in the default mode.
    runStatements(session, {"CREATE EXCEPTION E_TEST_COMMIT 'commit refused'",
                            "CREATE TRIGGER T_TEST_COMMIT ON TRANSACTION COMMIT AS BEGIN "
                            "IF (EXISTS (SELECT 1 FROM T_PIN WHERE S_NAME = 'LATE')) THEN EXCEPTION E_TEST_COMMIT; END"});
    sheet({{"1", "A", "", ""}, {"2", "LATE", "", ""}, {"3", "C", "", ""}});
    // The LATE row is rolled back at its commit and neither counted nor logged as added.
    EXPECT_EQ(runSingle(), 2);
    EXPECT_EQ(pins(8), (QStringList{"1|A|<null>|0", "3|C|<null>|0"}));
    ASSERT_EQ(prompter.errors.size(), 1);
    EXPECT_TRUE(prompter.errors[0].contains("commit refused"));
    for (const LogEntry &e : log.entries)
        EXPECT_FALSE(e.text.contains("LATE")) << e.text.toStdString();
}

TEST_F(PinImportTest, StopEndsTheRunAfterTheRowInProgress)
{
    sheet({{"1", "A", "", ""}, {"2", "B", "", ""}, {"3", "C", "", ""}, {"4", "D", "", ""}});
    workList.ops().AddElementTypeToETList("TL072", 1, 8, "");
    workList.ops().AddElementTypeToETList("1N4007", 1, 4, "");
    prompter.multiple = true;
    prompter.answers = {true};
    // The stopping progress ends the run while TL072 is being imported.
    StoppingProgress stopping(2);
    ImportContext ctx = context();
    ctx.progress = &stopping;
    TPinImport run(ctx, prompter, workList.ops(), state);
    EXPECT_EQ(run.Run(), 2);
    EXPECT_EQ(pins(8), (QStringList{"1|A|<null>|0", "2|B|<null>|0"}));
    // 1N4007's stored pins are untouched, so the second type on the list was never started.
    EXPECT_EQ(pins(4), (QStringList{"1|A|Anode|0", "2|K|Cathode|0"}));
    const std::vector<LogEntry> b = body();
    ASSERT_FALSE(b.empty());
    // The entry sits at sheet row 2 and names it as row 3, counting rows from one.
    EXPECT_EQ(b.back(), (LogEntry{lekAttention, 2, "Import stopped by the user after row 3"}));
    EXPECT_EQ(workList.ops().GetElementTypeCount(), 0);
}

TEST_F(PinImportTest, AHugeMostlyEmptyPageIsWalkedWithoutEntriesForBlankRows)
{
    sheet({{"1", "A", "", ""}});
    page->setCellText(0, Page::MaxRows - 1, "2");
    page->setCellText(1, Page::MaxRows - 1, "LAST");
    // A hundred thousand digits near the page's end must give a read error, not an overflow. The
    // blank rows between make no entries.
    page->setCellText(0, Page::MaxRows - 2, QString(100000, QLatin1Char('7')));
    EXPECT_EQ(runSingle(), 2);
    EXPECT_EQ(pins(8), (QStringList{"1|A|<null>|0", "2|LAST|<null>|0"}));
    EXPECT_EQ(body().size(), 3u);
    EXPECT_EQ(body()[1], (LogEntry{lekError, Page::MaxRows - 2, "Pin read error!"}));
}

// Pin rows in groups of three: the refused pin is rolled back alone, the read
// error keeps its place, every entry follows its group's commit, and the
// total counts what was stored.
TEST_F(PinImportTest, RowsPerCommitRollsBackTheRefusedPinAlone)
{
    runStatements(session, {"CREATE EXCEPTION E_PROBE 'refused by the probe'",
                            "CREATE TRIGGER T_PROBE_PIN FOR T_PIN BEFORE INSERT AS BEGIN IF (NEW.S_NAME = 'BAD') "
                            "THEN EXCEPTION E_PROBE; END"});
    sheet({{"1", "A", "", "1"}, {"2", "BAD", "", ""}, {"x", "read error", "", ""}, {"4", "D", "", ""},
           {"5", "E", "", ""}});
    prompter.answers.push_back(true);
    TPinImport run(context(), prompter, workList.ops(), state);
    // With three rows per commit, A and BAD share a group. BAD is refused, yet A stays stored with
    // its assignment.
    run.setRowsPerCommit(3);
    EXPECT_EQ(run.Run(), 3);
    // Pins 4 and 5 follow in the next group; the "x" row is logged as a read error at sheet row 3,
    // between A and D.
    EXPECT_EQ(pins(8), (QStringList{"1|A|<null>|1", "4|D|<null>|0", "5|E|<null>|0"}));
    const QStringList ids = catalogueRows(session, "SELECT DBID, ID FROM T_PIN WHERE ELEMENTTYPEID = 8 ORDER BY V_NUM");
    ASSERT_EQ(ids.size(), 3);
    auto pair = [&](int i) { return QString(ids[i]).replace("|", "; ID:"); };
    EXPECT_EQ(body(), (std::vector<LogEntry>{
                          {lekNone, -1, "Pin \"A\" [DBID:" + pair(0) + "] add in DB"},
                          {lekError, 3, "Pin read error!"},
                          {lekNone, -1, "Pin \"D\" [DBID:" + pair(1) + "] add in DB"},
                          {lekNone, -1, "Pin \"E\" [DBID:" + pair(2) + "] add in DB"},
                      }));
    ASSERT_EQ(prompter.errors.size(), 1);
}

// Without INSERT_PIN every row fails the same way: asked once; a stop ends
// the run (the list's other element types too) with one ERROR naming the
// cause, and the totals follow. Going on fails each row without a box.
TEST_F(PinImportTest, AFailureThatEveryRowWouldMeetIsAskedOnce)
{
    // Without the procedure every new pin fails in the same way, so this is asked once as a
    // question instead of a box per row.
    runStatements(session, {"DROP PROCEDURE INSERT_PIN"});
    sheet({{"1", "A", "", ""}, {"2", "B", "", ""}, {"3", "C", "", ""}, {"4", "D", "", ""}});
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stop" : "go on");
        log.entries.clear();
        prompter.questions.clear();
        prompter.errors.clear();
        // The list is filled again on each pass, because every run empties it.
        workList.ops().AddElementTypeToETList("TL072", 1, 8, "");
        workList.ops().AddElementTypeToETList("BAS16", 1, 5, "");
        prompter.multiple = true;
        // The first answer confirms the import; the second answers the failure question, where yes
        // means stop.
        prompter.answers = {true, stop};
        TPinImport run(context(), prompter, workList.ops(), state);
        const int imported = run.Run();
        ASSERT_EQ(prompter.questions.size(), 2u) << prompter.questions.join("\n").toStdString();
        EXPECT_TRUE(prompter.questions[1].startsWith("Pin \"A\" could not be stored: the catalogue has no procedure "
                                                     "INSERT_PIN."))
            << prompter.questions[1].toStdString();
        // The question replaces the error box, so no box is shown in either branch.
        EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join("\n").toStdString();
        EXPECT_TRUE(pins(8).isEmpty());
        std::vector<QString> errors;
        for (const LogEntry &e : log.entries)
            if (e.kind == lekError)
                errors.push_back(e.text);
        if (stop) {
            EXPECT_EQ(imported, 0);
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_TRUE(errors[0].startsWith("ERROR: Import stopped, the catalogue has no procedure INSERT_PIN: Pin "
                                             "\"A\" and the rows after it are not imported ("))
                << errors[0].toStdString();
            // The second element type of the list was not started.
            for (const LogEntry &e : log.entries)
                EXPECT_FALSE(e.text.contains("BAS16")) << e.text.toStdString();
        }
        else {
            // TL072's four rows and BAS16's new pin 4 fail without a box
            // each, but each says so; BAS16's pins 1 to 3 exist and are
            // updated, which needs no procedure.
            EXPECT_EQ(errors.size(), 5u) << QStringList(errors.begin(), errors.end()).join("\n").toStdString();
            // The three counted rows are BAS16's updates of pins 1 to 3.
            EXPECT_EQ(imported, 3);
        }
        EXPECT_EQ(log.entries[log.entries.size() - 2].text, QStringLiteral("Total pin imported: %1").arg(imported));
        EXPECT_EQ(log.entries.back().text, "Pin import complete");
    }
}
