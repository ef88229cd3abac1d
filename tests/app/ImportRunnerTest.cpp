// The import runner gives the window back however a run ends.
#include "app/ImportRunner.h"
#include "common/KException.h"
#include "support/ScriptedRunner.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// A bare main window with a tool bar, a menu bar and a log view, just enough to see what the
// runner greys out and gives back.
struct Window {
    Window()
    {
        auto *central = new QWidget;
        auto *layout = new QVBoxLayout(central);
        log = new QTreeView;
        layout->addWidget(log);
        main.setCentralWidget(central);
        tools = main.addToolBar("Tools");
        tools->addAction("Connect");
        main.menuBar()->addMenu("File");
    }
    QMainWindow main;
    QTreeView *log = nullptr;
    QToolBar *tools = nullptr;
};

} // namespace

TEST(ImportRunner, EveryWayARunEndsGivesTheWindowBack)
{
    ScriptedRunner script;
    Window w;
    ImportRunner runner(&w.main, w.log);
    // Each case is one way the body can end. "box" means an error box is expected, and "passesOn"
    // means run() rethrows rather than returning true.
    const struct {
        const char *what;
        std::function<void()> end;
        bool box;      // shown in an error box
        bool passesOn; // the exception leaves run()
    } cases[] = {
        {"returns", [] {}, false, false},
        {"throws a KException", [] { throw KException("Disk gone", "EDatabaseError"); }, true, false},
        {"throws a std::exception", [] { throw std::runtime_error("bad"); }, true, false},
        {"runs out of memory", [] { throw std::bad_alloc(); }, true, false},
        {"throws something else", [] { throw 42; }, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        bool inside = false;
        // Checks, from inside the run, that the window is closed to commands and shows a busy
        // cursor.
        const auto body = [&](ImportProgress &) {
            // The window really was closed to commands while the run went.
            inside = true;
            EXPECT_TRUE(runner.running());
            EXPECT_FALSE(w.tools->isEnabled());
            EXPECT_FALSE(w.main.menuBar()->isEnabled());
            EXPECT_NE(QApplication::overrideCursor(), nullptr);
            c.end();
        };
        // A message answer is queued only where a box is expected, so pending() == 0 below proves
        // each box appeared.
        if (c.box)
            script.thenMessage();
        if (c.passesOn)
            EXPECT_THROW(runner.run(body), int);
        else
            EXPECT_TRUE(runner.run(body));
        EXPECT_TRUE(inside);
        EXPECT_FALSE(runner.running());
        EXPECT_TRUE(w.tools->isEnabled());
        EXPECT_TRUE(w.main.menuBar()->isEnabled());
        // The override cursor stack is back to empty, so no cursor pushed by run() was left
        // behind.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(runner.progressPanel()->isVisible());
        EXPECT_EQ(script.pending(), 0);
    }
    // One box per caught case, in case order. The KException, the std::exception and bad_alloc
    // each get their own title; the thrown int shows none.
    EXPECT_EQ(script.seen(), QStringList({"Catalogue error|Disk gone", "Kestrel|bad",
                                           "Out of memory|There is not enough memory to do this"}));
    // A next run starts as usual.
    bool ran = false;
    // A run after a rethrown exception still starts, so running() did not stay stuck.
    EXPECT_TRUE(runner.run([&](ImportProgress &) { ran = true; }));
    EXPECT_TRUE(ran);
}
