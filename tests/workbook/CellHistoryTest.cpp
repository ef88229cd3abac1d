// Undo and redo over the workbook's cells: steps, merging of typing,
// the redo tail, new histories, limits and rollback.
#include "common/KException.h"
#include "workbook/CellHistory.h"
#include "workbook/Workbook.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

void edit(Workbook &b, int col, int row, const QString &text, const QString &key = QString())
{
    const CellChangeScope s(b, "edit", key);
    b.page(0).setCellText(col, row, text);
}

} // namespace

TEST(CellHistory, UndoAndRedoPutBackWholeCells)
{
    Workbook b;
    Page &p = b.page(0);
    p.setCellNumber(0, 0, 2.5, "2.5");
    CellStyle bold;
    bold.bold = true;
    p.setCellStyle(1, 0, bold);
    p.setCellText(1, 0, "styled");
    EXPECT_EQ(b.history().count(), 0); // writes outside a scope are not recorded
    QSignalSpy changed(&b.history(), &CellHistory::changed);
    {
        const CellChangeScope s(b, "step");
        p.setCellText(0, 0, "text now");
        p.setCellText(1, 0, "");
        p.setCellText(2, 3, "new cell");
        p.setCellText(2, 3, "written twice");
    }
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(b.history().canUndo());
    EXPECT_FALSE(b.history().canRedo());
    EXPECT_EQ(b.history().undoText(), "step");

    b.history().undo();
    EXPECT_EQ(p.cellKind(0, 0), CellKind::Number);
    EXPECT_EQ(p.cellNumber(0, 0), 2.5);
    EXPECT_EQ(p.cellText(1, 0), "styled");
    EXPECT_TRUE(p.cellStyle(1, 0).bold);
    EXPECT_FALSE(p.findCell(2, 3).has_value());
    EXPECT_EQ(p.rowCount(), 1);
    EXPECT_EQ(p.columnCount(), 2);
    EXPECT_FALSE(b.history().canUndo());
    EXPECT_EQ(b.history().redoText(), "step");

    b.history().redo();
    EXPECT_EQ(p.cellText(0, 0), "text now");
    EXPECT_EQ(p.cellKind(0, 0), CellKind::Text);
    EXPECT_EQ(p.cellText(1, 0), "");
    EXPECT_TRUE(p.cellStyle(1, 0).bold); // the style was never part of the change
    EXPECT_EQ(p.cellText(2, 3), "written twice");
    EXPECT_EQ(p.rowCount(), 4);
    // Nothing more to redo; undo and redo at the ends do nothing.
    b.history().redo();
    EXPECT_EQ(p.cellText(2, 3), "written twice");
}

TEST(CellHistory, ANewStepDropsTheRedoTailAndEmptyScopesAreNoSteps)
{
    Workbook b;
    edit(b, 0, 1, "a");
    edit(b, 0, 1, "b");
    edit(b, 0, 1, "c");
    EXPECT_EQ(b.history().count(), 3);
    b.history().undo();
    b.history().undo();
    EXPECT_EQ(b.page(0).cellText(0, 1), "a");
    edit(b, 0, 2, "other");
    EXPECT_EQ(b.history().count(), 2);
    EXPECT_FALSE(b.history().canRedo());
    { const CellChangeScope nothing(b, "nothing"); }
    edit(b, 0, 2, "other"); // the same text: no change, no step
    EXPECT_EQ(b.history().count(), 2);
    b.history().undo();
    b.history().undo();
    EXPECT_EQ(b.page(0).cellText(0, 1), "");
    EXPECT_EQ(b.page(0).cellText(0, 2), "");
}

TEST(CellHistory, RedoReplaysEachStepsOwnResultAcrossRounds)
{
    // Every step rewrites the same cell, so a step that kept another step's
    // result would show here.
    Workbook b;
    const QStringList texts = {"one", "two", "three"};
    for (const QString &t : texts)
        edit(b, 3, 3, t);
    for (int round = 0; round < 2; ++round) {
        for (int i = int(texts.size()) - 1; i >= 0; --i) {
            b.history().undo();
            EXPECT_EQ(b.page(0).cellText(3, 3), i ? texts[i - 1] : QString()) << round << i;
        }
        EXPECT_FALSE(b.page(0).findCell(3, 3).has_value());
        for (const QString &t : texts) {
            b.history().redo();
            EXPECT_EQ(b.page(0).cellText(3, 3), t) << round;
        }
    }
}

