/*
 * Keeps log entries in a four-column table model (kind, date, position, text) with running counts
 * per stored kind and per filter kind, shown through a proxy that keeps one filter kind. AddLog
 * stamps each entry with a date text formatted at most once per clock second and reused in
 * between. Saving turns each entry into one fixed-width line and streams the lines through
 * safesave in the system 8-bit encoding, with optional progress reports and a stop between rows.
 */
#include "app/OperationLog.h"

#include "common/StrUtils.h"
#include "workbook/Workbook.h"
#include "ui/SafeSave.h"

#include <QIcon>
#include <cerrno>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <QLocale>
#include <QStringEncoder>

namespace {
// Entries of a log whose end is worth giving memory back for.
constexpr qsizetype kTrimAfter = 10000;
} // namespace

QString LogKindText(int kind)
{
    // Only the low byte picks the word: 0x105 gives "OK"; 0 and anything above 6 give an empty
    // string.
    switch (kind & 0xFF) {
    case 1: return QStringLiteral("ERROR");
    case 2: return QStringLiteral("ATTENTION");
    case 3: return QStringLiteral("WARNING");
    case 4: return QStringLiteral("REPORT");
    case 5: return QStringLiteral("OK");
    case 6: return QStringLiteral("INFO");
    default: return QString();
    }
}

QString LogDateText(const QDateTime &when)
{
    const QLocale locale = QLocale::system();
    const QString date = locale.toString(when.date(), QLocale::ShortFormat);
    if (when.time() == QTime(0, 0))
        return date;
    // The long time format without its time zone.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Every letter t is removed; trimmed then drops a blank this leaves at either end.
    timeFormat.remove(QLatin1Char('t'));
    return date + QLatin1Char(' ') + locale.toString(when.time(), timeFormat.trimmed());
}

// A field padded to its width; one that fills it or more keeps a blank
// after it, so that it never runs into the next one.
static QString logField(const QString &text, int width)
{
    // With width 10, a 7-character position is padded to 10 characters, a 10-character one gets
    // one blank and becomes 11.
    return text.size() >= width ? text + QLatin1Char(' ') : PadRight(text, width);
}

QString LogFileLine(const TLogEntry &entry)
{
    const QString pos = entry.position < 0 ? QString() : QString::number(entry.position);
    // Fields of 12, 20 and 10 characters for kind, date and position, then the text unpadded; a
    // negative position leaves its field blank.
    return logField(LogKindText(entry.kind), 12) + logField(entry.date, 20) + logField(pos, 10) + entry.text;
}

int LogFilterKind(const TLogEntry &entry)
{
    // A stored kind wins; a kind-0 line starting "ERROR:" or "WARNING:" is filtered with the
    // errors or warnings, any other stays at kind 0.
    if (entry.kind != 0)
        return entry.kind;
    // Plain detail lines of a run carry their own prefix.
    if (entry.text.startsWith(QLatin1String("ERROR:")))
        return lekError;
    if (entry.text.startsWith(QLatin1String("WARNING:")))
        return lekWarning;
    return 0;
}

QString LogPosText(const TLogEntry &entry)
{
    if (entry.position < 0)
        return QString();
    // A position equal to the cell's row shows 1-based, so row 4 shows as "5"; one equal to its
    // column shows the column name. When both match the row wins; otherwise the bare number is
    // shown.
    if (entry.hasCell()) {
        if (entry.position == entry.cell.row)
            return QString::number(entry.position + 1);
        if (entry.position == entry.cell.column)
            return Page::columnName(entry.position);
    }
    return QString::number(entry.position);
}

