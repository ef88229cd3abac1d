/*
 * Tests TPinVerify, which checks the pin count of each element type's package against the pins
 * stored for it, on a catalogue built fresh for each test from the Fixture statements. SetUp
 * connects a CatalogueSession to that catalogue. run() builds the verifier on that session with
 * the recording log, the scripted prompter and a progress sink, and returns the number of element
 * types it reported. Every run logs one opening report entry and two closing ones around one entry
 * per element type. Progress callbacks let a test close the database or commit an outside update
 * in the middle of a run.
 */
#include "CatalogueRows.h"
#include "RunRecorder.h"
#include "import/PinVerify.h"
#include "support/TestCatalogue.h"

#include <QTemporaryDir>

namespace {

// Class 1:9 with one element type per outcome: no package; package with pin
// count 0 and NULL (pins stored all the same); package of 8 and no pins;
// package of 3 with three pins; package of 3 with four rows, two of them
// pin 1, and one with a NULL number.
const QStringList Fixture = {
    "INSERT INTO T_CLASS (DBID, ID, S_NAME) VALUES (1, 9, 'Verify')",
    "INSERT INTO T_CASE (DBID, ID, S_TYPENAME, V_PINCOUNT) VALUES (1, 1, 'P0', 0)",
    "INSERT INTO T_CASE (DBID, ID, S_TYPENAME, V_PINCOUNT) VALUES (1, 2, 'PNULL', NULL)",
    "INSERT INTO T_CASE (DBID, ID, S_TYPENAME, V_PINCOUNT) VALUES (1, 3, 'P8', 8)",
    "INSERT INTO T_CASE (DBID, ID, S_TYPENAME, V_PINCOUNT) VALUES (1, 4, 'P3', 3)",
    "INSERT INTO T_CASE (DBID, ID, S_TYPENAME, V_PINCOUNT) VALUES (1, 5, NULL, 3)",
    "INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, S_TYPENAME) VALUES (1, 1, 1, 9, 'NOCASE')",
    "INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, CASEDBID, CASEID, S_TYPENAME) VALUES (1, 2, 1, 9, 1, 1, 'ZERO')",
    "INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, CASEDBID, CASEID, S_TYPENAME) VALUES (1, 3, 1, 9, 1, 2, 'NULLPINS')",
    "INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, CASEDBID, CASEID, S_TYPENAME) VALUES (1, 4, 1, 9, 1, 3, 'NOPINS')",
    "INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, CASEDBID, CASEID, S_TYPENAME) VALUES (1, 5, 1, 9, 1, 4, 'RIGHT')",
    "INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, CASEDBID, CASEID, S_TYPENAME) VALUES (2, 5, 1, 9, 1, 4, 'WRONG')",
    "INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, CASEDBID, CASEID, S_TYPENAME) VALUES (1, 7, 1, 9, 1, 5, 'UNNAMEDCASE')",
    "INSERT INTO T_PIN (DBID, ID, ELEMENTTYPEDBID, ELEMENTTYPEID, V_NUM) VALUES (1, 1, 1, 2, 1)",
    "INSERT INTO T_PIN (DBID, ID, ELEMENTTYPEDBID, ELEMENTTYPEID, V_NUM) VALUES (1, 2, 1, 3, 1)",
    "INSERT INTO T_PIN (DBID, ID, ELEMENTTYPEDBID, ELEMENTTYPEID, V_NUM) VALUES (1, 3, 1, 5, 1)",
    "INSERT INTO T_PIN (DBID, ID, ELEMENTTYPEDBID, ELEMENTTYPEID, V_NUM) VALUES (1, 4, 1, 5, 2)",
    "INSERT INTO T_PIN (DBID, ID, ELEMENTTYPEDBID, ELEMENTTYPEID, V_NUM) VALUES (1, 5, 1, 5, 3)",
    "INSERT INTO T_PIN (DBID, ID, ELEMENTTYPEDBID, ELEMENTTYPEID, V_NUM) VALUES (1, 6, 2, 5, 1)",
    "INSERT INTO T_PIN (DBID, ID, ELEMENTTYPEDBID, ELEMENTTYPEID, V_NUM) VALUES (1, 7, 2, 5, 1)",
    "INSERT INTO T_PIN (DBID, ID, ELEMENTTYPEDBID, ELEMENTTYPEID, V_NUM) VALUES (1, 8, 2, 5, 2)",
    "INSERT INTO T_PIN (DBID, ID, ELEMENTTYPEDBID, ELEMENTTYPEID, V_NUM) VALUES (1, 9, 2, 5, NULL)",
};

// One fresh temporary directory, catalogue and session per test, so a test that disconnects or
// changes the catalogue cannot affect another.
class PinVerifyTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The catalogue file is created inside dir, so it is removed along with the directory when
        // the fixture is destroyed.
        ASSERT_TRUE(session.ConnectDB("SYSDBA", testdb::makeCatalogue(dir.path(), "c.fdb", false, Fixture)));
    }
    // A null p selects the fixture's own progress sink, so tests that need a callback pass their
    // own and the others still get one.
    int run(std::uint32_t classId = 9, ImportProgress *p = nullptr)
    {
        // The 1 is paired with classId, and the fixture's class is DBID 1, ID 9, so the default
        // classId reaches all seven element types of class 9.
        TPinVerify v(ImportContext{nullptr, &session, &log, &prompter, p ? p : &progress}, 1, classId);
        return v.Run();
    }
    QTemporaryDir dir;
    CatalogueSession session;
    RecordingLog log;
    ScriptedPrompter prompter;
    StoppingProgress progress;
};

} // namespace

