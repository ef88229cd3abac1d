/*
 * Tests RunElementTypeImport, which stores rows of a sheet as element types of class 50 "Probe",
 * together with their base parameters and values (T_ELEMENT_TYPE, T_BASE_PARAM, T_PARAM). Row 0 of
 * the sheet holds five fixed captions, then one "|"-separated header per parameter column. The
 * local RecordingLog, ScriptedPrompter and StoppingProgress record what the import logs, asks and
 * shows, and can request a stop. Each test builds a sheet with sheet() and calls run(). It then
 * reads the catalogue file through its own connections (q, catalogueRowsOf) and compares log
 * texts, positions, cells and totals.
 */
#include "import/ElementTypeImport.h"

#include "db/CatalogueSession.h"
#include "workbook/Workbook.h"
#include "support/QtPrinters.h"
#include "support/TestCatalogue.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One recorded AddLog call; cell is taken from logCell() at the moment of the call, so it holds
// the row or cell the import was working on then.
struct Entry {
    int kind;
    // -1 for run-level entries. Row entries carry the sheet row, and header entries the column
    // index, such as 6 for the second parameter header.
    int position;
    QString text;
    // Compared to LogCell{row, column}, with -1 for a part that does not apply: {1, -1} for an
    // element type, {0, 6} for a header.
    LogCell cell;
};

class RecordingLog : public LogSink {
public:
    // Appends, so entries keep the order in which the import logged them.
    void AddLog(int kind, int position, const QString &text) override
    {
        entries.append({kind, position, text, logCell()});
    }
    QList<Entry> entries;
    QStringList texts() const
    {
        QStringList t;
        for (const Entry &e : entries)
            t << e.text;
        return t;
    }
    // Counts entries of one lek* kind, such as lekWarning or lekError.
    int count(int kind) const
    {
        return int(std::count_if(entries.begin(), entries.end(), [kind](const Entry &e) { return e.kind == kind; }));
    }
    // Matches a whole entry text, not a substring, which is why tests spell out texts down to
    // their trailing ";".
    bool has(const QString &text) const { return texts().contains(text); }
};

// Records every error box as "caption: text" and every question, answering each question with the
// same fixed answer.
class ScriptedPrompter : public ImportPrompter {
public:
    void showError(const QString &caption, const QString &text) override { errors << caption + ": " + text; }
    bool confirm(const QString &text) override
    {
        questions << text;
        return answer;
    }
    QStringList errors;
    QStringList questions;
    // The import treats true as "stop"; false lets it go on or cancel, depending on the question.
    bool answer = false;
};

// Asks to stop once `stopAfter` rows are done.
class StoppingProgress : public ImportProgress {
public:
    // stopAfter is the number of finished rows after which a stop is requested; 1000 never stops
    // the short sheets used here.
    explicit StoppingProgress(int stopAfter) : stopAfter(stopAfter) {}
    void start(int t) override { total = t; }
    // Stores d as the number of rows done instead of adding it up.
    void advance(int d) override { done = d; }
    // With stopAfter 4 and ten rows, this first returns true once the fourth row is done, and four
    // element types end up stored.
    bool stopRequested() override { return done >= stopAfter; }
    int stopAfter;
    int total = 0;
    int done = 0;
};

// A class of its own in the demo catalogue (units, cases and makers of the
// demo), without base parameters or element types.
const QStringList kProbeClass = {
    "INSERT INTO T_CLASS (DBID, ID, S_NAME) VALUES (1, 50, 'Probe')",
};

class ElementTypeImportTest : public ::testing::Test {
protected:
    // Every test starts on the full demo catalogue plus the Probe class; some call open() again
    // with extra SQL.
    void SetUp() override { open(); }
    // Disconnects first, then rebuilds the catalogue file with the Probe class and then `sql` run
    // in that order, so triggers, exceptions and drops from a test apply to a fresh file. keysOnly
    // builds "keys.fdb", the catalogue with primary keys only that one test compares against.
    void open(const QStringList &sql = {}, bool keysOnly = false)
    {
        ASSERT_TRUE(dir.isValid());
        session.DisconnectDB();
        file = keysOnly ? testdb::makeKeysOnlyCatalogue(dir.path(), "keys.fdb", true, kProbeClass + sql)
                        : testdb::makeCatalogue(dir.path(), "cat.fdb", true, kProbeClass + sql);
        ASSERT_TRUE(session.ConnectDB("SYSDBA", file));
        // list owns the TDataListRecord pointers the import stores in it; the callback deletes
        // each record when list.Clear() removes it.
        list.SetOnRemoveItem([](TDataList *, void *d) { delete static_cast<TDataListRecord *>(d); });
    }
    void TearDown() override
    {
        // Clears list before disconnecting, so no record outlives the test.
        list.Clear();
        session.DisconnectDB();
    }
    // Row 0 holds the fixed captions and `headers` from column 5 on.
    Page &sheet(const QStringList &headers, const QList<QStringList> &rows)
    {
        // Drops pages of an earlier call, so each run reads only the page built here.
        book.clearAll();
        Page &p = book.addPage("Sheet");
        const QStringList fixed = {"NAME", "MARKING", "DESCRIPTION", "CASE", "MAKER"};
        for (int c = 0; c < 5; ++c)
            p.setCellText(c, 0, fixed[c]);
        for (int c = 0; c < headers.size(); ++c)
            p.setCellText(5 + c, 0, headers[c]);
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                if (!rows[r][c].isEmpty())
                    p.setCellText(c, r + 1, rows[r][c]);
        // Returned so that a test can write cells past the rows given, such as rows beyond 65,535.
        return p;
    }
    ImportContext ctx(ImportProgress *progress = nullptr)
    {
        // Reads book.activePage(), the page sheet() added last; stats stays unset unless a test
        // sets it.
        return ImportContext{book.activePage(), &session, &log, &prompter, progress};
    }
    void run(TImportOptions options = {}, ImportProgress *progress = nullptr)
    {
        // Only the log is reset: totals and list carry over between runs, so tests that need fresh
        // ones set totals = {} or call list.Clear().
        log.entries.clear();
        RunElementTypeImport(ctx(progress), list, cls, options, totals);
    }
    // Reads the catalogue file through testdb::queryValue, not through the fixture's session.
    QString q(const QString &select) { return testdb::queryValue(file, select); }
    // Opens its own SYSDBA connection and returns the first column of each row as text; unlike
    // catalogueRows, a NULL is not marked.
    QStringList catalogueRowsOf(const QString &select)
    {
        QStringList out;
        fb::Database db;
        db.open(file, "SYSDBA");
        fb::Transaction tr(db);
        fb::Query query(db, tr);
        tr.start();
        query.setSql(select);
        for (query.open(); !query.eof(); query.next())
            out << query.fieldByName(query.fieldName(0)).asString();
        query.close();
        tr.commit();
        db.close();
        return out;
    }
    // Picks the T_PARAM rows with this UPID whose element type has this name; the arguments fill
    // %1 with the columns, %2 with the name and %3 with the UPID.
    QString paramOf(const QString &typeName, const QString &upid, const QString &columns)
    {
        return q(QStringLiteral("SELECT %1 FROM T_PARAM WHERE UPID = '%3' AND EXISTS (SELECT 1 FROM T_ELEMENT_TYPE E "
                                "WHERE E.DBID = T_PARAM.ELEMENTTYPEDBID AND E.ID = T_PARAM.ELEMENTTYPEID AND "
                                "E.S_TYPENAME = '%2')")
                     .arg(columns, typeName, upid));
    }
    int count(const QString &table, const QString &where = "1=1")
    {
        return q(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where)).toInt();
    }

    QTemporaryDir dir;
    QString file;
    CatalogueSession session;
    Workbook book;
    TDataList list;
    RecordingLog log;
    ScriptedPrompter prompter;
    // Must name the class that kProbeClass inserts, DBID 1 and ID 50.
    TImportClass cls{1, 50, "Probe"};
    TImportTotals totals;
};

// What one value cell becomes in T_PARAM, by header and cell text.
struct ValueCase {
    const char *header;
    const char *cell;
    // MIN|TYP|MAX|STRVAL|BOOLVAL|TESTCOND|UNITID|FLAG|BASEPARAM linked; empty: not stored
    const char *stored;
};

