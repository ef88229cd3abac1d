// The batch programs on a catalogue of a real Firebird server: names written
// HOST/PORT:PATH, the login from options or the environment, and one clear
// line with exit status 2 when the catalogue cannot be reached.
#include "support/CliRun.h"
#include "support/QtPrinters.h"
#include "support/ServerCatalogueTest.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

QString demoBook() { return qEnvironmentVariable("KL_TEST_DATA") + "/demo/demo_import.xls"; }

// Builds on ServerCatalogueTest, whose server, dir and remote members these tests use.
class ServerCliTest : public ServerCatalogueTest {
protected:
    void SetUp() override
    {
        ServerCatalogueTest::SetUp();
        // A fatal failure in the base SetUp leaves no server to work with, so the rest of the
        // setup is skipped.
        if (HasFatalFailure())
            return;
        wrongPasswordFile = dir.filePath("wrong");
        QFile f(wrongPasswordFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The first line holds a password that the server refuses; the "wrong password" case below
        // uses this file.
        f.write("wrong-password\nsecond line\n");
        // As a password file should be: others reading it get a warning.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    // Runs a single-value query on the remote catalogue with the server's password.
    QString value(const QString &select) { return testdb::queryValue(remote, select, server->password); }

    QString wrongPasswordFile;
};

} // namespace

TEST_F(ServerCliTest, ImportAndCheckThroughTheServer)
{
    // The password from a file, then from ISC_PASSWORD with ISC_USER.
    CliOutput check = runCli(cliProgram("kestrel-catalogue"),
                             {"check", remote, "--user", "SYSDBA", "--password-file", server->passwordFile}, 60000);
    ASSERT_TRUE(check.finished);
    EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
    EXPECT_EQ(check.out, "ok\n");

    // No login options at all: user and password come only from the environment.
    CliOutput run = runCliWithEnv(cliProgram("kestrel-import"), {"elements", remote, demoBook(), "--class", "Resistors"},
                           120000, {"ISC_USER=SYSDBA", "ISC_PASSWORD=" + server->password});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("Add new Element Type in DB")) << run.out.toStdString();
    // Parameter rows present on the server show that the import really wrote through it.
    EXPECT_GT(value("SELECT COUNT(*) FROM T_PARAM").toInt(), 0);
    // The password must not appear in the log.
    EXPECT_FALSE(run.out.contains(server->password.toUtf8()));
}

TEST_F(ServerCliTest, UnreachableCatalogueIsOneLineAndExitTwo)
{
    // A remote name for a file that was never created in dir.
    const QString missing = testserver::remoteName(*server, dir.filePath("none.fdb"));
    struct Case {
        const char *name;
        QStringList args; // after the catalogue
        QString catalogue;
        QString line;     // the one line on stderr, after the program's name
    };
    const Case cases[] = {
        {"wrong password", {"--password-file", wrongPasswordFile}, remote,
         remote + ": login refused: wrong user name or password"},
        {"unknown user", {"--user", "NOBODY", "--password-file", server->passwordFile}, remote,
         remote + ": login refused: wrong user name or password"},
        {"missing database", {"--password-file", server->passwordFile}, missing,
         missing + ": no database " + dir.filePath("none.fdb") + " on the server"},
        {"no server", {"--password-file", server->passwordFile}, "127.0.0.1/1:" + dir.filePath("team.fdb"),
         "127.0.0.1/1:" + dir.filePath("team.fdb") + ": cannot reach the server 127.0.0.1 on port 1"},
        {"unreadable password file", {"--password-file", dir.filePath("absent")}, remote, "cannot read the password file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *program : {"kestrel-catalogue", "kestrel-import"}) {
            SCOPED_TRACE(program);
            // The arguments follow the same pattern as the login tests: check for the catalogue
            // tool, elements with the demo workbook for the import tool.
            const QStringList args = QString(program) == "kestrel-catalogue"
                                         ? QStringList{"check", c.catalogue} + c.args
                                         : QStringList{"elements", c.catalogue, demoBook(), "--class", "Resistors"} +
                                               c.args;
            // ISC_PASSWORD must not rescue a wrong file.
            const CliOutput o = runCliWithEnv(cliProgram(program), args, 60000, {"ISC_PASSWORD=" + server->password});
            ASSERT_TRUE(o.finished);
            EXPECT_EQ(o.exitCode, 2);
            const QString err = QString::fromLocal8Bit(o.err);
            // Exactly one line, prefixed with the program name.
            EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
            EXPECT_TRUE(err.startsWith(QString(program) + ": ")) << err.toStdString();
            EXPECT_TRUE(err.contains(c.line)) << err.toStdString();
            // The password given in ISC_PASSWORD must not leak into the message.
            EXPECT_FALSE(err.contains(server->password)) << err.toStdString();
        }
    }
}
