// kestrel-import when the server dies in the middle of a run: it stops with
// one message on standard error and exit status 1; what it committed before
// stays, and the row in progress is not there at all.
#include "db/FbClient.h"
#include "workbook/Workbook.h"
#include "support/CliRun.h"
#include "support/QtPrinters.h"
#include "support/TestCatalogue.h"
#include "support/TestServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

QString textOf(const QString &line) { return line.mid(logPosStart(line) + 10); }

// Waits until process `pid` is gone.
bool gone(qint64 pid)
{
    QElapsedTimer t;
    t.start();
    while (::kill(pid_t(pid), 0) == 0 && t.elapsed() < 10000)
        QThread::msleep(20);
    return ::kill(pid_t(pid), 0) != 0;
}

} // namespace

TEST(ServerFaultCli, AKilledServerEndsTheRunAndKeepsWhatWasCommitted)
{
    testserver::OwnServer own;
    QString why;
    ASSERT_TRUE(own.start(&why)) << why.toStdString();
    QTemporaryDir dir;
    const QString remote = testserver::remoteName(own.server(), testdb::makeCatalogue(dir.path(), "fault.fdb", true));

    // Enough rows that the run is still going when the server dies.
    constexpr int kRows = 3000;
    Workbook book;
    book.clearAll();
    Page &p = book.addPage("Fault");
    p.setCellText(5, 0, "FA|Alpha|Ohm|alpha|2|F");
    p.setCellText(6, 0, "FB|Beta|Ohm|beta|2|F");
    p.setCellText(7, 0, "FC|Gamma|Ohm|gamma|2|F");
    for (int r = 1; r <= kRows; ++r) {
        p.setCellText(0, r, QStringLiteral("KILL-%1").arg(r, 5, 10, QLatin1Char('0')));
        for (int c = 5; c <= 7; ++c)
            p.setCellText(c, r, QString::number(r + c));
    }
    const QString sheet = dir.filePath("fault.xls");
    book.saveToFile(sheet);

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ISC_PASSWORD", own.server().password);
    run.setProcessEnvironment(env);
    run.setStandardOutputFile(dir.filePath("run.out"));
    run.setStandardErrorFile(dir.filePath("run.err"));
    run.start(cliProgram("kestrel-import"), {"elements", remote, sheet, "--class", "Resistors"});
    ASSERT_TRUE(run.waitForStarted());

    // Killed once some rows are committed.
    const QString stored = "SELECT COUNT(*) FROM T_ELEMENT_TYPE WHERE S_TYPENAME STARTING WITH 'KILL-'";
    QElapsedTimer t;
    t.start();
    while (testdb::queryValue(remote, stored, own.server().password).toInt() < 30 && t.elapsed() < 120000 &&
           run.state() == QProcess::Running)
        QThread::msleep(50);
    ASSERT_EQ(run.state(), QProcess::Running) << "the run ended before the server was killed";
    const qint64 pid = own.pid();
    own.kill();
    ASSERT_TRUE(gone(pid));

    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 1);
    QFile outFile(dir.filePath("run.out")), errFile(dir.filePath("run.err"));
    ASSERT_TRUE(outFile.open(QIODevice::ReadOnly) && errFile.open(QIODevice::ReadOnly));
    const QStringList out = QString::fromLocal8Bit(outFile.readAll()).split('\n', Qt::SkipEmptyParts);
    const QStringList err = QString::fromLocal8Bit(errFile.readAll()).split('\n', Qt::SkipEmptyParts);
    // One message, however many rows were left.
    ASSERT_FALSE(err.isEmpty());
    EXPECT_TRUE(err.first().startsWith("Connection lost: The connection to the catalogue was lost")) << err.first().toStdString();
    EXPECT_EQ(err.filter("Connection lost").size(), 1) << err.join('\n').toStdString();
    EXPECT_EQ(out.filter("ERROR: Import stopped, the connection to the catalogue is lost").size(), 1);

    QSet<QString> logged;
    for (const QString &line : out)
        if (textOf(line).startsWith("Add new Element Type in DB: \""))
            logged.insert(textOf(line).section('"', 1, 1));
    EXPECT_GE(logged.size(), 30);
    EXPECT_LT(logged.size(), kRows);

    ASSERT_TRUE(own.restart(&why)) << why.toStdString();
    fb::Database db;
    db.open(remote, "SYSDBA", own.server().password);
    fb::Transaction tr(db);
    fb::Query q(db, tr);
    tr.start();
    // Every element type the log claims is there with its three values;
    // no other, so the row in progress left nothing behind.
    q.setSql("SELECT ET.S_TYPENAME, COUNT(P.ID) AS N FROM T_ELEMENT_TYPE ET LEFT JOIN T_PARAM P ON "
             "P.ELEMENTTYPEDBID = ET.DBID AND P.ELEMENTTYPEID = ET.ID WHERE ET.S_TYPENAME STARTING WITH 'KILL-' "
             "GROUP BY ET.S_TYPENAME");
    QSet<QString> inCatalogue;
    for (q.open(); !q.eof(); q.next()) {
        inCatalogue.insert(q.fieldByName("S_TYPENAME").asString());
        EXPECT_EQ(q.fieldByName("N").asInteger(), 3) << q.fieldByName("S_TYPENAME").asString().toStdString();
    }
    q.close();
    tr.commit();
    EXPECT_EQ(inCatalogue, logged);
}
