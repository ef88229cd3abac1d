#pragma once
// The operation log: typed entries of the last run, shown by a list view and
// saved as text in full or easy form.

#include "common/LogSink.h"
#include "import/ImportInterfaces.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QDateTime>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

struct TLogEntry {
    std::uint8_t kind = 0; // 0..6; other codes are stored as 0
    int position = -1;
    QString date;
    QString text;
    // The page (index) and cell of the sheet the entry came from, -1 for
    // none. Kept in memory only: log files never show it.
    int page = -1;
    LogCell cell;
    bool hasCell() const { return page >= 0 && cell.row >= 0; }
};

// The kind an entry keeps: 0..6 as given (low byte), any other code as 0.
inline std::uint8_t StoredLogKind(int kind)
{
    const int k = kind & 0xFF;
    return std::uint8_t(k <= 6 ? k : 0);
}

// Type text of a kind ("ERROR", ...); empty for plain and unknown kinds.
QString LogKindText(int kind);
// The platform's default date-time text: short date, a blank and the long
// time; the time is left out at exactly midnight.
QString LogDateText(const QDateTime &when);
// One line of a log file (without its line break).
QString LogFileLine(const TLogEntry &entry);
// The kind an entry is shown and counted under by the view's ERROR and
// WARNING filters: its own, or for a plain entry the kind its text names
// with an "ERROR:" or "WARNING:" prefix.
int LogFilterKind(const TLogEntry &entry);
// The Pos text the log view shows: a position that is the entry's sheet row
// (or column) as the grid labels it, any other position as stored.
QString LogPosText(const TLogEntry &entry);

class TOperationLog : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TOperationLog(QObject *parent = nullptr);

    void AddLog(int kind, int position, const QString &text);
    void AddLog(int kind, int position, const QString &text, const QDateTime &when);
    // An entry that came from `cell` of page `page`.
    void AddLogAt(int page, LogCell cell, int kind, int position, const QString &text);
    void clear();
    int count() const { return int(m_entries.size()); }
    // Entries of one kind (0..6).
    int kindCount(int kind) const { return kind >= 0 && kind <= 6 ? m_kindCounts[kind] : 0; }
    // Entries the view's filter shows under a kind (see LogFilterKind).
    int filterCount(int kind) const { return kind >= 0 && kind <= 6 ? m_filterCounts[kind] : 0; }
    // The entries no longer lead to cells (the workbook they named is gone).
    void forgetCells();
    const TLogEntry &entry(int i) const { return m_entries[i]; }

    // Fills `lines` with the full log (every entry) or the easy log (kinds 1..6).
    void SaveLogToFile(bool full, QStringList *lines) const;
    // Writes the lines, each ending with CR LF, in the system's 8-bit
    // encoding, through the shared save helper. False with `error` on failure.
    static bool writeLines(const QString &path, const QStringList &lines, QString *error);
    // Writes the full or easy log to `path` as SaveLogToFile and writeLines
    // would, entry by entry instead of as one list of lines. `progress` (if
    // any) hears how far it got and may stop it; a stopped or failed save
    // leaves the file as it was and returns false (`stopped` says which).
    bool saveLog(const QString &path, bool full, ImportProgress *progress, QString *error,
                 bool *stopped = nullptr) const;

    void setIcons(const QVector<QPixmap> &icons) { m_icons = icons; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void append(int kind, int position, const QString &text, int page = -1, LogCell cell = {});

    QVector<TLogEntry> m_entries;
    int m_kindCounts[7] = {};
    int m_filterCounts[7] = {};
    QVector<QPixmap> m_icons;
    // Entries added within one second share one date text.
    qint64 m_lastSecond = -1;
    QString m_lastDate;
};

// The log's entries shown under one kind only (ERROR or WARNING), in log order.
class TLogKindFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TLogKindFilter(TOperationLog *log, QObject *parent = nullptr);
    void setKind(int kind);
    int kind() const { return m_kind; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    TOperationLog *m_log;
    int m_kind = lekError;
};
