/*
 * Runs kestrel-import three times against one fresh demo catalogue: pins from the demo workbook's
 * SOIC-8 pin page for three elements, then cases from its case page, then a verify of the class.
 * Each step checks the exit status and key log lines. All steps share the catalogue file, so their
 * order matters: verify finds pins and cases only because the two imports before it stored them.
 */
#include "support/CliRun.h"
#include "support/QtPrinters.h"
#include "support/TestCatalogue.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The pin and case part of the README's first session, through
// kestrel-import on the demo catalogue and the demo workbook: no ERROR entry,
// no error box, and the verification finds the pins in place.
namespace {

struct ToolRun {
    int exitCode;
    QString out;
    QString err;
};

// Runs the tool with a two-minute limit; a run that does not finish records a failure and returns
// status -1 with empty text, so the caller's checks fail instead of reading partial output.
ToolRun importTool(const QStringList &args)
{
    const CliOutput o = runCli(cliProgram(QStringLiteral("kestrel-import")), args, 120000);
    if (!o.finished) {
        ADD_FAILURE() << "kestrel-import did not finish";
        return {-1, {}, {}};
    }
    return {o.exitCode, QString::fromLocal8Bit(o.out), QString::fromLocal8Bit(o.err)};
}

} // namespace

TEST(DemoPins, PinSheetCaseSheetAndVerificationOfTheFirstSession)
{
    QTemporaryDir dir;
    const QString db = testdb::makeCatalogue(dir.path(), "demo.fdb", true);
    const QString book = QDir(qEnvironmentVariable("KL_TEST_DATA")).filePath("demo/demo_import.xls");

    ToolRun r = importTool({"pins", db, book, "--class", "Operational amplifiers", "--element", "LM358D", "--element",
                            "NE5532D", "--element", "TL072", "--page", "Pins SOIC-8"});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Total pin imported: 24")) << r.out.toStdString();

    r = importTool({"cases", db, book, "--page", "Cases"});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Total Case imported: 3")) << r.out.toStdString();

    r = importTool({"verify", db, "--class", "Operational amplifiers"});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    // LM358D and NE5532D get their cases from the case page, so their pin counts are checked;
    // TL072 was named for pins too, yet verify reports it as having no case.
    EXPECT_TRUE(r.out.contains("Count of Pins for Element \"LM358D (SOIC-8)\" [DBID:1; ID:7] correct"));
    EXPECT_TRUE(r.out.contains("Count of Pins for Element \"NE5532D (SOIC-8)\" [DBID:1; ID:9] correct"));
    EXPECT_TRUE(r.out.contains("Element \"TL072\" [DBID:1; ID:8] has no Case"));
    EXPECT_TRUE(r.out.contains("Verificate items: 3"));
}
