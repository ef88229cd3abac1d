/*
 * Tests the element type work list, the Select Element Type, Element Type List and Select Pin
 * Import Mode dialogs, NaturalCompare, and the batch-by-batch reading of one class's element
 * types. Each dialog test queues scripts on a ScriptedRunner and then calls the Show function.
 * Each queued script drives the next dialog of its type that opens, in queue order, and ends by
 * closing it. The two fixtures build a catalogue in a temporary directory with extra rows and
 * connect a CatalogueSession in SetUp. SelectedElementType carries the choice of the last Select
 * Element Type dialog back to the test.
 */
#include "CatalogueRows.h"
#include "import/ElementTypeList.h"
#include "import/ufrmElementTypeList.h"
#include "import/ufrmSelectElementType.h"
#include "import/ufrmSelectPinImportMode.h"
#include "support/ScriptedRunner.h"
#include "support/TestCatalogue.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QHeaderView>
#include <QTreeWidget>
#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

TEST(ElementTypeWorkList, AddFindRemoveCountAndText)
{
    // The owner holds the items; ops() is the work-list interface the dialogs and import code use
    // on them.
    TOwnedElementTypeList owned;
    TElementTypeWorkList &l = owned.ops();
    // An empty list gives count 0 and an empty text. Clear does no harm, and remove or find on it
    // fails without error.
    EXPECT_EQ(l.GetElementTypeCount(), 0);
    EXPECT_EQ(l.GetElementTypeListStr(true), "");
    l.ClearETList();
    EXPECT_FALSE(l.RemoveElementTypeByIndexFromETList(0));
    EXPECT_FALSE(l.FindElementTypeByIdInETList(1, 25));

    struct Add {
        QString name;
        std::uint32_t dbid, id;
        QString details;
        bool added;
    };
    // An item is known by its (DBID, ID) pair. A repeated pair, an empty name or an ID of 0 is
    // refused; a pair that shares only one half with a listed one is accepted. The last row shows
    // the cuts: the name is cut to 128 characters and the details to 255.
    const std::vector<Add> adds = {
        {"BC547", 1, 25, "TO-92 [Pins: 3]", true},
        {"BC547 again", 1, 25, "", false}, // pair already listed
        {"", 1, 26, "", false},            // no name
        {"ZeroId", 1, 0, "", false},
        {"SameDbid", 1, 26, "", true},
        {"SameId", 2, 25, "", true},
        {QString(200, 'N'), 3, 1, QString(300, 'c'), true},
    };
    for (const Add &a : adds)
        EXPECT_EQ(l.AddElementTypeToETList(a.name, a.dbid, a.id, a.details), a.added) << a.name.toStdString();
    // Four of the seven adds were accepted, and they keep the order in which they were added.
    EXPECT_EQ(l.GetElementTypeCount(), 4);
    EXPECT_TRUE(l.FindElementTypeByIdInETList(2, 25));
    EXPECT_FALSE(l.FindElementTypeByIdInETList(2, 26));
    const QList<TETListItem> items = l.items();
    EXPECT_EQ(items[3].TypeName, QString(128, 'N'));
    EXPECT_EQ(items[3].CaseDetails, QString(255, 'c'));
    // With details, each line is "[DBID:ID] name (details)", and the bracket part is left out when
    // the details are empty. Lines are joined by CRLF with none after the last line.
    EXPECT_EQ(l.GetElementTypeListStr(true), "[1:25] BC547 (TO-92 [Pins: 3])\r\n[1:26] SameDbid\r\n[2:25] SameId\r\n[3:1] " +
                                                 QString(128, 'N') + " (" + QString(255, 'c') + ")");
    EXPECT_EQ(l.GetElementTypeListStr(false), "BC547\r\nSameDbid\r\nSameId\r\n" + QString(128, 'N'));

    // The cuts count characters and never split one: a character outside
    // the basic plane at the boundary is kept whole or left out whole.
    const QString plug = QStringLiteral("\U0001F50C");
    TOwnedElementTypeList ownedCuts;
    TElementTypeWorkList &cuts = ownedCuts.ops();
    // Worked case: 127 N plus the plug is 128 characters, though it is 129 UTF-16 units, so the
    // plug is kept and only the x is cut. In the next add, 128 N already fill the limit, so the
    // whole plug is dropped.
    ASSERT_TRUE(cuts.AddElementTypeToETList(QString(127, 'N') + plug + "x", 5, 1, QString(254, 'c') + plug + "d"));
    ASSERT_TRUE(cuts.AddElementTypeToETList(QString(128, 'N') + plug, 5, 2, QString(255, 'c') + plug));
    const QList<TETListItem> cut = cuts.items();
    EXPECT_EQ(cut[0].TypeName, QString(127, 'N') + plug);
    EXPECT_EQ(cut[0].CaseDetails, QString(254, 'c') + plug);
    EXPECT_EQ(cut[1].TypeName, QString(128, 'N'));
    EXPECT_EQ(cut[1].CaseDetails, QString(255, 'c'));

    // After the four adds, valid indexes are 0 to 3, so 4 is already out of range.
    for (int bad : {-1, 4, 100})
        EXPECT_FALSE(l.RemoveElementTypeByIndexFromETList(bad)) << bad;
    EXPECT_TRUE(l.RemoveElementTypeByIndexFromETList(1));
    EXPECT_EQ(l.GetElementTypeListStr(false), "BC547\r\nSameId\r\n" + QString(128, 'N'));
    // The pair 1:26 was the item just removed by index, so removing it again by ID fails.
    EXPECT_FALSE(l.RemoveElementTypeByIdFromETList(1, 26));
    EXPECT_TRUE(l.RemoveElementTypeByIdFromETList(2, 25));
    EXPECT_EQ(l.GetElementTypeCount(), 2);
    l.ClearETList();
    EXPECT_EQ(l.GetElementTypeCount(), 0);
    EXPECT_TRUE(l.list().Empty());
}