// Header fields, by index, as these cases use them: 0 UPID, 1 name, 2 unit, 3 description, 4 a
// number (14 drops the list flag), 5 type F/S/B, 6 test condition, 7 NOBASEPARAM, 8 NOLINKTOBP, 9
// NOMINAL, 10 SKIP. A value cell reads "value|condition|unit".
const ValueCase kValueCases[] = {
    {"A01|Plain|V|d||F", "4.7", "|4.7|||||3|0|yes"},
    {"A02|Tolerance|V|d||F", "+/-0.5", "|0.5|||||3|16|yes"},
    {"A03|Lower|V|d||F", ">10", "10||||||3|32|yes"},
    {"A04|Approx|V|d||F", "~3", "|3|||||3|32|yes"},
    {"A05|Upper|V|d||F", "<2", "||2||||3|32|yes"},
    {"A06|Range|V|d||F", "1...5", "1||5||||3|0|yes"},
    {"A07|List|V|d||F", "1;2;3", "1|2|3||||3|1|yes"},
    {"A08|Precision|V|d|14|F", "1;2;3", "1|2|3||||3|0|yes"},
    {"A09|Float text|V|d||F", "open drain", ""},
    {"A10|No type|||", "open drain", "|||open drain||||0|yes"},
    {"A11|No type num|||", "12", "|12||||||0|yes"},
    {"A12|Text|||4|S", "X7R", "|||X7R||||0|yes"},
    {"A13|Bool|||5|B", "no", "||||0|||0|yes"},
    {"A14|Bool yes|||5|B", "yes", "||||1|||0|yes"},
    {"A15|Bool 0|||5|B", "0", "||||0|||0|yes"},
    {"A16|Cell unit|V|d||F", "5|25C|A", "|5||||25C|4|0|yes"},
    {"A17|Column cond|V|d||F|Ta=70C", "4.7||", "|4.7||||Ta=70C|3|0|yes"},
    {"A18|Cell cond wins|V|d||F|Ta=70C", "4.7|Tj=25C", "|4.7||||Tj=25C|3|0|yes"},
    {"A19|Unknown cell unit|V|d||F", "4.7||parsec", ""},
    {"A20|Blank unit|V|d||F", "4.7|| V", ""},
    {"A21|Empty value|V|d||F", "|25 C", ""},
    {"A22|No link|V|d||F|||NOLINKTOBP", "1", "|1|||||3|4|no"},
    {"A23|No base|V|d||F||NOBASEPARAM", "1", "|1|||||3|0|no"},
    {"A24|Nominal|V|d||F||||NOMINAL", "1", "|1|||||3|8|yes"},
    {"A25|Nominal no unit||d||F||||NOMINAL", "1", "|1||||||0|yes"},
};

} // namespace

// All 25 cases share one row, "VALUES-1", so a failed cell loses only its own value and the rest
// of the row is stored.
TEST_F(ElementTypeImportTest, StoresEveryValueNotationAsTheColumnAndCellSay)
{
    // The first five cells are the fixed columns: the name, then empty marking, description, case
    // and maker.
    QStringList headers, cells{"VALUES-1", "", "", "", ""};
    for (const ValueCase &c : kValueCases) {
        headers << c.header;
        cells << c.cell;
    }
    sheet(headers, {cells});
    run();
    // Parse and unit failures are logged but never open an error box.
    ASSERT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join("\n").toStdString();
    for (const ValueCase &c : kValueCases) {
        // The UPID is the first field of the header, such as "A07" of "A07|List|V|d||F".
        const QString upid = QString(c.header).section('|', 0, 0);
        SCOPED_TRACE(upid.toStdString() + " " + c.cell);
        // Builds one "|"-joined text for the T_PARAM row in the order of ValueCase::stored; if the
        // row is missing, q yields an empty text.
        const QString got = paramOf("VALUES-1", upid,
                                    "COALESCE(CAST(V_MINVAL AS VARCHAR(30)),'') || '|' || "
                                    "COALESCE(CAST(V_TYPEVAL AS VARCHAR(30)),'') || '|' || "
                                    "COALESCE(CAST(V_MAXVAL AS VARCHAR(30)),'') || '|' || COALESCE(S_STRVAL,'') || '|' || "
                                    "COALESCE(V_BOOLVAL,'') || '|' || COALESCE(S_TESTCOND,'') || '|' || "
                                    "COALESCE(UNITID,'') || '|' || V_FLAG || '|' || "
                                    "TRIM(IIF(BASEPARAMID IS NULL, 'no', 'yes'))");
        // Doubles come back as Firebird prints them ("4.7000000000000002" and
        // the like): compare numbers by value.
        const QStringList g = got.split('|'), e = QString(c.stored).split('|');
        // An empty expectation means the cell must leave no T_PARAM row at all.
        if (QString(c.stored).isEmpty()) {
            EXPECT_EQ(got, "") << "stored although it should not be";
            continue;
        }
        ASSERT_EQ(g.size(), 9) << got.toStdString();
        const QStringList &exp = e;
        ASSERT_EQ(exp.size(), 9) << c.stored;
        // Fields 0 to 2 are the doubles MIN, TYP and MAX.
        for (int i = 0; i < 3; ++i) {
            if (exp[i].isEmpty())
                EXPECT_EQ(g[i], "") << "field " << i;
            else
                EXPECT_DOUBLE_EQ(g[i].toDouble(), exp[i].toDouble()) << "field " << i;
        }
        for (int i = 3; i < 9; ++i)
            EXPECT_EQ(g[i], exp[i]) << "field " << i;
    }
    // The failures are logged as errors of the row.
    EXPECT_TRUE(log.has("ERROR: Failed to parse the Param \"Float text\" for Element Type \"VALUES-1\";"));
    // A unit read from a cell is logged in upper case ("parsec" becomes "PARSEC"), while " V"
    // keeps its leading blank: the cell unit is not trimmed before the lookup.
    EXPECT_TRUE(log.has("ERROR: Unit \"PARSEC\" not found in DB"));
    EXPECT_TRUE(log.has("ERROR: Unit \" V\" not found in DB"));
    EXPECT_TRUE(log.has("ERROR: Failed to parse the Param \"Empty value\" for Element Type \"VALUES-1\";"));
    EXPECT_EQ(totals.FTotalErrors, 6); // A09, A19 (x2), A20 (x2), A21
    EXPECT_TRUE(log.has("Total ERRORS: 6"));
}

TEST_F(ElementTypeImportTest, BaseParamsAreFoundOrCreatedWithTheirUnits)
{
    // A base parameter already in the catalogue, with lower-case UPID 'known', unit 3 and its own
    // name and description.
    testdb::runSql(file, {"INSERT INTO T_BASE_PARAM (DBID, ID, CLASSDBID, CLASSID, UNITDBID, UNITID, S_NAME, "
                          "S_DESCRIPTION, V_SELVALTYPE, UPID, V_FLAG) VALUES (1, 900, 1, 50, 1, 3, 'Catalogue name', "
                          "'Catalogue desc', 7, 'known', 0)"});
    // KNOWN must match 'known' without letter case, and its header name and unit "A" are then
    // ignored. NEWV and NEWN are created; NOBP is only logged.
    sheet({"KNOWN|Header name|A|header desc|3|F", "NEWV|New volt|volt|nd|3|F", "NEWN|No unit||nn||||||NOMINAL",
           "NOBP|Not created|V|||||NOBASEPARAM"},
          {{"T1", "", "", "", "", "1", "2", "3", "4"}});
    run();
    EXPECT_TRUE(log.has("Find Base Param in DB: \"Catalogue name\" [1:900]; Unit [1:3]; UPID \"KNOWN\""));
    EXPECT_TRUE(log.has("Not imported Base Param in DB: \"Not created\"; Unit [1:3]; UPID \"NOBP\";"));
    // Three base parameters of the class: the seeded one, NEWV and NEWN; NOBP was not created.
    EXPECT_EQ(count("T_BASE_PARAM", "CLASSID = 50"), 3);
    EXPECT_EQ(q("SELECT S_NAME || '|' || S_DESCRIPTION || '|' || UNITID || '|' || V_SELVALTYPE || '|' || V_FLAG FROM "
                "T_BASE_PARAM WHERE UPID = 'NEWV'"),
              "New volt|nd|3|3|0");
    // NEWN has no unit, so UNITID stays NULL.
    EXPECT_EQ(q("SELECT COALESCE(UNITID, 'null') || '|' || S_DESCRIPTION FROM T_BASE_PARAM WHERE UPID = 'NEWN'"),
              "null|nn");
    // A found base parameter lends its name and unit to the values.
    EXPECT_EQ(paramOf("T1", "KNOWN", "S_NAME || '|' || UNITID || '|' || BASEPARAMID"), "Catalogue name|3|900");
    // NOMINAL without a unit is dropped.
    EXPECT_EQ(paramOf("T1", "NEWN", "V_FLAG"), "0");
    // Only KNOWN was found; the other three headers were created or skipped.
    EXPECT_EQ(totals.FTotalItemsFound, 1);
    EXPECT_EQ(totals.FTotalItemsImported, 2 + 1 + 4); // two base params, the element type, four values
}

