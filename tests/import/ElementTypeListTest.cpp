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

TEST(ElementTypeWorkList, AddFindRemoveCountAndText)
{
    TOwnedElementTypeList owned;
    TElementTypeWorkList &l = owned.ops();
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
    EXPECT_EQ(l.GetElementTypeCount(), 4);
    EXPECT_TRUE(l.FindElementTypeByIdInETList(2, 25));
    EXPECT_FALSE(l.FindElementTypeByIdInETList(2, 26));
    const QList<TETListItem> items = l.items();
    EXPECT_EQ(items[3].TypeName, QString(128, 'N'));
    EXPECT_EQ(items[3].CaseDetails, QString(255, 'c'));
    EXPECT_EQ(l.GetElementTypeListStr(true), "[1:25] BC547 (TO-92 [Pins: 3])\r\n[1:26] SameDbid\r\n[2:25] SameId\r\n[3:1] " +
                                                 QString(128, 'N') + " (" + QString(255, 'c') + ")");
    EXPECT_EQ(l.GetElementTypeListStr(false), "BC547\r\nSameDbid\r\nSameId\r\n" + QString(128, 'N'));

    // The cuts count characters and never split one: a character outside
    // the basic plane at the boundary is kept whole or left out whole.
    const QString plug = QStringLiteral("\U0001F50C");
    TOwnedElementTypeList ownedCuts;
    TElementTypeWorkList &cuts = ownedCuts.ops();
    ASSERT_TRUE(cuts.AddElementTypeToETList(QString(127, 'N') + plug + "x", 5, 1, QString(254, 'c') + plug + "d"));
    ASSERT_TRUE(cuts.AddElementTypeToETList(QString(128, 'N') + plug, 5, 2, QString(255, 'c') + plug));
    const QList<TETListItem> cut = cuts.items();
    EXPECT_EQ(cut[0].TypeName, QString(127, 'N') + plug);
    EXPECT_EQ(cut[0].CaseDetails, QString(254, 'c') + plug);
    EXPECT_EQ(cut[1].TypeName, QString(128, 'N'));
    EXPECT_EQ(cut[1].CaseDetails, QString(255, 'c'));

    for (int bad : {-1, 4, 100})
        EXPECT_FALSE(l.RemoveElementTypeByIndexFromETList(bad)) << bad;
    EXPECT_TRUE(l.RemoveElementTypeByIndexFromETList(1));
    EXPECT_EQ(l.GetElementTypeListStr(false), "BC547\r\nSameId\r\n" + QString(128, 'N'));
    EXPECT_FALSE(l.RemoveElementTypeByIdFromETList(1, 26));
    EXPECT_TRUE(l.RemoveElementTypeByIdFromETList(2, 25));
    EXPECT_EQ(l.GetElementTypeCount(), 2);
    l.ClearETList();
    EXPECT_EQ(l.GetElementTypeCount(), 0);
    EXPECT_TRUE(l.list().Empty());
}

TEST(ElementTypeWorkList, ItemsAreReleasedWhenRemovedClearedAndDestroyed)
{
    static int alive = 0;
    struct Counted : TETListItem {
        Counted() { ++alive; }
        Counted(const Counted &o) : TETListItem(o) { ++alive; }
        ~Counted() override { --alive; }
    };
    {
        TOwnedElementTypeList owned;
        for (int i = 1; i <= 3; ++i) {
            auto *c = new Counted;
            c->ElementTypeId = std::uint32_t(i);
            c->TypeName = "x";
            owned.list().Add(c);
        }
        EXPECT_EQ(alive, 3);
        owned.ops().RemoveElementTypeByIndexFromETList(0);
        EXPECT_EQ(alive, 2);
        owned.list().Add(new Counted);
    }
    EXPECT_EQ(alive, 0);
}

