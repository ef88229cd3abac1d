/*
 * Runs the kestrel-import program as a child process against a fresh demo catalogue and a workbook
 * built in SetUp, then checks its exit status, its standard error, its log and the T_PIN and
 * T_CASE rows it leaves. importTool cuts each log line down to "type|position|text", so
 * expectations do not depend on the variable-width date column. The fixture's workbook has a
 * non-pin note on page 0, "Pins" on page 1 and "Cases" on page 2, and the tests name these pages
 * by caption or by position. gtest builds a new fixture for each test, so every test gets its own
 * temporary directory and catalogue.
 */
#include "workbook/Workbook.h"
#include "support/CliRun.h"
#include "support/QtPrinters.h"
#include "support/TestCatalogue.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// kestrel-import pins, cases and verify against the demo catalogue (class
// Diodes 1:3 holds 1N4007 1:4 and BAS16 1:5).
namespace {

// Result of one run; a run that did not finish gives exit code -1 with empty output and error.
struct ToolRun {
    int exitCode;
    QStringList out; // the text column of each log line
    QString err;
};

// The run is given 120000 ms; standard output and standard error are decoded with the local 8-bit
// codec.
ToolRun importTool(const QStringList &args)
{
    const QString exe = cliProgram(QStringLiteral("kestrel-import"));
    const CliOutput o = runCli(exe, args, 120000);
    // Records a non-fatal failure and still returns, so the calling test goes on to fail its own
    // expectations.
    if (!o.finished) {
        ADD_FAILURE() << "kestrel-import did not finish: " << exe.toStdString();
        return {-1, {}, {}};
    }
    ToolRun r{o.exitCode, {}, QString::fromLocal8Bit(o.err)};
    // Full log lines: type (12), date (20 or more), position (10), then the text.
    for (const QString &line : QString::fromLocal8Bit(o.out).split('\n', Qt::SkipEmptyParts)) {
        // The position column starts where logPosStart says, because the date before it varies in
        // width. The type and the position are trimmed and the text is kept as is, so "REPORT"
        // with an empty position becomes "REPORT||Start pin import...".
        const qsizetype pos = logPosStart(line);
        r.out << line.left(12).trimmed() + "|" + line.mid(pos, 10).trimmed() + "|" + line.mid(pos + 10);
    }
    return r;
}

class ImportPinsCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        catalogue = testdb::makeCatalogue(dir.path(), "demo.fdb", true);
        Workbook book;
        // Page 0 holds nothing a pin import can use, so a run without --page reads it and imports
        // nothing.
        Page &other = book.page(0);
        other.setCaption("Notes");
        other.setCellText(0, 0, "not a pin sheet");
        Page &pins = book.addPage("Pins");
        // A header row, then three pins; NC has an empty description and no assignment.
        // setCellText takes the column first, so rows[r][c] goes to column c of row r.
        const QStringList rows[] = {{"Number", "Name", "Description", "Assignment"},
                                    {"1", "A", "Anode", "1"},
                                    {"2", "K", "Cathode", "2"},
                                    {"3", "NC", "", ""}};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                pins.setCellText(c, r, rows[r][c]);
        Page &cases = book.addPage("Cases");
        // A single case row with DBID 7 and ID 1; the cases test expects the catalogue to store it
        // under exactly this pair.
        const QStringList caseRows[] = {{"DBID", "ID", "Type", "Description", "Pins", "Mount", "PTT", "Param"},
                                        {"7", "1", "SOD-123", "", "2", "1", "", ""}};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 8; ++c)
                cases.setCellText(c, r, caseRows[r][c]);
        // Every test passes this file to the tool.
        workbook = dir.filePath("sheets.xls");
        book.saveToFile(workbook);
    }
    // COUNT comes back as text, so callers compare it with strings such as "3".
    QString pinCount(int etId)
    {
        return testdb::queryValue(catalogue, QStringLiteral("SELECT COUNT(*) FROM T_PIN WHERE ELEMENTTYPEID = %1").arg(etId));
    }
    QTemporaryDir dir;
    QString catalogue;
    QString workbook;
};

} // namespace

