// Catalogues on a real Firebird server (scripts/fbserver.sh): names, login,
// the Connect checks, and the refusals a person can act on.
#include "db/CatalogueName.h"
#include "db/CatalogueSession.h"
#include "support/QtPrinters.h"
#include "support/TestCatalogue.h"
#include "support/TestServer.h"

#include <QTemporaryDir>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct RecordedBoxes : ErrorBoxes {
    // Each box is kept as caption|text; the refusals below start with | because their caption is
    // empty.
    QStringList shown;
    void showError(const QString &caption, const QString &text) override { shown << caption + "|" + text; }
};

// A port on which nothing listens (taken and given back).
int closedPort()
{
    // Binding port zero lets the system pick a free loopback port, getsockname reads which one,
    // and closing the socket leaves that port with nothing listening.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

} // namespace

TEST(CatalogueName, ParsesServerAndLocalNames)
{
    struct Case {
        const char *text;
        bool remote;
        const char *host;
        int port;
        const char *path;
        const char *display;
    };
    // Remote names take the form HOST/PORT:PATH or HOST:PATH, the latter giving port 0; a drive
    // letter, or a colon after a leading . or /, keeps a name local. The display column is checked
    // only for remote names, where it drops the port.
    const Case cases[] = {
        {"localhost/3050:/srv/catalogue.fdb", true, "localhost", 3050, "/srv/catalogue.fdb", "localhost:/srv/catalogue.fdb"},
        {"db.example.org:catalogue", true, "db.example.org", 0, "catalogue", "db.example.org:catalogue"},
        {"127.0.0.1/40001:C:\\data\\c.fdb", true, "127.0.0.1", 40001, "C:\\data\\c.fdb", "127.0.0.1:C:\\data\\c.fdb"},
        {"[::1]/3051:/x.fdb", true, "[::1]", 3051, "/x.fdb", "[::1]:/x.fdb"},
        {"/home/me/demo.fdb", false, "", 0, "/home/me/demo.fdb", "demo.fdb"},
        {"demo.fdb", false, "", 0, "demo.fdb", "demo.fdb"},
        {"C:\\data\\c.fdb", false, "", 0, "C:\\data\\c.fdb", "C:\\data\\c.fdb"},
        {"./odd:name.fdb", false, "", 0, "./odd:name.fdb", "odd:name.fdb"},
        {"/srv/odd:name.fdb", false, "", 0, "/srv/odd:name.fdb", "odd:name.fdb"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const CatalogueName n = CatalogueName::parse(QString::fromUtf8(c.text));
        EXPECT_TRUE(n.malformed.isEmpty()) << n.malformed.toStdString();
        EXPECT_EQ(n.remote, c.remote);
        EXPECT_EQ(n.host, QString::fromUtf8(c.host));
        EXPECT_EQ(n.port, c.port);
        EXPECT_EQ(n.path, QString::fromUtf8(c.path));
        if (c.remote) {
            EXPECT_EQ(n.displayName(), QString::fromUtf8(c.display));
            // Parsing the connection string again must give the same string, so connectionString()
            // and parse() agree on every remote form above.
            EXPECT_EQ(CatalogueName::parse(n.connectionString()).connectionString(), n.connectionString());
        }
    }
}

TEST(CatalogueName, ServerNamesThatAreNotUsableSayWhy)
{
    // Each is neither a server nor a file to look for: the reason names the fault.
    const struct {
        const char *text;
        const char *why;
    } cases[] = {
        {"127.0.0.1/99999:/x.fdb", "the port must be a number from 1 to 65535, not \"99999\""},
        {"127.0.0.1/00000000035615:/x.fdb", "not \"00000000035615\""},
        {"127.0.0.1/0:/x.fdb", "not \"0\""},
        {"127.0.0.1/:/x.fdb", "not \"\""},
        {"host/gds_db:/x.fdb", "not \"gds_db\""},
        {"::1/3050:/x.fdb", "write an IPv6 address in brackets"},
        {"fe80::1:/x.fdb", "write an IPv6 address in brackets"},
        {"[::1/3050:/x.fdb", "[ADDRESS]/PORT:PATH"},
        {"[::1]/70000:/x.fdb", "not \"70000\""},
        {"my host:/x.fdb", "\"my host\" is not a host name"},
        {"localhost:", "no path after the colon"},
        {"localhost/3050:  ", "no path after the colon"},
    };
    // Leading zeros are refused even when the value fits, so "00000000035615" fails like 99999; a
    // path of only spaces counts as no path.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const CatalogueName n = CatalogueName::parse(QString::fromUtf8(c.text));
        // A malformed name is neither remote nor a local file: remote is false and malformed
        // carries the reason after a fixed prefix quoting the input.
        EXPECT_FALSE(n.remote);
        EXPECT_TRUE(n.malformed.startsWith(QStringLiteral("\"%1\" is not a server name: ").arg(c.text)))
            << n.malformed.toStdString();
        EXPECT_TRUE(n.malformed.contains(QString::fromUtf8(c.why))) << n.malformed.toStdString();
    }
}

