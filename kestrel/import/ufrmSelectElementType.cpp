/*
 * Lists the element types of one class in a filterable table and reads them from the catalogue
 * session in time-boxed slices, so the dialog shows and takes keys while reading goes on.
 * ShowSelectElementType clears the global result, sets the class and the type to preselect, and
 * calls LoadElementTypes, which reads a first slice before the dialog shows; readMore then
 * requeues itself through a zero-delay timer until ClassElementTypes stops reading. Preselection
 * (FormShow) runs once, only after the dialog has shown and reading has ended. Each selection
 * change copies the entry it names into SelectedElementType. The dialog's size carries over to the
 * next opening through file-scope statics.
 */
#include "import/ufrmSelectElementType.h"

#include "db/ExceptionBox.h"
#include "ui/ChosenRowFocus.h"
#include "ui/ModalSeam.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

// Reset by ShowSelectElementType at each opening and filled by the selection handler; Cancel does
// not clear it.
TElementTypeSelection SelectedElementType;

namespace {

// The size the dialog had when it closed last; 0 gives the default again.
int rememberedWidth = 0;
int rememberedHeight = 0;
// Used while the remembered size is still 0, which is the case at the first opening.
constexpr int DefaultWidth = 640;
constexpr int DefaultHeight = 300;
// Reading before the dialog shows, and then between repaints: short enough
// that the list paints and takes keys while the rest is read.
constexpr int FirstReadMs = 60;
// The budget of every slice after the first; the first slice gets FirstReadMs.
constexpr int ReadSliceMs = 40;
} // namespace

// m_types points at `kept` when one is given, otherwise at the member m_own; the destructor calls
// abandonRead on whichever it is.
TfrmSelectElementType::TfrmSelectElementType(CatalogueSession &session, QWidget *parent, ClassElementTypes *kept)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_session(session), m_types(kept ? kept : &m_own)
{
    setObjectName(QStringLiteral("frmSelectElementType"));
    setWindowTitle(QStringLiteral("Select Element Type"));
    // The size stored by done at the last close, or 640 x 300 the first time.
    resize(rememberedWidth > 0 ? rememberedWidth : DefaultWidth, rememberedHeight > 0 ? rememberedHeight : DefaultHeight);

    Filter_Edit = new QLineEdit(this);
    Filter_Edit->setObjectName(QStringLiteral("Filter_Edit"));
    Filter_Edit->setPlaceholderText(tr("Part of the name"));
    Filter_Edit->setClearButtonEnabled(true);
    auto *filterLabel = new QLabel(tr("&Filter:"), this);
    filterLabel->setBuddy(Filter_Edit);
    auto *filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(6, 6, 6, 6);
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(Filter_Edit, 1);

    // The model works over the same ClassElementTypes that the slices fill, so records appended
    // later reach it through addRecords.
    m_model = new ElementTypeListModel(*m_types, this);
    ElementTypeList_ListView = new QTableView(this);
    ElementTypeList_ListView->setObjectName(QStringLiteral("ElementTypeList_ListView"));
    ElementTypeList_ListView->setModel(m_model);
    // A report list: no grid, no row numbers, rows of one height (so that a
    // list of any length lays out at once).
    ElementTypeList_ListView->setShowGrid(false);
    ElementTypeList_ListView->setWordWrap(false);
    ElementTypeList_ListView->verticalHeader()->hide();
    ElementTypeList_ListView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed rows of font height plus 6, for example 22 pixels for a 16-pixel font.
    ElementTypeList_ListView->verticalHeader()->setDefaultSectionSize(ElementTypeList_ListView->fontMetrics().height() + 6);
    ElementTypeList_ListView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ElementTypeList_ListView->horizontalHeader()->setHighlightSections(false);
    // The first three columns start at 200 pixels; the last one then stretches to the view's
    // width.
    for (int c = 0; c < 3; ++c)
        ElementTypeList_ListView->setColumnWidth(c, 200);
    ElementTypeList_ListView->horizontalHeader()->setStretchLastSection(true);
    ElementTypeList_ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ElementTypeList_ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ElementTypeList_ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table instead of moving between its cells.
    ElementTypeList_ListView->setTabKeyNavigation(false);
    // Always by name in natural order; the header neither sorts nor shows an
    // arrow that would suggest it does.
    ElementTypeList_ListView->horizontalHeader()->setSectionsClickable(false);
    ElementTypeList_ListView->horizontalHeader()->setSortIndicatorShown(false);
    ElementTypeList_ListView->setSortingEnabled(false);
    // Keep the chosen row marked while a button has the focus.
    QPalette pal = ElementTypeList_ListView->palette();
    // Inactive highlight colours are copied from the active ones, so the selection looks the same
    // with or without focus.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    ElementTypeList_ListView->setPalette(pal);

    BtnPanel = new QWidget(this);
    BtnPanel->setObjectName(QStringLiteral("BtnPanel"));
    Count_Label = new QLabel(BtnPanel);
    Count_Label->setObjectName(QStringLiteral("Count_Label"));
    OkBtn = new QPushButton(QStringLiteral("&OK"), BtnPanel);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), BtnPanel);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    auto *buttons = new QHBoxLayout(BtnPanel);
    buttons->setContentsMargins(6, 6, 6, 6);
    buttons->addWidget(Count_Label, 1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(filterRow);
    layout->addWidget(ElementTypeList_ListView, 1);
    layout->addWidget(BtnPanel);
    setTabOrder(Filter_Edit, ElementTypeList_ListView);

    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(Filter_Edit, &QLineEdit::textChanged, this, &TfrmSelectElementType::Filter_EditChange);
    connect(ElementTypeList_ListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmSelectElementType::ElementTypeList_ListViewSelectItem);
    // Key presses on these four widgets pass through eventFilter, so Enter and Escape act the same
    // from any of them.
    for (QObject *o : {static_cast<QObject *>(ElementTypeList_ListView), static_cast<QObject *>(OkBtn),
                       static_cast<QObject *>(CancelBtn), static_cast<QObject *>(Filter_Edit)})
        o->installEventFilter(this);
    // Double clicks arrive at the viewport, not the view, so the viewport needs its own filter.
    ElementTypeList_ListView->viewport()->installEventFilter(this);
    keepCurrentRowOnChosenRow(ElementTypeList_ListView);
}

