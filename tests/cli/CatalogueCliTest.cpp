/*
 * Runs the kestrel-catalogue program as a separate process and checks its exit code, standard
 * output and standard error for its create and check commands. catalogueTool wraps runCli: a run
 * that does not finish becomes a nonfatal test failure with exit code -1 and empty texts, so the
 * comparisons after it fail too. Each test builds its files in a QTemporaryDir that goes away when
 * the test ends. In these tests exit code 0 means success, 1 a catalogue the tool refuses, and 2
 * bad arguments, a missing file or an existing target. The lock-folder test sets the environment
 * of each run to steer where the embedded engine keeps its lock files.
 */
#include "support/CliRun.h"
#include "support/QtPrinters.h"
#include "support/TestCatalogue.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

// Result of one run, with both streams decoded in the local 8-bit encoding.
struct ToolRun {
    int exitCode;
    QString out;
    QString err;
};

ToolRun catalogueTool(const QStringList &args)
{
    const QString exe = cliProgram(QStringLiteral("kestrel-catalogue"));
    const CliOutput o = runCli(exe, args, 120000);
    // ADD_FAILURE lets the test go on, and the -1 returned here fails whatever exit code is
    // expected next.
    if (!o.finished) {
        ADD_FAILURE() << "kestrel-catalogue did not finish: " << exe.toStdString();
        return {-1, {}, {}};
    }
    return {o.exitCode, QString::fromLocal8Bit(o.out), QString::fromLocal8Bit(o.err)};
}

} // namespace

// Creates a demo catalogue, checks it, then tries to create it again at the same path.
TEST(CatalogueCli, CreateThenCheckSaysOk)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("demo.fdb");
    ToolRun r = catalogueTool({"create", file, "--demo"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = catalogueTool({"check", file});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "ok\n");
    // Reads the demo data straight from the file through testdb rather than through the tool: the
    // demo catalogue holds five rows in T_CLASS.
    EXPECT_EQ(testdb::queryValue(file, "SELECT COUNT(*) FROM T_CLASS"), "5");

    // An existing file is never overwritten.
    const qint64 size = QFileInfo(file).size();
    r = catalogueTool({"create", file});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("already exists")) << r.err.toStdString();
    // An unchanged size and a check that still prints ok show that the refused create left the
    // file as it was.
    EXPECT_EQ(QFileInfo(file).size(), size);
    EXPECT_EQ(catalogueTool({"check", file}).out, "ok\n");
}

// One catalogue for each kind of refusal, each with the exact text that check prints for it.
TEST(CatalogueCli, CheckPrintsWhatConnectWouldShow)
{
    QTemporaryDir dir;
    const QString junk = dir.filePath("junk.fdb");
    {
        // The inner block closes the QFile, so the 4096 bytes are written before the tool opens
        // the file.
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'j'));
    }
    // Setting BUILDVERSION to 4 gives a catalogue of a version the tool refuses; the second file
    // is complete but has one extra table.
    const QString v124 = testdb::makeCatalogue(dir.path(), "v124.fdb", false,
                                               {"UPDATE SYS_VAR SET V_INTEGER = 4 WHERE S_PARAM = 'BUILDVERSION'"});
    const QString extra = testdb::makeCatalogue(dir.path(), "extra.fdb", false, {"CREATE TABLE T_EXTRA (ID INTEGER)"});

    // A missing file exits with 2 and prints its message on standard output, unlike the refusals
    // below, which exit with 1.
    ToolRun r = catalogueTool({"check", dir.filePath("missing.fdb")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "DB File not found\n");

    r = catalogueTool({"check", junk});
    EXPECT_EQ(r.exitCode, 1);
    // trimmed drops the final newline, so the last element is the closing line, and the first is
    // the engine's own error text.
    const QStringList lines = r.out.trimmed().split('\n');
    EXPECT_TRUE(lines.first().startsWith("FirebirdError: ")) << r.out.toStdString();
    EXPECT_EQ(lines.last(), "Unable to connect to DataBase");

    r = catalogueTool({"check", v124});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Unsupported DataBase version\n");

    r = catalogueTool({"check", extra});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Unsupported DataBase\n");
    // Standard error names the table that makes it so.
    EXPECT_EQ(r.err, "Unsupported DataBase: Table \"T_EXTRA\" is not one of the catalogue's tables\n");

    const QString lacking = testdb::makeCatalogue(dir.path(), "lacking.fdb", false,
                                                  {"DROP PROCEDURE INSERT_PIN", "DROP PROCEDURE INSERT_PARAM"});
    r = catalogueTool({"check", lacking});
    EXPECT_EQ(r.exitCode, 1);
    // Both dropped procedures are reported, one line each, INSERT_PARAM before INSERT_PIN.
    EXPECT_EQ(r.out, "Procedure INSERT_PARAM is missing\nProcedure INSERT_PIN is missing\n");

    EXPECT_EQ(catalogueTool({"check"}).exitCode, 2);
    EXPECT_EQ(catalogueTool({"create", dir.filePath("x.fdb"), "--demo", "--more"}).exitCode, 2);
    // The unknown option is refused before anything is written, so no file appears.
    EXPECT_FALSE(QFile::exists(dir.filePath("x.fdb")));
}

