#pragma once
// Rows written in groups: one transaction for every N rows, each row inside
// a savepoint of its own, so that a failed row is rolled back alone and the
// rows around it are kept. With N = 1 every row is a transaction of its
// own, without savepoints.

#include "db/FbClient.h"

#include <QString>
#include <cstdint>
#include <exception>
#include <functional>

class LastingFailures;
class LogSink;
struct ImportStats;

class CommitGroups {
public:
    CommitGroups(fb::Database &db, fb::Transaction &tr, int rowsPerCommit);

    int rowsPerCommit() const { return m_rowsPerCommit; }
    // Starts the group's transaction when none is open, then the row's
    // savepoint. True when a new group began.
    bool beginRow();
    // The two halves of beginRow, for a caller that takes what the whole
    // group holds (its locks) in between: a lock taken after the savepoint
    // would be undone with the row when the row fails.
    bool beginGroup();
    void markRow();
    // Takes the row in progress back. False when it could not be taken back
    // alone: the whole group is gone then (its transaction rolled back).
    bool rollbackRow() noexcept;
    // Ends the row; true when its group is full and should be committed.
    bool endRow();
    bool groupOpen() const { return m_tr.inTransaction(); }
    int rowsInGroup() const { return m_rows; }
    // Commits the group; throws when the engine refuses (the transaction is
    // still open then: roll it back).
    void commit();
    void rollback() noexcept;

private:
    fb::Database &m_db;
    fb::Transaction &m_tr;
    fb::Query m_savepoint;
    int m_rowsPerCommit;
    int m_rows = 0;
};

// Starts a row of `groups`. When that begins a new group: `begun`, then
// `lock` (the writer's locks for the group, empty for none); a conflict with
// another writer rolls the group back and is tried again a bounded number of
// times, then thrown. Time goes to the commit and lookup figures of `stats`.
void beginLockedRow(CommitGroups &groups, ImportStats *stats, const std::function<void()> &begun,
                    const std::function<void()> &lock);

// How a run's messages name a group of rows, in the middle of a sentence;
// `lastRow` counted from 0.
inline QString groupOfRowsText(int lastRow)
{
    return QStringLiteral("the group of rows ending at row %1").arg(lastRow + 1);
}

// A group whose commit was refused: its last row and the item that the stop
// question names.
struct LostGroup {
    int lastRow = 0;
    QString what;
};

// Commits the open group of `groups`; true when it is stored. When the engine
// refuses, the group is rolled back, `lost` takes back and logs what it held,
// and the refusal goes to `failures`: a stop logs the run's one ERROR at the
// group's last row and sets `stop`. Time goes to the commit figure of `stats`.
bool commitOpenGroup(CommitGroups &groups, ImportStats *stats, LastingFailures &failures, LogSink *log,
                     const std::function<LostGroup(const std::exception &)> &lost, bool &stop);
