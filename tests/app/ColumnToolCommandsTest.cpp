// The column tools and Undo/Redo as a person uses them in the window: menu
// entries, dialogs, messages, the cell editor, and every kind of step.
#include "app/ufrmMain.h"
#include "workbook/CellHistory.h"
#include "sheetview/SheetGridView.h"
#include "workbook/Workbook.h"
#include "sheetview/ufrmEditAsParam.h"
#include "support/ScriptedRunner.h"
#include "support/WindowSteps.h"
#include "tools/ufrmExplodeColumn.h"
#include "tools/ufrmFastReplace.h"
#include "ui/OkCancelFrame.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// A shown window whose active page holds a header row and three data rows; the trailing space in
// "0805 " and the pipe-separated values in column 5 give the tools varied input.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> w;
    Fixture()
    {
        // Both tool value sets are shared globals outside the window; clearing them keeps one
        // test's choices out of the next.
        FastReplaceValues = {};
        ExplodeColumnValues = {};
        w = std::make_unique<TfrmMain>(dir.path());
        w->show();
        // Four rows of six columns, indexed row first here, while setCellText takes the column and
        // then the row.
        const char *rows[][6] = {
            {"Name", "Case", "", "", "", "R|Resistance|Ohm"},
            {"R1", "0805", "", "", "", "1|T=25;2|T=85;3"},
            {"R2", "0805 ", "", "", "", ""},
            {"R3", "1206", "", "", "", ""},
        };
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 6; ++c)
                page().setCellText(c, r, QString::fromUtf8(rows[r][c]));
        QApplication::processEvents();
    }
    Page &page() { return *w->workbook()->activePage(); }
    CellHistory &history() { return w->workbook()->history(); }
    QString editor() const { return w->MainSpreadSheetBookMemo->toPlainText(); }
    QAction *action(const char *name) { return w->findChild<QAction *>(name); }
    void select(int col, int row) { windowsteps::clickCell(*w, col, row); }
    // As a person does: only an enabled entry can be chosen.
    void command(const char *name) { windowsteps::triggerEnabled(*w, name); }
};

// Presses OK through the T_frmOkCancel frame embedded in the dialog.
void pressOk(QDialog &d) { d.findChild<T_frmOkCancel *>()->okButton()->click(); }

} // namespace

TEST(ColumnToolCommands, EditMenuComesLastAndStartsDisabled)
{
    Fixture f;
    const QList<QAction *> menus = f.w->menuBar()->actions();
    ASSERT_FALSE(menus.isEmpty());
    EXPECT_EQ(menus.last()->text(), "&Edit");
    // The Edit menu holds Undo and Redo only, in that order.
    EXPECT_EQ(menus.last()->menu()->actions(), QList<QAction *>({f.action("mmiUndo"), f.action("mmiRedo")}));
    EXPECT_EQ(f.action("mmiUndo")->shortcut(), QKeySequence("Ctrl+Z"));
    EXPECT_EQ(f.action("mmiRedo")->shortcut(), QKeySequence("Ctrl+Y"));
    // With no history yet, both entries start disabled.
    EXPECT_FALSE(f.action("mmiUndo")->isEnabled());
    EXPECT_FALSE(f.action("mmiRedo")->isEnabled());
}