TEST_F(ElementTypeImportTest, UnknownHeaderUnitCancelsTheRunBeforeAnyRow)
{
    // U2 names a unit the catalogue lacks; the run ends while reading headers, before any row is
    // stored.
    sheet({"U1|One|V", "U2|Two|lightyear", "U3|Three"}, {{"T1", "", "", "", "", "1", "2", "3"}});
    run();
    EXPECT_TRUE(log.has("ERROR: Unit \"LIGHTYEAR\" not found in DB"));
    EXPECT_EQ(log.entries.last().text, "ERROR: Import process canceled");
    const auto unitError = std::find_if(log.entries.begin(), log.entries.end(),
                                        [](const Entry &e) { return e.text.contains("LIGHTYEAR"); });
    ASSERT_NE(unitError, log.entries.end()) << log.texts().join("\n").toStdString();
    // 6 is the column of U2, the second header after the five fixed columns.
    EXPECT_EQ(unitError->position, 6);
    EXPECT_EQ(count("T_BASE_PARAM", "CLASSID = 50"), 0);
    EXPECT_EQ(count("T_ELEMENT_TYPE", "CLASSID = 50"), 0);
    // A canceled run writes no totals.
    EXPECT_FALSE(log.has("Total Items imported: 0"));
}

TEST_F(ElementTypeImportTest, LongUpidIsFoundAgainByTheNextRun)
{
    // The 20-character UPID is stored cut to its first 16 characters.
    sheet({"ABCDEFGHIJKLMNOPQRST|Long one|V"}, {{"T1", "", "", "", "", "1"}});
    run();
    EXPECT_EQ(q("SELECT UPID FROM T_BASE_PARAM WHERE CLASSID = 50"), "ABCDEFGHIJKLMNOP");
    sheet({"ABCDEFGHIJKLMNOPQRST|Long one|V"}, {{"T2", "", "", "", "", "1"}});
    run();
    // The second run compares the cut UPID with the stored one and finds it, so no second base
    // parameter is made.
    EXPECT_EQ(count("T_BASE_PARAM", "CLASSID = 50"), 1) << log.texts().join("\n").toStdString();
    EXPECT_EQ(totals.FTotalItemsFound, 1);
    EXPECT_EQ(paramOf("T2", "ABCDEFGHIJKLMNOP", "COUNT(*)"), "1");
}

TEST_F(ElementTypeImportTest, LongUpidOfTheCatalogueIsFoundInFull)
{
    // This time the catalogue holds the full 20-character UPID.
    testdb::runSql(file, {"INSERT INTO T_BASE_PARAM (DBID, ID, CLASSDBID, CLASSID, S_NAME, UPID, V_SELVALTYPE) VALUES "
                          "(1, 910, 1, 50, 'Coef min', 'TEMPERATURE_COEF_MIN', 0)"});
    sheet({"TEMPERATURE_COEF_MIN|Coef min"}, {{"T1", "", "", "", "", "5"}});
    run();
    // Found in full although the log shows the UPID cut to 16; a base parameter without a unit is
    // logged as Unit [0:0].
    EXPECT_TRUE(log.has("Find Base Param in DB: \"Coef min\" [1:910]; Unit [0:0]; UPID \"TEMPERATURE_COEF\""))
        << log.texts().join("\n").toStdString();
    EXPECT_EQ(count("T_BASE_PARAM", "CLASSID = 50"), 1);
    // The value is stored under the cut UPID and linked to base parameter 910 with its value 5.
    EXPECT_EQ(paramOf("T1", "TEMPERATURE_COEF", "BASEPARAMID || '|' || CAST(V_TYPEVAL AS INTEGER)"), "910|5");
}

TEST_F(ElementTypeImportTest, TwoUpidsThatMeetOnOneStoredUpidStoreNothingUnderTheWrongOne)
{
    // Both UPIDs cut to the same 16 characters, "TEMPERATURE_COEF".
    const QStringList headers = {"TEMPERATURE_COEF_MIN|Coef min", "TEMPERATURE_COEF_MAX|Coef max"};
    // The first run with both columns: the later one is refused, the run
    // stores nothing.
    sheet(headers, {{"T1", "", "", "", "", "-5", "7"}});
    run();
    const auto refused = std::find_if(log.entries.begin(), log.entries.end(), [](const Entry &e) {
        return e.text == "ERROR: UPID \"TEMPERATURE_COEF_MAX\" is stored as \"TEMPERATURE_COEF\" like UPID "
                         "\"TEMPERATURE_COEF_MIN\" of column 5; its values are not imported";
    });
    ASSERT_NE(refused, log.entries.end()) << log.texts().join("\n").toStdString();
    EXPECT_EQ(refused->kind, lekError);
    // 6 is the column of the second header; the first one is column 5, as the message says.
    EXPECT_EQ(refused->position, 6);
    EXPECT_EQ(log.entries.last().text, "ERROR: Import process canceled");
    // The refusal cancels the whole run, so not even the first column's base parameter is made.
    EXPECT_EQ(count("T_BASE_PARAM", "CLASSID = 50"), 0);
    EXPECT_EQ(count("T_ELEMENT_TYPE", "CLASSID = 50"), 0);

    // A run with the first column alone creates its base parameter under the
    // stored UPID; the next run with both finds it for the first column and
    // still refuses the second instead of storing 7 as "Coef min".
    sheet({headers[0]}, {{"T1", "", "", "", "", "-5"}});
    run();
    EXPECT_EQ(q("SELECT UPID FROM T_BASE_PARAM WHERE CLASSID = 50"), "TEMPERATURE_COEF");
    sheet(headers, {{"T2", "", "", "", "", "-5", "7"}});
    run();
    EXPECT_EQ(log.entries.last().text, "ERROR: Import process canceled");
    // Without the refusal, the value 7 would be stored under the base parameter found for the
    // first column.
    EXPECT_EQ(count("T_PARAM", "V_TYPEVAL = 7"), 0);
    EXPECT_EQ(count("T_BASE_PARAM", "CLASSID = 50"), 1);
}

TEST_F(ElementTypeImportTest, TextsLongerThanALookupComparesAreNotFound)
{
    // 300 characters, longer than any lookup in this test compares.
    const QString longText(300, u'Q');
    // A header unit too long for the lookup: the unit error, no box.
    sheet({"LU|Long unit|" + longText}, {{"T0", "", "", "", "", "1"}});
    run();
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join("\n").toStdString();
    // The unit of a header cancels the run, as an unknown unit does.
    EXPECT_TRUE(log.has("ERROR: Unit \"" + longText + "\" not found in DB"));
    EXPECT_EQ(log.entries.last().text, "ERROR: Import process canceled");

    // Case and maker too long: warnings, the element type without them; a
    // value unit too long: the error of that cell, the rest of the row stored.
    sheet({"VA|Value a|V", "VB|Value b"},
          {{"T1", "", "", longText, longText.toLower(), "1|c|" + longText, "2"}, {"T2", "", "", "", "", "3", "4"}});
    run();
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join("\n").toStdString();
    EXPECT_TRUE(log.has("WARNING: Case \"" + longText + "\" not found in DB;"));
    EXPECT_TRUE(log.has("WARNING: Maker \"" + longText.toLower() + "\" not found in DB;"));
    EXPECT_TRUE(log.has("ERROR: Unit \"" + longText + "\" not found in DB"));
    EXPECT_TRUE(log.has("ERROR: Failed to parse the Param \"Value a\" for Element Type \"T1\";"));
    EXPECT_EQ(q("SELECT COALESCE(CASEID, 'null') || '|' || COALESCE(MAKERID, 'null') FROM T_ELEMENT_TYPE WHERE "
                "S_TYPENAME = 'T1'"),
              "null|null");
    // The other value of T1 is stored, and only VA of T1 is missing.
    EXPECT_EQ(paramOf("T1", "VB", "V_TYPEVAL"), "2");
    EXPECT_EQ(paramOf("T1", "VA", "COUNT(*)"), "0");
    // The next row stores VA normally.
    EXPECT_EQ(paramOf("T2", "VA", "V_TYPEVAL"), "3");
}