TfrmSelectElementType::~TfrmSelectElementType()
{
    // Rows still unread are not kept: the next opening reads the class again.
    m_types->abandonRead();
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
    // Without a class nothing is read; the label counts whatever m_types already holds.
    if (FClassId == 0) {
        showCount();
        return;
    }
    // A failing beginRead shows its error box and execution goes on: the model is reset, and
    // reading() decides whether a first slice follows.
    try {
        m_types->beginRead(m_session, FClassDBId, FClassId);
    } catch (const std::exception &e) {
        showExceptionBox(parentWidget(), e);
    }
    m_model->reset();
    if (m_types->reading())
        readMore(FirstReadMs);
    showCount();
}

void TfrmSelectElementType::readMore(int budgetMs)
{
    try {
        // readSome returns the records read within the budget, and they are appended to the model.
        m_model->addRecords(m_types->readSome(budgetMs));
    } catch (const std::exception &e) {
        // The rows read before the failure stay listed.
        m_model->reset();
        showExceptionBox(parentWidget(), e);
    }
    showCount();
    if (m_types->reading()) {
        // With `this` as the context, a queued slice is dropped if the dialog is destroyed; zero
        // delay lets pending paints and keys run between slices.
        QTimer::singleShot(0, this, [this] { readMore(ReadSliceMs); });
        return;
    }
    // If reading ends after the dialog has shown, the preselection runs here; before that,
    // showEvent runs it and FormShow returns while loading.
    if (m_shown)
        FormShow();
}

void TfrmSelectElementType::showCount()
{
    const QLocale locale;
    const int all = m_types->count();
    const int shown = m_model->rowCount();
    // For example, with 1200 types and 35 matching the filter: "35 of 1,200 element types", using
    // the locale's digit grouping.
    QString text = shown == all ? tr("%1 element types").arg(locale.toString(all))
                                : tr("%1 of %2 element types").arg(locale.toString(shown), locale.toString(all));
    if (m_types->reading())
        text = tr("Reading... %1").arg(text);
    Count_Label->setText(text);
}

void TfrmSelectElementType::Filter_EditChange(const QString &text)
{
    m_model->setFilter(text);
    // Enter after typing takes the first name that fits, unless the chosen
    // one still shows.
    QItemSelectionModel *sel = ElementTypeList_ListView->selectionModel();
    // setCurrentIndex also selects the row, so the first match becomes SelectedElementType through
    // the selection handler.
    if (!text.isEmpty() && !sel->hasSelection() && m_model->rowCount() > 0) {
        ElementTypeList_ListView->setCurrentIndex(m_model->index(0, 0));
        ElementTypeList_ListView->scrollToTop();
    } else if (sel->hasSelection()) {
        ElementTypeList_ListView->scrollTo(sel->selectedRows().value(0));
    }
    showCount();
}

