/*
 * Writes rows in transactions of N rows, each row under one reused savepoint name, so a failed row
 * is undone alone while the group's other rows stay. beginGroup opens the transaction and markRow
 * sets the savepoint; endRow counts rows and reports when the group is full. beginLockedRow and
 * commitOpenGroup build on these: the first takes the group's locks before the first savepoint and
 * retries on lock conflicts, the second turns a refused commit into a rollback and a possible stop
 * of the run.
 */
#include "import/CommitGroups.h"

#include "db/WriteLocks.h"
#include "import/ImportInterfaces.h"
#include "import/LastingFailures.h"

#include <algorithm>

// A rowsPerCommit below 1 is taken as 1, so 0 gives one transaction per row.
CommitGroups::CommitGroups(fb::Database &db, fb::Transaction &tr, int rowsPerCommit)
    : m_db(db), m_tr(tr), m_savepoint(db, tr), m_rowsPerCommit(std::max(1, rowsPerCommit))
{
}

bool CommitGroups::beginRow()
{
    const bool fresh = beginGroup();
    markRow();
    return fresh;
}

bool CommitGroups::beginGroup()
{
    if (m_tr.inTransaction())
        return false;
    m_tr.start();
    m_rows = 0;
    return true;
}

void CommitGroups::markRow()
{
    if (m_rowsPerCommit > 1) {
        // A savepoint of the same name replaces the one of the row before.
        m_savepoint.setSql(QStringLiteral("SAVEPOINT KESTREL_ROW"));
        m_savepoint.execute();
        m_savepoint.close();
    }
}

bool CommitGroups::rollbackRow() noexcept
{
    if (!m_tr.inTransaction())
        return false;
    if (m_rowsPerCommit > 1) {
        try {
            m_savepoint.setSql(QStringLiteral("ROLLBACK TO SAVEPOINT KESTREL_ROW"));
            m_savepoint.execute();
            m_savepoint.close();
            return true;
        } catch (...) {
            // fall through: the group goes as a whole
        }
    }
    // Reached with no savepoint (N = 1) or when rolling back to it failed; the result is true only
    // for N = 1, where the group held just this row.
    m_tr.rollback();
    m_rows = 0;
    return m_rowsPerCommit == 1;
}

bool CommitGroups::endRow()
{
    // With N = 3, the third endRow makes m_rows 3 and asks for a commit.
    ++m_rows;
    return m_rows >= m_rowsPerCommit;
}

void CommitGroups::commit()
{
    if (!m_tr.inTransaction())
        return;
    m_tr.commit();
    m_rows = 0;
}

void CommitGroups::rollback() noexcept
{
    m_savepoint.close();
    m_tr.rollback();
    m_rows = 0;
}

void beginLockedRow(CommitGroups &groups, ImportStats *stats, const std::function<void()> &begun,
                    const std::function<void()> &lock)
{
    for (int attempt = 1;; ++attempt) {
        {
            const StatTimer timer(stats, &ImportStats::commitNs);
            // A group already open means its locks are held: only the row's savepoint is set, with
            // no retry.
            if (!groups.beginGroup()) {
                groups.markRow();
                return;
            }
        }
        if (begun)
            begun();
        try {
            if (lock) {
                const StatTimer timer(stats, &ImportStats::lookupNs);
                lock();
            }
            // After the lock: rolling the group's first row back keeps it.
            const StatTimer timer(stats, &ImportStats::commitNs);
            groups.markRow();
            return;
        } catch (const std::exception &e) {
            groups.rollback();
            // Every failed attempt has rolled its group back first; conflicts are retried until
            // attempt passes writelock::Retries, so at most Retries + 1 tries.
            if (!writelock::isLockConflict(e) || attempt > writelock::Retries)
                throw;
        }
        writelock::backOff(attempt);
    }
}

bool commitOpenGroup(CommitGroups &groups, ImportStats *stats, LastingFailures &failures, LogSink *log,
                     const std::function<LostGroup(const std::exception &)> &lost, bool &stop)
{
    try {
        const StatTimer timer(stats, &ImportStats::commitNs);
        groups.commit();
        return true;
    } catch (const std::exception &e) {
        groups.rollback();
        const LostGroup group = lost(e);
        // A commit refused for a lasting reason (the connection lost, no
        // space) ends the run as a failed row does.
        if (failures.stopAfter(e, group.what)) {
            if (log) {
                const LogCellScope at(log, group.lastRow);
                log->AddLog(lekError, group.lastRow, failures.stoppedText(group.what, e));
            }
            stop = true;
        }
        return false;
    }
}