TEST_F(ElementTypeImportTest, CaseAndMakerCellsMatchAsWrittenNotAsWildcards)
{
    // In C++ 'X_Y\\50%Z' is the SQL text 'X_Y\50%Z', so the case name holds "_", one backslash and
    // "%"; the maker holds "_" and "%".
    testdb::runSql(file, {"INSERT INTO T_CASE (DBID, ID, S_TYPENAME, V_PINCOUNT) VALUES (1, 60, 'X_Y\\50%Z', 2)",
                          "INSERT INTO T_MAKER (DBID, ID, S_NAME) VALUES (1, 60, 'Rare_Maker 10%')"});
    const struct {
        const char *caseCell, *makerCell, *want; // CASEID|MAKERID
    } cases[] = {
        {"%", "%", "60|60"},      // only the names that hold a "%", not the first of all
        {"_", "__", "60|null"},
        {"SOT_23", "Y_geo", "null|null"},    // "_" is no wildcard
        {"OIC-8", "ageo", "5|2"},            // a part of the name still finds it
        {"_Y\\50%", "e_maker 10%", "60|60"}, // wildcards and the escape character as they stand
        {"Y\\5", "R%", "60|null"},
    };
    QList<QStringList> rows;
    int n = 0;
    // Rows W1 to W6 each have value 1 in the only parameter column, so each becomes an element
    // type.
    for (const auto &c : cases)
        rows << QStringList{QStringLiteral("W%1").arg(++n), "", "", c.caseCell, c.makerCell, "1"};
    sheet({"W|Wild"}, rows);
    run();
    ASSERT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join("\n").toStdString();
    n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.caseCell) + " / " + c.makerCell);
        EXPECT_EQ(q(QStringLiteral("SELECT COALESCE(CASEID, 'null') || '|' || COALESCE(MAKERID, 'null') FROM "
                                   "T_ELEMENT_TYPE WHERE S_TYPENAME = 'W%1'")
                        .arg(++n)),
                  c.want);
    }
    // An unmatched case still gets its warning and leaves CASEID NULL.
    EXPECT_TRUE(log.has("WARNING: Case \"SOT_23\" not found in DB;"));
}

TEST_F(ElementTypeImportTest, PercentSignsInNamesStayInEveryEntry)
{
    testdb::runSql(file, {"INSERT INTO T_BASE_PARAM (DBID, ID, CLASSDBID, CLASSID, UNITDBID, UNITID, S_NAME, UPID, "
                          "V_SELVALTYPE) VALUES (1, 920, 1, 50, 1, 3, 'Found %1 %2', 'F%1', 0)"});
    // "%1" and "%2" appear in UPIDs, header names and a catalogue name; every entry must show them
    // as written.
    const QStringList headers = {"F%1|ignored", "PCT%2|Load 5%1 W|V", "N%1|Not %1 created|V|||||NOBASEPARAM"};
    const QList<QStringList> rows = {{"NEW%1", "", "", "", "", "1", "2", "3"}};
    sheet(headers, rows);
    // {false, true, false} turns on test mode, as the "Adding test new" entries show: nothing is
    // written, only announced.
    run({false, true, false});
    const QStringList testEntries = {
        "Find Base Param in DB: \"Found %1 %2\" [1:920]; Unit [1:3]; UPID \"F%1\"",
        "Not imported Base Param in DB: \"Not %1 created\"; Unit [1:3]; UPID \"N%1\";",
        "Adding test new Base Param in DB: \"Load 5%1 W\" [0:0]; Unit [1:3]; UPID \"PCT%2\" performed;",
        "Adding test new Element Type in DB: \"NEW%1\" performed;",
        "Adding test new Param \"Load 5%1 W\" in DB for Element Type \"NEW%1\" performed;",
    };
    for (const QString &t : testEntries)
        EXPECT_TRUE(log.has(t)) << t.toStdString() << "\n" << log.texts().join("\n").toStdString();

    // The real run logs the IDs the catalogue gave, read back below to build the expected texts.
    run();
    const QString bp = q("SELECT ID FROM T_BASE_PARAM WHERE UPID = 'PCT%2'");
    const QString et = q("SELECT ID FROM T_ELEMENT_TYPE WHERE S_TYPENAME = 'NEW%1'");
    const QStringList entries = {
        "Add new Base Param in DB: \"Load 5%1 W\" [1:" + bp + "]; Unit [1:3]; UPID \"PCT%2\";",
        "Add new Element Type in DB: \"NEW%1\" [1:" + et + "];",
        "Add new Param \"Found %1 %2\" in DB for Element Type \"NEW%1\";",
    };
    for (const QString &t : entries)
        EXPECT_TRUE(log.has(t)) << t.toStdString() << "\n" << log.texts().join("\n").toStdString();
}

TEST_F(ElementTypeImportTest, ExistingForcedAndNewElementTypes)
{
    // Element type 900 "Old-One" already holds a value for base parameter G.
    testdb::runSql(file, {"INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, S_TYPENAME) VALUES (1, 900, 1, 50, "
                          "'Old-One')",
                          "INSERT INTO T_BASE_PARAM (DBID, ID, CLASSDBID, CLASSID, S_NAME, UPID, V_SELVALTYPE) VALUES "
                          "(1, 901, 1, 50, 'Gain', 'G', 0)",
                          "INSERT INTO T_PARAM (DBID, ID, ELEMENTTYPEDBID, ELEMENTTYPEID, S_NAME, UPID, V_TYPEVAL, "
                          "V_FLAG) VALUES (1, 900, 1, 900, 'Gain', 'G', 1, 0)"});
    // Row 1 matches Old-One without letter case and gets the value for H. Row 2 finds neither its
    // case nor its maker. Row 3 has no value, and row 4 has no name.
    const QList<QStringList> rows = {
        {"OLD-ONE", "m", "d", "SOIC", "Micro", "5", "7"},       // exists: G present, H added
        {"Brand-New", "BN", "", "nosuchcase", "nosuchmaker", "1", ""}, // new; case and maker not found
        {"Bare", "", "", "", "", "", ""},                       // new without values: not created
        {"", "x", "y", "", "", "9", "9"},                        // no name: skipped silently
    };
    sheet({"G|Gain", "H|Height|||||||||SKIP"}, rows);
    run();
    EXPECT_TRUE(log.has("WARNING: Element type \"Old-One\" already present in DB and will not be imported"));
    EXPECT_TRUE(log.has("WARNING: Param (UPID: \"G\") for Element type \"Old-One\" already present in DB and will "
                        "not be imported"));
    // SKIP is not consulted for an existing element type.
    EXPECT_EQ(q("SELECT COUNT(*) FROM T_PARAM WHERE ELEMENTTYPEID = 900"), "2");
    EXPECT_TRUE(log.has("Skip Param \"Height\" for Element Type \"Brand-New\";"));
    EXPECT_EQ(q("SELECT S_MARKING || '|' || S_DESCRIPTION || '|' || COALESCE(CASEID, 'null') || '|' || "
                "COALESCE(MAKERID, 'null') FROM T_ELEMENT_TYPE WHERE S_TYPENAME = 'Brand-New'"),
              "BN|\r\nCase: nosuchcase\r\nMaker: nosuchmaker|null|null");
    EXPECT_TRUE(log.has("ERROR: Element Type \"Bare\" has no parameters to import;"));
    EXPECT_EQ(count("T_ELEMENT_TYPE", "S_TYPENAME = 'Bare'"), 0);
    // Old-One and Brand-New; Bare was refused and the nameless row skipped.
    EXPECT_EQ(count("T_ELEMENT_TYPE", "CLASSID = 50"), 2);
    // The nameless row leaves no entry at all, not even for its marking "x".
    EXPECT_EQ(log.texts().filter("\"x\"").size(), 0);
    // exists + param present + case + maker + Bare's no-parameters entry
    EXPECT_EQ(totals.FTotalWarnings, 5);

    // Forced: the existing one is created again, with its case found by part of its name.
    sheet({"G|Gain"}, {{"Old-One", "", "", "OIC-8", "vishay", "3"}});
    // {true, false, false} is forced mode: an element type found by name is created again instead
    // of being skipped.
    run({true, false, false});
    EXPECT_EQ(count("T_ELEMENT_TYPE", "S_TYPENAME = 'Old-One'"), 2);
    // "OIC-8" finds case 5 by part of its name and "vishay" finds maker 1 without letter case.
    EXPECT_EQ(q("SELECT CASEID || '|' || MAKERID FROM T_ELEMENT_TYPE WHERE S_TYPENAME = 'Old-One' AND ID <> 900"),
              "5|1");
    // Forced mode is announced as the first entry of the run.
    EXPECT_EQ(log.entries.first().text, "Enabled import forced mode!");
}

