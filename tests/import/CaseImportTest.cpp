/*
 * Tests TCaseImport, which reads an eight-column case sheet (DBID, ID, type name, description, pin
 * count, mount, PTT type, PTT parameter) from a workbook page into T_CASE of a temporary
 * catalogue. The fixture builds a new catalogue and writes the header in row 0. Each test then
 * writes data rows from row 1 with rows(), calls run() and checks three things: the returned
 * count, the T_CASE rows read back through catalogueRows, and what the log and prompter recorded.
 * Together the tests cover field ranges, per-row read errors, updates against stored rows, page
 * shape, the connection, missing write rights and rows a trigger refuses.
 */
#include "CatalogueRows.h"
#include "RunRecorder.h"
#include "import/CaseImport.h"
#include "workbook/Workbook.h"
#include "support/TestCatalogue.h"

#include <QTemporaryDir>

namespace {

// Each test gets a fresh fixture, so every test starts from the catalogue testdb::makeCatalogue
// builds in its own temporary directory.
class CaseImportTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // ASSERT_TRUE inside SetUp ends the test before its body when the directory or the
        // connection fails. The write-rights test later reconnects as GUEST to "catalogue.fdb" in
        // the same directory.
        ASSERT_TRUE(session.ConnectDB("SYSDBA", testdb::makeCatalogue(dir.path())));
        page = &book.addPage("Cases");
        // The import measures the page by this header row: blanking column 7 is enough for it to
        // refuse the page as having fewer than 8 columns.
        const QStringList header{"DBID", "ID", "Type name", "Description", "Pins", "Mount", "PTT", "PTT param"};
        for (int c = 0; c < header.size(); ++c)
            page->setCellText(c, 0, header[c]);
    }
    // Writes rows[r][c] to column c of sheet row first + r, so the first data row lands just below
    // the header; empty strings are written as cells too.
    void rows(const std::vector<QStringList> &rows, int first = 1)
    {
        for (int r = 0; r < int(rows.size()); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                page->setCellText(c, first + r, rows[r][c]);
    }
    // A new TCaseImport is built per call over the same page, session, log, prompter and progress,
    // so later calls in one test see what earlier calls stored and logged. Run's result is
    // compared to the number of rows stored or updated.
    int run()
    {
        TCaseImport imp(ImportContext{page, &session, &log, &prompter, &progress});
        return imp.Run();
    }
    // Reads every T_CASE row, ordered numerically by DBID then ID, as "|"-joined text with NULL
    // shown as "<null>".
    QStringList cases()
    {
        return catalogueRows(session, "SELECT DBID, ID, S_TYPENAME, S_DESCRIPTION, V_PINCOUNT, V_MOUNTTYPE, "
                                      "V_CV_PTTTYPE, V_CV_PTTPRM FROM T_CASE ORDER BY DBID, ID");
    }
    // Tests index this by data row: body()[0] is the first row's entry, while log.entries.front()
    // is the start report.
    std::vector<LogEntry> body() const { return log.body(); }

    QTemporaryDir dir;
    CatalogueSession session;
    Workbook book;
    Page *page = nullptr;
    RecordingLog log;
    ScriptedPrompter prompter;
    StoppingProgress progress;
};

} // namespace

// Traces of the ranges: "-5/-7" has mount 5 and PTT 10, both out of range, so mount, type and
// parameter are NULL. "$10"/"0x20" are read as hex 16/32. A PTT parameter out of range becomes 0
// when its type is valid ("-2", "4294967296") and NULL when the type is not.
TEST_F(CaseImportTest, StoresEachRowWithTheSheetsOwnPair)
{
    // Columns 4 to 7: pin count 0..65535, mount 1..4, PTT type 1..9 with its
    // parameter of at least 1; anything else counts as 0 (NULL when stored).
    rows({{"1", "1", " DIP-8 ", "Dual in-line", "8", "2", "3", "7"},
          {"0", "0", "zero pair", "", "0", "4", "9", "1"},
          {"-5", "-7", "negative pair", "", "65535", "5", "10", "8"},
          {"$10", "0x20", "hex pair", "", "-1", "0", "3", "-2"},
          {"2", "1", "big", "", "65536", "", "3", ""},
          {"2", "2", "fraction", "", "1.5", "x", "", "5"},
          {"2", "3", "empty", "", "", "1", "0", "5"},
          {"2", "4", "param", "", " 12", "3", "2", "4294967296"}});
    // Every row counts, because a field out of range falls back to 0 or NULL instead of failing
    // the row.
    EXPECT_EQ(run(), 8);
    // The type name " DIP-8 " is stored trimmed and an empty description as NULL; "hex pair" sorts
    // last because DBID 16 is compared as a number.
    EXPECT_EQ(cases(), (QStringList{"-5|-7|negative pair|<null>|65535|<null>|<null>|<null>",
                                    "0|0|zero pair|<null>|0|4|9|1",
                                    "1|1|DIP-8|Dual in-line|8|2|3|7",
                                    "2|1|big|<null>|0|<null>|3|0",
                                    "2|2|fraction|<null>|0|<null>|<null>|<null>",
                                    "2|3|empty|<null>|0|1|<null>|<null>",
                                    "2|4|param|<null>|12|3|2|0",
                                    "16|32|hex pair|<null>|0|<null>|3|0"}));
    EXPECT_EQ(log.entries.front(), (LogEntry{lekReport, -1, "Start case import..."}));
    EXPECT_EQ(body()[0], (LogEntry{lekWarning, -1, "Case \"DIP-8\" [DBID:1; ID:1] add in DB"}));
    EXPECT_EQ(body()[2], (LogEntry{lekWarning, -1, "Case \"negative pair\" [DBID:-5; ID:-7] add in DB"}));
    // The totals line and the completion report are always the last two entries.
    EXPECT_EQ(log.entries[log.entries.size() - 2], (LogEntry{lekReport, -1, "Total Case imported: 8"}));
    EXPECT_EQ(log.entries.back(), (LogEntry{lekReport, -1, "Case import complete"}));
    // Newly added rows get a creation timestamp and no update timestamp.
    EXPECT_EQ(catalogueRows(session, "SELECT COUNT(*) FROM T_CASE WHERE C_TIMESTAMP IS NOT NULL AND U_TIMESTAMP IS NULL"),
              QStringList{"8"});
}