TEST(ServerConnect, ChecksRunOnAServerCatalogue)
{
    QString why;
    const testserver::Server *server = testserver::shared(&why);
    ASSERT_TRUE(server) << why.toStdString();
    QTemporaryDir dir;
    // Three catalogues: one that must be accepted, one whose stored build version is set to 4, and
    // one with an extra table.
    const QString good = testdb::makeCatalogue(dir.path(), "team.fdb", true);
    const QString oldVersion = testdb::makeCatalogue(dir.path(), "old.fdb", false,
                                                     {"UPDATE SYS_VAR SET V_INTEGER = 4 WHERE S_PARAM = 'BUILDVERSION'"});
    const QString extraTable =
        testdb::makeCatalogue(dir.path(), "extra.fdb", false, {"CREATE TABLE T_EXTRA (ID INTEGER)"});
    // Taken before the cases so the same port number appears both in the name and in the expected
    // failure.
    const int deadPort = closedPort();

    struct Case {
        const char *name;
        QString catalogue;
        QString password;
        bool accepted;
        QString failure;   // attachFailure(), part of it
        QString lastBox;   // the start of the one box
    };
    // For the version refusals failure is empty, and contains() of an empty string is always true,
    // so only the start of the box is checked there.
    const Case cases[] = {
        {"accepted", testserver::remoteName(*server, good), server->password, true, {}, {}},
        {"wrong password", testserver::remoteName(*server, good), "not-the-password", false, "login refused",
         "|Unable to connect to DataBase"},
        {"no password", testserver::remoteName(*server, good), {}, false, "login refused",
         "|Unable to connect to DataBase"},
        {"missing database", testserver::remoteName(*server, dir.filePath("none.fdb")), server->password, false,
         "no database " + dir.filePath("none.fdb") + " on the server", "|Unable to connect to DataBase"},
        {"nothing listens", QStringLiteral("127.0.0.1/%1:%2").arg(deadPort).arg(good), server->password, false,
         QStringLiteral("cannot reach the server 127.0.0.1 on port %1").arg(deadPort), "|Unable to connect to DataBase"},
        {"version 1.2.4", testserver::remoteName(*server, oldVersion), server->password, false, {},
         "|Unsupported DataBase version"},
        {"22nd table", testserver::remoteName(*server, extraTable), server->password, false, {},
         "|Unsupported DataBase"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordedBoxes boxes;
        CatalogueSession s(&boxes);
        // On a wrong result the recorded boxes are printed, so the refusal text shows in the test
        // log.
        EXPECT_EQ(s.ConnectDB(server->user, c.catalogue, c.password), c.accepted) << boxes.shown.join('\n').toStdString();
        EXPECT_EQ(s.connected(), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join('\n').toStdString();
            // The connected text shows host and path without the port, the same form displayName
            // gives.
            EXPECT_EQ(s.connectedText(), "Connected to 127.0.0.1:" + good);
            EXPECT_EQ(s.FBuildVersion, 3);
            EXPECT_TRUE(s.DisconnectDB());
        } else {
            // One box, which says why.
            ASSERT_EQ(boxes.shown.size(), 1) << boxes.shown.join('\n').toStdString();
            EXPECT_TRUE(boxes.shown[0].startsWith(c.lastBox)) << boxes.shown[0].toStdString();
            EXPECT_TRUE(boxes.shown[0].contains(c.failure)) << boxes.shown[0].toStdString();
            // attachFailure() must carry the same reason the box showed.
            EXPECT_TRUE(s.attachFailure().contains(c.failure)) << s.attachFailure().toStdString();
            // The password never shows in what the user is told.
            if (!c.password.isEmpty()) {
                // Skipped for an empty password, whose contains() check would always be true.
                EXPECT_FALSE(boxes.shown.join('\n').contains(c.password));
            }
        }
    }
}

TEST(ServerConnect, PasswordFromTheEnvironmentAndNotFromALocalFile)
{
    QString why;
    const testserver::Server *server = testserver::shared(&why);
    ASSERT_TRUE(server) << why.toStdString();
    // These variables are set for the whole process and unset at the end, so later tests see no
    // login from the environment.
    qputenv("ISC_USER", "sysdba");
    qputenv("ISC_PASSWORD", server->password.toUtf8());
    const CatalogueLogin login = environmentLogin();
    EXPECT_EQ(login.user, "sysdba");
    EXPECT_EQ(login.password, server->password);
    QTemporaryDir dir;
    const QString file = testdb::makeCatalogue(dir.path(), "team.fdb");
    {
        RecordedBoxes boxes;
        CatalogueSession s(&boxes);
        EXPECT_TRUE(s.ConnectDB(login.user, testserver::remoteName(*server, file), login.password))
            << boxes.shown.join('\n').toStdString();
    }
    // A missing local file is still looked for first, whatever the login.
    RecordedBoxes boxes;
    CatalogueSession s(&boxes);
    // Exactly one box, with an empty caption, and nothing in it about the login.
    EXPECT_FALSE(s.ConnectDB(login.user, dir.filePath("none.fdb"), login.password));
    EXPECT_EQ(boxes.shown, QStringList{"|DB File not found"});
    qunsetenv("ISC_USER");
    qunsetenv("ISC_PASSWORD");
    // With ISC_USER gone the user falls back to SYSDBA in upper case, while the lower-case sysdba
    // from the environment was accepted above.
    EXPECT_EQ(environmentLogin().user, "SYSDBA");
}