TEST(ColumnToolCommands, AToolRunIsOneStepThatUndoAndRedoTakeBackAndRepeat)
{
    Fixture f;
    // Column 1, row 2 is "0805 ", so the editor shows that cell before the tool runs.
    f.select(1, 2);
    ASSERT_EQ(f.editor(), "0805 ");
    ScriptedRunner script;
    script.thenDialog<TfrmExplodeColumn>([](TfrmExplodeColumn &d) {
        // Items read "[index] header", so item 5 is column 5's header.
        EXPECT_EQ(d.ExplodeColumnName_ComboBox->itemText(5), "[5] R|Resistance|Ohm");
        d.ExplodeColumnName_ComboBox->setCurrentIndex(1);
        // Splitting Case at each "0" from column 1 on: "0805 " gives "", "8" and "5 ", so the cell
        // becomes empty and column 2 gets "8"; "1206" gives "12" and "6".
        d.DividerStr_TextEdit->setText("0");
        d.StartResultColumn_ComboBox->setCurrentIndex(1);
        pressOk(d);
    });
    script.thenMessage();
    QSignalSpy data(f.w->MainSpreadSheetBook->model(), &QAbstractItemModel::dataChanged);
    f.command("pmiExplodeColumn");
    // Three records, one for each data row below the header.
    EXPECT_EQ(script.seen().last(), "Information|Explode 3 record(s)!");
    EXPECT_EQ(data.count(), 1); // one repaint for the whole run
    EXPECT_EQ(f.page().cellText(1, 2), "");
    EXPECT_EQ(f.page().cellText(2, 2), "8");
    EXPECT_EQ(f.editor(), ""); // the editor follows the active cell
    EXPECT_TRUE(f.action("mmiUndo")->isEnabled());
    EXPECT_EQ(f.action("mmiUndo")->text(), "&Undo Explode Column");

    f.command("mmiUndo");
    EXPECT_EQ(f.page().cellText(1, 2), "0805 ");
    EXPECT_EQ(f.page().cellText(2, 2), "");
    // Undo restores the column count as well as the cell texts.
    EXPECT_EQ(f.page().columnCount(), 6);
    EXPECT_EQ(f.editor(), "0805 ");
    EXPECT_FALSE(f.action("mmiUndo")->isEnabled());
    EXPECT_TRUE(f.action("mmiRedo")->isEnabled());

    f.command("mmiRedo");
    // Redo puts the split back, so the "6" from "1206" returns to column 2, row 3.
    EXPECT_EQ(f.page().cellText(2, 3), "6");
    EXPECT_EQ(f.editor(), "");

    // The tools from their menus: Fast Replace with its message.
    script.thenDialog<TfrmFastReplace>([](TfrmFastReplace &d) {
        d.ReplaceColumnName_ComboBox->setCurrentIndex(0);
        d.SourceStr_TextEdit->setText("r2");
        d.ReplaceStr_TextEdit->setText("R-two");
        pressOk(d);
    });
    script.thenMessage();
    f.command("pmiFastReplace");
    EXPECT_EQ(script.seen().last(), "Information|Replaced by 1 record(s)!");
    script.thenMessage();
    // Fills empty cells from the cell above them; row 3 of column 5 receives the R1 text.
    f.command("pmiDublicateEmptyStrfromUpCells");
    EXPECT_EQ(script.seen().last(), "Information|Dulicated 3 record(s)!");
    EXPECT_EQ(f.page().cellText(5, 3), "1|T=25;2|T=85;3");
    // Three steps: the redone explode, the replace and the duplicate; two Undos take back only the
    // last two.
    EXPECT_EQ(f.history().count(), 3);
    f.command("mmiUndo");
    f.command("mmiUndo");
    EXPECT_EQ(f.page().cellText(0, 2), "R2");
    EXPECT_EQ(f.page().cellText(5, 3), "");
    EXPECT_EQ(f.page().cellText(2, 3), "6"); // the explode stays
}

