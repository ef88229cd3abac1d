#include "import/ufrmSelectElementType.h"

#include "db/KeyedRows.h"
#include "ui/ChosenRowFocus.h"
#include "ui/ModalSeam.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <tuple>

TElementTypeSelection SelectedElementType;

namespace {

// The size the dialog had when it closed last; 0 gives the default again.
int rememberedWidth = 0;
int rememberedHeight = 0;
constexpr int DefaultWidth = 640;
constexpr int DefaultHeight = 300;

// Type names sort as the user's language orders them.
class NameItem : public QTreeWidgetItem {
public:
    bool operator<(const QTreeWidgetItem &other) const override
    {
        // Letter case does not separate names; ties keep a fixed order.
        const int c = QString::localeAwareCompare(text(0).toCaseFolded(), other.text(0).toCaseFolded());
        return c != 0 ? c < 0 : text(0) < other.text(0);
    }
};
} // namespace

TfrmSelectElementType::TfrmSelectElementType(CatalogueSession &session, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_session(session), ElementType_IBQuery(session.MainIBDatabase, session.MainIBTransaction)
{
    setObjectName(QStringLiteral("frmSelectElementType"));
    setWindowTitle(QStringLiteral("Select Element Type"));
    resize(rememberedWidth > 0 ? rememberedWidth : DefaultWidth, rememberedHeight > 0 ? rememberedHeight : DefaultHeight);

    ElementTypeList_ListView = new QTreeWidget(this);
    ElementTypeList_ListView->setObjectName(QStringLiteral("ElementTypeList_ListView"));
    ElementTypeList_ListView->setColumnCount(3);
    ElementTypeList_ListView->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Description"), QStringLiteral("Case")});
    for (int c = 0; c < 3; ++c)
        ElementTypeList_ListView->setColumnWidth(c, 200);
    ElementTypeList_ListView->setRootIsDecorated(false);
    ElementTypeList_ListView->setItemsExpandable(false);
    ElementTypeList_ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ElementTypeList_ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ElementTypeList_ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ElementTypeList_ListView->setAllColumnsShowFocus(true);
    // Always by name (sorted once loaded); the header neither sorts nor
    // shows an arrow that would suggest it does.
    ElementTypeList_ListView->header()->setSectionsClickable(false);
    ElementTypeList_ListView->header()->setSortIndicatorShown(false);
    ElementTypeList_ListView->setSortingEnabled(false);
    // Keep the chosen row marked while a button has the focus.
    QPalette pal = ElementTypeList_ListView->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    ElementTypeList_ListView->setPalette(pal);

    BtnPanel = new QWidget(this);
    BtnPanel->setObjectName(QStringLiteral("BtnPanel"));
    OkBtn = new QPushButton(QStringLiteral("&OK"), BtnPanel);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), BtnPanel);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    auto *buttons = new QHBoxLayout(BtnPanel);
    buttons->setContentsMargins(6, 6, 6, 6);
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ElementTypeList_ListView, 1);
    layout->addWidget(BtnPanel);

    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ElementTypeList_ListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmSelectElementType::ElementTypeList_ListViewSelectItem);
    for (QObject *o : {static_cast<QObject *>(ElementTypeList_ListView), static_cast<QObject *>(OkBtn),
                       static_cast<QObject *>(CancelBtn)})
        o->installEventFilter(this);
    ElementTypeList_ListView->viewport()->installEventFilter(this);
    keepCurrentRowOnChosenRow(ElementTypeList_ListView);
}

void TfrmSelectElementType::SetClass(std::uint32_t AClassDBId, std::uint32_t AClassId)
{
    FClassDBId = AClassDBId;
    FClassId = AClassId;
}

void TfrmSelectElementType::SetElementType(std::uint32_t AElementTypeDBId, std::uint32_t AElementTypeId)
{
    FElementTypeDBId = AElementTypeDBId;
    FElementTypeId = AElementTypeId;
}