TEST(CatalogueCli, FileHeldByAnotherProgramIsRefusedWithTheEngineText)
{
    // The test needs isql-fb as a second program holding the file, and is skipped where it is not
    // installed.
    const QString isql = QStandardPaths::findExecutable("isql-fb");
    if (isql.isEmpty())
        GTEST_SKIP() << "isql-fb not installed";
    QTemporaryDir dir;
    const QString file = testdb::makeCatalogue(dir.path(), "held.fdb");
    // isql attaches through the embedded engine too and keeps the file
    // while it waits for more input.
    QProcess holder;
    holder.start(isql, {"-q", "-user", "SYSDBA", file});
    ASSERT_TRUE(holder.waitForStarted());
    // Waiting for the query's output makes sure isql has attached before check runs; without it
    // check could open the file first and print ok.
    holder.write("SELECT 'attached' FROM RDB$DATABASE;\n");
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    const ToolRun r = catalogueTool({"check", file});
    // Closing isql's input ends it and releases the file, which the last check depends on.
    holder.closeWriteChannel();
    holder.waitForFinished(30000);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.startsWith("FirebirdError: The catalogue is in use by another program. A catalogue that "
                                 "several programs use at once is shared from a Firebird server: put it on one and "
                                 "open it with Connect to Server.\n\n"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith("Unable to connect to DataBase\n")) << r.out.toStdString();
    // Once the other program is gone the file is accepted.
    EXPECT_EQ(catalogueTool({"check", file}).out, "ok\n");
}

// The embedded engine's lock folder, chosen in the program itself: the
// session's runtime folder, else a private one in the temporary folder; a
// folder someone else could have made first is refused.
TEST(CatalogueCli, TheEngineLocksOnlyInAFolderOfTheUsersOwn)
{
    QTemporaryDir dir;
    const QString file = testdb::makeCatalogue(dir.path(), "locks.fdb", true);
    // The expected lock folder name under TMPDIR carries the effective user id, for example
    // firebird-1000 for user 1000.
    const QString mine = QStringLiteral("firebird-%1").arg(::geteuid());
    struct Case {
        const char *what;
        bool runtime;     // XDG_RUNTIME_DIR names a private folder
        const char *made; // what stands at TMPDIR/firebird-UID before the run
        bool ok;
        const char *problem;
    };
    const Case cases[] = {
        {"runtime folder", true, "", true, ""},
        {"temporary folder, made by the program", false, "", true, ""},
        {"open to all", false, "folder 777", false, "other users may use it (mode 777, not 700)"},
        {"a link", false, "link", false, "it is a symbolic link"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh folders for each case, so nothing an earlier case made remains; mode 0700 makes
        // the runtime folder private.
        QTemporaryDir runtime, temp;
        ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()), 0700), 0);
        const QString lock = temp.filePath(mine);
        if (QByteArray(c.made) == "folder 777") {
            ASSERT_TRUE(QDir(temp.path()).mkdir(mine));
            ASSERT_EQ(::chmod(QFile::encodeName(lock), 0777), 0);
        } else if (QByteArray(c.made) == "link") {
            ASSERT_TRUE(QDir(temp.path()).mkdir("private"));
            ASSERT_EQ(::chmod(QFile::encodeName(temp.filePath("private")), 0700), 0);
            // The link points to a private 0700 folder, yet it is still refused because the lock
            // path itself is a link.
            ASSERT_TRUE(QFile::link(temp.filePath("private"), lock));
        }
        // FIREBIRD_LOCK is set empty, and an empty XDG_RUNTIME_DIR leaves only TMPDIR to choose
        // from.
        const CliOutput o = runCliWithEnv(cliProgram("kestrel-catalogue"), {"check", file}, 120000,
                                          {"FIREBIRD_LOCK=", "TMPDIR=" + temp.path(),
                                           "XDG_RUNTIME_DIR=" + (c.runtime ? runtime.path() : QString())});
        ASSERT_TRUE(o.finished);
        const QString out = QString::fromLocal8Bit(o.out + o.err);
        if (c.ok) {
            EXPECT_EQ(o.exitCode, 0) << out.toStdString();
            EXPECT_EQ(out, "ok\n");
            // With a runtime folder the engine uses its firebird subfolder; otherwise it uses
            // TMPDIR/firebird-UID.
            const QString used = c.runtime ? runtime.filePath("firebird") : lock;
            EXPECT_FALSE(QDir(used).isEmpty()) << used.toStdString(); // the engine's files are there
            // Neither group nor other users may read or write the folder the engine used.
            EXPECT_EQ(QFileInfo(used).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup |
                                                       QFile::WriteGroup),
                      QFileDevice::Permissions());
        } else {
            EXPECT_EQ(o.exitCode, 1) << out.toStdString();
            // The message names the refused path and the case's reason.
            EXPECT_TRUE(out.contains(lock + " for the database engine's lock files cannot be used safely: " +
                                     QString::fromUtf8(c.problem)))
                << out.toStdString();
            // Nothing was put in the folder someone else may have made.
            EXPECT_TRUE(QDir(lock).isEmpty());
        }
    }
}