TEST_F(ElementTypeImportTest, TestModeWritesNothingAndCountsWhatWouldBeWritten)
{
    sheet({"NEWA|New a|V", "NEWB|New b"}, {{"T1", "", "", "", "", "1", "2"}, {"T2", "", "", "", "", "3", ""}});
    // The sum over the three tables that any write would change.
    const int before = count("T_PARAM") + count("T_ELEMENT_TYPE") + count("T_BASE_PARAM");
    run({false, true, false});
    // Test mode left all three tables as they were.
    EXPECT_EQ(count("T_PARAM") + count("T_ELEMENT_TYPE") + count("T_BASE_PARAM"), before);
    EXPECT_TRUE(log.has("Adding test new Base Param in DB: \"New a\" [0:0]; Unit [1:3]; UPID \"NEWA\" performed;"));
    EXPECT_TRUE(log.has("Adding test new Element Type in DB: \"T1\" performed;"));
    EXPECT_TRUE(log.has("Adding test new Param \"New b\" in DB for Element Type \"T1\" performed;"));
    EXPECT_TRUE(log.has("Total Items imported: 7")); // 2 base params, 2 element types, 3 values

    // The real run stores exactly what the test run announced.
    run();
    EXPECT_TRUE(log.has("Total Items imported: 7"));
    // It stores exactly the seven rows the test run counted.
    EXPECT_EQ(count("T_PARAM") + count("T_ELEMENT_TYPE") + count("T_BASE_PARAM"), before + 7);
}

TEST_F(ElementTypeImportTest, NoAnnotatedHeaderAsksBeforeGoingOn)
{
    sheet({}, {{"T1", "", "", "", "", "loose value"}});
    // Overwrites the header of column 5 with text that has no "|" annotation, so the page has no
    // parameter headers.
    book.activePage()->setCellText(5, 0, "no annotation here");
    // false to this question cancels the run.
    prompter.answer = false;
    run();
    ASSERT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join("\n").toStdString();
    EXPECT_EQ(prompter.questions, QStringList{"Base Params has no element types. Continue importing?"});
    EXPECT_EQ(log.entries.last().text, "Import canceled");
    EXPECT_EQ(log.entries.last().kind, lekWarning);

    prompter.answer = true;
    // After a true answer, with the third option set, the row is imported anyway, as a type
    // without parameters.
    run({false, false, true});
    EXPECT_EQ(count("T_ELEMENT_TYPE", "S_TYPENAME = 'T1'"), 1);
    // With no annotated header this is a warning, while a row without values under annotated
    // headers ("Bare" elsewhere) is an error.
    EXPECT_TRUE(log.has("WARNING: Element Type \"T1\" has no parameters to import;"));
    EXPECT_TRUE(log.has("Total Warnings: 1"));
}

TEST_F(ElementTypeImportTest, APageOfTheFixedColumnsAloneSaysWhyNoRowWasRead)
{
    const QString why = "The page \"Sheet\" has no column after the five fixed ones (NAME, MARKING, DESCRIPTION, "
                        "CASE, MAKER), so no row was read";
    struct Case {
        const char *what;
        QStringList headers;
        QList<QStringList> rows;
        bool warned;
        int stored;
    };
    // Five columns give the warning and store nothing. A sixth unannotated column gives no
    // warning, and T7 is stored as in the test above.
    const QList<Case> cases = {
        {"five columns", {}, {{"T5", "mark", "desc"}, {"T6"}}, true, 0},
        {"a sixth column without annotation", {"notes"}, {{"T7", "", "", "", "", "x"}}, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sheet(c.headers, c.rows);
        prompter.answer = true;
        // totals are reset here because run() keeps them between the two cases.
        totals = {};
        run({false, false, true});
        const int warned = int(std::count_if(log.entries.begin(), log.entries.end(), [&](const Entry &e) {
            return e.kind == lekWarning && e.text == why;
        }));
        EXPECT_EQ(warned, c.warned ? 1 : 0) << log.texts().join("\n").toStdString();
        EXPECT_EQ(count("T_ELEMENT_TYPE", "CLASSID = 50"), c.stored);
    }
    // The rule stays: nothing was read, and the warning is counted.
    EXPECT_TRUE(log.has("Total Items imported: 1"));
}

TEST_F(ElementTypeImportTest, AFailingRowLeavesNothingOfItselfAndTheRunGoesOn)
{
    // Triggers refuse the element type "BAD-TYPE" and any BADU value of 2, so BAD-VALUE fails on
    // its second value after its type and first value went in.
    open({"CREATE EXCEPTION E_PROBE 'probe refused'",
          "CREATE TRIGGER PROBE_ET FOR T_ELEMENT_TYPE BEFORE INSERT AS BEGIN IF (NEW.S_TYPENAME = 'BAD-TYPE') THEN "
          "EXCEPTION E_PROBE; END",
          "CREATE TRIGGER PROBE_P FOR T_PARAM BEFORE INSERT AS BEGIN IF (NEW.UPID = 'BADU' AND NEW.V_TYPEVAL = 2) "
          "THEN EXCEPTION E_PROBE; END"});
    sheet({"GOODU|Good", "BADU|Bad"}, {{"FIRST", "", "", "", "", "1", "1"},
                                       {"BAD-TYPE", "", "", "", "", "1", "1"},
                                       {"BAD-VALUE", "", "", "", "", "1", "2"},
                                       {"LAST", "", "", "", "", "1", "1"}});
    run();
    // One error box for each refused row.
    EXPECT_EQ(prompter.errors.size(), 2);
    EXPECT_TRUE(prompter.errors.value(0).startsWith("FirebirdError: ")) << prompter.errors.value(0).toStdString();
    // Read the catalogue, not the log.
    EXPECT_EQ(q("SELECT LIST(S_TYPENAME, ',') FROM (SELECT S_TYPENAME FROM T_ELEMENT_TYPE WHERE CLASSID = 50 ORDER BY ID)"),
              "FIRST,LAST");
    // Two values each for FIRST and LAST; BAD-VALUE's GOODU value was rolled back with its row.
    EXPECT_EQ(count("T_PARAM", "S_NAME IN ('Good', 'Bad')"), 4);
    // No value is left whose element type was rolled back.
    EXPECT_EQ(count("T_PARAM P", "NOT EXISTS (SELECT 1 FROM T_ELEMENT_TYPE E WHERE E.ID = P.ELEMENTTYPEID AND "
                                 "E.DBID = P.ELEMENTTYPEDBID)"),
              0);
    // The log and the totals claim only what was stored.
    EXPECT_FALSE(log.texts().filter("Add new Element Type in DB: \"BAD-").size());
    EXPECT_FALSE(log.texts().filter("for Element Type \"BAD-VALUE\"").filter("Add new").size());
    EXPECT_TRUE(log.has("Total Items imported: 8")); // 2 base params, 2 element types, 4 values
    // One error for each refused row.
    EXPECT_EQ(totals.FTotalErrors, 2);
    const QStringList rolledBack = log.texts().filter("the row was rolled back");
    ASSERT_EQ(rolledBack.size(), 2);
    // The first rolled-back entry names the element type, and the engine message follows.
    EXPECT_TRUE(rolledBack[0].startsWith("ERROR: Element Type \"BAD-TYPE\" not imported"));
    EXPECT_TRUE(rolledBack[0].contains("probe refused")) << rolledBack[0].toStdString();
}

TEST_F(ElementTypeImportTest, AFailureThatEveryRowWouldMeetIsAskedOnce)
{
    // Without INSERT_PARAM every row with a value fails the same way.
    open({"DROP PROCEDURE INSERT_PARAM"});
    QList<QStringList> rows;
    for (int i = 1; i <= 6; ++i)
        rows << QStringList{QStringLiteral("M%1").arg(i), "", "", "", "", QString::number(i)};
    sheet({"MP|Missing"}, rows);

    // Runs once with each answer on the same catalogue.
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stop" : "go on");
        prompter.questions.clear();
        prompter.answer = stop;
        run();
        // The question comes at the first row only, in both passes.
        ASSERT_EQ(prompter.questions.size(), 1) << prompter.questions.join("\n").toStdString();
        EXPECT_TRUE(prompter.questions[0].startsWith(
            "Element Type \"M1\" could not be stored: the catalogue has no procedure INSERT_PARAM."))
            << prompter.questions[0].toStdString();
        EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join("\n").toStdString();
        // Even when the run goes on, every row fails at its value and is rolled back, so no
        // element type remains.
        EXPECT_EQ(count("T_ELEMENT_TYPE", "CLASSID = 50"), 0);
        const QStringList errors = [&] {
            QStringList e;
            for (const Entry &entry : log.entries)
                if (entry.kind == lekError)
                    e << entry.text;
            return e;
        }();
        if (stop) {
            ASSERT_EQ(errors.size(), 1) << errors.join("\n").toStdString();
            EXPECT_TRUE(errors[0].startsWith("ERROR: Import stopped, the catalogue has no procedure INSERT_PARAM: "
                                             "Element Type \"M1\" and the rows after it are not imported ("))
                << errors[0].toStdString();
            EXPECT_TRUE(log.has("Total ERRORS: 1"));
        } else {
            // Every row still fails and says so, without a box each.
            EXPECT_EQ(errors.size(), 6);
            EXPECT_TRUE(log.has("Total ERRORS: 6"));
        }
        // The totals block is still written, and its last entry is "Total Warnings: 0", even after
        // the stop.
        EXPECT_EQ(log.entries.last().text, "Total Warnings: 0");
    }
}

