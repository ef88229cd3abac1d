// A sheet larger than an .xls sheet (rows past 65,536, columns past IV) in
// the window: opened, edited, undone, changed by a column tool, saved as
// .xlsx and refused as .xls.
#include "app/ufrmMain.h"
#include "formats/XlsJson.h"
#include "sheetview/SheetGridView.h"
#include "support/ScriptedRunner.h"
#include "support/WindowSteps.h"
#include "tools/ufrmFastReplace.h"
#include "ui/OkCancelFrame.h"
#include "workbook/CellHistory.h"
#include "workbook/Workbook.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Reads a whole file so its bytes can be compared; a file that cannot be opened yields an empty
// array.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every cell (text, kind, number), width, height and merge of two pages.
void expectSamePage(const Page &a, const Page &b)
{
    EXPECT_EQ(a.caption(), b.caption());
    EXPECT_EQ(a.rowCount(), b.rowCount());
    EXPECT_EQ(a.columnCount(), b.columnCount());
    // Each page is flattened into strings of reference, text, kind and number in the order
    // forEachCell visits them, so a single list comparison covers every cell and a failure prints
    // the differing references.
    QStringList ca, cb;
    auto list = [](const Page &p, QStringList &out) {
        p.forEachCell([&](int row, const Cell &c) {
            // A cell with no kind and no text is skipped, so a blank placeholder present on only
            // one side does not count as a difference.
            if (c.kind != CellKind::Empty || !c.text.isEmpty())
                out << QStringLiteral("%1=%2/%3/%4")
                           .arg(XlsJson::cellRef(c.col, row), c.text)
                           .arg(int(c.kind))
                           .arg(c.number);
        });
    };
    list(a, ca);
    list(b, cb);
    EXPECT_EQ(ca, cb);
    // As shown: a row the file marks with the default height is the same row.
    for (const Page *p : {&a, &b}) {
        // The keys of both pages are walked, so a width or height set on only one side is still
        // compared against the other page's value.
        for (auto it = p->columnWidths().cbegin(); it != p->columnWidths().cend(); ++it)
            EXPECT_EQ(a.columnWidth(it.key()), b.columnWidth(it.key())) << "column " << it.key();
        for (auto it = p->rowHeights().cbegin(); it != p->rowHeights().cend(); ++it)
            EXPECT_EQ(a.rowHeight(it.key()), b.rowHeight(it.key())) << "row " << it.key();
    }
    EXPECT_EQ(a.mergedRanges(), b.mergedRanges());
}

// Builds a shown main window over a temporary directory and writes the supplier workbook there as
// supplier.xlsx; the window's own workbook stays separate until a test opens that file.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> w;
    Workbook supplier;
    Fixture()
    {
        // FastReplaceValues is shared state outside the window; clearing it first stops the Fast
        // Replace dialog from starting with values an earlier test left.
        FastReplaceValues = {};
        w = std::make_unique<TfrmMain>(dir.path());
        w->settings().ImportPath = dir.path();
        w->show();
        // A supplier's list: a header, a column past ZZ, rows past 65,536.
        Page &p = supplier.page(0);
        p.setCaption("Wide");
        p.setCellText(0, 0, "Name");
        p.setCellText(1, 0, "Case");
        // Columns are zero-based: A to Z are 0 to 25, and AA to ZZ follow as 26×26 more, so index
        // 701 is ZZ, well past the last .xls column IV at index 255.
        p.setCellText(701, 0, "Note"); // ZZ1
        p.setCellText(0, 1, "R1");
        // Row 69999 is the 70,000th row, so this number sits at C70000, beyond the 65,536 rows an
        // .xls sheet holds.
        p.setCellNumber(2, 69999, 3.5, "3.5");
        p.setCellText(0, 119999, "R120000");
        p.setCellText(1, 119999, "0805");
        p.setCellText(701, 119999, "far value");
        p.setCellText(16383, 1048575, "last cell");
        // A width, a height and a merge, all beyond the .xls range; the second test shows that
        // such formatting alone does not block an .xls save.
        p.setColumnWidth(300, 120);
        p.setRowHeight(100000, 30);
        p.addMergedRange(QRect(QPoint(300, 70000), QPoint(301, 70001)));
        supplier.saveToFile(path("supplier.xlsx"));
        QApplication::processEvents();
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    Workbook &book() { return *w->workbook(); }
    Page &page() { return *book().activePage(); }
    QString editor() const { return w->MainSpreadSheetBookMemo->toPlainText(); }
    // Goes through windowsteps so that only an enabled command can be triggered, as from the menu.
    void command(const char *name) { windowsteps::triggerEnabled(*w, name); }
};

} // namespace

