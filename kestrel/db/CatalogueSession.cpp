/*
 * Attaches a session to a catalogue and reports why it could not. ConnectDB parses the name,
 * attaches, lists the user tables, checks them and reads the version numbers from SYS_VAR. When it
 * returns false it closes the connection quietly. Errors go to the optional ErrorBoxes, problem
 * lists go to the log or stderr, and the reason for a failed attach is kept in m_attachFailure.
 * Every query here uses the one MainIBTransaction and MainIBQuery, each started, used and
 * committed or rolled back within a single method.
 */
#include "CatalogueSession.h"

#include "uDBCh.h"

#include "FailureCause.h"

#include <QFileInfo>
#include <cstdio>

CatalogueSession::CatalogueSession(ErrorBoxes *boxes) : m_boxes(boxes) {}

void CatalogueSession::error(const QString &caption, const QString &text)
{
    // Without boxes the message is dropped, while explain always writes to the log or to stderr.
    if (m_boxes)
        m_boxes->showError(caption, text);
}

void CatalogueSession::explain(const QString &text)
{
    if (m_log) {
        m_log->AddLog(lekError, -1, text);
    } else {
        std::fputs(text.toLocal8Bit().constData(), stderr);
        std::fputc('\n', stderr);
    }
}

void CatalogueSession::showException(const std::exception &e) { showFailure(m_boxes, e); }

QString CatalogueSession::connectedText() const
{
    return QStringLiteral("Connected to ") + m_name.displayName();
}

// Returns one line: the place tried, then a plain reason for the recognised engine codes, or else
// the first line of the engine's message. A network error for srv on port 3051 with path cat reads
// "srv/3051:cat: cannot reach the server srv on port 3051".
QString describeAttachFailure(const CatalogueName &name, const fb::FirebirdError &e)
{
    const QString where = name.remote ? name.connectionString() : name.path;
    // Engine codes of the refusals a person can act on.
    constexpr std::intptr_t kLogin = 335544472;        // isc_login
    constexpr std::intptr_t kNetwork = 335544721;      // isc_network_error
    constexpr std::intptr_t kIo = 335544344;           // isc_io_error
    constexpr std::intptr_t kNoSuchFile = 335544734;   // isc_io_open_err
    if (e.hasCode(kLogin))
        return QStringLiteral("%1: login refused: wrong user name or password").arg(where);
    if (e.hasCode(kNetwork))
        return QStringLiteral("%1: cannot reach the server %2%3").arg(where, name.host,
                              name.port ? QStringLiteral(" on port %1").arg(name.port) : QString());
    if (e.hasCode(kIo) || e.hasCode(kNoSuchFile))
        return QStringLiteral("%1: no database %2 on the server").arg(where, name.path);
    return QStringLiteral("%1: %2").arg(where, e.message().section(QLatin1Char('\n'), 0, 0).trimmed());
}

QStringList CatalogueSession::userTableNames()
{
    QStringList names;
    MainIBTransaction.start();
    MainIBQuery.close();
    // Views (rows with view BLR) and system relations are left out.
    MainIBQuery.setSql(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) AS NAME FROM RDB$RELATIONS "
                                      "WHERE RDB$VIEW_BLR IS NULL AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                                      "ORDER BY RDB$RELATION_NAME"));
    MainIBQuery.open();
    while (!MainIBQuery.eof()) {
        names << MainIBQuery.fieldByName(QStringLiteral("NAME")).asString();
        MainIBQuery.next();
    }
    MainIBQuery.close();
    MainIBTransaction.commit();
    return names;
}