TOperationLog::TOperationLog(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void TOperationLog::AddLog(int kind, int position, const QString &text)
{
    // Reading the clock is cheap; turning it into local time is not, so that
    // is done once per second (and on whole seconds, for the midnight rule).
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    // The date is formatted anew when the second changed since the last stamp or the time falls on
    // a whole second; otherwise the last date text is reused, so entries at .500 and .900 of one
    // second share it.
    if (ms / 1000 != m_lastSecond || ms % 1000 == 0)
        AddLog(kind, position, text, QDateTime::fromMSecsSinceEpoch(ms));
    else
        append(kind, position, text);
}

void TOperationLog::AddLog(int kind, int position, const QString &text, const QDateTime &when)
{
    m_lastSecond = when.toMSecsSinceEpoch() / 1000;
    if (when.time() == QTime(0, 0))
        m_lastSecond = -1; // the next entry of this second shows its time again
    m_lastDate = LogDateText(when);
    append(kind, position, text);
}

void TOperationLog::AddLogAt(int page, LogCell cell, int kind, int position, const QString &text)
{
    // The row is taken before AddLog, which appends exactly one entry at that index; page and cell
    // are set on it afterwards.
    const int row = int(m_entries.size());
    AddLog(kind, position, text);
    TLogEntry &e = m_entries[row];
    e.page = page;
    e.cell = cell;
}

void TOperationLog::append(int kind, int position, const QString &text, int page, LogCell cell)
{
    const int row = int(m_entries.size());
    const std::uint8_t stored = StoredLogKind(kind);
    beginInsertRows(QModelIndex(), row, row);
    m_entries.append(TLogEntry{stored, position, m_lastDate, text, page, cell});
    ++m_kindCounts[stored];
    ++m_filterCounts[LogFilterKind(m_entries.last())];
    endInsertRows();
}

void TOperationLog::clear()
{
    // Measured before the clear, since the size is gone after it.
    const bool big = m_entries.size() > kTrimAfter;
    beginResetModel();
    m_entries.clear();
    // squeeze gives back the list's own buffer, which clear alone keeps.
    m_entries.squeeze();
    std::fill(std::begin(m_kindCounts), std::end(m_kindCounts), 0);
    std::fill(std::begin(m_filterCounts), std::end(m_filterCounts), 0);
    endResetModel();
#ifdef __GLIBC__
    // The texts of a long log are many small blocks that the allocator
    // would keep for the process; a replaced log gives them back.
    if (big)
        malloc_trim(0);
#endif
}

void TOperationLog::forgetCells()
{
    bool any = false;
    for (TLogEntry &e : m_entries) {
        // A change is reported only when some entry had a page, and only for the position column,
        // whose text depends on the cell.
        any = any || e.page >= 0;
        e.page = -1;
        e.cell = LogCell();
    }
    if (any)
        emit dataChanged(index(0, 2), index(int(m_entries.size()) - 1, 2));
}

void TOperationLog::SaveLogToFile(bool full, QStringList *lines) const
{
    // A null list is left alone; otherwise it is replaced, with kind-0 lines included only when
    // full is set.
    if (!lines)
        return;
    lines->clear();
    lines->reserve(m_entries.size());
    for (const TLogEntry &e : m_entries) {
        if (full || e.kind != 0)
            lines->append(LogFileLine(e));
    }
}

namespace {

// Lines in the system's 8-bit encoding, each ending with CR LF, handed on
// in pieces of about a megabyte: a log of any length costs no more.
class LineStream {
public:
    LineStream(const safesave::Put &put, safesave::Error &e) : m_put(put), m_e(e) { m_bytes.reserve(kPiece + 4096); }
    bool line(const QString &text)
    {
        m_bytes += m_encode(text);
        m_bytes += "\r\n";
        // A line always goes into the buffer first; once the buffer reaches a mebibyte it is
        // handed on, so a piece holds under a mebibyte plus one line.
        return m_bytes.size() < kPiece || flush();
    }
    bool flush()
    {
        // An empty buffer counts as written without a call to put; the buffer is emptied whether
        // the put worked or not.
        const bool ok = m_bytes.isEmpty() || m_put(m_bytes.constData(), m_bytes.size(), m_e);
        m_bytes.clear();
        return ok;
    }

private:
    static constexpr qsizetype kPiece = 1 << 20;
    const safesave::Put &m_put;
    safesave::Error &m_e;
    QStringEncoder m_encode{QStringConverter::System};
    QByteArray m_bytes;
};

// Entries between two progress reports of a save.
constexpr int kEntriesPerReport = 4096;

} // namespace

bool TOperationLog::writeLines(const QString &path, const QStringList &lines, QString *error)
{
    safesave::Error e;
    const bool ok = safesave::writeStream(
        path,
        [&lines](const safesave::Put &put, safesave::Error &pe) {
            LineStream out(put, pe);
            for (const QString &line : lines)
                if (!out.line(line))
                    return false;
            return out.flush();
        },
        &e);
    // error is touched only on failure, and only when given.
    if (!ok && error)
        *error = e.text;
    return ok;
}

bool TOperationLog::saveLog(const QString &path, bool full, ImportProgress *progress, QString *error,
                            bool *stopped) const
{
    if (stopped)
        *stopped = false;
    bool userStop = false;
    safesave::Error e;
    const bool ok = safesave::writeStream(
        path,
        [&](const safesave::Put &put, safesave::Error &pe) {
            LineStream out(put, pe);
            const int n = int(m_entries.size());
            if (progress)
                progress->start(n);
            for (int i = 0; i < n; ++i) {
                // Reports come every 4096 entries from 4096 on, each with a stop check: 10,000
                // entries give reports at 4096 and 8192, then a last one at 10,000.
                if (progress && i % kEntriesPerReport == 0 && i > 0) {
                    progress->advance(i);
                    if (progress->stopRequested()) {
                        userStop = true;
                        // The ECANCELED error makes writeStream fail as a write error would;
                        // userStop tells the two apart for the caller.
                        pe = safesave::Error{ECANCELED, tr("The save was stopped")};
                        return false;
                    }
                }
                const TLogEntry &entry = m_entries[i];
                if ((full || entry.kind != 0) && !out.line(LogFileLine(entry)))
                    return false;
            }
            if (progress)
                progress->advance(n);
            return out.flush();
        },
        &e);
    if (stopped)
        *stopped = userStop;
    if (!ok && error)
        *error = e.text;
    return ok;
}

int TOperationLog::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

int TOperationLog::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 4; }

