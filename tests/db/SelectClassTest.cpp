/*
 * Drives the class picker dialog end to end against a catalogue built in a temporary directory.
 * Each test queues on script what to do with the dialog, then calls show(), which runs
 * ShowSelectClass and returns its code together with the three Selected* globals it leaves. Rows
 * are found by name and clicked at their on-screen centre through the list's viewport, so the
 * tests follow mouse and key paths rather than setting the selection directly. The expectations
 * fix the code at 1 for accept and 2 for cancel, and the globals keep the row last touched even on
 * a cancel.
 */
#include "db/CatalogueSession.h"
#include "db/ufrmSelectClass.h"
#include "support/ScriptedRunner.h"
#include "support/TestCatalogue.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

QPoint rowCentre(TfrmSelectClass &d, const QString &name)
{
    // Matches column 0 exactly, so the name must equal the whole first-column text; with no match
    // the failure is recorded without stopping the test, and the null point sends the click to the
    // viewport's top-left corner.
    const auto items = d.ClassList_ListView->findItems(name, Qt::MatchExactly, 0);
    if (items.isEmpty()) {
        ADD_FAILURE() << "no row " << name.toStdString();
        return {};
    }
    return d.ClassList_ListView->visualItemRect(items.first()).center();
}

QPoint emptySpace(TfrmSelectClass &d)
{
    QWidget *vp = d.ClassList_ListView->viewport();
    // Three pixels above the viewport's bottom edge; this is empty space only while the rows don't
    // fill the viewport, as with the five rows used here.
    return QPoint(vp->width() / 2, vp->height() - 3);
}

void click(TfrmSelectClass &d, QPoint at) { QTest::mouseClick(d.ClassList_ListView->viewport(), Qt::LeftButton, {}, at); }

// As a mouse delivers it: the first click, then the double-click event.
void doubleClick(TfrmSelectClass &d, QPoint at)
{
    click(d, at);
    QTest::mouseDClick(d.ClassList_ListView->viewport(), Qt::LeftButton, {}, at);
}

struct Result {
    int code;
    std::uint32_t dbid, id;
    QString name;
    // Defaulted equality and the PrintTo below let EXPECT_EQ compare whole results and print both
    // sides as code [dbid:id] "name" on failure.
    bool operator==(const Result &) const = default;
};
void PrintTo(const Result &r, std::ostream *os)
{
    *os << r.code << " [" << r.dbid << ":" << r.id << "] \"" << r.name.toStdString() << "\"";
}

class SelectClassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // An ASSERT in SetUp ends the test before its body runs if the directory or the connection
        // fails.
        ASSERT_TRUE(session.ConnectDB("SYSDBA", testdb::makeCatalogue(dir.path(), "demo.fdb", true)));
    }
    Result show()
    {
        const int code = ShowSelectClass(session);
        // Every show must end with the main transaction closed, whether the list loaded, failed or
        // stayed empty.
        EXPECT_FALSE(session.MainIBTransaction.inTransaction());
        return {code, SelectedClassDBId, SelectedClassId, SelectedClassName};
    }
    QTemporaryDir dir;
    // Declared after dir, so it is destroyed before the temporary directory is removed.
    CatalogueSession session;
    ScriptedRunner script;
};

} // namespace

TEST_F(SelectClassTest, ListsEveryClassAndClickThenOkChoosesIt)
{
    script.thenDialog<TfrmSelectClass>([](TfrmSelectClass &d) {
        EXPECT_EQ(d.windowTitle(), "Select Class");
        ASSERT_EQ(d.ClassList_ListView->topLevelItemCount(), 5);
        EXPECT_EQ(d.ClassList_ListView->topLevelItem(1)->text(1), "Ceramic and electrolytic capacitors");
        EXPECT_EQ(d.ClassList_ListView->topLevelItem(4)->text(1), ""); // NULL description
        click(d, rowCentre(d, "Capacitors"));
        d.OkBtn->click();
    });
    EXPECT_EQ(show(), (Result{1, 1, 2, "Capacitors"}));
}

TEST_F(SelectClassTest, KeyboardMovesTheResultAndEnterAccepts)
{
    script.thenDialog<TfrmSelectClass>([](TfrmSelectClass &d) {
        click(d, rowCentre(d, "Resistors"));
        QTest::keyClick(d.ClassList_ListView, Qt::Key_Down);
        QTest::keyClick(d.ClassList_ListView, Qt::Key_Down);
        QTest::keyClick(d.ClassList_ListView, Qt::Key_Return);
    });
    // Resistors is the first row; two Down presses pass Capacitors (id 2) and land on Diodes (id
    // 3), which Return accepts.
    EXPECT_EQ(show(), (Result{1, 1, 3, "Diodes"}));
}

TEST_F(SelectClassTest, DoubleClickAcceptsOnlyWithAnEntryTouched)
{
    // Empty space, nothing touched: stays open; Escape then cancels.
    script.thenDialog<TfrmSelectClass>([](TfrmSelectClass &d) {
        doubleClick(d, emptySpace(d));
        EXPECT_TRUE(d.isVisible());
        QTest::keyClick(d.ClassList_ListView, Qt::Key_Escape);
    });
    // Code 2 with zero ids and an empty name: a cancel with nothing touched leaves no selection,
    // whatever an earlier show left in the globals.
    EXPECT_EQ(show(), (Result{2, 0, 0, ""}));

    script.thenDialog<TfrmSelectClass>([](TfrmSelectClass &d) {
        doubleClick(d, rowCentre(d, "Microcontrollers"));
    });
    EXPECT_EQ(show(), (Result{1, 1, 4, "Microcontrollers"}));
}