namespace {

// Class Diodes (1:3) of the demo catalogue has 1N4007 (1:4, DO-41, 2 pins)
// and BAS16 (1:5, SOT-23, 3 pins); class 1:5 has LM358D (SOIC-8) and TL072
// without a package. A few more make the sort order visible.
class ElementTypeDialogsTest : public ::testing::Test {
public:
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
    static QStringList column(QTreeWidget *list, int c)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(c);
        return out;
    }
    static QTreeWidgetItem *row(TfrmSelectElementType &d, const QString &name)
    {
        const auto items = d.ElementTypeList_ListView->findItems(name, Qt::MatchExactly, 0);
        return items.isEmpty() ? nullptr : items.first();
    }
    static void click(TfrmSelectElementType &d, const QString &name)
    {
        QTreeWidgetItem *item = row(d, name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        QTest::mouseClick(d.ElementTypeList_ListView->viewport(), Qt::LeftButton, {},
                          d.ElementTypeList_ListView->visualItemRect(item).center());
    }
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
        EXPECT_EQ(column(d.ElementTypeList_ListView, 0), (QStringList{"1N4007", "aa-first", "BAS16", "ZENER"}));
        EXPECT_EQ(column(d.ElementTypeList_ListView, 1),
                  (QStringList{"Rectifier 1000 V 1 A", "lower case name", "Switching diode 100 V", ""}));
        EXPECT_EQ(column(d.ElementTypeList_ListView, 2),
                  (QStringList{"DO-41 [Pins: 0]", "", "SOT-23 [Pins: 3]", "DO-41 [Pins: 0]"}));
        EXPECT_TRUE(d.ElementTypeList_ListView->selectedItems().isEmpty());
        // Sorted by name once; the header shows no sort arrow and sorts nothing.
        EXPECT_FALSE(d.ElementTypeList_ListView->header()->isSortIndicatorShown());
        QTest::mouseClick(d.ElementTypeList_ListView->header()->viewport(), Qt::LeftButton, {},
                          QPoint(d.ElementTypeList_ListView->header()->sectionPosition(1) + 10, 5));
        EXPECT_EQ(column(d.ElementTypeList_ListView, 0), (QStringList{"1N4007", "aa-first", "BAS16", "ZENER"}));
        // With the focus and nothing chosen, no row carries the frame.
        d.ElementTypeList_ListView->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        EXPECT_FALSE(d.ElementTypeList_ListView->currentIndex().isValid());
        click(d, "BAS16");
        d.OkBtn->click();
    });
    EXPECT_EQ(ShowSelectElementType(session, 1, 3, 0, 0), 1);
    EXPECT_EQ(SelectedElementType.DBId, 1u);
    EXPECT_EQ(SelectedElementType.Id, 5u);
    EXPECT_EQ(SelectedElementType.TypeName, "BAS16");
    EXPECT_EQ(SelectedElementType.CaseDetails, "SOT-23 [Pins: 3]");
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
             QTreeWidgetItem *item = row(d, "BAS16");
             const QPoint at = d.ElementTypeList_ListView->visualItemRect(item).center();
             QTest::mouseClick(d.ElementTypeList_ListView->viewport(), Qt::LeftButton, {}, at);
             QTest::mouseDClick(d.ElementTypeList_ListView->viewport(), Qt::LeftButton, {}, at);
             EXPECT_FALSE(d.isVisible());
         },
         1, 5},
        {"double click on empty space with nothing chosen", 0, 0,
         [](TfrmSelectElementType &d) {
             QWidget *vp = d.ElementTypeList_ListView->viewport();
             QTest::mouseDClick(vp, Qt::LeftButton, {}, QPoint(vp->width() / 2, vp->height() - 3));
             EXPECT_TRUE(d.isVisible());
             d.CancelBtn->click();
         },
         2, 0},
    };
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
        d.resize(640, 300);
        d.CancelBtn->click();
    });
    ShowSelectElementType(session, 1, 3, 0, 0);
    ShowSelectElementType(session, 1, 3, 0, 0);
}

TEST_F(ElementTypeDialogsTest, NoClassOrNoConnectionListsNothingAndOkGivesTheEmptyResult)
{
    script.thenDialog<TfrmSelectElementType>([](TfrmSelectElementType &d) {
        EXPECT_EQ(d.ElementTypeList_ListView->topLevelItemCount(), 0);
        d.OkBtn->click();
    });
    EXPECT_EQ(ShowSelectElementType(session, 1, 0, 0, 0), 1);
    EXPECT_EQ(SelectedElementType.Id, 0u);
    EXPECT_TRUE(SelectedElementType.TypeName.isEmpty());
    session.DisconnectDB();
    script.thenDialog<TfrmSelectElementType>([](TfrmSelectElementType &d) {
        EXPECT_EQ(d.ElementTypeList_ListView->topLevelItemCount(), 0);
        d.OkBtn->click();
    });
    EXPECT_EQ(ShowSelectElementType(session, 1, 3, 0, 0), 1);
}