// Sheet rows 2 to 8 each fail one way: an all-empty row, ID "x", DBID "1 " with a trailing blank,
// a name of only whitespace, and three DBIDs beyond 32 bits ("99999999999", a thousand nines,
// "$1FFFFFFFF"). Only rows 1 and 9 are stored.
TEST_F(CaseImportTest, ReadErrorsAreLoggedWithTheirRowAndTheRunGoesOn)
{
    rows({{"1", "1", "A", "", "", "", "", ""},
          {"", "", "", "", "", "", "", ""},
          {"1", "x", "B", "", "", "", "", ""},
          {"1 ", "3", "C", "", "", "", "", ""},
          {"1", "4", " \t", "", "", "", "", ""},
          {"99999999999", "5", "D", "", "", "", "", ""},
          {QString(1000, '9'), "6", "E", "", "", "", "", ""},
          {"$1FFFFFFFF", "7", "F", "", "", "", "", ""},
          {"1", "8", "G", "", "", "", "", "last"}});
    // Row 9 is stored although its PTT parameter "last" is not a number, since that field falls
    // back rather than failing the row.
    EXPECT_EQ(run(), 2);
    std::vector<LogEntry> errors;
    for (const LogEntry &e : log.entries)
        if (e.kind == lekError)
            errors.push_back(e);
    std::vector<LogEntry> want;
    // The position of each error is the sheet row itself, so row 2 is the first row below the
    // header.
    for (int r = 2; r <= 8; ++r)
        want.push_back({lekError, r, "Case read error!"});
    EXPECT_EQ(errors, want);
    EXPECT_EQ(catalogueRows(session, "SELECT S_TYPENAME FROM T_CASE ORDER BY ID"), (QStringList{"A", "G"}));
}

TEST_F(CaseImportTest, UpdatesWhatDiffersAndLeavesEqualRowsAlone)
{
    // Three stored rows: ID 1 with NULL numeric fields, ID 2 with an old description, and ID 3
    // that the sheet never mentions.
    runStatements(session, {"INSERT INTO T_CASE (DBID, ID, S_TYPENAME, S_DESCRIPTION, V_PINCOUNT, V_MOUNTTYPE, "
                            "V_CV_PTTTYPE, V_CV_PTTPRM, C_TIMESTAMP) VALUES (1, 1, 'SOIC-8', NULL, NULL, NULL, NULL, "
                            "NULL, '2020-01-01 00:00:00')",
                            "INSERT INTO T_CASE (DBID, ID, S_TYPENAME, S_DESCRIPTION, V_PINCOUNT, C_TIMESTAMP) VALUES "
                            "(1, 2, 'TO-92', 'old', 3, '2020-01-01 00:00:00')",
                            "INSERT INTO T_CASE (DBID, ID, S_TYPENAME) VALUES (1, 3, 'untouched')"});
    // Row 1 needs no update: names are compared without letter case, 0 pins and mount match NULL,
    // and PTT type 0 is invalid, so its parameter 5 is NULL too. Row 2 differs only in its
    // description.
    rows({{"1", "1", "soic-8", "", "0", "0", "0", "5"}, // letter case; NULL against 0
          {"1", "2", "TO-92", "new", "3", "", "", ""}});
    // Only the updated row is counted; an unchanged row is logged but not counted.
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(body(), (std::vector<LogEntry>{{lekNone, -1, "Case \"soic-8\" [DBID:1; ID:1] does not require update"},
                                            {lekWarning, -1, "Case \"TO-92\" [DBID:1; ID:2] updating"}}));
    // An update keeps C_TIMESTAMP and sets U_TIMESTAMP; a row left alone keeps its stored spelling
    // "SOIC-8".
    EXPECT_EQ(catalogueRows(session, "SELECT ID, S_TYPENAME, S_DESCRIPTION, C_TIMESTAMP, U_TIMESTAMP IS NULL FROM "
                                     "T_CASE ORDER BY ID"),
              (QStringList{"1|SOIC-8|<null>|2020-01-01 00:00:00.000|true",
                           "2|TO-92|new|2020-01-01 00:00:00.000|false", "3|untouched|<null>|<null>|true"}));
    // A second run finds every row as the sheet has it.
    log.entries.clear();
    // After the update both rows match the catalogue: nothing counted, no warning, still one body
    // entry per row.
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(log.count(lekWarning), 0);
    EXPECT_EQ(body().size(), 2u);
}