TEST(BigPageCommands, OpenEditUndoToolAndSaveAsXlsxKeepEveryCell)
{
    Fixture f;
    ScriptedRunner script;
    script.thenFile(f.path("supplier.xlsx"));
    f.w->OpenXLS_ToolButtonClick();
    // seen holds one entry per dialog or box the runner answered; exactly one here means opening
    // from a fresh window asked for nothing but the file.
    ASSERT_EQ(script.seen().size(), 1) << script.seen().join('\n').toStdString();
    expectSamePage(f.supplier.page(0), f.page());
    // The grid model takes the row first in index(row, col), the reverse of Page's (col, row)
    // order.
    const QAbstractItemModel *grid = f.w->MainSpreadSheetBook->model();
    EXPECT_EQ(grid->index(119999, 701).data().toString(), "far value");
    EXPECT_EQ(grid->index(1048575, 16383).data().toString(), "last cell");
    EXPECT_EQ(grid->headerData(701, Qt::Horizontal).toString(), "ZZ");
    // Row headers are one-based, so row index 119999 is labelled 120000.
    EXPECT_EQ(grid->headerData(119999, Qt::Vertical).toString(), "120000");

    // The cell editor on ZZ120000, then Undo.
    windowsteps::clickCell(*f.w, 701, 119999);
    EXPECT_EQ(f.editor(), "far value");
    QPlainTextEdit *memo = f.w->MainSpreadSheetBookMemo;
    memo->setFocus();
    // End then X appends to the text, and the edit reaches both the page and the grid model at
    // once.
    QTest::keyClick(memo, Qt::Key_End);
    QTest::keyClick(memo, Qt::Key_X);
    EXPECT_EQ(f.page().cellText(701, 119999), "far valuex");
    EXPECT_EQ(grid->index(119999, 701).data().toString(), "far valuex");
    f.command("mmiUndo");
    EXPECT_EQ(f.page().cellText(701, 119999), "far value");
    EXPECT_EQ(f.editor(), "far value");
    // Undoing the only edit returns the workbook to its opened state, so it no longer counts as
    // modified.
    EXPECT_FALSE(f.book().isModified());

    // A column tool on column ZZ reaches the rows past 65,536.
    script.thenDialog<TfrmFastReplace>([](TfrmFastReplace &d) {
        // The combo must list at least 702 columns for index 701 (ZZ) to exist.
        ASSERT_GT(d.ReplaceColumnName_ComboBox->count(), 701);
        d.ReplaceColumnName_ComboBox->setCurrentIndex(701);
        // The search text is upper case, so matching "far value" shows that the replace ignores
        // case; "Note" in ZZ1 does not match, hence one record.
        d.SourceStr_TextEdit->setText("FAR VALUE");
        d.ReplaceStr_TextEdit->setText("near value");
        d.findChild<T_frmOkCancel *>()->okButton()->click();
    });
    script.thenMessage();
    f.command("pmiFastReplace");
    EXPECT_EQ(script.seen().last(), "Information|Replaced by 1 record(s)!");
    EXPECT_EQ(f.page().cellText(701, 119999), "near value");
    EXPECT_EQ(f.page().cellText(701, 0), "Note");

    // Saving as .xlsx keeps every cell, width, height and merge past the .xls limits, and clears
    // the modified flag.
    script.thenFile(f.path("saved.xlsx"));
    f.w->SaveXLS_ToolButtonClick();
    Workbook back;
    back.loadFromFile(f.path("saved.xlsx"));
    ASSERT_EQ(back.pageCount(), 1);
    expectSamePage(f.page(), back.page(0));
    EXPECT_EQ(back.page(0).cellText(701, 119999), "near value");
    EXPECT_FALSE(f.book().isModified());
}