TEST(ElementTypeWorkList, ItemsAreReleasedWhenRemovedClearedAndDestroyed)
{
    // Static, because a local class cannot capture a local variable; it counts the Counted objects
    // that are alive.
    static int alive = 0;
    struct Counted : TETListItem {
        Counted() { ++alive; }
        Counted(const Counted &o) : TETListItem(o) { ++alive; }
        // TETListItem's destructor is virtual (this override compiles), so deleting through a base
        // pointer reaches this one.
        ~Counted() override { --alive; }
    };
    {
        TOwnedElementTypeList owned;
        for (int i = 1; i <= 3; ++i) {
            auto *c = new Counted;
            c->ElementTypeId = std::uint32_t(i);
            c->TypeName = "x";
            // Items are added raw through list() and not through the checks of
            // AddElementTypeToETList; the list then owns them.
            owned.list().Add(c);
        }
        EXPECT_EQ(alive, 3);
        // Removing by index deletes the item, so the count falls from 3 to 2.
        owned.ops().RemoveElementTypeByIndexFromETList(0);
        EXPECT_EQ(alive, 2);
        // An item with no ID or name still gets deleted when the owner goes out of scope.
        owned.list().Add(new Counted);
    }
    // Leaving the scope destroyed the owner and with it the three items it still held.
    EXPECT_EQ(alive, 0);
}

namespace {

// Class Diodes (1:3) of the demo catalogue has 1N4007 (1:4, DO-41, 2 pins)
// and BAS16 (1:5, SOT-23, 3 pins); class 1:5 has LM358D (SOIC-8) and TL072
// without a package. A few more make the sort order visible.
class ElementTypeDialogsTest : public ::testing::Test {
public:
    // Adds aa-first (2:4) and ZENER (1:50, case 1:3) to class 1:3, and sets the pin count of case
    // 3 to NULL. A NULL pin count then shows as "[Pins: 0]" in the expected case details.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(session.ConnectDB(
            "SYSDBA", testdb::makeCatalogue(dir.path(), "demo.fdb", true,
                                            {"INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, S_TYPENAME, "
                                             "S_DESCRIPTION) VALUES (2, 4, 1, 3, 'aa-first', 'lower case name')",
                                             "INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, S_TYPENAME, "
                                             "CASEDBID, CASEID) VALUES (1, 50, 1, 3, 'ZENER', 1, 3)",
                                             "UPDATE T_CASE SET V_PINCOUNT = NULL WHERE ID = 3"})));
    }
    // Works for both the table of the select dialog and the tree of the list dialog, since both
    // are item views.
    static QStringList column(QAbstractItemView *list, int c)
    {
        QStringList out;
        for (int i = 0; i < list->model()->rowCount(); ++i)
            out << list->model()->index(i, c).data().toString();
        return out;
    }
    // Exact match on the first column; an invalid index means no such name, and click asserts
    // against that.
    static QModelIndex row(TfrmSelectElementType &d, const QString &name)
    {
        QAbstractItemModel *m = d.ElementTypeList_ListView->model();
        for (int i = 0; i < m->rowCount(); ++i)
            if (m->index(i, 0).data().toString() == name)
                return m->index(i, 0);
        return {};
    }
    static void click(TfrmSelectElementType &d, const QString &name)
    {
        const QModelIndex item = row(d, name);
        ASSERT_TRUE(item.isValid()) << name.toStdString();
        // visualRect gives a point inside the viewport only for a visible row, so the row is
        // scrolled into view first.
        d.ElementTypeList_ListView->scrollTo(item);
        QTest::mouseClick(d.ElementTypeList_ListView->viewport(), Qt::LeftButton, {},
                          d.ElementTypeList_ListView->visualRect(item).center());
    }
    // Rows of the current selection; an empty list means nothing is chosen.
    static QList<int> selectedRows(TfrmSelectElementType &d)
    {
        QList<int> rows;
        for (const QModelIndex &i : d.ElementTypeList_ListView->selectionModel()->selectedRows())
            rows << i.row();
        return rows;
    }
    // Declared first, so it is destroyed after the session that was connected to a catalogue
    // inside it.
    QTemporaryDir dir;
    CatalogueSession session;
    ScriptedRunner script;
};

} // namespace

