/*
 * Implements the row locks and record-version reads that let several writers share a catalogue.
 * Every read goes through versionOf, which runs one statement on the caller's query and returns
 * RDB$RECORD_VERSION or nothing; the WITH LOCK variants also lock the row in the query's
 * transaction. KnownVersions compares a fresh read with the version it stored, and backOff and
 * isLockConflict serve the caller's retry loop.
 */
#include "WriteLocks.h"

#include <QRandomGenerator>
#include <QThread>

namespace writelock {

namespace {

std::optional<std::int64_t> versionOf(fb::Query &q, const QString &sql, std::uint32_t dbid, std::uint32_t id)
{
    // The query may still be open from an earlier statement, so it is closed before its SQL is
    // replaced.
    q.close();
    q.setSql(sql);
    q.paramByName("VAR_DBID").setInteger(dbid);
    q.paramByName("VAR_ID").setInteger(id);
    q.open();
    std::optional<std::int64_t> v;
    if (!q.eof())
        v = q.fieldByName("V").asInteger();
    q.close();
    return v;
}

} // namespace

fb::TransactionOptions writerOptions()
{
    fb::TransactionOptions o;
    o.isolation = fb::TransactionOptions::ReadCommitted;
    o.lockTimeout = WaitSeconds;
    return o;
}

bool lockClass(fb::Query &q, std::uint32_t dbid, std::uint32_t id)
{
    return versionOf(q,
                     QStringLiteral("SELECT RDB$RECORD_VERSION AS V FROM T_CLASS WHERE DBID = :VAR_DBID AND ID = "
                                    ":VAR_ID WITH LOCK"),
                     dbid, id)
        .has_value();
}

std::optional<std::int64_t> elementTypeVersion(fb::Query &q, std::uint32_t dbid, std::uint32_t id)
{
    return versionOf(
        q, QStringLiteral("SELECT RDB$RECORD_VERSION AS V FROM T_ELEMENT_TYPE WHERE DBID = :VAR_DBID AND ID = :VAR_ID"),
        dbid, id);
}

std::optional<std::int64_t> lockElementType(fb::Query &q, std::uint32_t dbid, std::uint32_t id)
{
    return versionOf(q,
                     QStringLiteral("SELECT RDB$RECORD_VERSION AS V FROM T_ELEMENT_TYPE WHERE DBID = :VAR_DBID AND "
                                    "ID = :VAR_ID WITH LOCK"),
                     dbid, id);
}

bool KnownVersions::stillCurrent(fb::Query &q, std::uint32_t dbid, std::uint32_t id)
{
    // A missing row reads as -1, which is stored like any version; a first call for a key with
    // nothing stored always returns false.
    const std::int64_t now = elementTypeVersion(q, dbid, id).value_or(-1);
    const auto known = get(dbid, id);
    if (known && *known == now)
        return true;
    set(dbid, id, now);
    return false;
}

void backOff(int attempt)
{
    // Example: attempt 2 gives base 80, so the pause is 80 to 160 ms; attempt 3 gives 180 to 360
    // ms.
    const int base = 20 * attempt * attempt;
    QThread::msleep(unsigned(base + QRandomGenerator::global()->bounded(base + 1)));
}

bool isLockConflict(const std::exception &e)
{
    const auto *fe = dynamic_cast<const fb::FirebirdError *>(&e);
    return fe && fe->lockConflict();
}

} // namespace writelock