int TfrmSelectElementType::GetIndexByPKey(std::uint32_t ADBId, std::uint32_t AId) const
{
    return m_model->rowOf(ADBId, AId);
}

void TfrmSelectElementType::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Later show events, for example after restoring a minimised window, neither centre nor
    // preselect again.
    if (m_shown)
        return;
    m_shown = true;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void TfrmSelectElementType::FormShow()
{
    // Once, when the rows are there, and not over a row the user chose while
    // the list was still being read.
    if (FElementTypeId == 0 || m_preselected || loading())
        return;
    // Set before the selection check, so a row the user chose while reading cancels the
    // preselection for good.
    m_preselected = true;
    if (ElementTypeList_ListView->selectionModel()->hasSelection())
        return;
    const int index = GetIndexByPKey(FElementTypeDBId, FElementTypeId);
    // -1 when the type is not among the rows read for the class.
    if (index < 0)
        return;
    const QModelIndex item = m_model->index(index, 0);
    // Selecting the row makes it SelectedElementType through the selection handler, even if the
    // user never touches it.
    ElementTypeList_ListView->setCurrentIndex(item);
    ElementTypeList_ListView->scrollTo(item, QAbstractItemView::EnsureVisible);
}

void TfrmSelectElementType::done(int r)
{
    // Runs on every close path, including Escape and Cancel, so the next opening reuses the size.
    rememberedWidth = width();
    rememberedHeight = height();
    QDialog::done(r);
}

void TfrmSelectElementType::ElementTypeList_ListViewSelectItem(const QItemSelection &selected,
                                                               const QItemSelection &deselected)
{
    // The entry the change names wins, selected or deselected: a click into
    // empty space keeps it as the result.
    // A row the filter hid is no longer in the list: it stays the result.
    const QModelIndexList named = !selected.indexes().isEmpty() ? selected.indexes() : deselected.indexes();
    if (named.isEmpty() || !named.first().isValid())
        return;
    // record maps the filtered model row to the record number inside m_types.
    const std::uint32_t rec = m_model->record(named.first().row());
    SelectedElementType.DBId = m_types->dbId(rec);
    SelectedElementType.Id = m_types->id(rec);
    SelectedElementType.TypeName = m_types->name(rec);
    SelectedElementType.CaseDetails = m_types->caseText(rec);
}

void TfrmSelectElementType::ElementTypeList_ListViewDblClick()
{
    // An ID of 0 means no entry was touched since the result was last cleared, so a double click
    // on empty space does nothing.
    if (SelectedElementType.Id != 0)
        accept();
}

bool TfrmSelectElementType::ElementTypeKeyDown(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter accepts even when nothing is selected; the result then has ID 0.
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
    // Key presses on the viewport are excluded; its filter only handles double clicks. Returning
    // true consumes the key.
    if (event->type() == QEvent::KeyPress && watched != ElementTypeList_ListView->viewport()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (ElementTypeKeyDown(key))
            return true;
        // From the filter down into the list it narrowed.
        if (watched == Filter_Edit && (key == Qt::Key_Down || key == Qt::Key_PageDown)) {
            // Down or Page Down in the filter moves the focus into the list and marks the first
            // row if none is selected.
            ElementTypeList_ListView->setFocus(Qt::TabFocusReason);
            if (!ElementTypeList_ListView->selectionModel()->hasSelection() && m_model->rowCount() > 0)
                ElementTypeList_ListView->setCurrentIndex(m_model->index(0, 0));
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == ElementTypeList_ListView->viewport()) {
        ElementTypeList_ListViewDblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

int ShowSelectElementType(CatalogueSession &session, std::uint32_t AClassDBId, std::uint32_t AClassId,
                          std::uint32_t AElementTypeDBId, std::uint32_t AElementTypeId, QWidget *parent,
                          ClassElementTypes *kept)
{
    // Clears the global before the dialog is built, so an earlier result cannot leak into this
    // one.
    SelectedElementType = TElementTypeSelection();
    TfrmSelectElementType dialog(session, parent, kept);
    dialog.SetClass(AClassDBId, AClassId);
    dialog.SetElementType(AElementTypeDBId, AElementTypeId);
    dialog.LoadElementTypes();
    // SelectedElementType keeps the entry touched last even when this returns 2.
    return modal::exec(dialog) == QDialog::Accepted ? 1 : 2;
}

#include "moc_ufrmSelectElementType.cpp"
