// scripts/fbserver.sh start on a folder whose server was killed: the killed
// process may not be reaped yet, and must not be taken for a running server.
#include "support/QtPrinters.h"
#include "support/TestCatalogue.h"
#include "support/TestServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace {

// The state letter of /proc/PID/stat; empty when there is no such process.
QString processState(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QString stat = QString::fromLatin1(f.readAll());
    return stat.mid(stat.lastIndexOf(')') + 2, 1);
}

} // namespace

TEST(ServerScript, StartsAServerAgainRightAfterAKill)
{
    // The server the script leaves behind becomes this process's child, so
    // a killed one stays unreaped (a zombie) until the test reaps it.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    testserver::OwnServer own;
    QString why;
    ASSERT_TRUE(own.start(&why)) << why.toStdString();
    QTemporaryDir dir;
    const QString remote = testserver::remoteName(own.server(), testdb::makeCatalogue(dir.path(), "z.fdb"));
    const QString probe = "SELECT COUNT(*) FROM RDB$DATABASE";
    ASSERT_EQ(testdb::queryValue(remote, probe, own.server().password), "1");

    const qint64 killed = own.pid();
    own.kill();
    QElapsedTimer t;
    t.start();
    while (processState(killed) != "Z" && t.elapsed() < 10000)
        QThread::msleep(20);
    ASSERT_EQ(processState(killed), "Z");

    ASSERT_TRUE(own.restart(&why)) << why.toStdString();
    EXPECT_NE(own.pid(), killed);
    EXPECT_EQ(testdb::queryValue(remote, probe, own.server().password), "1");
    ::waitpid(pid_t(killed), nullptr, 0);
}