TEST_F(PinVerifyTest, OneEntryPerElementTypeForEveryOutcome)
{
    // Seven element types belong to class 9: DBID 1 with IDs 1, 2, 3, 4, 5 and 7, plus DBID 2 ID
    // 5.
    EXPECT_EQ(run(), 7);
    // The copy is sorted below, while log.entries itself keeps the order in which the run wrote
    // the entries.
    std::vector<LogEntry> got = log.entries;
    // The order of the element types is the catalogue's; compare as a set.
    std::sort(got.begin() + 1, got.end() - 2, [](const LogEntry &a, const LogEntry &b) { return a.text < b.text; });
    // WRONG has four pin rows, IDs 6 to 9. Two are pin 1 and one has a NULL number, and all four
    // are counted, hence "actually there 4". ZERO and NULLPINS do have a stored pin, yet their
    // package counts of 0 and NULL still give "has no Pins". UNNAMEDCASE points at a package with
    // a NULL name and is reported like NOCASE.
    EXPECT_EQ(got, (std::vector<LogEntry>{
                       {lekReport, -1, "Verification..."},
                       {lekNone, -1, "Case for Element \"NULLPINS (PNULL)\" [DBID:1; ID:3] has no Pins"},
                       {lekNone, -1, "Case for Element \"ZERO (P0)\" [DBID:1; ID:2] has no Pins"},
                       {lekNone, -1, "Count of Pins for Element \"RIGHT (P3)\" [DBID:1; ID:5] correct"},
                       {lekError, -1, "Count of Pins for Element \"WRONG (P3)\" [DBID:2; ID:5] is not correct! Must be "
                                      "3, actually there 4!"},
                       {lekNone, -1, "Element \"NOCASE\" [DBID:1; ID:1] has no Case"},
                       {lekNone, -1, "Element \"UNNAMEDCASE\" [DBID:1; ID:7] has no Case"},
                       {lekWarning, -1, "Pins for Element \"NOPINS (P8)\" [DBID:1; ID:4] is not found"},
                       {lekReport, -1, "Verificate items: 7"},
                       {lekReport, -1, "Verification complete"},
                   }));
    // The run must end its transaction itself.
    EXPECT_FALSE(session.MainIBTransaction.inTransaction());
    // start() receives the number of element types before the first one is handled, which is the
    // same 7 that run() returns.
    EXPECT_EQ(progress.total, 7);
}

