#pragma once
// Steps a test takes on Kestrel's main window as a person does. Only the
// tests that link the Kestrel application include this header.

#include "app/ufrmMain.h"
#include "db/ufrmSelectClass.h"
#include "sheetview/SheetGridView.h"
#include "support/ScriptedRunner.h"

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace windowsteps {

// Clicks cell (col, row) of the window's grid.
inline void clickCell(TfrmMain &w, int col, int row)
{
    SheetGridView *g = w.MainSpreadSheetBook;
    const QModelIndex i = g->model()->index(row, col);
    g->scrollTo(i);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(i).center());
}

// Whether the window's command `name` (an action or a tool button) is
// enabled; a command that does not exist fails the test.
inline bool enabled(TfrmMain &w, const QString &name)
{
    if (auto *a = w.findChild<QAction *>(name))
        return a->isEnabled();
    if (auto *b = w.findChild<QToolButton *>(name))
        return b->isEnabled();
    ADD_FAILURE() << "no command " << name.toStdString();
    return false;
}

// Triggers the window's action `name`: only an enabled entry can be chosen.
inline void triggerEnabled(TfrmMain &w, const char *name)
{
    QAction *a = w.findChild<QAction *>(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
}

// Chooses the class `name` in the Select Class dialog of the tool button.
inline void selectClass(TfrmMain &w, ScriptedRunner &script, const QString &name)
{
    script.thenDialog<TfrmSelectClass>([name](TfrmSelectClass &d) {
        const auto items = d.ClassList_ListView->findItems(name, Qt::MatchExactly, 0);
        ASSERT_EQ(items.size(), 1);
        d.ClassList_ListView->setCurrentItem(items.first());
        d.OkBtn->click();
    });
    w.SelectClass_ToolButtonClick();
}

} // namespace windowsteps