TEST_F(SelectClassTest, ClickIntoEmptySpaceKeepsTheEntryAndEnterOnCancelStillAccepts)
{
    script.thenDialog<TfrmSelectClass>([](TfrmSelectClass &d) {
        click(d, rowCentre(d, "Operational amplifiers"));
        click(d, emptySpace(d));
        d.CancelBtn->setFocus();
        // Return on the focused Cancel button still accepts with code 1, keeping the row chosen
        // before the click into empty space.
        QTest::keyClick(d.CancelBtn, Qt::Key_Return);
    });
    EXPECT_EQ(show(), (Result{1, 1, 5, "Operational amplifiers"}));

    // Escape on the OK button cancels; the result is what was touched.
    script.thenDialog<TfrmSelectClass>([](TfrmSelectClass &d) {
        click(d, rowCentre(d, "Resistors"));
        QTest::keyClick(d.OkBtn, Qt::Key_Escape);
    });
    EXPECT_EQ(show(), (Result{2, 1, 1, "Resistors"}));
}

TEST_F(SelectClassTest, EmptyListWhenNotConnectedOrNoClasses)
{
    auto expectEmptyThenOk = [this] {
        script.thenDialog<TfrmSelectClass>([](TfrmSelectClass &d) {
            EXPECT_EQ(d.ClassList_ListView->topLevelItemCount(), 0);
            QTest::keyClick(d.ClassList_ListView, Qt::Key_Enter);
        });
        // Enter on an empty list accepts with code 1 and no class, so an accepted result can still
        // carry no selection.
        EXPECT_EQ(show(), (Result{1, 0, 0, ""}));
    };
    // The first pass runs with no connection at all, the second on a catalogue that holds no
    // classes.
    ASSERT_TRUE(session.DisconnectDB());
    expectEmptyThenOk();
    ASSERT_TRUE(session.ConnectDB("SYSDBA", testdb::makeCatalogue(dir.path(), "empty.fdb")));
    expectEmptyThenOk();
}

TEST_F(SelectClassTest, LoadErrorIsShownAndTheRowsReadBeforeItStay)
{
    ASSERT_TRUE(session.DisconnectDB());
    // A T_CLASS whose key holds text: the second row cannot be read.
    const QString broken = testdb::makeCatalogue(
        dir.path(), "broken.fdb", false,
        {"ALTER TABLE T_BASE_PARAM DROP CONSTRAINT FK_T_BASE_PARAM_CLASS",
         "DROP TRIGGER T_ELEMENT_TYPE_CLASS", "DROP TRIGGER T_CLASS_IN_USE", "DROP TABLE T_CLASS",
         "CREATE TABLE T_CLASS (DBID VARCHAR(10), ID INTEGER, S_NAME VARCHAR(50), S_DESCRIPTION VARCHAR(50))",
         "INSERT INTO T_CLASS VALUES ('1', 1, 'First', NULL)", "INSERT INTO T_CLASS VALUES ('x', 2, 'Second', NULL)",
         "INSERT INTO T_CLASS VALUES ('1', 3, 'Third', NULL)"});
    ASSERT_TRUE(session.ConnectDB("SYSDBA", broken));
    // The error box comes before the dialog appears, so its answer is queued first; seen() then
    // holds both, the box first as caption|text.
    script.thenMessage(QMessageBox::Ok);
    script.thenDialog<TfrmSelectClass>([](TfrmSelectClass &d) {
        // Only First is listed: loading stops at the unreadable second row, so Third is never
        // read.
        ASSERT_EQ(d.ClassList_ListView->topLevelItemCount(), 1);
        EXPECT_EQ(d.ClassList_ListView->topLevelItem(0)->text(0), "First");
        d.CancelBtn->click();
    });
    EXPECT_EQ(show().code, 2);
    ASSERT_EQ(script.seen().size(), 2);
    EXPECT_EQ(script.seen()[0], "Catalogue error|'x' is not a valid integer value (field DBID)");
}

// The list's current-row frame only ever marks the chosen row: not on focus
// before any choice (Enter then chooses nothing), not after the choice is
// dropped, and the arrow keys still choose from the top.
TEST_F(SelectClassTest, TheFocusFrameNeverMarksARowThatIsNotChosen)
{
    script.thenDialog<TfrmSelectClass>([](TfrmSelectClass &d) {
        QTreeWidget *list = d.ClassList_ListView;
        list->setFocus(Qt::TabFocusReason);
        // Lets the focus change run its handlers before the current index is checked.
        QApplication::processEvents();
        EXPECT_FALSE(list->currentIndex().isValid());
        QTest::keyClick(list, Qt::Key_Down);
        QApplication::processEvents();
        ASSERT_EQ(list->selectedItems().size(), 1);
        EXPECT_EQ(list->currentItem(), list->selectedItems().first());
        // Ctrl+click drops the choice; the frame goes with it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          list->visualItemRect(list->currentItem()).center());
        QApplication::processEvents();
        EXPECT_TRUE(list->selectedItems().isEmpty());
        EXPECT_FALSE(list->currentIndex().isValid());
        d.reject();
    });
    EXPECT_EQ(show().code, 2);
}
