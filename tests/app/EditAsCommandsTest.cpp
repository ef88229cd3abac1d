/*
 * Tests the two Edit As context commands on a grid cell. Selecting a cell loads its text into the
 * editor memo. A dialog answer is queued on the ScriptedRunner before the command fires, and the
 * result is then checked in both the page cell and the editor. Each test builds a fresh window
 * holding a header cell at column 5 row 0 and a value cell at column 5 row 1.
 */
#include "app/ufrmMain.h"
#include "common/KException.h"
#include "sheetview/SheetGridView.h"
#include "workbook/Workbook.h"
#include "sheetview/ufrmEditAsBaseParam.h"
#include "sheetview/ufrmEditAsParam.h"
#include "support/ScriptedRunner.h"
#include "support/WindowSteps.h"
#include "ui/OkCancelFrame.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Lower-case id and six fields; an OK with no edits is expected to return "R" and eleven fields
// ending in SKIP.
const QString kHeader = QStringLiteral("r|Resistance|Ohm|||F");
// Padded with spaces on purpose: OK is expected to trim each part and upper-case only the name
// part.
const QString kValue = QStringLiteral(" open drain | 25 C | mA ");

// The dir is declared before the window, so it is destroyed last and the folder still exists while
// the window is torn down.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> w;
    Fixture()
    {
        w = std::make_unique<TfrmMain>(dir.path());
        w->show();
        Page &p = page();
        p.setCellText(0, 0, "Name");
        p.setCellText(5, 0, kHeader);
        p.setCellText(5, 1, kValue);
        QApplication::processEvents();
    }
    Page &page() { return *w->workbook()->activePage(); }
    QString editor() const { return w->MainSpreadSheetBookMemo->toPlainText(); }
    // The click goes through the grid as a user's would, which is what loads the cell into the
    // editor.
    void select(int col, int row) { windowsteps::clickCell(*w, col, row); }
    // Triggers a context menu command as a person does: only when enabled.
    void command(const char *name) { windowsteps::triggerEnabled(*w, name); }
};

// Clicks the frame's OK button rather than calling accept(), so the dialog's own OK handling runs.
void pressOk(QDialog &d) { d.findChild<T_frmOkCancel *>()->okButton()->click(); }

} // namespace

TEST(EditAsCommands, OkWritesTheCellAndTheEditor)
{
    Fixture f;
    ScriptedRunner script;

    f.select(5, 0);
    ASSERT_EQ(f.editor(), kHeader);
    // Queued before the command because the dialog is modal: the script answers it while the
    // command is still waiting.
    script.thenDialog<TfrmEditAsBaseParam>([](TfrmEditAsBaseParam &d) {
        EXPECT_EQ(d.UPID_TextEdit->text(), "R");
        EXPECT_EQ(d.UnitPrefix_TextEdit->text(), "Ohm");
        d.SkipParam_CheckBox->click();
        pressOk(d);
    });
    f.command("pmiEditAsBaseParam");
    // The six original fields plus four empty ones and SKIP, from ticking the skip box.
    EXPECT_EQ(f.page().cellText(5, 0), "R|Resistance|Ohm|||F|||||SKIP");
    EXPECT_EQ(f.editor(), "R|Resistance|Ohm|||F|||||SKIP");

    f.select(5, 1);
    script.thenDialog<TfrmEditAsParam>([](TfrmEditAsParam &d) {
        EXPECT_EQ(d.Name_TextEdit->text(), "OPEN DRAIN");
        pressOk(d);
    });
    f.command("pmiEditAsParam");
    // " open drain | 25 C | mA " becomes "OPEN DRAIN|25 C|mA": each part is trimmed and the name
    // is upper-cased.
    EXPECT_EQ(f.page().cellText(5, 1), "OPEN DRAIN|25 C|mA");
    EXPECT_EQ(f.editor(), "OPEN DRAIN|25 C|mA");

    // The cell is released: typing in the editor writes the cell again.
    QTest::keyClicks(f.w->MainSpreadSheetBookMemo, "X");
    EXPECT_EQ(f.page().cellText(5, 1), f.editor());
    EXPECT_TRUE(f.page().cellText(5, 1).contains(u'X'));
}

TEST(EditAsCommands, CancelAndEscapeLeaveTheCellAlone)
{
    Fixture f;
    ScriptedRunner script;
    f.select(5, 0);
    script.thenDialog<TfrmEditAsBaseParam>([](TfrmEditAsBaseParam &d) {
        d.Name_TextEdit->setText("changed");
        d.findChild<T_frmOkCancel *>()->cancelButton()->click();
    });
    f.command("pmiEditAsBaseParam");
    EXPECT_EQ(f.page().cellText(5, 0), kHeader);
    EXPECT_EQ(f.editor(), kHeader);

    f.select(5, 1);
    script.thenEscape();
    f.command("pmiEditAsParam");
    EXPECT_EQ(f.page().cellText(5, 1), kValue);
    EXPECT_EQ(f.editor(), kValue);
}

TEST(EditAsCommands, AFailingDialogIsReportedAndTheCellReleased)
{
    Fixture f;
    ScriptedRunner script;
    f.select(5, 1);
    // Rejects first so the dialog closes, then throws from inside the modal loop.
    script.then([](QDialog &d) {
        d.reject();
        throw KException("dialog broke", "EDialogError");
    });
    script.thenMessage(QMessageBox::Ok);
    f.command("pmiEditAsParam");
    // The script records a box as "title|text"; here the exception's type name and message.
    EXPECT_EQ(script.seen().last(), "EDialogError|dialog broke");
    EXPECT_EQ(f.page().cellText(5, 1), kValue);

    QTest::keyClicks(f.w->MainSpreadSheetBookMemo, "Y");
    EXPECT_EQ(f.page().cellText(5, 1), f.editor());
    // One character longer than kValue: the cell kept its old text and took the typed key, so it
    // was released.
    EXPECT_EQ(f.page().cellText(5, 1).size(), kValue.size() + 1);
}
