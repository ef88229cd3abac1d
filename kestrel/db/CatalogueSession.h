#pragma once
// The catalogue connection of the main window: the database, its one
// transaction and the general query, with connecting, the version and table
// checks and disconnecting. The Connect command and `kestrel-catalogue check`
// both run ConnectDB.

#include "CatalogueName.h"
#include "FbClient.h"
#include "common/KException.h"
#include "common/LogSink.h"

#include <QString>
#include <cstdint>

// Where the connection shows its error boxes. An empty caption means the
// platform's default title for error boxes.
class ErrorBoxes {
public:
    virtual ~ErrorBoxes() = default;
    virtual void showError(const QString &caption, const QString &text) = 0;
};

// Shows a failure in `boxes` (nothing when there are none).
inline void showFailure(ErrorBoxes *boxes, const std::exception &e)
{
    if (boxes)
        boxes->showError(exceptionCaption(e), exceptionText(e));
}

class CatalogueSession {
public:
    explicit CatalogueSession(ErrorBoxes *boxes = nullptr);
    CatalogueSession(const CatalogueSession &) = delete;
    CatalogueSession &operator=(const CatalogueSession &) = delete;

    void setErrorBoxes(ErrorBoxes *boxes) { m_boxes = boxes; }
    // Where a refused catalogue is explained beyond its error box (which
    // tables are wrong); standard error when there is no log.
    void setLog(LogSink *log) { m_log = log; }

    // Attaches to ADataBaseFile as AUserName and keeps the connection only
    // for a catalogue with the required tables and version; true then.
    // Otherwise every failure has been shown and nothing stays open.
    // ADataBaseFile is a local file or HOST[/PORT]:PATH on a server; only a
    // server catalogue is given APassword, which is not kept.
    bool ConnectDB(const QString &AUserName, const QString &ADataBaseFile, const QString &APassword = QString());
    // Closes an open connection; true when it is closed afterwards.
    bool DisconnectDB();
    // Drops an open connection that no longer answers (the server stopped
    // or the network went); true when it did. Nothing is shown.
    bool dropIfLost();
    // Reads the version numbers from SYS_VAR.
    void ReadDBInfo();
    // The procedures an import calls that the connected catalogue lacks.
    // Throws when the catalogue cannot be read.
    QStringList MissingProcedures();

    bool connected() const noexcept { return MainIBDatabase.isOpen(); }
    // "Connected to " and the bare file name, or host:path for a server
    // catalogue, for status panel 0.
    QString connectedText() const;
    // The catalogue of the last ConnectDB.
    const CatalogueName &catalogueName() const noexcept { return m_name; }
    // Why the last ConnectDB could not attach at all (empty when it
    // attached or did not try).
    const QString &attachFailure() const noexcept { return m_attachFailure; }

    // Shows an exception the way every database handler does: caption the
    // class name, text the message.
    void showException(const std::exception &e);

    // Declared in this order so that the query goes before the transaction
    // and the transaction before the database.
    fb::Database MainIBDatabase;
    fb::Transaction MainIBTransaction{MainIBDatabase};
    fb::Query MainIBQuery{MainIBDatabase, MainIBTransaction};

    std::uint16_t FMajorVersion = 0;
    std::uint16_t FMinorVersion = 0;
    std::uint16_t FBuildVersion = 0;

private:
    QStringList userTableNames();
    void error(const QString &caption, const QString &text);
    void explain(const QString &text);

    ErrorBoxes *m_boxes;
    LogSink *m_log = nullptr;
    CatalogueName m_name;
    QString m_attachFailure;
};

// One line that says why a catalogue could not be attached: refused login,
// unreachable server, missing database, or the engine's own first line.
QString describeAttachFailure(const CatalogueName &name, const fb::FirebirdError &e);