QVariant TOperationLog::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const TLogEntry &e = m_entries[index.row()];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0: return LogKindText(e.kind);
        case 1: return e.date;
        case 2: return LogPosText(e);
        case 3: return e.text;
        }
    } else if (role == Qt::ToolTipRole) {
        // The whole text, which the column cuts with "…"; rich text so that
        // the tip wraps instead of running off the screen.
        QString tip = QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(e.text.toHtmlEscaped());
        // The tip names the cell with a 1-based row and a column no lower than 0: row 4 shows as
        // 5.
        if (e.hasCell())
            tip += QStringLiteral("<p><i>%1</i></p>")
                       .arg(tr("Double-click to show cell %1%2")
                                .arg(Page::columnName(qMax(e.cell.column, 0)), QString::number(e.cell.row + 1)));
        return tip;
    } else if (role == Qt::DecorationRole && index.column() == 0 && e.kind >= 1 && e.kind <= 6) {
        // Kinds 1 to 6 take icons 0 to 5; a kind whose index lies past m_icons shows none.
        const int icon = e.kind - 1;
        if (icon < m_icons.size())
            return QIcon(m_icons[icon]);
    }
    return {};
}

QVariant TOperationLog::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *names[] = {"Type", "Date", "Pos", "Text"};
    return section >= 0 && section < 4 ? QString::fromLatin1(names[section]) : QVariant();
}

TLogKindFilter::TLogKindFilter(TOperationLog *log, QObject *parent) : QSortFilterProxyModel(parent), m_log(log)
{
    setSourceModel(log);
}

void TLogKindFilter::setKind(int kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    invalidateFilter();
}

bool TLogKindFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    // A row passes only when its filter kind equals the chosen one exactly, so kind 0 shows just
    // the plain lines without an ERROR: or WARNING: prefix.
    return sourceRow >= 0 && sourceRow < m_log->count() && LogFilterKind(m_log->entry(sourceRow)) == m_kind;
}
