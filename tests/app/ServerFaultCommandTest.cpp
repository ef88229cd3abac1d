// The window when its server dies in the middle of an import: one error box
// that says the connection was lost, the rows committed before kept, the
// window shown as not connected, and Connect working again once the server
// is back.
#include "app/ImportRunner.h"
#include "app/OperationLog.h"
#include "app/ufrmMain.h"
#include "import/ufrmImportParam.h"
#include "workbook/Workbook.h"
#include "support/ScriptedRunner.h"
#include "support/TestCatalogue.h"
#include "support/TestServer.h"
#include "support/WindowSteps.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// A window connected to a catalogue on a server of the test's own.
class ServerFault : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(own.start(&why)) << why.toStdString();
        remote = testserver::remoteName(own.server(), testdb::makeCatalogue(dataDir.path(), "fault.fdb", true));
        window = std::make_unique<TfrmMain>(programDir.path());
        ASSERT_TRUE(window->ConnectDB("SYSDBA", remote, own.server().password));
        window->applyCommandEvent(CommandEvent::Connect);
    }
    // As a crash or a pulled plug ends it; back when it is gone.
    void killServer()
    {
        const qint64 pid = own.pid();
        own.kill();
        QElapsedTimer t;
        t.start();
        while (::kill(pid_t(pid), 0) == 0 && t.elapsed() < 10000)
            QThread::msleep(20);
    }
    // Not connected any more, and it shows.
    void expectShownNotConnected()
    {
        TfrmMain &w = *window;
        EXPECT_FALSE(w.dbConnected());
        EXPECT_TRUE(w.StatusPanels[0]->text().startsWith("Not connected")) << w.StatusPanels[0]->text().toStdString();
        EXPECT_TRUE(w.StatusPanels[1]->text().isEmpty());
        for (const char *name : {"SelectClass_ToolButton", "Import_ToolButton", "Disconnect_ToolButton"})
            EXPECT_FALSE(windowsteps::enabled(w, name)) << name;
        for (const char *name : {"Connect_ToolButton", "mmiConnectServer"})
            EXPECT_TRUE(windowsteps::enabled(w, name)) << name;
    }

    testserver::OwnServer own;
    QString why;
    QTemporaryDir programDir, dataDir;
    QString remote;
    ScriptedRunner script;
    std::unique_ptr<TfrmMain> window;
};

} // namespace

TEST_F(ServerFault, AKilledServerStopsTheRunAndTheWindowConnectsAgain)
{
    TfrmMain &w = *window;
    windowsteps::selectClass(w, script, "Resistors");
    Page &p = w.workbook()->addPage("Fault");
    w.workbook()->setActivePageIndex(p.index());
    p.setCellText(5, 0, "FA|Alpha|Ohm|alpha|2|F");
    constexpr int kRows = 600;
    for (int r = 1; r <= kRows; ++r) {
        p.setCellText(0, r, QStringLiteral("WKILL-%1").arg(r, 4, 10, QLatin1Char('0')));
        p.setCellText(5, r, QString::number(r));
    }

    ImportRunner *runner = w.importRunner();
    runner->setUpdateInterval(0);
    bool killed = false;
    runner->onUpdate = [&] {
        if (killed || w.log()->count() < 40)
            return;
        killed = true;
        killServer();
    };
    script.thenDialog<TfrmImportParam>([](TfrmImportParam &d) { d.accept(); });
    script.thenMessage();
    w.pmiElementTypeImportClick();
    runner->onUpdate = nullptr;
    ASSERT_TRUE(killed);

    // One box for the whole run, saying what happened.
    ASSERT_EQ(script.seen().size(), 3) << script.seen().join('\n').toStdString();
    EXPECT_TRUE(script.seen()[2].startsWith("Connection lost|The connection to the catalogue was lost"))
        << script.seen()[2].toStdString();
    QSet<QString> logged;
    int stopped = 0;
    for (int i = 0; i < w.log()->count(); ++i) {
        const QString text = w.log()->entry(i).text;
        if (text.startsWith("Add new Element Type in DB: \""))
            logged.insert(text.section('"', 1, 1));
        stopped += text.startsWith("ERROR: Import stopped, the connection to the catalogue is lost") ? 1 : 0;
    }
    EXPECT_EQ(stopped, 1);
    EXPECT_LT(logged.size(), kRows);

    expectShownNotConnected();

    // Back again: the committed rows are there with their value, nothing of
    // the row in progress.
    ASSERT_TRUE(own.restart(&why)) << why.toStdString();
    ASSERT_TRUE(w.ConnectDB("SYSDBA", remote, own.server().password));
    EXPECT_TRUE(w.StatusPanels[0]->text().startsWith("Connected to "));
    const QString names = testdb::queryValue(
        remote,
        "SELECT LIST(ET.S_TYPENAME, ',') FROM T_ELEMENT_TYPE ET WHERE ET.S_TYPENAME STARTING WITH 'WKILL-' AND "
        "EXISTS (SELECT 1 FROM T_PARAM P WHERE P.ELEMENTTYPEDBID = ET.DBID AND P.ELEMENTTYPEID = ET.ID)",
        own.server().password);
    const QStringList list = names.split(',', Qt::SkipEmptyParts);
    EXPECT_EQ(QSet<QString>(list.begin(), list.end()), logged);
    EXPECT_EQ(testdb::queryValue(remote, "SELECT COUNT(*) FROM T_ELEMENT_TYPE WHERE S_TYPENAME STARTING WITH 'WKILL-'",
                                 own.server().password),
              QString::number(logged.size()));
    EXPECT_EQ(script.pending(), 0);
}

TEST_F(ServerFault, SelClassOnAStoppedServerSaysTheConnectionIsLostOnce)
{
    TfrmMain &w = *window;
    killServer();

    // One box, and no empty class list after it.
    script.thenMessage();
    QTest::mouseClick(w.SelectClass_ToolButton, Qt::LeftButton);
    ASSERT_EQ(script.seen().size(), 1) << script.seen().join('\n').toStdString();
    EXPECT_TRUE(script.seen()[0].startsWith("Connection lost|The connection to the catalogue was lost"))
        << script.seen()[0].toStdString();
    expectShownNotConnected();

    // Back again, the classes are listed as before.
    ASSERT_TRUE(own.restart(&why)) << why.toStdString();
    ASSERT_TRUE(w.ConnectDB("SYSDBA", remote, own.server().password));
    w.applyCommandEvent(CommandEvent::Connect);
    windowsteps::selectClass(w, script, "Resistors");
    EXPECT_TRUE(w.SelectClass());
    EXPECT_EQ(script.pending(), 0);
}