TEST_F(ElementTypeDialogsTest, SelectionListIsSortedByNameWithDescriptionAndCase)
{
    script.thenDialog<TfrmSelectElementType>([](TfrmSelectElementType &d) {
        EXPECT_EQ(d.windowTitle(), "Select Element Type");
        EXPECT_EQ(d.size(), QSize(640, 300));
        // Order is natural and ignores letter case: the digit 1 sorts before the letters, and
        // aa-first sorts among the upper-case names. Column 2 is "case [Pins: n]", or empty when
        // the type has no case.
        EXPECT_EQ(column(d.ElementTypeList_ListView, 0), (QStringList{"1N4007", "aa-first", "BAS16", "ZENER"}));
        EXPECT_EQ(column(d.ElementTypeList_ListView, 1),
                  (QStringList{"Rectifier 1000 V 1 A", "lower case name", "Switching diode 100 V", ""}));
        EXPECT_EQ(column(d.ElementTypeList_ListView, 2),
                  (QStringList{"DO-41 [Pins: 0]", "", "SOT-23 [Pins: 3]", "DO-41 [Pins: 0]"}));
        EXPECT_TRUE(selectedRows(d).isEmpty());
        // Sorted by name once; the header shows no sort arrow and sorts nothing.
        QHeaderView *header = d.ElementTypeList_ListView->horizontalHeader();
        EXPECT_FALSE(header->isSortIndicatorShown());
        // A click on the Description header must leave the row order as it was.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionPosition(1) + 10, 5));
        EXPECT_EQ(column(d.ElementTypeList_ListView, 0), (QStringList{"1N4007", "aa-first", "BAS16", "ZENER"}));
        // With the focus and nothing chosen, no row carries the frame.
        d.ElementTypeList_ListView->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        // Giving the list focus must not make the first row current when nothing was chosen.
        EXPECT_FALSE(d.ElementTypeList_ListView->currentIndex().isValid());
        click(d, "BAS16");
        d.OkBtn->click();
    });
    // Code 1 is OK and 2 is Cancel; 1:3 is the class, and 0, 0 means nothing is preselected.
    EXPECT_EQ(ShowSelectElementType(session, 1, 3, 0, 0), 1);
    EXPECT_EQ(SelectedElementType.DBId, 1u);
    EXPECT_EQ(SelectedElementType.Id, 5u);
    EXPECT_EQ(SelectedElementType.TypeName, "BAS16");
    EXPECT_EQ(SelectedElementType.CaseDetails, "SOT-23 [Pins: 3]");
    // The read transaction has ended by the time the dialog returns.
    EXPECT_FALSE(session.MainIBTransaction.inTransaction());
}

TEST_F(ElementTypeDialogsTest, PreselectionKeysAndDoubleClick)
{
    struct Case {
        const char *what;
        std::uint32_t preDBId, preId;
        std::function<void(TfrmSelectElementType &)> act;
        int code;
        std::uint32_t id;
    };
    // Each case gives the preselected pair, what the script does, the expected return code and the
    // expected SelectedElementType.Id. After a cancel, the expected Id follows what was selected:
    // 50 when ZENER was preselected, 0 when nothing was.
    const std::vector<Case> cases = {
        {"preselected then OK", 1, 50, [](TfrmSelectElementType &d) { d.OkBtn->click(); }, 1, 50},
        {"same ID, other DBID is another type", 2, 4, [](TfrmSelectElementType &d) { d.OkBtn->click(); }, 1, 4},
        {"unknown pair preselects nothing", 9, 9, [](TfrmSelectElementType &d) { d.OkBtn->click(); }, 1, 0},
        {"Enter on the list", 0, 0,
         [](TfrmSelectElementType &d) {
             click(d, "1N4007");
             QTest::keyClick(d.ElementTypeList_ListView, Qt::Key_Return);
         },
         1, 4},
        {"Enter on Cancel is OK too", 0, 0,
         [](TfrmSelectElementType &d) {
             click(d, "ZENER");
             QTest::keyClick(d.CancelBtn, Qt::Key_Return);
         },
         1, 50},
        {"Escape", 1, 50, [](TfrmSelectElementType &d) { QTest::keyClick(d.OkBtn, Qt::Key_Escape); }, 2, 50},
        {"double click on a row", 0, 0,
         [](TfrmSelectElementType &d) {
             // The single click first makes BAS16 current; the double click then accepts, and the
             // dialog has closed within the script.
             const QPoint at = d.ElementTypeList_ListView->visualRect(row(d, "BAS16")).center();
             QTest::mouseClick(d.ElementTypeList_ListView->viewport(), Qt::LeftButton, {}, at);
             QTest::mouseDClick(d.ElementTypeList_ListView->viewport(), Qt::LeftButton, {}, at);
             EXPECT_FALSE(d.isVisible());
         },
         1, 5},
        {"double click on empty space with nothing chosen", 0, 0,
         [](TfrmSelectElementType &d) {
             QWidget *vp = d.ElementTypeList_ListView->viewport();
             // Four rows do not fill the viewport, so a point 3 pixels above its bottom lies below
             // the last row.
             QTest::mouseDClick(vp, Qt::LeftButton, {}, QPoint(vp->width() / 2, vp->height() - 3));
             EXPECT_TRUE(d.isVisible());
             d.CancelBtn->click();
         },
         2, 0},
    };
    // Each loop runs one dialog, so each case consumes exactly the one script queued for it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        script.thenDialog<TfrmSelectElementType>(c.act);
        EXPECT_EQ(ShowSelectElementType(session, 1, 3, c.preDBId, c.preId), c.code);
        EXPECT_EQ(SelectedElementType.Id, c.id);
    }
}