TEST(BigPageCommands, SavingAsXlsIsRefusedNamingTheFirstCellOutsideAndKeepsTheWorkbook)
{
    Fixture f;
    ScriptedRunner script;
    script.thenFile(f.path("supplier.xlsx"));
    f.w->OpenXLS_ToolButtonClick();
    // setActiveCell changes only the page; fillEditorFromActiveCell loads A2's "R1" into the
    // editor so the typed 5 makes "R15".
    f.page().setActiveCell(0, 1);
    f.w->fillEditorFromActiveCell();
    QPlainTextEdit *memo = f.w->MainSpreadSheetBookMemo;
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_End);
    QTest::keyClick(memo, Qt::Key_5);
    ASSERT_EQ(f.page().cellText(0, 1), "R15");
    ASSERT_TRUE(f.book().isModified());

    // An existing .xls with known content, so the test can see that a refused save leaves its
    // bytes untouched.
    const QString old = f.path("old.xls");
    {
        Workbook small;
        small.page(0).setCellText(0, 0, "an older file");
        small.saveToFile(old);
    }
    const QByteArray before = bytesOf(old);
    script.thenFile(old);
    script.thenMessage(QMessageBox::Yes); // overwrite it
    script.thenMessage(QMessageBox::Ok);  // the refusal
    f.w->SaveXLS_ToolButtonClick();
    // Four entries: the open dialog, the save dialog, the overwrite question and the refusal box.
    ASSERT_EQ(script.seen().size(), 4) << script.seen().join('\n').toStdString();
    const QString box = script.seen().last();
    EXPECT_TRUE(box.startsWith("Workbook error|")) << box.toStdString();
    // ZZ1 is named first because its row 0 comes before row 69999 of C70000, and its column 701
    // lies beyond IV.
    EXPECT_TRUE(box.contains("Cell ZZ1 on page \"Wide\" lies outside what an .xls sheet holds")) << box.toStdString();
    EXPECT_TRUE(box.contains("save the workbook as .xlsx")) << box.toStdString();
    EXPECT_EQ(bytesOf(old), before);
    EXPECT_TRUE(f.book().isModified());
    // The refused save keeps the workbook's path and modified flag, so the workbook still belongs
    // to supplier.xlsx.
    EXPECT_EQ(f.book().filePath(), f.path("supplier.xlsx"));
    EXPECT_EQ(f.page().cellText(0, 1), "R15");
    EXPECT_EQ(f.page().cellText(16383, 1048575), "last cell");

    // The next value outside is named once the first is gone; with none
    // left (formatting out there does not count) the page saves as .xls.
    f.page().setCellText(701, 0, QString());
    script.thenFile(old);
    script.thenMessage(QMessageBox::Yes);
    script.thenMessage(QMessageBox::Ok);
    f.w->SaveXLS_ToolButtonClick();
    // Column 2, row 69999 gives C70000, which lies outside the rows an .xls sheet holds.
    EXPECT_TRUE(script.seen().last().contains("Cell C70000 on page \"Wide\"")) << script.seen().last().toStdString();
    EXPECT_EQ(bytesOf(old), before);
    f.page().setCellText(2, 69999, QString());
    f.page().setCellText(701, 119999, QString());
    f.page().setCellText(16383, 1048575, QString());
    f.page().setCellText(0, 119999, QString());
    f.page().setCellText(1, 119999, QString());
    script.thenFile(old);
    script.thenMessage(QMessageBox::Yes);
    // Only the overwrite question is queued: with no cell left outside the limits, no refusal box
    // comes.
    f.w->SaveXLS_ToolButtonClick();
    Workbook back;
    back.loadFromFile(old);
    EXPECT_EQ(back.page(0).cellText(0, 1), "R15");
    EXPECT_EQ(back.page(0).cellText(1, 0), "Case");
    // Only Name, Case and R15 remain, on rows 0 and 1, so the saved sheet has two rows even though
    // the width, height and merge beyond 65,536 are still set on the page.
    EXPECT_EQ(back.page(0).rowCount(), 2);
    // A successful save clears the modified flag, unlike the refused ones.
    EXPECT_FALSE(f.book().isModified());
}
