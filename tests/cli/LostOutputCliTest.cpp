// Every batch program whose standard output cannot be written says so and
// exits 1: its output is the result, and a part of it is no result.
#include "support/CliRun.h"
#include "support/QtPrinters.h"
#include "support/TestCatalogue.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Standard output on /dev/full: every write fails with "no space".
void stdoutOnFullDevice()
{
    const int fd = ::open("/dev/full", O_WRONLY);
    if (fd >= 0) {
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
}

QString demoBook() { return qEnvironmentVariable("KL_TEST_DATA") + "/demo/demo_import.xls"; }

} // namespace

TEST(LostOutput, EachProgramExitsOneAndSaysWhy)
{
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString catalogue = testdb::makeCatalogue(dir.path(), "demo.fdb", true);
    const struct {
        const char *program;
        QStringList args;
    } cases[] = {
        {"xlstool", {"dump", demoBook()}},
        {"xlstool", {"csv", demoBook(), "Resistors"}},
        // The column tools print their closing message.
        {"xlstool", {"to-range", demoBook(), dir.filePath("out.xls"), "--column", "5"}},
        {"xlstool", {"--help"}},
        {"kestrel-import", {"elements", catalogue, demoBook(), "--class", "Resistors", "--test"}},
        {"kestrel-import", {"verify", catalogue, "--class", "Resistors"}},
        {"kestrel-import", {"--version"}},
        {"kestrel-catalogue", {"check", catalogue}},
        {"kestrel-catalogue", {"create", dir.filePath("new.fdb")}},
    };
    for (const auto &c : cases) {
        const QString what = QString::fromLatin1(c.program) + ' ' + c.args.join(' ');
        // The same run with a usable output succeeds, so the failure below
        // is the output's alone.
        QFile::remove(dir.filePath("new.fdb"));
        const CliOutput fine = runCli(cliProgram(c.program), c.args, 300000);
        ASSERT_TRUE(fine.finished && fine.normalExit) << what.toStdString();
        EXPECT_EQ(fine.exitCode, 0) << what.toStdString() << "\n" << fine.err.constData();
        EXPECT_FALSE(fine.out.isEmpty()) << what.toStdString();

        QFile::remove(dir.filePath("new.fdb"));
        const CliOutput lost = runCli(cliProgram(c.program), c.args, 300000, stdoutOnFullDevice);
        ASSERT_TRUE(lost.finished && lost.normalExit) << what.toStdString();
        EXPECT_EQ(lost.exitCode, 1) << what.toStdString();
        EXPECT_TRUE(lost.out.isEmpty()) << what.toStdString(); // the output really went to /dev/full
        EXPECT_TRUE(lost.err.contains(QByteArray(c.program) + ": standard output could not be written"))
            << what.toStdString() << "\n" << lost.err.constData();
    }
}