TEST_F(ElementTypeDialogsTest, ElementTypeListAddsRemovesAndClears)
{
    TOwnedElementTypeList owned;
    TElementTypeWorkList &l = owned.ops();
    const TElementTypeListClass diodes{true, 1, 3};
    auto pick = [this](const QString &name, std::uint32_t expectPreselected) {
        script.thenDialog<TfrmSelectElementType>([name, expectPreselected](TfrmSelectElementType &d) {
            const auto sel = d.ElementTypeList_ListView->selectedItems();
            QList<quint32> preselected;
            for (const QTreeWidgetItem *item : sel)
                preselected << item->data(0, Qt::UserRole + 1).value<quint32>();
            EXPECT_EQ(preselected, expectPreselected == 0 ? QList<quint32>() : QList<quint32>{expectPreselected});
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
        for (int i = 0; i < 5; ++i)
            d.Add_Button->click();
        EXPECT_EQ(column(d.ElementTypeList_ListView, 0),
                  (QStringList{"[1:5] BAS16 (SOT-23 [Pins: 3])", "[1:4] 1N4007 (DO-41 [Pins: 0])", "[1:50] ZENER (DO-41 [Pins: 0])"}));
        EXPECT_TRUE(d.Clear_Button->isEnabled());
        EXPECT_FALSE(d.Remove_Button->isEnabled());
        QTreeWidgetItem *second = d.ElementTypeList_ListView->topLevelItem(1);
        QTest::mouseClick(d.ElementTypeList_ListView->viewport(), Qt::LeftButton, {},
                          d.ElementTypeList_ListView->visualItemRect(second).center());
        EXPECT_TRUE(d.Remove_Button->isEnabled());
        d.Remove_Button->click();
        EXPECT_EQ(column(d.ElementTypeList_ListView, 0),
                  (QStringList{"[1:5] BAS16 (SOT-23 [Pins: 3])", "[1:50] ZENER (DO-41 [Pins: 0])"}));
        QTest::keyClick(d.Add_Button, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    });
    // The dialog comes first; the Select Element Type dialogs it opens follow.
    pick("BAS16", 0);
    pick("1N4007", 5);
    pick("BAS16", 4);  // a duplicate: refused without a word
    pick("ZENER", 5);  // preselects the refused one
    pick("", 50);      // OK on the preselected ZENER again: refused
    ShowElementTypeList(l, session, diodes);
    EXPECT_EQ(l.GetElementTypeListStr(false), "BAS16\r\nZENER");

    // A new opening starts without a preselection; Clear empties the list.
    script.thenDialog<TfrmElementTypeList>([&](TfrmElementTypeList &d) {
        EXPECT_EQ(d.ElementTypeList_ListView->topLevelItemCount(), 2);
        d.Add_Button->click();
        d.Clear_Button->click();
        EXPECT_EQ(d.ElementTypeList_ListView->topLevelItemCount(), 0);
        EXPECT_FALSE(d.Clear_Button->isEnabled());
        d.CancelBtn->click();
    });
    pick("", 0);
    ShowElementTypeList(l, session, diodes);
    EXPECT_EQ(l.GetElementTypeCount(), 0);
    EXPECT_EQ(script.pending(), 0);
}

TEST_F(ElementTypeDialogsTest, ElementTypeListHasOneRowPerItemWhateverItsName)
{
    // A name taken from a sheet cell may hold a line break; the rows must
    // still match the items, or Remove would take another one.
    TOwnedElementTypeList owned;
    TElementTypeWorkList &l = owned.ops();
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
    EXPECT_EQ(l.GetElementTypeCount(), 1);
    EXPECT_TRUE(l.FindElementTypeByIdInETList(1, 7));
    EXPECT_EQ(script.pending(), 0);
}

TEST_F(ElementTypeDialogsTest, AddDoesNothingWithoutAClass)
{
    TOwnedElementTypeList owned;
    script.thenDialog<TfrmElementTypeList>([](TfrmElementTypeList &d) {
        d.Add_Button->click(); // no Select Element Type dialog may appear
        d.CancelBtn->click();
    });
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
        script.thenDialog<TfrmSelectPinImportMode>([&](TfrmSelectPinImportMode &d) {
            EXPECT_EQ(d.windowTitle(), "Select Pin Import Mode");
            EXPECT_EQ(d.MultipleImport_Button->text(), "&Multiple Element Type Pin Import (2):");
            EXPECT_TRUE(d.MultipleImport_Button->isEnabled());
            EXPECT_EQ(d.ElementTypeList_Memo->toPlainText(), "LM358D\nTL072");
            EXPECT_TRUE(d.ElementTypeList_Memo->isReadOnly());
            c.act(d);
        });
        EXPECT_EQ(ShowSelectPinImportMode(owned.ops()), c.result);
    }
    owned.ops().ClearETList();
    script.thenDialog<TfrmSelectPinImportMode>([](TfrmSelectPinImportMode &d) {
        EXPECT_EQ(d.MultipleImport_Button->text(), "&Multiple Element Type Pin Import (0):");
        EXPECT_FALSE(d.MultipleImport_Button->isEnabled());
        d.OneImport_Button->click();
    });
    EXPECT_EQ(ShowSelectPinImportMode(owned.ops()), mrPinImportNo);
}
