#pragma once
// The Firebird server that database tests reach over the network. ./test.sh
// starts one for the whole run (scripts/fbserver.sh) and passes it on in
// FBSERVER_*; without that, the first test that asks starts a private one
// for its test program, stopped when the program ends.

#include <QString>

namespace testserver {

struct Server {
    QString dir;      // the server's private folder
    QString host;     // 127.0.0.1/PORT
    QString user;     // SYSDBA
    QString password; // SYSDBA's password
    QString passwordFile;
};

// The server, or nullptr with `whyNot` set when none can run here.
const Server *shared(QString *whyNot = nullptr);

// HOST/PORT:PATH of a file on `server`.
QString remoteName(const Server &server, const QString &file);

// A server of a test's own, for tests that stop or kill it; stopped and its
// folder removed when the object goes.
class OwnServer {
public:
    OwnServer();
    ~OwnServer();
    OwnServer(const OwnServer &) = delete;
    OwnServer &operator=(const OwnServer &) = delete;

    bool start(QString *whyNot = nullptr);
    // SIGKILL, as a crash or a pulled plug would end it.
    void kill();
    // Starts it again in the same folder on the same port.
    bool restart(QString *whyNot = nullptr);
    void stop();
    const Server &server() const { return m_server; }
    qint64 pid() const;

private:
    Server m_server;
    QString m_parent;
};

// Runs scripts/fbserver.sh with `args`; its standard output, or a null
// string with `whyNot` set when it failed.
QString runScript(const QStringList &args, QString *whyNot = nullptr);

} // namespace testserver
