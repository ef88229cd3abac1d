/*
 * Checks the cell editor under the grid in a window that is shown and made active, so that focus
 * changes can be observed. Keys that mean Tab must pass the focus on rather than type into the
 * cell, while a tab already present in a cell's text must survive further typing.
 */
#include "app/ufrmMain.h"
#include "sheetview/SheetGridView.h"
#include "workbook/Workbook.h"
#include "support/ScriptedRunner.h"
#include "support/WindowSteps.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> w;
    Fixture()
    {
        w = std::make_unique<TfrmMain>(dir.path());
        w->show();
        QApplication::setActiveWindow(w.get());
        QApplication::processEvents();
    }
    void select(int col, int row) { windowsteps::clickCell(*w, col, row); }
};

} // namespace

TEST(CellEditor, TabAndShiftTabMoveTheFocusAndLeaveTheCellAlone)
{
    Fixture f;
    Page &p = f.w->workbook()->page(0);
    p.setCellText(1, 1, "value");
    f.select(1, 1);
    QPlainTextEdit *memo = f.w->MainSpreadSheetBookMemo;
    // Plain Tab, Backtab with Shift and Tab with Shift are all tried, covering each way a backward
    // tab may arrive.
    for (auto [key, mods] : {std::pair{Qt::Key_Tab, Qt::KeyboardModifiers()},
                             std::pair{Qt::Key_Backtab, Qt::KeyboardModifiers(Qt::ShiftModifier)},
                             std::pair{Qt::Key_Tab, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        SCOPED_TRACE(QKeySequence(key | mods).toString().toStdString());
        memo->setFocus();
        // With the cursor at the end, an inserted tab would land after "value" and show in both
        // the cell and the editor.
        memo->moveCursor(QTextCursor::End);
        ASSERT_TRUE(memo->hasFocus());
        QTest::keyClick(memo, key, mods);
        EXPECT_FALSE(memo->hasFocus()) << "the focus moved on";
        EXPECT_EQ(p.cellText(1, 1), "value");
        EXPECT_EQ(memo->toPlainText(), "value");
    }
}

TEST(CellEditor, ATabFromAFileSurvivesEditing)
{
    Fixture f;
    Page &p = f.w->workbook()->page(0);
    p.setCellText(0, 1, "a\tb");
    f.select(0, 1);
    QPlainTextEdit *memo = f.w->MainSpreadSheetBookMemo;
    EXPECT_EQ(memo->toPlainText(), "a\tb");
    memo->setFocus();
    memo->moveCursor(QTextCursor::End);
    QTest::keyClick(memo, Qt::Key_C);
    EXPECT_EQ(p.cellText(0, 1), "a\tbc");
}
