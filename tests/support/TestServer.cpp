/*
 * Gives tests a Firebird server. shared() decides once per program: it uses the server that
 * FBSERVER_* environment variables describe, or starts one of its own with OwnServer and stops it
 * at exit. OwnServer runs fbserver.sh with "start" on a fresh temporary folder and reads the
 * export lines it prints; kill sends SIGKILL to the pid in the server folder, restart runs "start"
 * again on that folder, and stop runs "stop" and removes the whole folder.
 */
#include "support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <memory>
#include <sys/types.h>

namespace testserver {

namespace {

// The script's path comes from KL_SOURCE_DIR.
QString script() { return qEnvironmentVariable("KL_SOURCE_DIR") + QStringLiteral("/scripts/fbserver.sh"); }

// An unreadable or missing file gives an empty text.
QString firstLine(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readLine()).trimmed();
}

// The FBSERVER_* lines that `start` and `env` print.
bool parseEnv(const QString &text, Server &s)
{
    // Matches whole lines such as export FBSERVER_HOST='value'; a value holding a single quote
    // does not match, and unknown names are skipped.
    static const QRegularExpression re(QStringLiteral("^export (FBSERVER_[A-Z_]+)='([^']*)'$"),
                                       QRegularExpression::MultilineOption);
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QString name = m.captured(1), value = m.captured(2);
        if (name == u"FBSERVER_DIR")
            s.dir = value;
        else if (name == u"FBSERVER_HOST")
            s.host = value;
        else if (name == u"FBSERVER_USER")
            s.user = value;
        else if (name == u"FBSERVER_PASSWORD_FILE")
            s.passwordFile = value;
    }
    // The password is the first line of the file that FBSERVER_PASSWORD_FILE names.
    s.password = firstLine(s.passwordFile);
    // Success needs both a host and a password.
    return !s.host.isEmpty() && !s.password.isEmpty();
}

// The server this program started, stopped at exit.
struct Started {
    // Held by a static pointer in shared(), so its destructor stops the server when the program
    // exits.
    OwnServer server;
    ~Started() { server.stop(); }
};

} // namespace

QString runScript(const QStringList &args, QString *whyNot)
{
    QProcess p;
    p.start(QStringLiteral("bash"), QStringList{script()} + args);
    // Gives the script 60 seconds; any failure puts the arguments and the script's error output in
    // whyNot.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (whyNot)
            *whyNot = QStringLiteral("fbserver.sh %1 failed: %2").arg(args.join(u' '), QString::fromLocal8Bit(p.readAllStandardError()));
        // Stops a script still running after the timeout before giving up.
        p.kill();
        p.waitForFinished();
        return QString();
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

const Server *shared(QString *whyNot)
{
    static Server fromEnv;
    static std::unique_ptr<Started> started;
    static QString failure;
    static bool tried = false;
    // Only the first call looks for a server; later calls give the same server or the same
    // failure.
    if (!tried) {
        tried = true;
        if (!qEnvironmentVariableIsEmpty("FBSERVER_HOST")) {
            fromEnv.dir = qEnvironmentVariable("FBSERVER_DIR");
            fromEnv.host = qEnvironmentVariable("FBSERVER_HOST");
            // The user is SYSDBA unless FBSERVER_USER says otherwise.
            fromEnv.user = qEnvironmentVariable("FBSERVER_USER", QStringLiteral("SYSDBA"));
            fromEnv.passwordFile = qEnvironmentVariable("FBSERVER_PASSWORD_FILE");
            fromEnv.password = firstLine(fromEnv.passwordFile);
            if (fromEnv.password.isEmpty())
                failure = QStringLiteral("FBSERVER_PASSWORD_FILE gives no password");
        } else {
            started = std::make_unique<Started>();
            // A failed start drops the server, and failure keeps the reason for every later call.
            if (!started->server.start(&failure))
                started.reset();
        }
    }
    if (!failure.isEmpty()) {
        if (whyNot)
            *whyNot = failure;
        return nullptr;
    }
    // An own started server takes precedence over the one read from the environment.
    return started ? &started->server.server() : &fromEnv;
}

QString remoteName(const Server &server, const QString &file) { return server.host + QLatin1Char(':') + file; }

OwnServer::OwnServer() = default;

OwnServer::~OwnServer() { stop(); }

bool OwnServer::start(QString *whyNot)
{
    // A folder of its own under the temporary folder; the script fills it.
    QTemporaryDir parent;
    // Kept after this function returns; stop removes it.
    parent.setAutoRemove(false);
    if (!parent.isValid()) {
        if (whyNot)
            *whyNot = QStringLiteral("no temporary folder");
        return false;
    }
    m_parent = parent.path();
    // The script is given a "server" folder inside the new folder and prints the FBSERVER_* lines.
    const QString out = runScript({QStringLiteral("start"), m_parent + QStringLiteral("/server")}, whyNot);
    return !out.isNull() && parseEnv(out, m_server);
}

// Reads the pid from the server folder; a missing file gives 0.
qint64 OwnServer::pid() const { return firstLine(m_server.dir + QStringLiteral("/pid")).toLongLong(); }

void OwnServer::kill()
{
    if (const qint64 p = pid(); p > 0)
        ::kill(pid_t(p), SIGKILL);
}

bool OwnServer::restart(QString *whyNot)
{
    // Runs "start" on the same server folder and reads its lines again into m_server.
    const QString out = runScript({QStringLiteral("start"), m_server.dir}, whyNot);
    return !out.isNull() && parseEnv(out, m_server);
}

void OwnServer::stop()
{
    // Returns at once before a start and after a stop, so a second call does nothing.
    if (m_parent.isEmpty())
        return;
    if (!m_server.dir.isEmpty())
        runScript({QStringLiteral("stop"), m_server.dir});
    QDir(m_parent).removeRecursively();
    m_parent.clear();
    // Clears the server data so that a later pid() or stop() finds no folder.
    m_server = Server();
}

} // namespace testserver