TEST_F(CaseImportTest, PageShapeDecidesWhetherAnythingIsRead)
{
    rows({{"1", "1", "A", "", "", "", "", ""}});
    // Blanking the last header caption is enough to make the page seven columns wide.
    page->setCellText(7, 0, "");
    EXPECT_EQ(run(), 0) << "seven columns";
    // Four entries in all, with the shape warning second and no row read.
    ASSERT_EQ(log.entries.size(), 4u);
    EXPECT_EQ(log.entries[1], (LogEntry{lekWarning, -1,
                                        "The page \"Cases\" has fewer than the 8 columns of a case sheet (DBID, ID, "
                                        "name, description, pin count, mount type, PTT type, PTT parameter), so no "
                                        "case was read"}));
    page->setCellText(7, 0, "PTT param");
    log.entries.clear();
    // With the header restored, the one data row is stored.
    EXPECT_EQ(run(), 1) << "eight columns, two rows";
    session.DisconnectDB();
    log.entries.clear();
    // Without a connection nothing is read, and only three entries are logged.
    EXPECT_EQ(run(), 0) << "not connected";
    EXPECT_EQ(log.entries.size(), 3u);
}

TEST_F(CaseImportTest, NoRightToWriteIsAskedOnceAndStopsTheRunWithOneError)
{
    // A user who may read the catalogue but not write cases.
    runStatements(session, {"GRANT SELECT ON SYS_VAR TO GUEST", "GRANT SELECT ON T_CASE TO GUEST"});
    session.DisconnectDB();
    ASSERT_TRUE(session.ConnectDB("GUEST", dir.filePath("catalogue.fdb")));
    rows({{"1", "1", "A", "", "", "", "", ""}, {"1", "2", "B", "", "", "", "", ""}, {"1", "3", "C", "", "", "", "", ""}});
    // One scripted answer is enough, because the write-rights question is asked at most once;
    // answering true ends the run.
    prompter.answers = {true};
    EXPECT_EQ(run(), 0);
    // Asked once for the first row, not once per row.
    ASSERT_EQ(prompter.questions.size(), 1);
    EXPECT_TRUE(prompter.questions[0].startsWith("Case \"A\" could not be stored: the user may not write to the "
                                                 "catalogue"))
        << prompter.questions[0].toStdString();
    // The write failure goes to the question and the log, not to an error box.
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join("\n").toStdString();
    QStringList errors;
    for (const LogEntry &e : log.entries)
        if (e.kind == lekError)
            errors << e.text;
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("ERROR: Import stopped, the user may not write to the catalogue"))
        << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains("Case \"A\" and the rows after it are not imported"));
    // The totals and the completion report are still written after the stop.
    EXPECT_EQ(log.entries.back().text, "Case import complete");
    EXPECT_EQ(log.entries[log.entries.size() - 2].text, "Total Case imported: 0");
}

TEST_F(CaseImportTest, ARowTheCatalogueRefusesLeavesNothingAndTheRunGoesOn)
{
    // The trigger refuses only rows named 'BAD', on insert as on update.
    runStatements(session, {"CREATE EXCEPTION E_TEST_CASE 'case refused'",
                            "CREATE TRIGGER T_TEST_CASE FOR T_CASE BEFORE INSERT OR UPDATE AS BEGIN "
                            "IF (NEW.S_TYPENAME = 'BAD') THEN EXCEPTION E_TEST_CASE; END"});
    rows({{"1", "1", "A", "", "", "", "", ""}, {"1", "2", "BAD", "", "", "", "", ""}, {"1", "3", "C", "", "", "", "", ""}});
    // Rows A and C are stored on each side of the refused row.
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(catalogueRows(session, "SELECT S_TYPENAME FROM T_CASE ORDER BY ID"), (QStringList{"A", "C"}));
    // The refused row shows one error box carrying the engine message, prefixed with
    // "FirebirdError|" by the prompter.
    ASSERT_EQ(prompter.errors.size(), 1);
    EXPECT_TRUE(prompter.errors[0].startsWith("FirebirdError|"));
    EXPECT_TRUE(prompter.errors[0].contains("case refused"));
    // A refused row leaves no entry of its own in the log, not even an "add in DB" one.
    for (const LogEntry &e : log.entries)
        EXPECT_FALSE(e.text.contains("BAD")) << e.text.toStdString();
}
