/*
 * Turns a catalogue failure into words for the user. lastingFailureCause reads a FirebirdError's
 * OS error number first, then its engine codes, in a fixed order, and names a cause that every
 * following row would also meet. Any other exception, or a code it does not know, gives an empty
 * string. isCatalogueInUse and catalogueInUseText cover a catalogue file that another process
 * holds. None of these functions keeps state.
 */
#include "db/FailureCause.h"

#include "db/FbClient.h"

#include <ibase.h>

#include <cerrno>
#include <initializer_list>

namespace {

// True as soon as one of `codes` is among the error's codes; an empty list gives false.
bool hasAny(const fb::FirebirdError &e, std::initializer_list<std::intptr_t> codes)
{
    for (const std::intptr_t c : codes)
        if (e.hasCode(c))
            return true;
    return false;
}

// The name of the unknown object an error is about: unknown object errors
// carry it as their last text argument, before any "At trigger ..." or
// "At procedure ..." lines that say where the statement ran.
QString nameAfter(const fb::FirebirdError &e, const QString &fallback)
{
    // Walks the text arguments from the last one back. For example, {"ADD_ITEM", "At trigger T1"}
    // gives "ADD_ITEM". When every argument starts with "At ", or there are none, the fallback
    // words complete the sentence instead.
    const QStringList &args = e.details().arguments;
    for (auto it = args.crbegin(); it != args.crend(); ++it)
        if (!it->startsWith(QLatin1String("At ")))
            return *it;
    return fallback;
}

} // namespace

QString lastingFailureCause(const std::exception &ex)
{
    // Only engine errors carry codes; any other exception counts as a failure of this row alone.
    const auto *e = dynamic_cast<const fb::FirebirdError *>(&ex);
    if (!e)
        return QString();
    // The OS error is checked before the engine codes, so a full disk is reported as such even
    // when the engine also wraps it in an I/O error code.
    switch (e->details().osError) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("there is no space left on the disk of the catalogue");
    case EFBIG:
        return QStringLiteral("the catalogue file cannot grow any larger");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("the catalogue file may not be written");
    default:
        break;
    }
    if (hasAny(*e, {isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection, isc_conn_lost,
                    isc_shutdown, isc_att_shutdown, isc_bad_db_handle}))
        return QStringLiteral("the connection to the catalogue is lost");
    if (hasAny(*e, {isc_read_only_database, isc_read_only_trans}))
        return QStringLiteral("the catalogue is read-only");
    if (e->hasCode(isc_no_priv))
        return QStringLiteral("the user may not write to the catalogue (") + e->details().arguments.join(QLatin1Char(' ')) +
               QLatin1Char(')');
    if (e->hasCode(isc_dsql_procedure_err))
        return QStringLiteral("the catalogue has no procedure ") + nameAfter(*e, QStringLiteral("it calls"));
    if (e->hasCode(isc_dsql_relation_err))
        return QStringLiteral("the catalogue has no table ") + nameAfter(*e, QStringLiteral("it uses"));
    if (hasAny(*e, {isc_io_error, isc_io_read_err, isc_io_access_err, isc_io_close_err}))
        return QStringLiteral("the catalogue file cannot be read or written");
    return QString();
}

bool isCatalogueInUse(const std::exception &ex)
{
    const auto *e = dynamic_cast<const fb::FirebirdError *>(&ex);
    // The embedded engine locks the file it opens; another process that has
    // it open makes the "lock" operation fail.
    return e && (e->hasCode(isc_already_opened) ||
                 (e->hasCode(isc_io_error) && e->details().arguments.contains(QLatin1String("lock"))));
}

QString catalogueInUseText()
{
    return QStringLiteral("The catalogue is in use by another program. A catalogue that several programs use at "
                          "once is shared from a Firebird server: put it on one and open it with Connect to Server.");
}