TEST_F(ElementTypeDialogsTest, SizeIsRememberedForTheNextOpening)
{
    script.thenDialog<TfrmSelectElementType>([](TfrmSelectElementType &d) {
        d.resize(700, 420);
        d.CancelBtn->click();
    });
    script.thenDialog<TfrmSelectElementType>([](TfrmSelectElementType &d) {
        EXPECT_EQ(d.size(), QSize(700, 420));
        // The remembered size carries over to later openings in this process, so it is put back to
        // 640x300 for the size check in the sorting test.
        d.resize(640, 300);
        d.CancelBtn->click();
    });
    ShowSelectElementType(session, 1, 3, 0, 0);
    ShowSelectElementType(session, 1, 3, 0, 0);
}

TEST_F(ElementTypeDialogsTest, NoClassOrNoConnectionListsNothingAndOkGivesTheEmptyResult)
{
    script.thenDialog<TfrmSelectElementType>([](TfrmSelectElementType &d) {
        EXPECT_EQ(d.ElementTypeList_ListView->model()->rowCount(), 0);
        d.OkBtn->click();
    });
    // A class ID of 0 lists no rows; OK still returns 1 and leaves an empty result.
    EXPECT_EQ(ShowSelectElementType(session, 1, 0, 0, 0), 1);
    EXPECT_EQ(SelectedElementType.Id, 0u);
    EXPECT_TRUE(SelectedElementType.TypeName.isEmpty());
    // After disconnecting, the dialog still opens, shows no rows and accepts OK.
    session.DisconnectDB();
    script.thenDialog<TfrmSelectElementType>([](TfrmSelectElementType &d) {
        EXPECT_EQ(d.ElementTypeList_ListView->model()->rowCount(), 0);
        d.OkBtn->click();
    });
    EXPECT_EQ(ShowSelectElementType(session, 1, 3, 0, 0), 1);
}