void TfrmSelectElementType::LoadElementTypes()
{
    if (FClassId == 0)
        return;
    keyedrows::load(
        m_session, ElementType_IBQuery, ElementTypeList_ListView,
        [this](fb::Query &q) {
            q.setSql(QStringLiteral(
                "SELECT TET.DBID, TET.ID, TET.S_TYPENAME, TET.S_DESCRIPTION, TC.S_TYPENAME AS CASETYPENAME, "
                "TC.V_PINCOUNT AS CASEPINCOUNT FROM T_ELEMENT_TYPE TET LEFT JOIN T_CASE TC ON TET.CASEDBID = TC.DBID "
                "AND TET.CASEID = TC.ID WHERE TET.CLASSDBID = :VAR_CLASSDBID AND TET.CLASSID = :VAR_CLASSID;"));
            q.paramByName(QStringLiteral("VAR_CLASSDBID")).setInteger(FClassDBId);
            q.paramByName(QStringLiteral("VAR_CLASSID")).setInteger(FClassId);
        },
        [](fb::Query &q) {
            auto field = [&q](const char *name) { return q.fieldByName(QLatin1String(name)); };
            std::unique_ptr<QTreeWidgetItem> item = std::make_unique<NameItem>();
            item->setText(0, field("S_TYPENAME").asString());
            item->setText(1, field("S_DESCRIPTION").asString());
            if (!field("CASETYPENAME").isNull())
                item->setText(2, QStringLiteral("%1 [Pins: %2]")
                                     .arg(field("CASETYPENAME").asString(),
                                          QString::number(field("CASEPINCOUNT").asInteger())));
            return item;
        },
        parentWidget());
    ElementTypeList_ListView->sortItems(0, Qt::AscendingOrder);
}

int TfrmSelectElementType::GetIndexByPKey(std::uint32_t ADBId, std::uint32_t AId) const
{
    for (int i = 0; i < ElementTypeList_ListView->topLevelItemCount(); ++i) {
        const QModelIndex row = ElementTypeList_ListView->model()->index(i, 0);
        if (keyedrows::keyOf(row) == std::pair<quint32, quint32>(ADBId, AId))
            return i;
    }
    return -1;
}

void TfrmSelectElementType::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void TfrmSelectElementType::FormShow()
{
    if (FElementTypeId == 0)
        return;
    const int index = GetIndexByPKey(FElementTypeDBId, FElementTypeId);
    if (index < 0)
        return;
    QTreeWidgetItem *item = ElementTypeList_ListView->topLevelItem(index);
    ElementTypeList_ListView->setCurrentItem(item);
    item->setSelected(true);
    ElementTypeList_ListView->scrollToItem(item, QAbstractItemView::EnsureVisible);
}

void TfrmSelectElementType::done(int r)
{
    rememberedWidth = width();
    rememberedHeight = height();
    QDialog::done(r);
}

void TfrmSelectElementType::ElementTypeList_ListViewSelectItem(const QItemSelection &selected,
                                                               const QItemSelection &deselected)
{
    // The entry the change names wins, selected or deselected: a click into
    // empty space keeps it as the result.
    const QModelIndexList named = !selected.indexes().isEmpty() ? selected.indexes() : deselected.indexes();
    if (named.isEmpty())
        return;
    const QModelIndex index = named.first().siblingAtColumn(0);
    std::tie(SelectedElementType.DBId, SelectedElementType.Id) = keyedrows::keyOf(index);
    SelectedElementType.TypeName = index.data(Qt::DisplayRole).toString();
    SelectedElementType.CaseDetails = index.siblingAtColumn(2).data(Qt::DisplayRole).toString();
}

void TfrmSelectElementType::ElementTypeList_ListViewDblClick()
{
    if (SelectedElementType.Id != 0)
        accept();
}

bool TfrmSelectElementType::ElementTypeKeyDown(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        accept();
        return true;
    case Qt::Key_Escape:
        reject();
        return true;
    default:
        return false;
    }
}

bool TfrmSelectElementType::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched != ElementTypeList_ListView->viewport()) {
        if (ElementTypeKeyDown(static_cast<QKeyEvent *>(event)->key()))
            return true;
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == ElementTypeList_ListView->viewport()) {
        ElementTypeList_ListViewDblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

int ShowSelectElementType(CatalogueSession &session, std::uint32_t AClassDBId, std::uint32_t AClassId,
                          std::uint32_t AElementTypeDBId, std::uint32_t AElementTypeId, QWidget *parent)
{
    SelectedElementType = TElementTypeSelection();
    TfrmSelectElementType dialog(session, parent);
    dialog.SetClass(AClassDBId, AClassId);
    dialog.SetElementType(AElementTypeDBId, AElementTypeId);
    dialog.LoadElementTypes();
    return modal::exec(dialog) == QDialog::Accepted ? 1 : 2;
}

#include "moc_ufrmSelectElementType.cpp"