TEST_F(ImportPinsCliTest, OneElementIsTheSingleImportSeveralTheMultiple)
{
    // Class and element are given in lower case and still match. A single element gives a log with
    // no per-element header line.
    ToolRun r = importTool({"pins", catalogue, workbook, "--class", "diodes", "--element", "bas16", "--page", "Pins"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // BAS16 holds A, NC and K as pins 1 to 3 (ids 3 to 5).
    EXPECT_EQ(r.out, (QStringList{"REPORT||Start pin import...", "WARNING||Pin \"A\" [DBID:1; ID:3] updating",
                                  "WARNING||Pin \"K\" [DBID:1; ID:4] updating",
                                  "WARNING||Pin \"NC\" [DBID:1; ID:5] updating", "REPORT||Total pin imported: 3",
                                  "REPORT||Pin import complete"}));

    // Class and elements are given as DBID:ID pairs and by name, and the page by its position "1",
    // which is "Pins". With several elements, each gets a position-0 entry naming it.
    r = importTool({"pins", catalogue, workbook, "--class", "1:3", "--element", "1:4", "--element", "BAS16", "--page", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out[1], "|0|Import pins for \"1N4007\"");
    EXPECT_TRUE(r.out.contains("|0|Import pins for \"BAS16\""));
    EXPECT_TRUE(r.out.contains("REPORT||Total pin imported: 3")) << r.out.join("\n").toStdString();
    // Ids 4 and 5 are 1N4007 and BAS16 (see the comment above the namespace); each ends up with
    // the sheet's three pins.
    EXPECT_EQ(pinCount(4), "3");
    EXPECT_EQ(pinCount(5), "3");
}

TEST_F(ImportPinsCliTest, ExitStatusSaysWhetherTheRunStartedAndWentWell)
{
    struct Case {
        const char *what;
        QStringList args;
        int exit;
        QString err;
    };
    // Each error case is refused before any import starts, with exit 2 and the given text on
    // standard error. In the last case the expected error is empty, and QString::contains of an
    // empty string is true, so that case checks only the exit status.
    const std::vector<Case> cases = {
        {"type of another class", {"pins", catalogue, workbook, "--class", "Diodes", "--element", "LM358D"}, 2,
         "Element type \"LM358D\" not found in class \"Diodes\""},
        {"no --element", {"pins", catalogue, workbook, "--class", "Diodes"}, 2, "pins needs --element"},
        {"unknown class", {"verify", catalogue, "--class", "Nope"}, 2, "Class \"Nope\" not found in the catalogue"},
        {"missing page", {"cases", catalogue, workbook, "--page", "7"}, 2, "Page \"7\" not found in the workbook"},
        {"missing catalogue", {"cases", dir.filePath("none.fdb"), workbook}, 2, "DB File not found"},
        {"the first page is no pin sheet: nothing to do", {"pins", catalogue, workbook, "--class", "Diodes", "--element", "BAS16"}, 0,
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun r = importTool(c.args);
        EXPECT_EQ(r.exitCode, c.exit) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
    }
    // An ERROR entry makes it 1.
    const ToolRun verify = importTool({"verify", catalogue, "--class", "Operational amplifiers"});
    EXPECT_EQ(verify.exitCode, 0) << verify.out.join("\n").toStdString();
    // Deleting pin row 13 leaves LM358D with 7 of its 8 pins, which the expected ERROR entry below
    // reports.
    testdb::runSql(catalogue, {"DELETE FROM T_PIN WHERE ID = 13"});
    const ToolRun wrong = importTool({"verify", catalogue, "--class", "Operational amplifiers"});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_TRUE(wrong.out.contains(
        "ERROR||Count of Pins for Element \"LM358D (SOIC-8)\" [DBID:1; ID:7] is not correct! Must be 8, actually there 7!"))
        << wrong.out.join("\n").toStdString();
    // The run still writes its closing entry after an ERROR.
    EXPECT_EQ(wrong.out.last(), "REPORT||Verification complete");
}

// A type is named as the catalogue compares names: "ß" has no upper case of
// its own there, so it is not "SS".
TEST_F(ImportPinsCliTest, ElementNamesCompareAsTheCatalogueDoes)
{
    // Adds element type 1:900 to class 1:3, which holds the Diodes.
    testdb::runSql(catalogue, {"INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, S_TYPENAME) VALUES "
                               "(1, 900, 1, 3, 'Straße')"});
    const struct {
        const char *element;
        int exit;
    } cases[] = {{"straße", 0}, {"STRAßE", 0}, {"strasse", 2}, {"STRASSE", 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.element);
        const ToolRun r = importTool({"pins", catalogue, workbook, "--class", "Diodes", "--element",
                                      QString::fromUtf8(c.element), "--page", "Pins"});
        EXPECT_EQ(r.exitCode, c.exit) << r.err.toStdString();
    }
    // Both successful runs import the same three pins into type 900, and the count stays at 3.
    EXPECT_EQ(pinCount(900), "3");
}

TEST_F(ImportPinsCliTest, CasesTakeTheirPairFromTheSheet)
{
    // The lower-case "cases" matches the caption "Cases" by ignoring letter case.
    ToolRun r = importTool({"cases", catalogue, workbook, "--page", "cases"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, (QStringList{"REPORT||Start case import...", "WARNING||Case \"SOD-123\" [DBID:7; ID:1] add in DB",
                                  "REPORT||Total Case imported: 1", "REPORT||Case import complete"}));
    // A second run, naming the page by position 2, finds the case unchanged; that entry has an
    // empty type column.
    r = importTool({"cases", catalogue, workbook, "--page", "2"});
    EXPECT_EQ(r.out[1], "||Case \"SOD-123\" [DBID:7; ID:1] does not require update");
    EXPECT_EQ(testdb::queryValue(catalogue, "SELECT S_TYPENAME FROM T_CASE WHERE DBID = 7 AND ID = 1"), "SOD-123");
}