TEST(ColumnToolCommands, EditorTypingGridEditsEditAsAndGroupingAreOneStepEach)
{
    Fixture f;
    ScriptedRunner script;

    // Typing in the cell editor: one step per cell until another cell is chosen.
    f.select(0, 1);
    f.w->MainSpreadSheetBookMemo->setFocus();
    f.w->MainSpreadSheetBookMemo->moveCursor(QTextCursor::End);
    // Three keys typed into one cell make a single step.
    QTest::keyClicks(f.w->MainSpreadSheetBookMemo, "abc");
    EXPECT_EQ(f.page().cellText(0, 1), "R1abc");
    EXPECT_EQ(f.history().count(), 1);
    // Ctrl+Z in the editor is the window's Undo: the cell and the editor go back.
    QTest::keyClick(f.w->MainSpreadSheetBookMemo, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.page().cellText(0, 1), "R1");
    EXPECT_EQ(f.editor(), "R1");
    QTest::keyClick(f.w->MainSpreadSheetBookMemo, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(f.page().cellText(0, 1), "R1abc");
    EXPECT_EQ(f.editor(), "R1abc");

    // An edit in the grid.
    f.select(0, 3);
    // A key on the grid's viewport opens its inline editor starting with that letter, and then
    // "ew" and Return commit "new" as one step.
    QTest::keyClick(f.w->MainSpreadSheetBook->viewport(), Qt::Key_N);
    QApplication::processEvents();
    auto *cellEditor = f.w->MainSpreadSheetBook->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(cellEditor, nullptr);
    QTest::keyClicks(cellEditor, "ew");
    QTest::keyClick(cellEditor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(f.page().cellText(0, 3), "new");
    EXPECT_EQ(f.history().count(), 2);

    // Delete over a selection of cells.
    f.select(1, 1);
    // Shift-click extends the selection to row 3 of column 1 (the model index takes the row
    // first), so Delete clears rows 1 to 3 as one step.
    QTest::mouseClick(f.w->MainSpreadSheetBook->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      f.w->MainSpreadSheetBook->visualRect(f.w->MainSpreadSheetBook->model()->index(3, 1)).center());
    QTest::keyClick(f.w->MainSpreadSheetBook, Qt::Key_Delete);
    EXPECT_EQ(f.page().cellText(1, 2), "");
    EXPECT_EQ(f.history().count(), 3);

    // Edit As.
    f.select(5, 1);
    script.thenDialog<TfrmEditAsParam>([](TfrmEditAsParam &d) {
        d.Name_TextEdit->setText("7");
        pressOk(d);
    });
    f.command("pmiEditAsParam");
    EXPECT_EQ(f.history().count(), 4);
    // Kept so the test can check below that Undo restores the text from before Edit As.
    const QString edited = f.page().cellText(5, 1);

    // Grouping the active cell, shown in the editor at once.
    f.page().setCellText(5, 2, "1|a;2|b");
    f.select(5, 2);
    f.command("pmiGroupSV");
    // Grouping "1|a;2|b" joins the keys with ";" and the values with a space.
    EXPECT_EQ(f.page().cellText(5, 2), "1;2|a b");
    EXPECT_EQ(f.editor(), "1;2|a b");
    EXPECT_EQ(f.history().count(), 5);

    // Back through every step, in order.
    f.command("mmiUndo");
    EXPECT_EQ(f.page().cellText(5, 2), "1|a;2|b");
    f.command("mmiUndo");
    EXPECT_NE(f.page().cellText(5, 1), edited);
    EXPECT_EQ(f.page().cellText(5, 1), "1|T=25;2|T=85;3");
    f.command("mmiUndo");
    EXPECT_EQ(f.page().cellText(1, 2), "0805 ");
    EXPECT_EQ(f.page().cellText(1, 3), "1206");
    f.command("mmiUndo");
    EXPECT_EQ(f.page().cellText(0, 3), "R3");
    f.command("mmiUndo");
    EXPECT_EQ(f.page().cellText(0, 1), "R1");
    // After five Undos the history is back at its start, so Undo is disabled.
    EXPECT_FALSE(f.action("mmiUndo")->isEnabled());
}

TEST(ColumnToolCommands, OpeningAWorkbookStartsANewHistory)
{
    Fixture f;
    f.select(0, 1);
    f.w->MainSpreadSheetBookMemo->setFocus();
    QTest::keyClicks(f.w->MainSpreadSheetBookMemo, "x");
    ASSERT_TRUE(f.action("mmiUndo")->isEnabled());
    ScriptedRunner script;
    // Discard answers the unsaved-changes question before the file dialog; KL_TEST_DATA must point
    // at the test data.
    script.thenMessage(QMessageBox::Discard); // the typed x is not saved
    script.thenFile(qEnvironmentVariable("KL_TEST_DATA") + "/demo/demo_import.xls");
    f.w->OpenXLS_ToolButtonClick();
    // The two entries are the discard box and the file dialog.
    ASSERT_EQ(script.seen().size(), 2);
    EXPECT_FALSE(f.action("mmiUndo")->isEnabled());
    EXPECT_FALSE(f.action("mmiRedo")->isEnabled());
}

TEST(ColumnToolCommands, EntriesWithoutActionDoNothing)
{
    Fixture f;
    ScriptedRunner script; // any dialog would fail the test
    f.select(5, 1);
    // These entries act on nothing: no step is recorded and no dialog or box opens.
    for (const char *name : {"pmiDeleteElementTypesFromList", "pmiUpdateDataOnExist", "pmiReplaceColTemplates"})
        f.command(name);
    EXPECT_EQ(f.history().count(), 0);
    EXPECT_TRUE(script.seen().isEmpty());
    // pmiReplaceTemplate is disabled, so it cannot be chosen at all.
    EXPECT_FALSE(f.action("pmiReplaceTemplate")->isEnabled());
    // The tool entries sit in their menus.
    EXPECT_TRUE(f.w->Replace_PopupMenu->actions().contains(f.action("pmiFastReplace")));
    EXPECT_EQ(f.action("pmiStringFunct")->menu()->actions(),
              QList<QAction *>({f.action("pmiExplodeColumn"), f.action("pmiExtractParam"),
                                f.action("pmiConvertsSetValueToRange")}));
}
