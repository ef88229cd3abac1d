#pragma once
// The narrow interfaces an import run reports through. The main window
// adapts them to the screen; the batch program to its arguments and streams.
// The run itself knows neither.

#include "common/LogSink.h"
#include "db/CatalogueSession.h"

#include <QString>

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

// Rows done of rows in all, and the user's wish to stop. A run asks
// stopRequested() between rows only, so a row is never half done.
class ImportProgress {
public:
    virtual ~ImportProgress() = default;
    virtual void start(int total) = 0;
    virtual void advance(int done) = 0;
    virtual bool stopRequested() = 0;
};

// A progress sink for callers that show nothing and never stop.
class NoProgress final : public ImportProgress {
public:
    void start(int) override {}
    void advance(int) override {}
    bool stopRequested() override { return false; }
};

// What every import run receives: the sheet page it reads, the catalogue
// connection it writes through, and where it reports.
struct ImportContext {
    Page *page = nullptr;
    CatalogueSession *db = nullptr;
    LogSink *log = nullptr;
    ImportPrompter *prompter = nullptr;
    ImportProgress *progress = nullptr;
};
