#pragma once
// Runs one import (element types, pins, cases, verification) in the window
// without freezing it: a progress strip with a Stop button shows under the
// log view, the log fills as entries arrive and the window repaints, while
// every command, menu, grid edit and the window's close are refused (tool
// bar and menus greyed) until the run ends. Nothing can start inside a run.

#include "import/ImportInterfaces.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractItemView;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

class ImportRunner final : public QObject, public ImportProgress {
    Q_OBJECT
public:
    // `window` is the window closed to commands during a run; the progress
    // strip goes under `logView` in its parent's layout; the log may still
    // be scrolled and follows new rows.
    ImportRunner(QWidget *window, QAbstractItemView *logView);
    ~ImportRunner() override;

    bool running() const { return m_running; }
    // Runs `body` with this as its progress; false (and nothing run) when a
    // run is already going. A std::exception escaping `body` is shown in an
    // error box; any other passes on, after the window is given back.
    bool run(const std::function<void(ImportProgress &)> &body);

    void start(int total) override;
    void advance(int done) override;
    bool stopRequested() override;
    void describe(const ProgressWords &words) override;

    // Asks the run to end after the row in progress (the Stop button).
    void requestStop() { m_stop = true; }

    QWidget *progressPanel() const { return m_panel; }
    QProgressBar *progressBar() const { return m_bar; }
    QPushButton *stopButton() const { return m_stopButton; }

    // Milliseconds between screen updates of a run (0: at every row).
    void setUpdateInterval(int ms) { m_updateMs = ms; }

    // Called (if set) at each screen update of a run; tests use it to act
    // while a run is going, as a person would.
    std::function<void()> onUpdate;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update(bool force);
    // Gives the window back after a run: cursor, commands, strip, filter.
    void endRun();
    bool allowedTarget(QObject *o) const;
    // The strip's text for the state of the run.
    void showState();
    // A dialog of the run (a question, an error box) opened or closed.
    void noteDialog(QWidget *dialog, bool shown);

    void closeToCommands(bool closed);

    QPointer<QWidget> m_window;
    QList<QPointer<QWidget>> m_greyed;
    QPointer<QAbstractItemView> m_logView;
    QWidget *m_panel = nullptr;
    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_stopButton = nullptr;
    QElapsedTimer m_sinceUpdate;
    bool m_running = false;
    // Dialogs of the run waiting for the user's answer.
    QList<QPointer<QWidget>> m_waitingDialogs;
    bool m_stop = false;
    int m_total = 0;
    int m_done = 0;
    ProgressWords m_words;
    int m_updateMs;
};
