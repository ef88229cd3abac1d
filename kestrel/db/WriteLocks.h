#pragma once
// Several imports writing one catalogue at once (on a server) must not race
// each other. Every writer of a class takes the class row's lock at the
// start of its transaction and keeps it until that transaction ends, so the
// writers of one class take turns: whoever comes second waits (bounded by
// the lock timeout) and then reads what the first committed.
//
// What a run keeps in memory of an element type (its values, its pins) is
// trusted only while the element type row still carries the record version
// the run knows: a writer that adds values or pins to an element type locks
// its row, which gives the row a new version. Read under the class lock,
// the version cannot change under the reader.

#include "FbClient.h"

#include <QHash>
#include <cstdint>
#include <optional>

namespace writelock {

// Seconds a writer waits for another's lock before its row fails.
inline constexpr int WaitSeconds = 10;
// How often taking the class lock is tried again after a time-out or a
// deadlock before the row is reported.
inline constexpr int Retries = 3;

// The transaction options of a writing run: read committed, so that each
// statement sees what other writers committed, and waiting on locks.
fb::TransactionOptions writerOptions();

// Locks the class row (DBID, ID) in `q`'s transaction; throws FirebirdError
// on a time-out or a deadlock. False when there is no such row: nothing to
// lock, and the writes that follow meet the catalogue's own refusal.
bool lockClass(fb::Query &q, std::uint32_t dbid, std::uint32_t id);

// The record version of an element type row as `q`'s transaction sees it;
// none when the row is gone.
std::optional<std::int64_t> elementTypeVersion(fb::Query &q, std::uint32_t dbid, std::uint32_t id);
// Locks the element type row, which gives it this transaction's version;
// returns that version, none when the row is gone.
std::optional<std::int64_t> lockElementType(fb::Query &q, std::uint32_t dbid, std::uint32_t id);

// The versions of element type rows at which a run's memory of them was
// read or written.
class KnownVersions {
public:
    void set(std::uint32_t dbid, std::uint32_t id, std::int64_t version) { m_versions.insert(key(dbid, id), version); }
    std::optional<std::int64_t> get(std::uint32_t dbid, std::uint32_t id) const
    {
        const auto it = m_versions.constFind(key(dbid, id));
        return it == m_versions.constEnd() ? std::nullopt : std::optional<std::int64_t>(*it);
    }
    // True when the row still has the version known; otherwise the version
    // read becomes the known one and the caller reads the row's details again.
    bool stillCurrent(fb::Query &q, std::uint32_t dbid, std::uint32_t id);

private:
    static quint64 key(std::uint32_t dbid, std::uint32_t id) { return (quint64(dbid) << 32) | id; }
    QHash<quint64, std::int64_t> m_versions;
};

// Sets `tr`'s options for the life of the object and restores them after.
class OptionsScope {
public:
    OptionsScope(fb::Transaction &tr, const fb::TransactionOptions &options)
        : m_tr(tr), m_saved(tr.options())
    {
        m_tr.setOptions(options);
    }
    ~OptionsScope() { m_tr.setOptions(m_saved); }
    OptionsScope(const OptionsScope &) = delete;
    OptionsScope &operator=(const OptionsScope &) = delete;

private:
    fb::Transaction &m_tr;
    fb::TransactionOptions m_saved;
};

// A short pause before try `attempt` (1, 2, ...), longer each time and
// different per process, so that two writers that met do not meet again.
void backOff(int attempt);

// True for a failure that another writer's lock caused.
bool isLockConflict(const std::exception &e);

} // namespace writelock