// A commit refused for a reason every row would meet (here a procedure the
// commit needs is missing) ends the run as a failed row does: one question,
// one ERROR, and no row after it written.
TEST_F(ElementTypeImportTest, ACommitRefusedForALastingReasonIsAskedOnce)
{
    // The commit trigger calls a missing procedure once L2 exists, so L1 commits and the commit of
    // L2's row fails.
    open({"CREATE TRIGGER T_PROBE_LASTING ON TRANSACTION COMMIT AS BEGIN IF (EXISTS (SELECT 1 FROM "
          "T_ELEMENT_TYPE WHERE S_TYPENAME = 'L2')) THEN EXECUTE STATEMENT 'EXECUTE PROCEDURE NO_SUCH_PROCEDURE'; "
          "END"});
    QList<QStringList> rows;
    for (int i = 1; i <= 4; ++i)
        rows << QStringList{QStringLiteral("L%1").arg(i), "", "", "", "", QString::number(i)};
    sheet({"LP|Lasting"}, rows);
    // true stops the run at the lasting commit failure.
    prompter.answer = true;
    run();
    ASSERT_EQ(prompter.questions.size(), 1) << prompter.errors.join("\n").toStdString();
    EXPECT_TRUE(prompter.questions[0].startsWith("Element Type \"L2\" could not be stored: the catalogue has no "
                                                 "procedure NO_SUCH_PROCEDURE."))
        << prompter.questions[0].toStdString();
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join("\n").toStdString();
    // Only L1 was committed.
    EXPECT_EQ(q("SELECT LIST(S_TYPENAME) FROM T_ELEMENT_TYPE WHERE S_TYPENAME IN ('L1', 'L2', 'L3', 'L4')"), "L1");
    QStringList errors;
    for (const Entry &entry : log.entries)
        if (entry.kind == lekError)
            errors << entry.text;
    // The rollback of L2 and the stop, in that order.
    ASSERT_EQ(errors.size(), 2) << errors.join("\n").toStdString();
    EXPECT_TRUE(errors[0].startsWith("ERROR: Element Type \"L2\" not imported, the row was rolled back"))
        << errors[0].toStdString();
    EXPECT_TRUE(errors[1].startsWith("ERROR: Import stopped, the catalogue has no procedure NO_SUCH_PROCEDURE: "
                                     "Element Type \"L2\" and the rows after it are not imported ("))
        << errors[1].toStdString();
    // The rows after the stop are never read, so they leave no entry.
    for (const Entry &entry : log.entries)
        EXPECT_FALSE(entry.text.contains("\"L3\"") || entry.text.contains("\"L4\"")) << entry.text.toStdString();
}

TEST_F(ElementTypeImportTest, StopEndsAfterTheRowInProgressAndKeepsWhatWasDone)
{
    QList<QStringList> rows;
    for (int i = 1; i <= 10; ++i)
        rows << QStringList{QStringLiteral("S%1").arg(i), "", "", "", "", QString::number(i)};
    sheet({"X|Ex"}, rows);
    // A stop is requested once four rows are done.
    StoppingProgress progress(4);
    run({}, &progress);
    // start() received the number of data rows, ten.
    EXPECT_EQ(progress.total, 10);
    // The row in progress finishes, and the rows already stored are kept.
    EXPECT_EQ(count("T_ELEMENT_TYPE", "CLASSID = 50"), 4);
    // Four rows done: the last one is row index 4, which the grid labels 5.
    EXPECT_TRUE(log.has("Import stopped by the user after row 5"));
    EXPECT_TRUE(log.has("Total Items imported: 9")); // base param, 4 types, 4 values
    EXPECT_EQ(log.entries.last().text, "Total Warnings: 0");
}

TEST_F(ElementTypeImportTest, EntriesKnowTheRowOrCellTheyComeFrom)
{
    // Entries held back until their row commits keep the cell they came from.
    sheet({"CF1|Volts|V|d||F", "CF2|Amps|A|d||F"}, {{"T1", "", "", "nosuchcase", "nosuchmaker", "4.7", "abc"},
                                                    {"Bare", "", "", "", "", "", ""},
                                                    {"T3", "", "", "", "", "1", "2|x|parsec"}});
    run();
    struct Where {
        const char *text;
        int row, column;
    };
    const Where cases[] = {
        {"Import data to Class", -1, -1},
        {"WARNING: Case \"nosuchcase\" not found in DB;", 1, 3},
        {"WARNING: Maker \"nosuchmaker\" not found in DB;", 1, 4},
        {"Add new Element Type in DB: \"T1\"", 1, -1},
        {"Add new Param \"Volts\" in DB for Element Type \"T1\";", 1, 5},
        {"ERROR: Failed to parse the Param \"Amps\" for Element Type \"T1\";", 1, 6},
        {"ERROR: Element Type \"Bare\" has no parameters to import;", 2, -1},
        {"ERROR: Unit \"PARSEC\" not found in DB", 3, 6},
        {"Total ERRORS", -1, -1},
    };
    for (const Where &w : cases) {
        SCOPED_TRACE(w.text);
        const auto e = std::find_if(log.entries.begin(), log.entries.end(),
                                    [&](const Entry &e) { return e.text.startsWith(QString(w.text)); });
        ASSERT_NE(e, log.entries.end()) << log.texts().join("\n").toStdString();
        EXPECT_EQ(e->cell, (LogCell{w.row, w.column}));
    }

    // A header entry names its header cell; the stop entry the last row done.
    sheet({"U1|One|V", "U2|Two|lightyear"}, {{"T1", "", "", "", "", "1", "2"}});
    run();
    const auto unitError = std::find_if(log.entries.begin(), log.entries.end(),
                                        [](const Entry &e) { return e.text.contains("LIGHTYEAR"); });
    ASSERT_NE(unitError, log.entries.end());
    // Row 0 and column 6, the cell of the header.
    EXPECT_EQ(unitError->cell, (LogCell{0, 6}));
    QList<QStringList> rows;
    for (int i = 1; i <= 4; ++i)
        rows << QStringList{QStringLiteral("S%1").arg(i), "", "", "", "", QString::number(i)};
    sheet({"X|Ex"}, rows);
    // A stop after two of four rows.
    StoppingProgress stopAfterTwo(2);
    run({}, &stopAfterTwo);
    const auto stop = std::find_if(log.entries.begin(), log.entries.end(),
                                   [](const Entry &e) { return e.text.startsWith("Import stopped"); });
    ASSERT_NE(stop, log.entries.end());
    // The stop entry carries the last row done, row 2.
    EXPECT_EQ(stop->position, 2);
    EXPECT_EQ(stop->cell, (LogCell{2, -1}));
}

// Rows past an .xls sheet (65,536 would be row 0 in 16 bits) are imported
// and logged at their own row.
TEST_F(ElementTypeImportTest, RowsPastAnXlsSheetAreImportedAtTheirOwnRow)
{
    // Near is row 1; the far rows are written straight onto the page past the sheet() rows.
    Page &p = sheet({"CF1|Volts|V|d||F"}, {{"Near", "", "", "", "", "1"}});
    const struct {
        int row;
        const char *name, *value;
    } far[] = {{65536, "Far1", "2"}, {119999, "Far2", "3"}};
    for (const auto &f : far) {
        p.setCellText(0, f.row, f.name);
        // The unknown case gives each far row a warning whose position and cell can be checked.
        p.setCellText(3, f.row, "nosuchcase");
        p.setCellText(5, f.row, f.value);
    }
    run();
    ASSERT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join("\n").toStdString();
    EXPECT_EQ(count("T_ELEMENT_TYPE", "CLASSID = 50"), 3);
    for (const auto &f : far) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(paramOf(f.name, "CF1", "CAST(V_TYPEVAL AS INTEGER)"), QString(f.value));
        const auto warn = std::find_if(log.entries.begin(), log.entries.end(), [&](const Entry &e) {
            // The warning's position is the full row number, not one cut to 16 bits.
            return e.text.startsWith("WARNING: Case") && e.position == f.row;
        });
        ASSERT_NE(warn, log.entries.end()) << log.texts().join("\n").toStdString();
        EXPECT_EQ(warn->cell, (LogCell{f.row, 3}));
    }
}

