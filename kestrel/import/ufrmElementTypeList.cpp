/*
 * A fixed-size dialog that shows the element type work list in one column, with Add, Remove, Clear
 * and Close buttons. Each button changes the work list directly, and LoadData then rebuilds the
 * whole view from the list. Because of that, a view row's index is the list index that Remove
 * passes back. Add goes through the Select Element Type dialog and preselects the type added last.
 * ShowElementTypeList builds a new dialog for each opening and runs it modally.
 */
#include "import/ufrmElementTypeList.h"

#include "import/ufrmSelectElementType.h"
#include "ui/ModalSeam.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

TfrmElementTypeList::TfrmElementTypeList(TElementTypeWorkList &workList, CatalogueSession &session,
                                         const TElementTypeListClass &cls, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_workList(workList), m_session(session), m_class(cls)
{
    setObjectName(QStringLiteral("frmElementTypeList"));
    setWindowTitle(QStringLiteral("Element Type List"));

    ElementTypeList_ListView = new QTreeWidget(this);
    ElementTypeList_ListView->setObjectName(QStringLiteral("ElementTypeList_ListView"));
    ElementTypeList_ListView->setColumnCount(1);
    ElementTypeList_ListView->setColumnWidth(0, 400);
    ElementTypeList_ListView->setHeaderHidden(true);
    ElementTypeList_ListView->setRootIsDecorated(false);
    ElementTypeList_ListView->setItemsExpandable(false);
    ElementTypeList_ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ElementTypeList_ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ElementTypeList_ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ElementTypeList_ListView->setMinimumSize(404, 240);
    // The inactive highlight takes the active colours, so the selected row stays plainly marked
    // while a button has the focus.
    QPalette pal = ElementTypeList_ListView->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    ElementTypeList_ListView->setPalette(pal);

    Add_Button = new QPushButton(QStringLiteral("&Add..."), this);
    Add_Button->setObjectName(QStringLiteral("Add_Button"));
    Remove_Button = new QPushButton(QStringLiteral("&Remove..."), this);
    Remove_Button->setObjectName(QStringLiteral("Remove_Button"));
    Remove_Button->setEnabled(false);
    Clear_Button = new QPushButton(QStringLiteral("&Clear"), this);
    Clear_Button->setObjectName(QStringLiteral("Clear_Button"));
    Clear_Button->setEnabled(false);
    CancelBtn = new QPushButton(QStringLiteral("Close"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // With autoDefault off, no button becomes the default that Enter presses. The filter lets
    // Escape close the dialog while a button has the focus.
    for (QPushButton *b : {Add_Button, Remove_Button, Clear_Button, CancelBtn}) {
        b->setAutoDefault(false);
        b->installEventFilter(this);
    }

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(Add_Button);
    buttons->addWidget(Remove_Button);
    buttons->addWidget(Clear_Button);
    buttons->addStretch(1);
    buttons->addWidget(CancelBtn);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(ElementTypeList_ListView, 1);
    layout->addLayout(buttons);
    // The dialog takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(ElementTypeList_ListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmElementTypeList::ElementTypeList_ListViewSelectItem);
    connect(Add_Button, &QPushButton::clicked, this, &TfrmElementTypeList::Add_ButtonClick);
    connect(Remove_Button, &QPushButton::clicked, this, &TfrmElementTypeList::Remove_ButtonClick);
    connect(Clear_Button, &QPushButton::clicked, this, &TfrmElementTypeList::Clear_ButtonClick);
    // Close ends the dialog with 2, the same result Escape gives through eventFilter.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });

    // Loading at construction sets the Clear state before the first showing.
    LoadData();
}

void TfrmElementTypeList::LoadData()
{
    // One row per item, whatever its texts hold: Remove goes by the row.
    const QList<TETListItem> items = m_workList.items();
    ElementTypeList_ListView->clear();
    for (const TETListItem &item : items)
        ElementTypeList_ListView->addTopLevelItem(
            new QTreeWidgetItem(QStringList{TElementTypeWorkList::ETListLine(item, true)}));
    // LoadData only ever disables Remove. Only the selection handler enables it.
    if (items.isEmpty()) {
        Clear_Button->setEnabled(false);
        Remove_Button->setEnabled(false);
    } else {
        Clear_Button->setEnabled(true);
    }
}

void TfrmElementTypeList::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The dialog is centred on the primary screen's free area at each showing, and left where it
    // is when there is no primary screen.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmElementTypeList::ElementTypeList_ListViewSelectItem(const QItemSelection &selected, const QItemSelection &)
{
    // Remove is enabled only while the new selection holds a row and the view is not empty.
    Remove_Button->setEnabled(!selected.isEmpty() && ElementTypeList_ListView->topLevelItemCount() > 0);
}

void TfrmElementTypeList::Add_ButtonClick()
{
    // Without a selected class there are no element types to offer, so Add does nothing.
    if (!m_class.FSelectClass)
        return;
    // A result of 1 means OK, and the choice is then read from SelectedElementType. The type added
    // last is preselected, and 0,0 is passed before the first add.
    if (ShowSelectElementType(m_session, m_class.FSelectClassDBId, m_class.FSelectClassId, FLastAddedElementTypeDBId,
                              FLastAddedElementTypeId, this, m_class.elementTypes) != 1)
        return;
    const TElementTypeSelection r = SelectedElementType;
    m_workList.AddElementTypeToETList(r.TypeName, r.DBId, r.Id, r.CaseDetails);
    FLastAddedElementTypeDBId = r.DBId;
    FLastAddedElementTypeId = r.Id;
    LoadData();
}

void TfrmElementTypeList::Remove_ButtonClick()
{
    QTreeWidgetItem *item = ElementTypeList_ListView->currentItem();
    // A current item is not enough: it must also be selected, matching the state of the Remove
    // button.
    if (!item || !item->isSelected())
        return;
    // This index is the work list index only because LoadData adds one row per item, in list
    // order. The view is reloaded only when the removal reports success.
    if (m_workList.RemoveElementTypeByIndexFromETList(ElementTypeList_ListView->indexOfTopLevelItem(item)))
        LoadData();
}

void TfrmElementTypeList::Clear_ButtonClick()
{
    m_workList.ClearETList();
    LoadData();
}

bool TfrmElementTypeList::eventFilter(QObject *watched, QEvent *event)
{
    // Escape on a watched button ends the dialog with 2 and is consumed, so QDialog's own Escape
    // handling does not run.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        done(2);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

int ShowElementTypeList(TElementTypeWorkList &workList, CatalogueSession &session, const TElementTypeListClass &cls,
                        QWidget *parent)
{
    // The dialog lives on the stack and is destroyed on return; the result is whatever modal::exec
    // gives back.
    TfrmElementTypeList dialog(workList, session, cls, parent);
    return modal::exec(dialog);
}

#include "moc_ufrmElementTypeList.cpp"