bool CatalogueSession::ConnectDB(const QString &AUserName, const QString &ADataBaseFile, const QString &APassword)
{
    bool result = false;
    if (!MainIBDatabase.isOpen()) {
        m_name = CatalogueName::parse(ADataBaseFile);
        m_attachFailure.clear();
        // A malformed server name is reported with its reason and never reaches the engine.
        if (!m_name.malformed.isEmpty()) {
            m_attachFailure = m_name.malformed;
            error(QString(), m_name.malformed);
        } else if (!m_name.remote && !QFileInfo(ADataBaseFile).isFile()) {
            // Only a local file can be looked for; a server path is the server's.
            error(QString(), QStringLiteral("DB File not found"));
        } else {
            // A file another program holds says so before the engine's text.
            const auto showAttachError = [this](const std::exception &e) {
                if (isCatalogueInUse(e) && m_boxes)
                    m_boxes->showError(exceptionCaption(e), catalogueInUseText() + QStringLiteral("\n\n") +
                                                                exceptionText(e));
                else
                    showException(e);
            };
            // A server refusal (a wrong password, most often) is one box that
            // says why, not the engine's box followed by a second one.
            QString engineText;
            try {
                // A password is passed only to a server; a local attach gets an empty one.
                MainIBDatabase.open(m_name.connectionString(), AUserName, m_name.remote ? APassword : QString());
            } catch (const fb::FirebirdError &e) {
                m_attachFailure = describeAttachFailure(m_name, e);
                engineText = exceptionText(e);
                // A local failure shows the engine's box at once. A remote one waits and goes into
                // the single box below, together with the reason and the engine text.
                if (!m_name.remote)
                    showAttachError(e);
            } catch (const std::exception &e) {
                m_attachFailure = exceptionText(e);
                engineText = exceptionText(e);
                if (!m_name.remote)
                    showAttachError(e);
            }
            if (!MainIBDatabase.isOpen()) {
                if (m_name.remote)
                    error(QString(), QStringLiteral("Unable to connect to DataBase\n\n%1\n\n%2")
                                         .arg(m_attachFailure, engineText.trimmed()));
                else
                    error(QString(), QStringLiteral("Unable to connect to DataBase"));
            } else {
                // listed tells a failed table query, which has already been shown, from a failed
                // table check. Only a failed check logs each problem and shows "Unsupported
                // DataBase".
                bool listed = false;
                QStringList tables;
                try {
                    tables = userTableNames();
                    listed = true;
                } catch (const std::exception &e) {
                    MainIBTransaction.rollback();
                    showException(e);
                }
                if (listed && !CheckDBTables(&tables)) {
                    for (const QString &problem : DBTableProblems(tables))
                        explain(QStringLiteral("Unsupported DataBase: ") + problem);
                    error(QString(), QStringLiteral("Unsupported DataBase"));
                } else if (listed) {
                    ReadDBInfo();
                    if (!CheckDBVersion(FMajorVersion, FMinorVersion, FBuildVersion))
                        error(QString(), QStringLiteral("Unsupported DataBase version"));
                    else
                        result = true;
                }
            }
        }
    }
    if (!result)
        MainIBDatabase.closeQuietly();
    return result;
}

void CatalogueSession::ReadDBInfo()
{
    if (!MainIBDatabase.isOpen())
        return;
    // Numbers from an earlier catalogue must not vouch for this one.
    FMajorVersion = FMinorVersion = FBuildVersion = 0;
    try {
        MainIBTransaction.start();
        MainIBQuery.close();
        MainIBQuery.setSql(QStringLiteral("SELECT ID, S_PARAM, V_INTEGER, V_FLOAT, V_STRING, V_TIMESTAMP FROM SYS_VAR;"));
        MainIBQuery.open();
        while (!MainIBQuery.eof()) {
            const QString name = MainIBQuery.fieldByName(QStringLiteral("S_PARAM")).asString();
            std::uint16_t *target = nullptr;
            if (name.compare(QLatin1String("MAJORVERSION"), Qt::CaseInsensitive) == 0)
                target = &FMajorVersion;
            else if (name.compare(QLatin1String("MINORVERSION"), Qt::CaseInsensitive) == 0)
                target = &FMinorVersion;
            else if (name.compare(QLatin1String("BUILDVERSION"), Qt::CaseInsensitive) == 0)
                target = &FBuildVersion;
            if (target)
                *target = std::uint16_t(MainIBQuery.fieldByName(QStringLiteral("V_INTEGER")).asInteger());
            MainIBQuery.next();
        }
        MainIBQuery.close();
        MainIBTransaction.commit();
    } catch (const std::exception &e) {
        // A failure is rolled back and shown, not thrown. Numbers not read by then stay 0.
        MainIBTransaction.rollback();
        showException(e);
    }
}

QStringList CatalogueSession::MissingProcedures()
{
    QStringList missing;
    // The transaction starts outside the try, so a failed start is not rolled back. One query text
    // is reopened for each name with a new parameter.
    MainIBTransaction.start();
    try {
        MainIBQuery.close();
        MainIBQuery.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = :NAME"));
        // Each required name costs one COUNT query. The names with a zero count are returned in
        // RequiredProcedureNames order.
        for (const char *name : RequiredProcedureNames) {
            MainIBQuery.paramByName(QStringLiteral("NAME")).setString(QLatin1String(name));
            MainIBQuery.open();
            if (MainIBQuery.fieldByName(QStringLiteral("N")).asInteger() == 0)
                missing << QLatin1String(name);
            MainIBQuery.close();
        }
        MainIBTransaction.commit();
    } catch (...) {
        MainIBTransaction.rollback();
        // Unlike ReadDBInfo, a failure is rethrown to the caller after the rollback.
        throw;
    }
    return missing;
}

bool CatalogueSession::DisconnectDB()
{
    if (!MainIBDatabase.isOpen())
        return false;
    try {
        MainIBDatabase.close();
    } catch (const std::exception &e) {
        showException(e);
    }
    // True when the connection is closed after the call. A close that throws is shown, and the
    // result then depends on whether the connection is still open.
    return !MainIBDatabase.isOpen();
}

bool CatalogueSession::dropIfLost()
{
    // True only when an open connection fails its ping. It is then closed without any message.
    if (!MainIBDatabase.isOpen() || MainIBDatabase.ping())
        return false;
    MainIBDatabase.closeQuietly();
    return true;
}
