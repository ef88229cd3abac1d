#pragma once
#include <QString>
#include <cstdint>

// Kinds of operation log entries; only the low 8 bits of a code count, and
// codes 0 and 7..255 are plain entries.
enum LogEntryKind : std::uint8_t {
    lekNone = 0,
    lekError = 1,
    lekAttention = 2,
    lekWarning = 3,
    lekReport = 4,
    lekOk = 5,
    lekInfo = 6,
};

// The sheet cell an entry comes from, on the page the run reads: row and
// column counted from 0, -1 where the entry names no row or no column.
struct LogCell {
    int row = -1;
    int column = -1;
    bool operator==(const LogCell &o) const { return row == o.row && column == o.column; }
};

// Where imports and checks report their decisions; the main window's log
// implements it.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void AddLog(int kind, int position, const QString &text) = 0;

    // The cell that the following entries come from, until it is set again.
    // The window keeps it with each entry (in memory only) to lead the user
    // to the cell; log files and other sinks ignore it.
    void setLogCell(LogCell cell) { m_cell = cell; }
    LogCell logCell() const { return m_cell; }

private:
    LogCell m_cell;
};

// Sets a sink's cell for its lifetime and puts the one before back, so a
// cell scope can sit inside a row scope.
class LogCellScope {
public:
    LogCellScope(LogSink *sink, int row, int column = -1) : m_sink(sink)
    {
        if (m_sink) {
            m_before = m_sink->logCell();
            m_sink->setLogCell({row, column});
        }
    }
    LogCellScope(LogSink *sink, LogCell cell) : LogCellScope(sink, cell.row, cell.column) {}
    ~LogCellScope()
    {
        if (m_sink)
            m_sink->setLogCell(m_before);
    }
    LogCellScope(const LogCellScope &) = delete;
    LogCellScope &operator=(const LogCellScope &) = delete;

private:
    LogSink *m_sink;
    LogCell m_before;
};