TEST_F(ElementTypeImportTest, StatementsArePreparedOncePerRunNotPerRow)
{
    // Counts the statements prepared during one run of rowCount rows.
    auto preparesFor = [&](int rowCount) {
        QList<QStringList> rows;
        for (int i = 0; i < rowCount; ++i)
            rows << QStringList{QStringLiteral("P%1-%2").arg(rowCount).arg(i), "", "", "SOIC", "Vishay", "1|c|V", "2"};
        // New base parameters in both runs, so that both run the same statements.
        sheet({QStringLiteral("PA%1|Pa|V").arg(rowCount), QStringLiteral("PB%1|Pb").arg(rowCount)}, rows);
        // Reconnecting starts both runs from a fresh connection before the counter is read.
        session.DisconnectDB();
        EXPECT_TRUE(session.ConnectDB("SYSDBA", file));
        const int before = session.MainIBDatabase.prepareCount();
        run();
        return session.MainIBDatabase.prepareCount() - before;
    };
    const int few = preparesFor(2);
    const int many = preparesFor(40);
    EXPECT_GT(few, 0);
    // Forty rows prepare no more statements than two.
    EXPECT_EQ(many, few);
}

TEST_F(ElementTypeImportTest, HostileCellsGiveClearEntriesAndNoCrash)
{
    // A header with 200 extra fields after its name.
    QString header200 = "H200|Many fields";
    for (int i = 0; i < 200; ++i)
        header200 += "|f";
    // A million characters for the string column, and 100,000 semicolons for a list.
    const QString hugeValue(1000000, QLatin1Char('7'));
    const QString semicolons(100000, QLatin1Char(';'));
    // "a", a NUL, "b", then control characters 0x01 and 0x1F.
    const QString controls = QStringLiteral("a") + QChar(0) + QStringLiteral("b\x01\x1f");
    sheet({"HS|Huge string|||4|S", "HL|Semicolons", "HC|Controls", header200},
          {{"HOSTILE-1", "", "", "", "", hugeValue},
           {"HOSTILE-2", "", "", "", "", "", semicolons},
           {"HOSTILE-3", "", "", "", "", "", "", controls},
           {"HOSTILE-4", "", "", "", "", "", "", "", "5"}});
    // The page spans the whole sheet range: every row is walked, the empty
    // ones cost nothing. Counted in rows worked on and statements run: a
    // single statement per empty row would be over 65,000.
    book.activePage()->setCellText(255, 65535, "far corner");
    // A named last row at the far edge of the sheet, with no values.
    book.activePage()->setCellText(0, 65535, "HOSTILE-LAST");
    // stats counts the rows the import worked on.
    ImportStats stats;
    ImportContext context = ctx();
    context.stats = &stats;
    const auto executedBefore = session.MainIBDatabase.executeCount();
    log.entries.clear();
    RunElementTypeImport(context, list, cls, {}, totals);
    // HOSTILE-1 to HOSTILE-4 and HOSTILE-LAST; the empty rows in between are not counted.
    EXPECT_EQ(stats.rows, 5);
    // Fewer than 200 statements for a page of over 65,000 rows.
    EXPECT_LT(session.MainIBDatabase.executeCount() - executedBefore, 200);
    // Texts longer than their column make the engine refuse the row; the
    // log says so and the rows after it are imported.
    EXPECT_EQ(count("T_ELEMENT_TYPE", "S_TYPENAME STARTING WITH 'HOSTILE-1'"), 0);
    EXPECT_EQ(count("T_ELEMENT_TYPE", "S_TYPENAME STARTING WITH 'HOSTILE-2'"), 0);
    EXPECT_EQ(log.texts().filter(QRegularExpression("^ERROR: Element Type \"HOSTILE-[12]\" not imported")).size(), 2);
    // Each refused row opens one error box.
    EXPECT_EQ(prompter.errors.size(), 2);
    // The cell is trimmed of its control characters at both ends; the NUL
    // inside stays part of the text.
    EXPECT_EQ(paramOf("HOSTILE-3", "HC", "CHAR_LENGTH(S_STRVAL)"), "3");
    EXPECT_EQ(paramOf("HOSTILE-3", "HC", "POSITION('b' IN S_STRVAL)"), "3");
    // The 200 extra fields do not stop the header from reading its value.
    EXPECT_EQ(paramOf("HOSTILE-4", "H200", "V_TYPEVAL"), "5");
    // The last row has no value in the four parameter columns: not created.
    EXPECT_TRUE(log.has("ERROR: Element Type \"HOSTILE-LAST\" has no parameters to import;"));
}

TEST_F(ElementTypeImportTest, DuplicateNewUpidsMakeOneBaseParamEach)
{
    // The same new UPID in two columns, unlike two different UPIDs cut to one, which cancels the
    // run.
    sheet({"DUP|First", "DUP|Second"}, {{"T1", "", "", "", "", "1", "2"}});
    run();
    EXPECT_EQ(count("T_BASE_PARAM", "UPID = 'DUP'"), 2);
    EXPECT_EQ(log.texts().filter("Add new Base Param in DB: ").size(), 2);
    // The two values of T1 link to two different base parameters.
    EXPECT_EQ(paramOf("T1", "DUP", "COUNT(DISTINCT BASEPARAMID)"), "2");
}

TEST_F(ElementTypeImportTest, DeletedClassFailsTheRunWithTheEngineMessage)
{
    // Class 77 is not in the catalogue, so the first base parameter insert breaks its foreign key.
    cls = TImportClass{1, 77, "Gone"};
    sheet({"NEWA|New a|V"}, {{"T1", "", "", "", "", "1"}});
    run();
    EXPECT_EQ(log.entries.last().text, "ERROR: Import process canceled");
    ASSERT_EQ(prompter.errors.size(), 1);
    // The error box shows the engine message, naming the constraint.
    EXPECT_TRUE(prompter.errors[0].contains("FK_T_BASE_PARAM_CLASS")) << prompter.errors[0].toStdString();
    EXPECT_FALSE(log.texts().filter("Add new Base Param").size());
    EXPECT_EQ(count("T_BASE_PARAM", "CLASSID = 77"), 0);

}

// The same two runs on our catalogue and on one with primary keys only give
// the same log and the same rows: names as the catalogue compares them
// ("Straße" is not "STRASSE"), the rows a run added found by its later rows,
// values already stored found again.
TEST_F(ElementTypeImportTest, KeysOnlyCatalogueGivesTheSameRunsAsOurs)
{
    // Two element types whose names differ only in letter case.
    const QStringList forcedDuplicates = {
        "INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, S_TYPENAME) VALUES (1, 800, 1, 50, 'Twin')",
        "INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, S_TYPENAME) VALUES (1, 801, 1, 50, 'TWIN')"};
    // Builds a new catalogue, runs the same sheet twice and returns both logs followed by the
    // stored values.
    auto twoRuns = [&](bool keysOnly) {
        open(forcedDuplicates, keysOnly);
        sheet({"VA|Volt a|V|||F", "VB|Volt b|V|||F"},
              {{"Straße", "", "", "", "", "1", ""},
               {"STRASSE", "", "", "", "", "2", ""},
               {"STRAßE", "", "", "", "", "", "3"},
               {"щука", "", "", "", "", "4", "5"},
               {"twin", "", "", "", "", "6", ""}});
        QStringList out;
        for (int i = 0; i < 2; ++i) {
            run();
            out << log.texts();
            // list is cleared so the second run starts without the first run's records.
            list.Clear();
        }
        out << catalogueRowsOf("SELECT E.ID || ':' || E.S_TYPENAME || ':' || P.UPID || ':' || P.V_TYPEVAL FROM "
                               "T_ELEMENT_TYPE E JOIN T_PARAM P ON P.ELEMENTTYPEDBID = E.DBID AND P.ELEMENTTYPEID = "
                               "E.ID WHERE E.CLASSID = 50 ORDER BY E.ID, P.UPID");
        return out;
    };
    const QStringList ours = twoRuns(false);
    const QStringList keysOnly = twoRuns(true);
    // Logs and stored rows must match line for line.
    EXPECT_EQ(keysOnly, ours);
    // What both must say: the third row is the first one's type, the fifth
    // the first of the two twins, and the second run finds every value.
    EXPECT_TRUE(ours.contains("WARNING: Element type \"Straße\" already present in DB and will not be imported"));
    EXPECT_TRUE(ours.contains("Add new Element Type in DB: \"STRASSE\" [1:102];")) << ours.join("\n").toStdString();
    EXPECT_TRUE(ours.contains("Add new Param \"Volt a\" in DB for Element Type \"Twin\";"));
    EXPECT_TRUE(ours.contains(
        "WARNING: Param (UPID: \"VB\") for Element type \"щука\" already present in DB and will not be imported"));
    // Three new types (Straße, STRASSE, щука) and six new values: one each for Straße, STRASSE and
    // Twin, a VB added to the existing Straße, and VA and VB of щука.
    EXPECT_EQ(ours.filter(QRegularExpression("^Add new (Element Type|Param)")).size(), 3 + 6);
}