TEST(CellHistory, TypingInOneCellMergesUntilClosed)
{
    Workbook b;
    edit(b, 0, 0, "H", "editor");
    edit(b, 0, 0, "He", "editor");
    edit(b, 0, 0, "Hel", "editor");
    EXPECT_EQ(b.history().count(), 1);
    edit(b, 1, 0, "x", "editor"); // another cell: a new step
    EXPECT_EQ(b.history().count(), 2);
    b.history().closeMerge();
    edit(b, 1, 0, "xy", "editor");
    edit(b, 1, 0, "xyz", "editor");
    EXPECT_EQ(b.history().count(), 3);
    edit(b, 1, 0, "xyz!", "other key");
    EXPECT_EQ(b.history().count(), 4);

    b.history().undo();
    EXPECT_EQ(b.page(0).cellText(1, 0), "xyz");
    b.history().undo();
    EXPECT_EQ(b.page(0).cellText(1, 0), "x");
    b.history().undo();
    b.history().undo();
    EXPECT_EQ(b.page(0).cellText(0, 0), "");
    b.history().redo();
    EXPECT_EQ(b.page(0).cellText(0, 0), "Hel");
    // After an undo, typing starts a new step rather than merging.
    edit(b, 0, 0, "Help", "editor");
    EXPECT_EQ(b.history().count(), 2);
    b.history().undo();
    EXPECT_EQ(b.page(0).cellText(0, 0), "Hel");
}

TEST(CellHistory, OpeningOrClearingStartsANewHistory)
{
    Workbook b;
    edit(b, 0, 0, "a");
    Workbook other;
    other.page(0).setCellText(0, 0, "loaded");
    b.replaceWith(other);
    EXPECT_EQ(b.history().count(), 0);
    b.history().undo(); // nothing to undo: the loaded text stays
    EXPECT_EQ(b.page(0).cellText(0, 0), "loaded");

    edit(b, 0, 0, "b");
    b.clearAll();
    EXPECT_FALSE(b.history().canUndo());
    b.addPage("P");
    edit(b, 0, 0, "c");
    b.history().clear();
    EXPECT_FALSE(b.history().canUndo());
    EXPECT_EQ(b.page(0).cellText(0, 0), "c");
}

TEST(CellHistory, ScopesNestAndAFailureRollsBack)
{
    Workbook b;
    Page &p = b.page(0);
    p.setCellText(0, 0, "keep");
    {
        const CellChangeScope outer(b, "outer");
        p.setCellText(0, 0, "1");
        {
            const CellChangeScope inner(b, "inner");
            p.setCellText(1, 0, "2");
        }
        EXPECT_EQ(b.history().count(), 0); // the inner scope ends nothing
    }
    EXPECT_EQ(b.history().count(), 1);
    EXPECT_EQ(b.history().undoText(), "outer");

    QSignalSpy many(&b, &Workbook::cellsChanged);
    QSignalSpy one(&b, &Workbook::cellChanged);
    try {
        const CellChangeScope s(b, "fails");
        p.setCellText(0, 0, "half");
        p.setCellText(5, 9, "done");
        p.setCellText(Page::MaxCols, 0, "outside"); // throws
    } catch (const KException &) {
    }
    EXPECT_EQ(p.cellText(0, 0), "1");
    EXPECT_FALSE(p.findCell(5, 9).has_value());
    EXPECT_EQ(b.history().count(), 1);
    EXPECT_FALSE(b.inCellChanges());
    // The grid hears once of the block of cells put back, so it shows no
    // cell of the failed step.
    ASSERT_EQ(many.count(), 1);
    EXPECT_EQ(many[0][0].toInt(), 0);
    EXPECT_EQ(many[0][1].toRect(), QRect(QPoint(0, 0), QPoint(5, 9)));
    EXPECT_EQ(one.count(), 0);
    // Undo and redo are refused while a scope is open.
    {
        const CellChangeScope open(b, "open");
        b.history().undo();
        EXPECT_EQ(p.cellText(0, 0), "1");
    }
}

