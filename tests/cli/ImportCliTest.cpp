/*
 * Drives kestrel-import as a separate process against throwaway Firebird catalogues, checking exit
 * statuses, standard error and the lines of the log it writes on standard output. importTool runs
 * the tool and splits its log into non-empty lines, textOf cuts a line down to its message column,
 * and ImportCliTest gives each test a fresh demo catalogue plus a row counter. Several tests build
 * their own workbooks through Workbook and Page to feed bad or control-character cells, then read
 * the catalogue back with SQL to see what was stored.
 */
#include "workbook/Workbook.h"
#include "support/CliRun.h"
#include "support/QtPrinters.h"
#include "support/TestCatalogue.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ToolRun {
    int exitCode;
    QStringList out;
    QString err;
};

// Five-minute limit; a run that does not finish fails the test and returns status -1 with no
// lines. Empty lines are dropped, so out[0] is the first log entry.
ToolRun importTool(const QStringList &args)
{
    const CliOutput o = runCli(cliProgram(QStringLiteral("kestrel-import")), args, 300000);
    if (!o.finished) {
        ADD_FAILURE() << "kestrel-import did not finish";
        return {-1, {}, {}};
    }
    const QString out = QString::fromLocal8Bit(o.out);
    return {o.exitCode, out.split('\n', Qt::SkipEmptyParts), QString::fromLocal8Bit(o.err)};
}

QString demoBook() { return qEnvironmentVariable("KL_TEST_DATA") + "/demo/demo_import.xls"; }

// The text column of a full-log line: kind (12), date (20 or more), position (10).
QString textOf(const QString &line) { return line.mid(logPosStart(line) + 10); }

class ImportCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT here ends the test before its body if the temporary directory could not be
        // made.
        ASSERT_TRUE(dir.isValid());
        catalogue = testdb::makeCatalogue(dir.path(), "demo.fdb", true);
    }
    // Counts the rows of one table in this test's catalogue.
    int count(const QString &table) { return testdb::queryValue(catalogue, "SELECT COUNT(*) FROM " + table).toInt(); }
    QTemporaryDir dir;
    QString catalogue;
};

} // namespace

TEST_F(ImportCliTest, DemoSheetImportsInTestModeThenForReal)
{
    // Sum over the three watched tables, used to show the --test run stores nothing and the real
    // run stores exactly the reported count.
    const int before = count("T_ELEMENT_TYPE") + count("T_PARAM") + count("T_BASE_PARAM");
    ToolRun test = importTool({"elements", catalogue, demoBook(), "--class", "RESISTORS", "--test"});
    ASSERT_EQ(test.exitCode, 0) << test.err.toStdString();
    EXPECT_EQ(count("T_ELEMENT_TYPE") + count("T_PARAM") + count("T_BASE_PARAM"), before);
    ASSERT_GE(test.out.size(), 6);
    EXPECT_EQ(textOf(test.out[0]), "Enabled import test mode!");
    EXPECT_TRUE(test.out[0].startsWith("ATTENTION   "));
    // The class given in upper case is reported with its catalogue spelling.
    EXPECT_EQ(textOf(test.out[1]), "Import data to Class \"Resistors\"");

    // The class is given by "1:1" here instead of a name; the real run must report the same total
    // as the test run.
    ToolRun real = importTool({"elements", catalogue, demoBook(), "--class", "1:1"});
    ASSERT_EQ(real.exitCode, 0) << real.err.toStdString();
    EXPECT_TRUE(real.err.isEmpty());
    EXPECT_TRUE(real.out.filter(QRegularExpression("^ERROR ")).isEmpty());
    // What the test run counted is what the real one stored.
    const QString imported = textOf(real.out.filter("Total Items imported: ").value(0));
    EXPECT_EQ(textOf(test.out.filter("Total Items imported: ").value(0)), imported);
    // The last word of the total line is the count, e.g. "Total Items imported: 12" expects the
    // sum to grow by 12.
    EXPECT_EQ(count("T_ELEMENT_TYPE") + count("T_PARAM") + count("T_BASE_PARAM"),
              before + imported.section(' ', -1).toInt());
    // A warning of a row carries the row in the position column.
    const QString caseWarning = real.out.filter("WARNING: Case \"0603\" not found in DB;").value(0);
    // The position column of a row warning holds the sheet row; the demo row with case 0603 is
    // expected at 6.
    EXPECT_EQ(caseWarning.mid(logPosStart(caseWarning), 10).trimmed(), "6");
}