// Rows committed in groups: a row the catalogue refuses is rolled back alone
// and its neighbours in the group are kept; a group whose commit is refused
// is logged row by row as not imported; Stop commits the group in progress.
// Entries and totals are those of the rows that were stored.
TEST_F(ElementTypeImportTest, RowsPerCommitKeepsWhatEachRowAndGroupStored)
{
    // One trigger refuses the insert of 'BAD'; the other refuses any commit while 'NOCOMMIT'
    // exists.
    const QStringList failures = {
        "CREATE EXCEPTION E_PROBE 'refused by the probe'",
        "CREATE TRIGGER T_PROBE_ROW FOR T_ELEMENT_TYPE BEFORE INSERT AS BEGIN IF (NEW.S_TYPENAME = 'BAD') THEN "
        "EXCEPTION E_PROBE; END",
        "CREATE TRIGGER T_PROBE_COMMIT ON TRANSACTION COMMIT AS BEGIN IF (EXISTS (SELECT 1 FROM T_ELEMENT_TYPE WHERE "
        "S_TYPENAME = 'NOCOMMIT')) THEN EXCEPTION E_PROBE 'commit refused by the probe'; END"};
    struct Case {
        const char *what;
        QStringList names;
        int rowsPerCommit;
        int stopAfter;          // 0: no stop
        QStringList stored;     // element types of the class afterwards
        QStringList entries;    // the run's entries between the base parameter and the totals
        int imported, errors;
    };
    // Groups of 3, 2 and 10 rows. In the first case BAD is rolled back alone. In the second, A1
    // and NOCOMMIT share the refused commit, and A3 and A4 form the next group. In the third the
    // stop after two rows commits A1 and A2.
    const Case cases[] = {
        {"a failed row in the middle of a group",
         {"A1", "BAD", "A3", "A4", "A5"}, 3, 0,
         {"A1", "A3", "A4", "A5"},
         {"Add new Element Type in DB: \"A1\"", "Add new Param \"Volt\" in DB for Element Type \"A1\";",
          "ERROR: Element Type \"BAD\" not imported, the row was rolled back:",
          "Add new Element Type in DB: \"A3\"", "Add new Param \"Volt\" in DB for Element Type \"A3\";",
          "Add new Element Type in DB: \"A4\"", "Add new Param \"Volt\" in DB for Element Type \"A4\";",
          "Add new Element Type in DB: \"A5\"", "Add new Param \"Volt\" in DB for Element Type \"A5\";"},
         1 + 8, 1},
        {"a refused group commit",
         {"A1", "NOCOMMIT", "A3", "A4"}, 2, 0,
         {"A3", "A4"},
         {"ERROR: Element Type \"A1\" not imported, its group of rows was rolled back:",
          "ERROR: Element Type \"NOCOMMIT\" not imported, its group of rows was rolled back:",
          "Add new Element Type in DB: \"A3\"", "Add new Param \"Volt\" in DB for Element Type \"A3\";",
          "Add new Element Type in DB: \"A4\"", "Add new Param \"Volt\" in DB for Element Type \"A4\";"},
         1 + 4, 2},
        {"Stop inside a group",
         {"A1", "A2", "A3", "A4", "A5"}, 10, 2,
         {"A1", "A2"},
         {"Add new Element Type in DB: \"A1\"", "Add new Param \"Volt\" in DB for Element Type \"A1\";",
          "Add new Element Type in DB: \"A2\"", "Add new Param \"Volt\" in DB for Element Type \"A2\";",
          "Import stopped by the user after row 3"},
         1 + 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new catalogue with both triggers.
        open(failures);
        QList<QStringList> rows;
        for (const QString &n : c.names)
            rows << QStringList{n, "", "", "", "", "1.5"};
        sheet({"VT|Volt|V|||F"}, rows);
        prompter.errors.clear();
        // A stopAfter of 1000 never stops five rows.
        StoppingProgress progress(c.stopAfter ? c.stopAfter : 1000);
        TImportOptions options;
        options.RowsPerCommit = c.rowsPerCommit;
        run(options, &progress);
        EXPECT_EQ(catalogueRowsOf("SELECT S_TYPENAME FROM T_ELEMENT_TYPE WHERE CLASSID = 50 ORDER BY S_TYPENAME"),
                  c.stored);
        // Each stored element type has its one VT value and nothing more.
        EXPECT_EQ(count("T_PARAM", "UPID = 'VT'"), c.stored.size());
        // The entries of the rows, each starting as expected, in order.
        const QStringList texts = log.texts();
        // The row entries lie between the end of the base parameter step and the totals.
        const qsizetype first = texts.indexOf("Import Base Param(s) completed") + 1;
        const qsizetype last = texts.indexOf(QRegularExpression("Total Items imported.*"));
        ASSERT_GT(first, 0);
        ASSERT_GT(last, first) << texts.join("\n").toStdString() << prompter.errors.join("\n").toStdString();
        const QStringList got = texts.mid(first, last - first);
        ASSERT_EQ(got.size(), c.entries.size()) << got.join("\n").toStdString();
        for (int i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i].startsWith(c.entries[i])) << got[i].toStdString();
        EXPECT_EQ(totals.FTotalItemsImported, c.imported);
        EXPECT_EQ(totals.FTotalErrors, c.errors);
        // However many rows fail, one error box is shown per run.
        EXPECT_EQ(prompter.errors.size(), c.errors > 0 ? 1 : 0);
        list.Clear();
    }
}

TEST_F(ElementTypeImportTest, NotesOfAMissingCaseAndMakerAreCutToTheRoomTheDescriptionLeaves)
{
    // Lengths below are counted in characters, so this counts once.
    const QString smile = QString::fromUtf8("\xF0\x9F\x99\x82"); // one character, two UTF-16 units
    const struct {
        const char *name;
        QString description, caseName, maker;
        QString stored; // the description the catalogue holds
        bool warned;
    } cases[] = {
        {"FITS", QString(900, u'd'), "NOCASE", "NOMAKER", QString(900, u'd') + "\r\nCase: NOCASE\r\nMaker: NOMAKER",
         false},
        {"CUT", QString(1000, u'd'), "NOCASE", "NOMAKER", QString(1000, u'd') + "\r\nCase: NOCASE\r\nMaker: N", true},
        // The cut falls inside a character of two units and keeps it whole or not at all.
        {"WIDE", QString(1015, u'd'), smile + smile, "", QString(1015, u'd') + "\r\nCase: " + smile, true},
        // A lone CR of the line break is not kept.
        {"CR", QString(1023, u'd'), "NOCASE", "", QString(1023, u'd'), true},
        {"FULL", QString(1024, u'd'), "NOCASE", "NOMAKER", QString(1024, u'd'), true},
    };
    QList<QStringList> rows;
    for (const auto &c : cases)
        rows << QStringList{c.name, "", c.description, c.caseName, c.maker, "1"};
    sheet({"VA|Value a"}, rows);
    run();
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join("\n").toStdString();
    // Cutting the notes is never an error; the warning below comes only when something is cut.
    EXPECT_EQ(log.count(lekError), 0) << log.texts().join("\n").toStdString();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(q(QStringLiteral("SELECT S_DESCRIPTION FROM T_ELEMENT_TYPE WHERE S_TYPENAME = '%1'").arg(c.name)),
                  c.stored);
        // Each element type is still stored with its value.
        EXPECT_EQ(paramOf(c.name, "VA", "V_TYPEVAL"), "1");
        const QString warning = QStringLiteral("WARNING: Element Type \"%1\": the description holds 1024 characters")
                                    .arg(c.name);
        EXPECT_EQ(log.texts().filter(warning).size(), c.warned ? 1 : 0) << log.texts().join("\n").toStdString();
    }
    // No description goes over 1024 characters.
    EXPECT_EQ(q("SELECT COUNT(*) FROM T_ELEMENT_TYPE WHERE CHAR_LENGTH(S_DESCRIPTION) > 1024"), "0");
}
