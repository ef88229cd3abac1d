#include "app/ImportRunner.h"

#include "db/ExceptionBox.h"
#include "ui/ModalSeam.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QFrame>
#include <QMenuBar>
#include <QToolBar>

namespace {
// Screen updates while a run goes: often enough to look live and answer
// Stop at once, rare enough that laying out a log of many thousand rows
// each time costs little next to the database work.
constexpr int kDefaultUpdateMs = 200;

ProgressWords importWords()
{
    return {ImportRunner::tr("Starting..."), ImportRunner::tr("Importing row %1 of %2"),
            ImportRunner::tr("Stopping after this row...")};
}
} // namespace

ImportRunner::ImportRunner(QWidget *window, QAbstractItemView *logView)
    : QObject(window), m_window(window), m_logView(logView), m_updateMs(kDefaultUpdateMs)
{
    m_panel = new QFrame(logView->parentWidget());
    m_panel->setObjectName("ImportProgress_Panel");
    static_cast<QFrame *>(m_panel)->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    auto *layout = new QHBoxLayout(m_panel);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(10);
    m_label = new QLabel(m_panel);
    m_label->setObjectName("ImportProgress_Label");
    m_label->setMinimumWidth(m_label->fontMetrics().horizontalAdvance(QStringLiteral("Importing row 1048575 of 1048575")) + 8);
    m_bar = new QProgressBar(m_panel);
    m_bar->setObjectName("ImportProgress_Bar");
    m_bar->setTextVisible(true);
    m_stopButton = new QPushButton(tr("Stop"), m_panel);
    m_stopButton->setObjectName("ImportStop_Button");
    m_stopButton->setToolTip(tr("End the import after the row in progress"));
    layout->addWidget(m_label);
    layout->addWidget(m_bar, 1);
    layout->addWidget(m_stopButton);
    if (QLayout *host = logView->parentWidget()->layout())
        host->addWidget(m_panel);
    m_panel->hide();
    connect(m_stopButton, &QPushButton::clicked, this, [this] {
        requestStop();
        m_stopButton->setEnabled(false);
        showState();
    });
}

ImportRunner::~ImportRunner()
{
    if (m_running && qApp)
        qApp->removeEventFilter(this);
}

bool ImportRunner::run(const std::function<void(ImportProgress &)> &body)
{
    if (m_running)
        return false;
    m_running = true;
    m_stop = false;
    m_total = 0;
    m_done = 0;
    m_words = importWords();
    qApp->installEventFilter(this);
    m_bar->setRange(0, 0); // busy until the run says how much there is
    m_bar->setValue(0);
    m_waitingDialogs.clear();
    showState();
    m_stopButton->setEnabled(true);
    m_panel->show();
    closeToCommands(true);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // However the run ends, also by an exception that is no std::exception
    // and passes on, the window is given back.
    struct EndOfRun {
        ImportRunner *runner;
        ~EndOfRun() { runner->endRun(); }
    } endOfRun{this};
    update(true);
    try {
        body(*this);
    } catch (const std::exception &e) {
        showExceptionBox(m_window, e);
    }
    return true;
}

void ImportRunner::endRun()
{
    QApplication::restoreOverrideCursor();
    closeToCommands(false);
    m_panel->hide();
    qApp->removeEventFilter(this);
    m_running = false;
    m_waitingDialogs.clear();
    if (m_logView)
        m_logView->scrollToBottom();
}

void ImportRunner::closeToCommands(bool closed)
{
    // Greyed so that the refusal is visible; each command keeps its own
    // state underneath and shows it again afterwards.
    if (closed) {
        m_greyed.clear();
        if (m_window) {
            for (QWidget *w : m_window->findChildren<QToolBar *>())
                m_greyed << w;
            for (QWidget *w : m_window->findChildren<QMenuBar *>())
                m_greyed << w;
        }
    }
    for (const QPointer<QWidget> &w : std::as_const(m_greyed))
        if (w)
            w->setEnabled(!closed);
    if (!closed)
        m_greyed.clear();
}

void ImportRunner::start(int total)
{
    m_total = total;
    m_done = 0;
    m_bar->setRange(0, qMax(total, 1));
    update(true);
}

void ImportRunner::advance(int done)
{
    m_done = done;
    update(false);
}

void ImportRunner::describe(const ProgressWords &words)
{
    m_words = words;
    // Room for the widest count the strip may show, so that it does not
    // jump as the numbers grow.
    const QString widest = m_words.count.arg(1048575).arg(1048575);
    m_label->setMinimumWidth(qMax(m_label->minimumWidth(), m_label->fontMetrics().horizontalAdvance(widest) + 8));
    update(true);
}

bool ImportRunner::stopRequested()
{
    update(false);
    return m_stop;
}

void ImportRunner::update(bool force)
{
    if (!force && m_sinceUpdate.isValid() && m_sinceUpdate.elapsed() < m_updateMs)
        return;
    m_sinceUpdate.start();
    if (m_total > 0)
        m_bar->setValue(qMin(m_done, m_total));
    showState();
    if (m_logView)
        m_logView->scrollToBottom();
    // Paints the window and lets the Stop button be pressed; everything
    // else the user does is refused by the event filter.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (onUpdate)
        onUpdate();
}

void ImportRunner::showState()
{
    m_waitingDialogs.removeAll(QPointer<QWidget>());
    if (!m_waitingDialogs.isEmpty()) {
        // Nothing moves while a question waits; a busy bar would say otherwise.
        m_bar->hide();
        m_label->setText(tr("Waiting for your answer to the question shown"));
        return;
    }
    m_bar->show();
    if (m_stop)
        m_label->setText(m_words.stopping);
    else if (m_total > 0)
        m_label->setText(m_words.count.arg(m_done).arg(m_total));
    else
        m_label->setText(m_words.busy);
}

void ImportRunner::noteDialog(QWidget *dialog, bool shown)
{
    m_waitingDialogs.removeAll(QPointer<QWidget>(dialog));
    if (shown)
        m_waitingDialogs.append(dialog);
    showState();
}

bool ImportRunner::allowedTarget(QObject *o) const
{
    auto *w = qobject_cast<QWidget *>(o);
    if (!w)
        return false;
    if (w == m_stopButton)
        return true;
    return m_logView && (w == m_logView || m_logView->isAncestorOf(w));
}

bool ImportRunner::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_running || !m_window)
        return false;
    switch (event->type()) {
    case QEvent::Close:
        if (watched == m_window) {
            event->ignore();
            // Said once per attempt, through the seam like every box.
            modal::information(m_window, tr("Import running"),
                               tr("An import is running, so the window stays open.\n"
                                  "Stop ends the import after the row in progress; then the window can be closed."));
            return true;
        }
        return false;
    case QEvent::Show:
    case QEvent::Hide: {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->isWindow() && w != m_window && qobject_cast<QDialog *>(w))
            noteDialog(w, event->type() == QEvent::Show);
        return false;
    }
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride: {
        // Menu and tool shortcuts of the window; a message box of the run
        // keeps its own.
        QObject *o = watched;
        while (o && !o->isWidgetType())
            o = o->parent();
        auto *w = static_cast<QWidget *>(o);
        return w && w->window() == m_window && watched != m_stopButton;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::Drop: {
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || w->window() != m_window)
            return false; // message boxes of the run, other windows
        if (allowedTarget(w)) {
            // The log may be scrolled and read, not edited or used for commands.
            const bool keyOrMenu = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
                                   event->type() == QEvent::ContextMenu;
            return keyOrMenu && w != m_stopButton;
        }
        return true;
    }
    default:
        return false;
    }
}