TEST_F(ElementTypeDialogsTest, ElementTypeListAddsRemovesAndClears)
{
    TOwnedElementTypeList owned;
    TElementTypeWorkList &l = owned.ops();
    const TElementTypeListClass diodes{true, 1, 3};
    // Queues one Select Element Type script. The script checks which row is preselected, clicks
    // the given name unless it is empty, and presses OK.
    auto pick = [this](const QString &name, std::uint32_t expectPreselected) {
        script.thenDialog<TfrmSelectElementType>([name, expectPreselected](TfrmSelectElementType &d) {
            // Every element type of the class has DBID 1.
            EXPECT_EQ(selectedRows(d),
                      expectPreselected == 0 ? QList<int>() : QList<int>{d.GetIndexByPKey(1, expectPreselected)});
            if (!name.isEmpty())
                click(d, name);
            d.OkBtn->click();
        });
    };
    script.thenDialog<TfrmElementTypeList>([&](TfrmElementTypeList &d) {
        EXPECT_EQ(d.windowTitle(), "Element Type List");
        EXPECT_EQ(d.ElementTypeList_ListView->topLevelItemCount(), 0);
        EXPECT_FALSE(d.Remove_Button->isEnabled());
        EXPECT_FALSE(d.Clear_Button->isEnabled());
        // Each Add click opens one Select Element Type dialog, and the five pick calls below feed
        // them in this order.
        for (int i = 0; i < 5; ++i)
            d.Add_Button->click();
        EXPECT_EQ(column(d.ElementTypeList_ListView, 0),
                  (QStringList{"[1:5] BAS16 (SOT-23 [Pins: 3])", "[1:4] 1N4007 (DO-41 [Pins: 0])", "[1:50] ZENER (DO-41 [Pins: 0])"}));
        EXPECT_TRUE(d.Clear_Button->isEnabled());
        // Remove stays disabled until a row is selected, even though the list is not empty.
        EXPECT_FALSE(d.Remove_Button->isEnabled());
        QTreeWidgetItem *second = d.ElementTypeList_ListView->topLevelItem(1);
        QTest::mouseClick(d.ElementTypeList_ListView->viewport(), Qt::LeftButton, {},
                          d.ElementTypeList_ListView->visualItemRect(second).center());
        EXPECT_TRUE(d.Remove_Button->isEnabled());
        d.Remove_Button->click();
        EXPECT_EQ(column(d.ElementTypeList_ListView, 0),
                  (QStringList{"[1:5] BAS16 (SOT-23 [Pins: 3])", "[1:50] ZENER (DO-41 [Pins: 0])"}));
        // Escape closes the dialog, and the removal made above is still in the list afterwards.
        QTest::keyClick(d.Add_Button, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    });
    // The dialog comes first; the Select Element Type dialogs it opens follow.
    pick("BAS16", 0);
    // The preselection is the last type picked: BAS16 (ID 5) here, 1N4007 (ID 4) for the next
    // pick.
    pick("1N4007", 5);
    pick("BAS16", 4);  // a duplicate: refused without a word
    pick("ZENER", 5);  // preselects the refused one
    pick("", 50);      // OK on the preselected ZENER again: refused
    ShowElementTypeList(l, session, diodes);
    // Edits go to the work list while the dialog is open; closing with Escape did not undo them.
    EXPECT_EQ(l.GetElementTypeListStr(false), "BAS16\r\nZENER");

    // A new opening starts without a preselection; Clear empties the list.
    script.thenDialog<TfrmElementTypeList>([&](TfrmElementTypeList &d) {
        EXPECT_EQ(d.ElementTypeList_ListView->topLevelItemCount(), 2);
        // Served by pick("", 0): no preselection, and OK with nothing chosen adds nothing.
        d.Add_Button->click();
        d.Clear_Button->click();
        EXPECT_EQ(d.ElementTypeList_ListView->topLevelItemCount(), 0);
        EXPECT_FALSE(d.Clear_Button->isEnabled());
        // Cancel does not bring the cleared items back, as the count of 0 below shows.
        d.CancelBtn->click();
    });
    pick("", 0);
    ShowElementTypeList(l, session, diodes);
    EXPECT_EQ(l.GetElementTypeCount(), 0);
    // Every queued script has been used, so each Add really opened its Select Element Type dialog.
    EXPECT_EQ(script.pending(), 0);
}

TEST_F(ElementTypeDialogsTest, ElementTypeListHasOneRowPerItemWhateverItsName)
{
    // A name taken from a sheet cell may hold a line break; the rows must
    // still match the items, or Remove would take another one.
    TOwnedElementTypeList owned;
    TElementTypeWorkList &l = owned.ops();
    // The CRLF name must still give a single row, or row 1 would no longer be LAST.
    l.AddElementTypeToETList("TWO\r\nLINES", 1, 7, QString());
    l.AddElementTypeToETList("LAST", 1, 8, QString());
    script.thenDialog<TfrmElementTypeList>([&](TfrmElementTypeList &d) {
        ASSERT_EQ(d.ElementTypeList_ListView->topLevelItemCount(), 2);
        QTreeWidgetItem *last = d.ElementTypeList_ListView->topLevelItem(1);
        QTest::mouseClick(d.ElementTypeList_ListView->viewport(), Qt::LeftButton, {},
                          d.ElementTypeList_ListView->visualItemRect(last).center());
        d.Remove_Button->click();
        d.CancelBtn->click();
    });
    ShowElementTypeList(l, session, TElementTypeListClass{true, 1, 3});
    // Only LAST was removed; the item with the line break is still there.
    EXPECT_EQ(l.GetElementTypeCount(), 1);
    EXPECT_TRUE(l.FindElementTypeByIdInETList(1, 7));
    EXPECT_EQ(script.pending(), 0);
}

TEST_F(ElementTypeDialogsTest, AddDoesNothingWithoutAClass)
{
    TOwnedElementTypeList owned;
    script.thenDialog<TfrmElementTypeList>([](TfrmElementTypeList &d) {
        // No script is queued for a Select Element Type dialog, so none is expected to open.
        d.Add_Button->click(); // no Select Element Type dialog may appear
        d.CancelBtn->click();
    });
    // The false flag marks the class as not usable, so Add has nothing to offer.
    ShowElementTypeList(owned.ops(), session, TElementTypeListClass{false, 1, 3});
    EXPECT_EQ(owned.ops().GetElementTypeCount(), 0);
}

TEST(PinImportModeDialog, ButtonsMemoAndEscape)
{
    TOwnedElementTypeList owned;
    owned.ops().AddElementTypeToETList("LM358D", 1, 7, "SOIC-8 [Pins: 8]");
    owned.ops().AddElementTypeToETList("TL072", 1, 8, "");
    ScriptedRunner script;
    struct Case {
        const char *what;
        std::function<void(TfrmSelectPinImportMode &)> act;
        int result;
    };
    const std::vector<Case> cases = {
        {"multiple", [](TfrmSelectPinImportMode &d) { d.MultipleImport_Button->click(); }, mrPinImportYes},
        {"one", [](TfrmSelectPinImportMode &d) { d.OneImport_Button->click(); }, mrPinImportNo},
        {"Escape in the memo",
         [](TfrmSelectPinImportMode &d) { QTest::keyClick(d.ElementTypeList_Memo, Qt::Key_Escape); }, mrPinImportCancel},
        {"closed", [](TfrmSelectPinImportMode &d) { d.close(); }, mrPinImportCancel},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Captures c by reference; the script runs inside ShowSelectPinImportMode during this same
        // iteration, so c is still alive.
        script.thenDialog<TfrmSelectPinImportMode>([&](TfrmSelectPinImportMode &d) {
            EXPECT_EQ(d.windowTitle(), "Select Pin Import Mode");
            // The count in the button text is the number of listed element types; the memo joins
            // their names with LF.
            EXPECT_EQ(d.MultipleImport_Button->text(), "&Multiple Element Type Pin Import (2):");
            EXPECT_TRUE(d.MultipleImport_Button->isEnabled());
            EXPECT_EQ(d.ElementTypeList_Memo->toPlainText(), "LM358D\nTL072");
            EXPECT_TRUE(d.ElementTypeList_Memo->isReadOnly());
            c.act(d);
        });
        // Multiple gives mrPinImportYes, One gives mrPinImportNo, and Escape or closing the window
        // gives mrPinImportCancel.
        EXPECT_EQ(ShowSelectPinImportMode(owned.ops()), c.result);
    }
    owned.ops().ClearETList();
    script.thenDialog<TfrmSelectPinImportMode>([](TfrmSelectPinImportMode &d) {
        EXPECT_EQ(d.MultipleImport_Button->text(), "&Multiple Element Type Pin Import (0):");
        // With no listed types the multiple import cannot be chosen; One is still available.
        EXPECT_FALSE(d.MultipleImport_Button->isEnabled());
        d.OneImport_Button->click();
    });
    EXPECT_EQ(ShowSelectPinImportMode(owned.ops()), mrPinImportNo);
}

TEST(NaturalCompare, DigitsByValueLettersByUpperCase)
{
    struct Case {
        const char *a, *b;
        int sign;
    };
    const std::vector<Case> cases = {
        {"BIG-2", "BIG-10", -1},  {"BIG-10", "BIG-100", -1}, {"NEW-10", "NEW-500", -1}, {"MC8S", "MC14A", -1},
        {"big-3", "BIG-20", -1},  {"R10K", "R9K", 1},        {"A", "A1", -1},           {"x", "x", 0},
        {"ab", "ABC", -1},        {"\u00e4x", "\u00c4Y", -1}, {"2N2222", "BC547", -1},
        // Equal but for case or zeros: still an order, never "the same".
        {"abc", "ABC", 1},        {"a01", "a1", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int ab = NaturalCompare(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        // Only the sign of the result is compared, not its size.
        EXPECT_EQ((ab > 0) - (ab < 0), c.sign);
        const int ba = NaturalCompare(QString::fromUtf8(c.b), QString::fromUtf8(c.a));
        // Swapping the arguments must flip the sign, which makes each case check the order both
        // ways.
        EXPECT_EQ((ba > 0) - (ba < 0), -c.sign);
    }
}

namespace {

// A class (1:7) of 1,200 element types NEW-1 .. NEW-1200 inserted in
// reverse, plus MC14A, MC8S and Mc9 with a package.
class BigClassTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString file = testdb::makeCatalogue(
            dir.path(), "big.fdb", true,
            {"INSERT INTO T_CLASS (DBID, ID, S_NAME) VALUES (1, 7, 'Big')",
             "EXECUTE BLOCK AS DECLARE i INTEGER = 1200; BEGIN WHILE (i > 0) DO BEGIN "
             "INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, S_TYPENAME) VALUES (3, :i, 1, 7, 'NEW-' || :i); "
             "i = i - 1; END END",
             "INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, S_TYPENAME, CASEDBID, CASEID) "
             "VALUES (4, 1, 1, 7, 'MC14A', 1, 1)",
             "INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, S_TYPENAME, S_DESCRIPTION) "
             "VALUES (4, 2, 1, 7, 'MC8S', 'eight')",
             "INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, S_TYPENAME) VALUES (4, 3, 1, 7, 'Mc9')"});
        ASSERT_TRUE(session.ConnectDB("SYSDBA", file));
    }
    // Stops at the end of the model, so asking for more rows than exist just gives fewer names.
    static QStringList names(const QAbstractItemModel &m, int first, int n)
    {
        QStringList out;
        for (int i = first; i < qMin(first + n, m.rowCount()); ++i)
            out << m.index(i, 0).data().toString();
        return out;
    }
    // Name in column 0 of the current row, whichever column is current.
    static QString current(TfrmSelectElementType &d) { return d.ElementTypeList_ListView->currentIndex().siblingAtColumn(0).data().toString(); }

    QTemporaryDir dir;
    CatalogueSession session;
    ScriptedRunner script;
};

} // namespace

TEST_F(BigClassTest, FilterNarrowsAsTypedAndOrderIsNatural)
{
    script.thenDialog<TfrmSelectElementType>([](TfrmSelectElementType &d) {
        const QAbstractItemModel &m = *d.ElementTypeList_ListView->model();
        ASSERT_EQ(m.rowCount(), 1203);
        // The three MC names sort first because M comes before N, and among them 8 < 9 < 14. NEW-9
        // is at index 11, after three MC rows and NEW-1 to NEW-8.
        EXPECT_EQ(names(m, 0, 4), (QStringList{"MC8S", "Mc9", "MC14A", "NEW-1"}));
        EXPECT_EQ(names(m, 11, 3), (QStringList{"NEW-9", "NEW-10", "NEW-11"}));
        EXPECT_EQ(names(m, 1202, 1), QStringList{"NEW-1200"});
        // The count is shown with a thousands separator.
        EXPECT_EQ(d.Count_Label->text(), "1,203 element types");

        // Each key narrows; letter case does not count; any part matches.
        struct Step {
            const char *typed;
            QStringList first;
            int rows;
        };
        const std::vector<Step> steps = {
            {"e", {"NEW-1", "NEW-2"}, 1200},
            {"ew", {"NEW-1", "NEW-2"}, 1200},
            {"ew-5", {"NEW-5", "NEW-50", "NEW-51"}, 111},
            {"ew-50", {"NEW-50", "NEW-500", "NEW-501"}, 11},
            {"ew-500", {"NEW-500"}, 1},
            {"ew-5000", {}, 0},
            {"mc", {"MC8S", "Mc9", "MC14A"}, 3},
            {"", {"MC8S", "Mc9", "MC14A"}, 1203},
        };
        for (const Step &s : steps) {
            SCOPED_TRACE(s.typed);
            d.Filter_Edit->setText(QString::fromLatin1(s.typed));
            EXPECT_EQ(names(m, 0, int(s.first.size())), s.first);
            EXPECT_EQ(m.rowCount(), s.rows);
        }
        d.CancelBtn->click();
    });
    // Cancel returns 2.
    EXPECT_EQ(ShowSelectElementType(session, 1, 7, 0, 0), 2);
}

TEST_F(BigClassTest, FilterKeepsTheChosenTypeAndEnterTakesTheFirstThatFits)
{
    // The chosen type stays chosen while the filter shows it; a filter that
    // hides it chooses the first name that fits instead.
    script.thenDialog<TfrmSelectElementType>([](TfrmSelectElementType &d) {
        d.Filter_Edit->setText("mc9");
        // Mc9 is the only name that fits, so it becomes the current row.
        EXPECT_EQ(current(d), "Mc9");
        d.Filter_Edit->setText("c");
        // "c" still shows Mc9, so Mc9 stays the current row.
        EXPECT_EQ(current(d), "Mc9");
        d.Filter_Edit->clear();
        EXPECT_EQ(current(d), "Mc9");
        // With no filter, Mc9 is back at row 1, after MC8S, and still selected.
        EXPECT_EQ(d.ElementTypeList_ListView->selectionModel()->selectedRows().value(0).row(), 1);
        d.Filter_Edit->setText("new-7");
        // "new-7" hides Mc9, so the first fit in natural order, NEW-7, becomes current.
        EXPECT_EQ(current(d), "NEW-7");
        d.Filter_Edit->setText("mc9");
        // Enter in the filter accepts the current row like OK does.
        QTest::keyClick(d.Filter_Edit, Qt::Key_Return);
    });
    EXPECT_EQ(ShowSelectElementType(session, 1, 7, 0, 0), 1);
    EXPECT_EQ(SelectedElementType.Id, 3u);
    EXPECT_EQ(SelectedElementType.DBId, 4u);

    // Typed then Enter at once: the first name that fits.
    script.thenDialog<TfrmSelectElementType>([](TfrmSelectElementType &d) {
        // Typed keys followed at once by Enter: NEW-119 is the first of NEW-119 and NEW-1190 to
        // NEW-1199.
        QTest::keyClicks(d.Filter_Edit, "W-119");
        QTest::keyClick(d.Filter_Edit, Qt::Key_Return);
    });
    EXPECT_EQ(ShowSelectElementType(session, 1, 7, 0, 0), 1);
    EXPECT_EQ(SelectedElementType.TypeName, "NEW-119");
    EXPECT_EQ(SelectedElementType.Id, 119u);
}

TEST_F(BigClassTest, TypeAheadInAFreshListKeepsEveryKey)
{
    struct Case {
        const char *typed;
        const char *lands;
    };
    for (const Case &c : {Case{"NEW-500", "NEW-500"}, Case{"mc8s", "MC8S"}, Case{"new-1199", "NEW-1199"}}) {
        SCOPED_TRACE(c.typed);
        script.thenDialog<TfrmSelectElementType>([c](TfrmSelectElementType &d) {
            d.ElementTypeList_ListView->setFocus();
            // With a freshly opened list, each key of the name extends the type-ahead search, and
            // none of them restarts it.
            QTest::keyClicks(d.ElementTypeList_ListView, QString::fromLatin1(c.typed));
            EXPECT_EQ(current(d), QString::fromLatin1(c.lands));
            d.OkBtn->click();
        });
        EXPECT_EQ(ShowSelectElementType(session, 1, 7, 0, 0), 1);
        EXPECT_EQ(SelectedElementType.TypeName, QString::fromLatin1(c.lands));
    }
}

TEST_F(BigClassTest, KeptTypesAreReadOnceAndAgainAfterClear)
{
    // Keeps the rows read for a class between openings when it is passed to ShowSelectElementType.
    ClassElementTypes kept;
    auto open = [&](const char *pick) {
        script.thenDialog<TfrmSelectElementType>([pick](TfrmSelectElementType &d) {
            // Reading has ended by the time the script runs, so the filter works on the whole
            // class.
            EXPECT_FALSE(d.loading());
            d.Filter_Edit->setText(QString::fromLatin1(pick));
            d.OkBtn->click();
        });
        const std::int64_t before = session.MainIBDatabase.executeCount();
        EXPECT_EQ(ShowSelectElementType(session, 1, 7, 0, 0, nullptr, &kept), 1);
        // Returns the number of statements the database ran for this opening.
        return session.MainIBDatabase.executeCount() - before;
    };
    // The first opening reads the class with one statement and keeps it for 1:7.
    EXPECT_EQ(open("new-3"), 1);
    EXPECT_TRUE(kept.holds(1, 7));
    // Changed behind the list's back: the kept list does not know.
    testdb::runSql(session.MainIBDatabase.fileName(),
                   {"UPDATE T_ELEMENT_TYPE SET S_TYPENAME = 'RENAMED' WHERE DBID = 4 AND ID = 2"});
    // The second opening runs no statement and still finds the old name MC8S.
    EXPECT_EQ(open("mc8"), 0);
    EXPECT_EQ(SelectedElementType.TypeName, "MC8S");
    kept.clear();
    // After clear the class is read again, and the new name is found under the same pair 4:2.
    EXPECT_EQ(open("renamed"), 1);
    EXPECT_EQ(SelectedElementType.Id, 2u);
    EXPECT_FALSE(session.MainIBTransaction.inTransaction());
}

TEST_F(BigClassTest, ListFillsAsReadAndKeepsTheChosenRow)
{
    ClassElementTypes types;
    ElementTypeListModel model(types);
    // Fatal mode stops the test as soon as the model breaks a rule of item models while rows
    // arrive.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QItemSelectionModel selection(&model);
    types.beginRead(session, 1, 7);
    model.reset();
    // The first batch leaves reading still open, with some rows but not all 1,203.
    model.addRecords(types.readSome(0));
    ASSERT_TRUE(types.reading());
    ASSERT_GT(model.rowCount(), 0);
    ASSERT_LT(model.rowCount(), 1203);
    // The reverse insert order brings the highest numbers first.
    const int picked = model.rowCount() / 2;
    const QString name = model.index(picked, 0).data().toString();
    // A row in the middle of the first batch is made current before the remaining batches arrive.
    selection.setCurrentIndex(model.index(picked, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    while (types.reading())
        model.addRecords(types.readSome(0));
    EXPECT_EQ(model.rowCount(), 1203);
    // The selection model follows the row through the insertions, so the name at the current index
    // is unchanged.
    EXPECT_EQ(selection.currentIndex().data().toString(), name);
    // The final order is natural, whatever order the batches came in.
    EXPECT_EQ(names(model, 0, 4), (QStringList{"MC8S", "Mc9", "MC14A", "NEW-1"}));
    EXPECT_EQ(model.index(0, 1).data().toString(), "eight");
    EXPECT_TRUE(types.holds(1, 7));
    EXPECT_FALSE(session.MainIBTransaction.inTransaction());

    // A dialog closed before the end keeps nothing for the next opening.
    types.clear();
    types.beginRead(session, 1, 7);
    types.readSome(0);
    // Abandoning before the end closes the transaction and leaves nothing kept for the class.
    types.abandonRead();
    EXPECT_FALSE(types.holds(1, 7));
    EXPECT_FALSE(session.MainIBTransaction.inTransaction());
}
