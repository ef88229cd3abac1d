// Connect to Server in the window, against a real Firebird server: the
// dialog, the status bar, the recent server catalogues in kestrel.ini and
// the password that is never kept.
#include "app/ufrmMain.h"
#include "db/ufrmConnectServer.h"
#include "support/ScriptedRunner.h"
#include "support/TestCatalogue.h"
#include "support/TestServer.h"
#include "support/WindowSteps.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The host and port of HOST/PORT.
std::pair<QString, int> hostAndPort(const QString &host)
{
    // Splits at the first slash, so "db/3050" gives ("db", 3050); with no slash the port part is
    // empty and toInt gives 0.
    return {host.section('/', 0, 0), host.section('/', 1).toInt()};
}

} // namespace

TEST(ServerConnectCommand, ConnectsRemembersTheCatalogueAndNeverThePassword)
{
    QString why;
    // Null when no server can be had, with the reason left in why for the assertion message.
    const testserver::Server *server = testserver::shared(&why);
    ASSERT_TRUE(server) << why.toStdString();
    // Firebird clients read these variables as a default user and password, so they are cleared to
    // make the login depend only on what the dialog gets.
    qunsetenv("ISC_USER");
    qunsetenv("ISC_PASSWORD");
    QTemporaryDir programDir, dataDir;
    const QString file = testdb::makeCatalogue(dataDir.path(), "team.fdb", true);
    const auto [host, port] = hostAndPort(server->host);
    // Builds the HOST/PORT:FILE form that the recent list stores, e.g. "db", 3050 and
    // "/d/team.fdb" give "db/3050:/d/team.fdb".
    const QString remote = QStringLiteral("%1/%2:%3").arg(host).arg(port).arg(file);

    // Returns a dialog step for one password. The password is captured by value because the
    // parameter is gone once fill returns; everything else lives for the whole test and is taken
    // by reference.
    auto fill = [&](const QString &password) {
        return [&, password](TfrmConnectServer &d) {
            EXPECT_EQ(d.windowTitle(), "Connect to Server");
            EXPECT_EQ(d.Password_Edit->echoMode(), QLineEdit::Password);
            d.Host_Edit->setText(host);
            d.Port_SpinBox->setValue(port);
            d.Path_Edit->setText(file);
            // SYSDBA is expected already filled in, since no step types a user.
            EXPECT_EQ(d.User_Edit->text(), "SYSDBA");
            d.Password_Edit->setText(password);
            d.OkBtn->click();
        };
    };
    {
        TfrmMain w(programDir.path());
        ScriptedRunner script;
        // The tool button keeps its click for local files and offers the
        // server through its menu.
        EXPECT_EQ(w.Connect_ToolButton->popupMode(), QToolButton::MenuButtonPopup);
        EXPECT_TRUE(w.Connect_ToolButton->menu()->actions().contains(w.findChild<QAction *>("mmiConnectServer")));

        // Steps run in order as the window opens dialogs and boxes. On this first start there is
        // no kestrel.ini, so the recent list has nothing to offer.
        script.thenDialog<TfrmConnectServer>([&](TfrmConnectServer &d) {
            EXPECT_FALSE(d.Recent_ComboBox->isEnabled());
            fill("wrong-password")(d);
        });
        // Takes the error box for the refused login before the dialog comes back.
        script.thenMessage();
        // A refused login: one box that says why, then the dialog again
        // with everything as typed but the password.
        script.thenDialog<TfrmConnectServer>([&](TfrmConnectServer &d) {
            EXPECT_FALSE(w.dbConnected());
            EXPECT_TRUE(windowsteps::enabled(w, "mmiConnectServer"));
            EXPECT_EQ(d.Host_Edit->text(), host);
            EXPECT_EQ(d.Port_SpinBox->value(), port);
            EXPECT_EQ(d.Path_Edit->text(), file);
            EXPECT_EQ(d.User_Edit->text(), "SYSDBA");
            EXPECT_TRUE(d.Password_Edit->text().isEmpty());
            EXPECT_TRUE(d.OkBtn->isEnabled());
            d.Password_Edit->setText("still-wrong");
            d.OkBtn->click();
        });
        script.thenMessage();
        // The third showing of the dialog is closed with Escape, which ends the command.
        script.thenEscape(); // given up for now
        // The whole scripted sequence plays out inside this call: dialog, box, dialog, box,
        // dialog.
        windowsteps::triggerEnabled(w, "mmiConnectServer");
        // Five entries, in the order they were shown, so indexes 1 and 3 are the two error boxes
        // and 4 is the last dialog.
        ASSERT_EQ(script.seen().size(), 5) << script.seen().join('\n').toStdString();
        for (int box : {1, 3}) {
            EXPECT_TRUE(script.seen()[box].startsWith("Error|Unable to connect to DataBase\n\n"))
                << script.seen()[box].toStdString();
            EXPECT_TRUE(script.seen()[box].contains("login refused: wrong user name or password"));
            // The typed password must not be echoed into the error text.
            EXPECT_FALSE(script.seen()[box].contains("wrong-password"));
        }
        EXPECT_EQ(script.seen()[4], "Connect to Server");
        EXPECT_FALSE(w.dbConnected());
        EXPECT_TRUE(windowsteps::enabled(w, "mmiConnectServer"));

        // The fourth showing of the dialog gets the right password and connects.
        script.thenDialog<TfrmConnectServer>(fill(server->password));
        windowsteps::triggerEnabled(w, "mmiConnectServer");
        EXPECT_TRUE(w.dbConnected());
        EXPECT_EQ(w.StatusPanels[0]->text(), "Connected to " + host + ":" + file);
        // While connected, all three ways to start a connection must be disabled.
        for (const char *name : {"mmiConnectServer", "mmiConnect", "Connect_ToolButton"})
            EXPECT_FALSE(windowsteps::enabled(w, name)) << name;
        EXPECT_TRUE(windowsteps::enabled(w, "SelectClass_ToolButton"));
        // Choosing a class shows that the connection really reads the catalogue.
        windowsteps::selectClass(w, script, "Resistors");
        EXPECT_EQ(script.pending(), 0);
    }
    // The window's block has ended, so whatever it wrote to kestrel.ini is read only now.
    QFile ini(programDir.filePath("kestrel.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_TRUE(text.contains("Catalogue1=" + remote.toUtf8())) << text.toStdString();
    EXPECT_TRUE(text.contains("User1=SYSDBA")) << text.toStdString();
    // Neither the right password nor a refused one may reach the file.
    EXPECT_FALSE(text.contains(server->password.toUtf8()));
    EXPECT_FALSE(text.contains("wrong-password"));

    // The next start offers the catalogue again; only the password is typed.
    TfrmMain again(programDir.path());
    ScriptedRunner script;
    script.thenDialog<TfrmConnectServer>([&](TfrmConnectServer &d) {
        // The remembered catalogue comes back as the second of two entries and is already
        // selected, so its fields are filled.
        ASSERT_EQ(d.Recent_ComboBox->count(), 2);
        EXPECT_EQ(d.Recent_ComboBox->currentIndex(), 1);
        EXPECT_EQ(d.Host_Edit->text(), host);
        EXPECT_EQ(d.Port_SpinBox->value(), port);
        EXPECT_EQ(d.Path_Edit->text(), file);
        EXPECT_EQ(d.User_Edit->text(), "SYSDBA");
        EXPECT_TRUE(d.Password_Edit->text().isEmpty());
        d.Password_Edit->setText(server->password);
        d.OkBtn->click();
    });
    windowsteps::triggerEnabled(again, "mmiConnectServer");
    EXPECT_TRUE(again.dbConnected());
}

TEST(ServerConnectCommand, RecentListKeepsTheLatestFirstWithoutRepeats)
{
    QList<TRecentServer> list;
    // Seven distinct catalogues c0 to c6 leave the newest five, c6 down to c2. Re-adding c4 with
    // SYSDBA moves it to the front. c4 with ANNA counts as a new entry because the user differs,
    // so c2 drops out.
    for (int i = 0; i < 7; ++i)
        list = withRecentServer(list, {QStringLiteral("h/3050:/c%1.fdb").arg(i), "SYSDBA"});
    list = withRecentServer(list, {"h/3050:/c4.fdb", "SYSDBA"});
    list = withRecentServer(list, {"h/3050:/c4.fdb", "ANNA"});
    QStringList seen;
    for (const TRecentServer &r : list)
        seen << r.catalogue.section('/', 2) + " " + r.user;
    EXPECT_EQ(seen, QStringList({"c4.fdb ANNA", "c4.fdb SYSDBA", "c6.fdb SYSDBA", "c5.fdb SYSDBA", "c3.fdb SYSDBA"}));
}