TEST_F(ImportCliTest, PageByCaptionAndTheQuestionAnsweredByYes)
{
    // The case page has no annotated header: the question is answered No
    // without --yes, Yes with it.
    ToolRun no = importTool({"elements", catalogue, demoBook(), "--class", "Resistors", "--page", "cases"});
    EXPECT_EQ(no.exitCode, 0) << no.err.toStdString();
    EXPECT_EQ(textOf(no.out.last()), "Import canceled");
    // Page "2" picks the case page by index instead of caption; --test leaves the catalogue
    // unchanged.
    ToolRun yes = importTool(
        {"elements", catalogue, demoBook(), "--class", "Resistors", "--page", "2", "--yes", "--without-params", "--test"});
    EXPECT_EQ(yes.exitCode, 0) << yes.err.toStdString();
    // Each of the three rows (all named "1" by their DBID column): no
    // parameters, its case (the description column) and maker (the pin
    // count column) not found.
    EXPECT_EQ(textOf(yes.out.last()), "Total Warnings: 9");
    EXPECT_EQ(yes.out.filter("Adding test new Element Type in DB: \"1\" performed;").size(), 3);
}

TEST_F(ImportCliTest, ErrorEntriesAndBoxesEndWithStatusOne)
{
    Workbook book;
    book.clearAll();
    Page &p = book.addPage("Bad units");
    p.setCellText(0, 0, "NAME");
    // Cells are addressed column then row; column 5 and on hold parameter headers of the form
    // code|name|unit, and the second header's unit is expected to be refused, logging an ERROR
    // that cancels the import.
    p.setCellText(5, 0, "R|Resistance|Ohm");
    p.setCellText(6, 0, "X|Extra|furlong");
    p.setCellText(0, 1, "T1");
    p.setCellText(5, 1, "1");
    const QString bad = dir.filePath("bad.xls");
    book.saveToFile(bad);
    ToolRun r = importTool({"elements", catalogue, bad, "--class", "Resistors"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(textOf(r.out.last()), "ERROR: Import process canceled");

    // A value the engine refuses shows a box (on stderr) and also ends with 1.
    p.setCellText(6, 0, QString());
    // With the bad unit gone, a 2000-character value goes in column 2 so the database refuses the
    // write; that failure is shown as a FirebirdError box on standard error.
    p.setCellText(2, 1, QString(2000, 'd'));
    book.saveToFile(bad);
    r = importTool({"elements", catalogue, bad, "--class", "Resistors"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith("FirebirdError: ")) << r.err.toStdString();
    // Exactly one newline means the box is a single line.
    EXPECT_EQ(r.err.count('\n'), 1);
}

TEST_F(ImportCliTest, EveryEntryIsOneLineWithItsControlsEscaped)
{
    Workbook book;
    book.clearAll();
    Page &p = book.addPage("Hostile");
    p.setCellText(0, 0, "NAME");
    p.setCellText(5, 0, "EV|Line\nbreak|Ohm");
    // A name holding control and format characters; the log must show each one escaped, while the
    // catalogue stores the name unchanged.
    const QString name = QStringLiteral("EVIL\r\n\x1b[2J\tX\u202Eab\x7fZ");
    p.setCellText(0, 1, name);
    p.setCellText(5, 1, "1");
    const QString hostile = dir.filePath("hostile.xls");
    book.saveToFile(hostile);
    // Calls runCli directly to check the raw bytes before any splitting.
    const CliOutput o = runCli(cliProgram(QStringLiteral("kestrel-import")),
                               {"elements", catalogue, hostile, "--class", "Resistors"}, 300000);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_FALSE(o.out.contains('\x1b'));
    EXPECT_FALSE(o.out.contains('\r'));
    EXPECT_FALSE(o.out.contains('\x7f'));
    const QStringList lines = QString::fromUtf8(o.out).split('\n', Qt::SkipEmptyParts);
    const QString shown = QStringLiteral("EVIL\\r\\n\\x1b[2J\\tX\\u202eab\\x7fZ");
    EXPECT_EQ(lines.filter("Add new Element Type in DB: \"" + shown + "\" [").size(), 1)
        << o.out.toStdString();
    EXPECT_EQ(lines.filter("Add new Base Param in DB: \"Line\\nbreak\" [").size(), 1) << o.out.toStdString();
    // Each entry starts a line of its own: the first one and the totals.
    EXPECT_EQ(textOf(lines.first()), "Import data to Class \"Resistors\"");
    EXPECT_EQ(textOf(lines.last()), "Total Warnings: 0");
    // Quotes in the name are doubled for the SQL literal; a count of 1 shows the stored name kept
    // the raw characters.
    EXPECT_EQ(testdb::queryValue(catalogue, "SELECT COUNT(*) FROM T_ELEMENT_TYPE WHERE S_TYPENAME = '" +
                                                QString(name).replace("'", "''") + "'"),
              "1");
}

TEST_F(ImportCliTest, ALastingFailureStopsTheRunWithOneError)
{
    // Dropping the procedure makes every parameter write fail the same way; the tool must stop at
    // the first failure with a single ERROR entry, not one per row, and print nothing on standard
    // error.
    testdb::runSql(catalogue, {"DROP PROCEDURE INSERT_PARAM"});
    ToolRun r = importTool({"elements", catalogue, demoBook(), "--class", "Resistors"});
    EXPECT_EQ(r.exitCode, 1);
    const QStringList errors = r.out.filter(QRegularExpression("^ERROR "));
    ASSERT_EQ(errors.size(), 1) << r.out.join("\n").toStdString();
    EXPECT_TRUE(textOf(errors[0]).startsWith("ERROR: Import stopped, the catalogue has no procedure INSERT_PARAM: "))
        << errors[0].toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    // The run still ends with its totals, so the log is complete even when stopped.
    EXPECT_EQ(textOf(r.out.last()), "Total Warnings: 0");
    EXPECT_EQ(textOf(r.out.filter("Total ERRORS: ").value(0)), "Total ERRORS: 1");
}

TEST_F(ImportCliTest, RunsThatCannotStartEndWithStatusTwo)
{
    const QString missing = dir.filePath("missing.fdb");
    // Each case must fail before any import work: status 2, the given text on standard error and
    // an empty log.
    struct Case {
        QStringList args;
        const char *stderrPart;
    } cases[] = {
        {{}, "no subcommand"},
        {{"frobnicate", catalogue}, "unknown subcommand"},
        {{"elements", catalogue, demoBook()}, "needs --class"},
        {{"elements", catalogue, demoBook(), "--class", "Resistors", "--bogus"}, "unknown option"},
        {{"elements", catalogue, "--class", "Resistors"}, "takes 2 file arguments"},
        {{"elements", catalogue, demoBook(), "--class"}, "--class needs a value"},
        {{"elements", missing, demoBook(), "--class", "Resistors"}, "DB File not found"},
        {{"elements", catalogue, dir.filePath("none.xls"), "--class", "Resistors"}, "none.xls"},
        {{"elements", catalogue, demoBook(), "--class", "Transistors"}, "Class \"Transistors\" not found"},
        {{"elements", catalogue, demoBook(), "--class", "9:9"}, "Class \"9:9\" not found"},
        {{"elements", catalogue, demoBook(), "--class", "Resistors", "--page", "3"}, "Page \"3\" not found"},
        {{"elements", catalogue, demoBook(), "--class", "Resistors", "--page", "Nope"}, "Page \"Nope\" not found"},
        {{"pattern", catalogue, dir.filePath("p.xls")}, "needs --class"},
        {{"elements", catalogue, demoBook(), "--class", "Resistors", "--rows-per-commit", "0"},
         "--rows-per-commit needs a whole number of at least 1"},
        {{"pins", catalogue, demoBook(), "--class", "Resistors", "--element", "x", "--rows-per-commit", "many"},
         "--rows-per-commit needs a whole number of at least 1"},
    };
    const int before = count("T_ELEMENT_TYPE");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolRun r = importTool(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(c.stderrPart)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // No case may add element types or create the missing catalogue file.
    EXPECT_EQ(count("T_ELEMENT_TYPE"), before);
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(ImportCliTest, PatternWritesTheImportSheetOfTheClass)
{
    const QString out = dir.filePath("pattern.xls");
    // The class given in lower case is matched to "Capacitors", which then names the page.
    ToolRun r = importTool({"pattern", catalogue, out, "--class", "capacitors"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    Workbook book;
    book.loadFromFile(out);
    ASSERT_EQ(book.pageCount(), 1);
    const Page &p = book.page(0);
    EXPECT_EQ(p.caption(), "Capacitors");
    EXPECT_EQ(p.columnCount(), 9);
    EXPECT_EQ(p.cellText(3, 0), "CASE");

    // The pattern filled in imports into the class it was made for.
    Page &w = book.page(0);
    w.setCellText(0, 1, "CAP-FROM-PATTERN");
    // Row 1 is cleared after the name; columns 5 to 8 then get values chosen by header: "DIEL"
    // headers get C0G, "POL" headers get no, others get 1.
    for (int c = 1; c < 9; ++c)
        w.setCellText(c, 1, QString());
    for (int c = 5; c < 9; ++c)
        w.setCellText(c, 1, w.cellText(c, 0).startsWith("DIEL") ? "C0G" : w.cellText(c, 0).startsWith("POL") ? "no" : "1");
    book.saveToFile(out);
    r = importTool({"elements", catalogue, out, "--class", "Capacitors"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Each of the four parameter columns finds an existing base parameter, and four params are
    // stored for the new element.
    EXPECT_EQ(r.out.filter("Find Base Param in DB").size(), 4);
    EXPECT_EQ(testdb::queryValue(catalogue, "SELECT COUNT(*) FROM T_PARAM P JOIN T_ELEMENT_TYPE E ON E.ID = "
                                            "P.ELEMENTTYPEID WHERE E.S_TYPENAME = 'CAP-FROM-PATTERN'"),
              "4");
}

// Rows per commit gives the log and the rows of the run row by row; --stats
// adds one line on standard error and nothing to the log.
TEST_F(ImportCliTest, RowsPerCommitStoresWhatTheRunRowByRowStores)
{
    // A second fresh catalogue, so both runs start from the same state.
    const QString other = testdb::makeCatalogue(dir.path(), "other.fdb", true);
    const ToolRun single = importTool({"elements", catalogue, demoBook(), "--class", "Resistors"});
    const ToolRun grouped =
        importTool({"elements", other, demoBook(), "--class", "Resistors", "--rows-per-commit", "7", "--stats"});
    ASSERT_EQ(single.exitCode, 0) << single.err.toStdString();
    ASSERT_EQ(grouped.exitCode, 0) << grouped.err.toStdString();
    // Only message columns are compared, since the date columns differ between runs.
    QStringList a, b;
    for (const QString &l : single.out)
        a << textOf(l);
    for (const QString &l : grouped.out)
        b << textOf(l);
    EXPECT_EQ(b, a);
    EXPECT_TRUE(single.err.isEmpty());
    // The stats line must be the only text on standard error of the grouped run.
    EXPECT_TRUE(QRegularExpression("^stats: \\d+ rows in [0-9.]+ s, [0-9.]+ rows/s; lookups [0-9.]+ s, writes "
                                   "[0-9.]+ s, commits [0-9.]+ s\\n$")
                    .match(grouped.err)
                    .hasMatch())
        << grouped.err.toStdString();
    // Both catalogues must end with the same number of stored parameters.
    EXPECT_EQ(testdb::queryValue(other, "SELECT COUNT(*) FROM T_PARAM"), testdb::queryValue(catalogue, "SELECT COUNT(*) FROM T_PARAM"));
}

TEST(ImportCliNameIndexTest, MissingNameIndexesAreHintedAndCreatedOnlyWhenAsked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = testdb::makeKeysOnlyCatalogue(dir.path(), "keys.fdb", true);
    // Lists, sorted and comma-joined, the tables that carry an expression index; empty when there
    // are none.
    const auto nameIndexes = [&] {
        return testdb::queryValue(file, "SELECT LIST(TRIM(RDB$RELATION_NAME), ',') FROM (SELECT RDB$RELATION_NAME "
                                        "FROM RDB$INDICES WHERE RDB$EXPRESSION_SOURCE IS NOT NULL ORDER BY 1)");
    };
    // Hints are the standard-error lines starting "hint: ".
    const auto hints = [](const ToolRun &r) { return r.err.split('\n').filter(QRegularExpression("^hint: ")); };

    // Told in one line, the catalogue left as it is, the status that of
    // the import.
    const ToolRun plain = importTool({"elements", file, demoBook(), "--class", "Resistors", "--test"});
    EXPECT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    EXPECT_EQ(hints(plain).size(), 1) << plain.err.toStdString();
    EXPECT_TRUE(hints(plain).value(0).contains("--create-name-indexes"));
    // This catalogue has no expression indexes, and the hinted run must not add any.
    EXPECT_EQ(nameIndexes(), "");

    const ToolRun made =
        importTool({"elements", file, demoBook(), "--class", "Resistors", "--test", "--create-name-indexes"});
    EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_TRUE(hints(made).isEmpty());
    // The option creates two indexes, on T_CASE and T_ELEMENT_TYPE, both active, even in --test
    // mode.
    EXPECT_EQ(nameIndexes(), "T_CASE,T_ELEMENT_TYPE");
    EXPECT_EQ(testdb::queryValue(file, "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$EXPRESSION_SOURCE IS NOT NULL AND "
                                       "COALESCE(RDB$INDEX_INACTIVE, 0) = 0"),
              "2");

    // Once there, nothing more is said or made; our own catalogue has them.
    const ToolRun after = importTool({"cases", file, demoBook(), "--page", "cases", "--create-name-indexes"});
    EXPECT_TRUE(hints(after).isEmpty());
    EXPECT_EQ(nameIndexes(), "T_CASE,T_ELEMENT_TYPE");
    const QString ours = testdb::makeCatalogue(dir.path(), "ours.fdb", true);
    // A catalogue made by makeCatalogue already has the indexes, so no hint appears there.
    const ToolRun onOurs = importTool({"elements", ours, demoBook(), "--class", "Resistors", "--test"});
    EXPECT_TRUE(hints(onOurs).isEmpty()) << onOurs.err.toStdString();
}
