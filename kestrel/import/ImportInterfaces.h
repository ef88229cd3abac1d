#pragma once
// The narrow interfaces an import run reports through. The main window
// adapts them to the screen; the batch program to its arguments and streams.
// The run itself knows neither.

#include "common/LogSink.h"
#include "db/CatalogueSession.h"

#include <QElapsedTimer>
#include <QString>
#include <cstdint>

class Page;

// Questions and error boxes of a run. showError (from ErrorBoxes) is modal
// in the window: the run goes on after it is closed.
class ImportPrompter : public ErrorBoxes {
public:
    // A Yes/No confirmation; true only for Yes.
    virtual bool confirm(const QString &text) = 0;
    // Whether to stop a run whose following rows would all fail; true only
    // for Yes. A caller that cannot ask stops.
    virtual bool askStop(const QString &text) { return confirm(text); }
};

// The words a progress display uses for a run: what it shows before the
// run knows how much there is, the count ("%1" done of "%2"), and what it
// shows once Stop was pressed.
struct ProgressWords {
    QString busy;
    QString count;
    QString stopping;
};

// Rows done of rows in all, and the user's wish to stop. A run asks
// stopRequested() between rows only, so a row is never half done; a run
// that reads for long before its first row asks it while it reads too.
class ImportProgress {
public:
    virtual ~ImportProgress() = default;
    virtual void start(int total) = 0;
    virtual void advance(int done) = 0;
    virtual bool stopRequested() = 0;
    // A run that is not an import of sheet rows names its steps.
    virtual void describe(const ProgressWords &) {}
};

// A progress sink for callers that show nothing and never stop.
class NoProgress final : public ImportProgress {
public:
    void start(int) override {}
    void advance(int) override {}
    bool stopRequested() override { return false; }
};

// Where the time of a run goes, for kestrel-import --stats: the sheet rows
// it worked on and nanoseconds spent in lookups, writes and commits.
struct ImportStats {
    std::int64_t rows = 0;
    std::int64_t lookupNs = 0;
    std::int64_t writeNs = 0;
    std::int64_t commitNs = 0;
};

// Adds the time of its scope to one figure of the stats, when there are any.
class StatTimer {
public:
    StatTimer(ImportStats *stats, std::int64_t ImportStats::*figure) : m_stats(stats), m_figure(figure)
    {
        if (m_stats)
            m_timer.start();
    }
    ~StatTimer()
    {
        if (m_stats)
            m_stats->*m_figure += m_timer.nsecsElapsed();
    }
    StatTimer(const StatTimer &) = delete;
    StatTimer &operator=(const StatTimer &) = delete;

private:
    ImportStats *m_stats;
    std::int64_t ImportStats::*m_figure;
    QElapsedTimer m_timer;
};

// What every import run receives: the sheet page it reads, the catalogue
// connection it writes through, and where it reports.
struct ImportContext {
    Page *page = nullptr;
    CatalogueSession *db = nullptr;
    LogSink *log = nullptr;
    ImportPrompter *prompter = nullptr;
    ImportProgress *progress = nullptr;
    ImportStats *stats = nullptr;
};