TEST(CellHistory, OldStepsGoBeyondTheLimits)
{
    Workbook b;
    for (int i = 0; i < CellHistory::MaxSteps + 20; ++i)
        edit(b, 0, 1, QString::number(i));
    EXPECT_EQ(b.history().count(), CellHistory::MaxSteps);
    int undone = 0;
    while (b.history().canUndo()) {
        b.history().undo();
        ++undone;
    }
    EXPECT_EQ(undone, CellHistory::MaxSteps);
    EXPECT_EQ(b.page(0).cellText(0, 1), "19"); // the 20 oldest steps are gone

    // Beyond the budget of cells the oldest steps go, but the newest step
    // is kept whole however large it is.
    Workbook big;
    big.history().setLimits(100, 50);
    edit(big, 0, 0, "first");
    {
        const CellChangeScope s(big, "thirty");
        for (int r = 1; r <= 30; ++r)
            big.page(0).setCellText(1, r, "v");
    }
    EXPECT_EQ(big.history().count(), 2);
    {
        const CellChangeScope s(big, "forty");
        for (int r = 1; r <= 40; ++r)
            big.page(0).setCellText(2, r, "w");
    }
    EXPECT_EQ(big.history().count(), 1);
    EXPECT_EQ(big.history().changeCount(), 40);
    {
        const CellChangeScope s(big, "sixty");
        for (int r = 1; r <= 60; ++r)
            big.page(0).setCellText(3, r, "x");
    }
    EXPECT_EQ(big.history().count(), 1);
    EXPECT_EQ(big.history().undoText(), "sixty");
    big.history().undo();
    EXPECT_EQ(big.page(0).cellText(3, 60), "");
    EXPECT_EQ(big.page(0).cellText(2, 40), "w");
}

// Whether the workbook holds changes not saved, after each sequence of
// actions: e edit a new cell, t type into A1 (merging), s save, u undo,
// r redo, c clear (new workbook), l limit the history to two steps.
TEST(CellHistory, KnowsWhetherTheCellsDifferFromTheSavedState)
{
    struct Case {
        const char *actions;
        bool modified;
    };
    const Case cases[] = {
        {"", false},
        {"e", true},
        {"es", false},
        {"esu", true},    // undo past the save
        {"esur", false},  // and back
        {"eesuu", true},
        {"eseu", false},  // the step after the save undone
        {"esue", true},   // the saved state was on the dropped redo tail
        {"esueu", true},
        {"tst", true},    // typing on after a save is a new step
        {"tstu", false},
        {"ts", false},
        {"tt", true},
        {"ttu", false},   // merged typing is one step back to the start
        {"sl" "eee", true},
        {"sl" "eeeuuu", true}, // the saved state fell off the limit
        {"eeesc", false},
        {"eeec", false},  // a new workbook holds nothing to save
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.actions);
        Workbook b;
        int n = 0;
        for (const char *a = c.actions; *a; ++a) {
            switch (*a) {
            case 'e': ++n; edit(b, 1, n, QStringLiteral("v%1").arg(n)); break;
            case 't': edit(b, 0, 0, QStringLiteral("t%1").arg(++n), "typing"); break;
            case 's': b.setSaved("saved.xls"); break;
            case 'u': b.history().undo(); break;
            case 'r': b.history().redo(); break;
            case 'c': b.clearAll(); b.addPage("Sheet1"); break;
            case 'l': b.history().setLimits(2, 1000); break;
            }
        }
        EXPECT_EQ(b.isModified(), c.modified);
    }
}

TEST(CellHistory, SavingOrClearingSaysWhetherTheStateChanged)
{
    Workbook b;
    QSignalSpy changed(&b.history(), &CellHistory::changed);
    edit(b, 0, 0, "x");
    EXPECT_EQ(changed.count(), 1);
    b.setSaved("a.xls");
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(b.filePath(), "a.xls");
    b.setSaved("a.xls"); // nothing new
    EXPECT_EQ(changed.count(), 2);
    b.clearAll();
    EXPECT_TRUE(b.filePath().isEmpty());
}

// The cells an undo or redo changed, as the fewest rectangles that cover
// exactly them.
TEST(CellHistory, TellsWhichCellsTheLastUndoOrRedoChanged)
{
    Workbook b;
    b.addPage("Second");
    EXPECT_EQ(b.history().lastAppliedPage(), -1);
    {
        const CellChangeScope s(b, "tool");
        Page &p = b.page(1);
        for (int r = 1; r <= 5; ++r) {
            p.setCellText(2, r, "c");
            p.setCellText(3, r, "d");
        }
        p.setCellText(2, 9, "apart");
        p.setCellText(7, 0, "alone");
        p.setCellText(2, 3, "twice");
    }
    b.history().undo();
    EXPECT_EQ(b.history().lastAppliedPage(), 1);
    EXPECT_EQ(b.history().lastAppliedRanges(),
              (QList<QRect>{QRect(2, 1, 2, 5), QRect(2, 9, 1, 1), QRect(7, 0, 1, 1)}));
    edit(b, 4, 4, "page 0");
    b.history().undo();
    b.history().redo();
    EXPECT_EQ(b.history().lastAppliedPage(), 0);
    EXPECT_EQ(b.history().lastAppliedRanges(), QList<QRect>{QRect(4, 4, 1, 1)});
}
