/*
 * Checks the page selection dialog and ShowSelectPage: the dialog's fixed look, the listed names,
 * which entry is shown first, and what comes back. From the cases below, the shown entry is the
 * one at SelectedPageIndex, or the first when that index is out of range; OK returns 1 and stores
 * the chosen index, while Escape and Cancel return 2 and leave the index as it was. A callback
 * given to ScriptedRunner reads and drives the dialog.
 */
#include "sheetview/ufrmSelectPage.h"
#include "support/ScriptedRunner.h"
#include "ui/OkCancelFrame.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

TEST(SelectPage, LooksAsDesigned)
{
    TfrmSelectPage dialog;
    EXPECT_EQ(dialog.windowTitle(), "Select Page");
    // The minimum size equals the maximum, so the dialog cannot be resized away from 393 x 97.
    EXPECT_EQ(dialog.size(), QSize(393, 97));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.SelectPageName_Label->text(), "Select Page");
    EXPECT_FALSE(dialog.SelectPageName_ComboBox->isEditable());
    EXPECT_EQ(dialog.SelectPageName_ComboBox->width(), 249);
    // OK is the default button, so Return on the combo box accepts.
    EXPECT_TRUE(dialog._frmOkCancel1->okButton()->isDefault());
}

TEST(SelectPage, PreselectsTheGivenPageAndReturnsTheChoice)
{
    const QStringList names{"Parts", "Pins", "Cases"};
    struct Case {
        const char *what;
        int before;
        int expectShown; // entry shown when the dialog opens
        int choose;      // -1: keep the shown entry
        bool escape;
        int expectResult;
        int expectAfter;
    } cases[] = {
        {"OK on another entry", 1, 1, 2, false, 1, 2},
        {"OK on the preselected entry", 2, 2, -1, false, 1, 2},
        {"Escape keeps the index", 1, 1, 0, true, 2, 1},
        {"index past the end preselects nothing in particular", 7, 0, -1, true, 2, 7},
        {"negative index", -1, 0, 1, false, 1, 1},
    };
    // For example, the index 7 with three names shows the first entry, and Escape leaves
    // SelectedPageIndex at 7.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SelectedPageIndex = c.before;
        // -2 differs from any value currentIndex returns, including -1 for no entry, so a callback
        // that never ran makes the check fail.
        int shown = -2;
        QStringList listed;
        ScriptedRunner script;
        script.thenDialog<TfrmSelectPage>([&](TfrmSelectPage &d) {
            QComboBox *combo = d.SelectPageName_ComboBox;
            shown = combo->currentIndex();
            for (int i = 0; i < combo->count(); ++i)
                listed << combo->itemText(i);
            // With -1 the entry shown at opening is kept.
            if (c.choose >= 0)
                combo->setCurrentIndex(c.choose);
            QTest::keyClick(combo, c.escape ? Qt::Key_Escape : Qt::Key_Return);
        });
        EXPECT_EQ(ShowSelectPage(names), c.expectResult);
        EXPECT_EQ(shown, c.expectShown);
        EXPECT_EQ(listed, names);
        EXPECT_EQ(SelectedPageIndex, c.expectAfter);
    }
}

TEST(SelectPage, CancelButtonCloses)
{
    SelectedPageIndex = 0;
    ScriptedRunner script;
    script.thenDialog<TfrmSelectPage>([](TfrmSelectPage &d) {
        d.SelectPageName_ComboBox->setCurrentIndex(0);
        d._frmOkCancel1->cancelButton()->click();
    });
    // Cancel returns 2 like Escape and keeps the stored index.
    EXPECT_EQ(ShowSelectPage({"Only"}), 2);
    EXPECT_EQ(SelectedPageIndex, 0);
}