TEST_F(PinVerifyTest, EmptyClassAndNoConnectionVerifyNothing)
{
    // A class ID with no element types still produces the opening and both closing entries, with a
    // count of 0.
    EXPECT_EQ(run(1234), 0);
    EXPECT_EQ(log.entries, (std::vector<LogEntry>{{lekReport, -1, "Verification..."},
                                                  {lekReport, -1, "Verificate items: 0"},
                                                  {lekReport, -1, "Verification complete"}}));
    log.entries.clear();
    // The second half checks a run with no connection at all, using the default class.
    session.DisconnectDB();
    EXPECT_EQ(run(), 0);
    // Even without a connection, the three framing entries are written.
    EXPECT_EQ(log.entries.size(), 3u);
}

TEST_F(PinVerifyTest, ALostConnectionEndsTheRunWithTheCountSoFar)
{
    StoppingProgress dropping;
    // onAdvance fires after each element type, so the database closes once three of them are done.
    dropping.onAdvance = [&](int done) {
        if (done == 3)
            session.MainIBDatabase.closeQuietly();
    };
    // The run stops at the failure and returns the three element types it had finished, not the
    // seven of the class.
    EXPECT_EQ(run(9, &dropping), 3);
    // The failure is shown to the user once through the prompter's error box.
    ASSERT_EQ(prompter.errors.size(), 1);
    // The three body entries come before the failure, followed by the opening and two closing
    // entries. The count entry is the second to last.
    EXPECT_EQ(log.entries.size(), 3u + 3u);
    EXPECT_EQ(log.entries[log.entries.size() - 2].text, "Verificate items: 3");
    // A run that ends on a lost connection must also leave no transaction open.
    EXPECT_FALSE(session.MainIBTransaction.inTransaction());
}

TEST_F(PinVerifyTest, AChangeCommittedDuringTheRunIsNotSeen)
{
    // Another program raises the pin count of package P3 (RIGHT's and
    // WRONG's) once the first element type is done. The run reads the
    // catalogue as it was when it began, so every entry is the one of that
    // state; reading each element type afresh would judge RIGHT or WRONG
    // against 4 instead.
    StoppingProgress writing;
    // runSql opens the catalogue file on its own, separately from the session the verifier uses.
    writing.onAdvance = [&](int done) {
        if (done == 1)
            testdb::runSql(dir.filePath("c.fdb"), {"UPDATE T_CASE SET V_PINCOUNT = 4 WHERE DBID = 1 AND ID = 4"});
    };
    EXPECT_EQ(run(9, &writing), 7);
    // body() drops the opening and two closing entries, so got holds only the seven
    // per-element-type entries.
    std::vector<LogEntry> got = log.body();
    std::sort(got.begin(), got.end(), [](const LogEntry &a, const LogEntry &b) { return a.text < b.text; });
    ASSERT_EQ(got.size(), 7u);
    // After the sort by text, indexes 0 to 3 are NULLPINS, ZERO, RIGHT and WRONG, the same order
    // as in the first test. RIGHT is still "correct" against the old count of 3.
    EXPECT_EQ(got[2], (LogEntry{lekNone, -1, "Count of Pins for Element \"RIGHT (P3)\" [DBID:1; ID:5] correct"}));
    EXPECT_EQ(got[3], (LogEntry{lekError, -1,
                                "Count of Pins for Element \"WRONG (P3)\" [DBID:2; ID:5] is not correct! Must be 3, "
                                "actually there 4!"}));
    // The outside commit must not disturb the run.
    EXPECT_TRUE(prompter.errors.isEmpty());
    // The update did reach the catalogue, so the unchanged entries above come from the run's own
    // view of it.
    EXPECT_EQ(testdb::queryValue(dir.filePath("c.fdb"), "SELECT V_PINCOUNT FROM T_CASE WHERE DBID = 1 AND ID = 4"), "4");
}
