/*
 * Shows the catalogue's classes in a two-column list and reports the chosen one through the
 * globals SelectedClassDBId, SelectedClassId and SelectedClassName. The constructor builds the
 * widgets and loads the rows at once through keyedrows::load, before the dialog is shown.
 * Selection changes write the globals, and key presses and double clicks reach the dialog through
 * eventFilter. ShowSelectClass clears the globals, builds the dialog and returns 1 when it was
 * accepted and 2 otherwise, also when loading lost the connection.
 */
#include "ufrmSelectClass.h"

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

// Written by the selection handler and read by callers after ShowSelectClass; an ID of 0 counts as
// no class.
std::uint32_t SelectedClassDBId = 0;
std::uint32_t SelectedClassId = 0;
QString SelectedClassName;

TfrmSelectClass::TfrmSelectClass(CatalogueSession &session, QWidget *parent, QString *connectionLost)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_session(session), Class_IBQuery(session.MainIBDatabase, session.MainIBTransaction)
{
    setObjectName(QStringLiteral("frmSelectClass"));
    setWindowTitle(QStringLiteral("Select Class"));
    resize(425, 249);

    ClassList_ListView = new QTreeWidget(this);
    ClassList_ListView->setObjectName(QStringLiteral("ClassList_ListView"));
    ClassList_ListView->setColumnCount(2);
    ClassList_ListView->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Description")});
    ClassList_ListView->setColumnWidth(0, 200);
    ClassList_ListView->setColumnWidth(1, 200);
    ClassList_ListView->setRootIsDecorated(false);
    ClassList_ListView->setItemsExpandable(false);
    ClassList_ListView->setSortingEnabled(false);
    ClassList_ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ClassList_ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ClassList_ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);

    BtnPanel = new QWidget(this);
    BtnPanel->setObjectName(QStringLiteral("BtnPanel"));
    BtnPanel->setFixedHeight(35);
    OkBtn = new QPushButton(QStringLiteral("&OK"), BtnPanel);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), BtnPanel);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    auto *buttons = new QHBoxLayout(BtnPanel);
    buttons->setContentsMargins(4, 4, 4, 4);
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ClassList_ListView, 1);
    layout->addWidget(BtnPanel);

    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ClassList_ListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmSelectClass::ClassList_ListViewSelectItem);
    // Key presses on the list and on both buttons are filtered, so Return, Enter and Escape act
    // the same wherever the focus is.
    for (QObject *o : {static_cast<QObject *>(ClassList_ListView), static_cast<QObject *>(OkBtn),
                       static_cast<QObject *>(CancelBtn)})
        o->installEventFilter(this);
    // A double click anywhere in the list, also on empty space, counts.
    ClassList_ListView->viewport()->installEventFilter(this);
    keepCurrentRowOnChosenRow(ClassList_ListView);

    loadClasses(connectionLost);
}

void TfrmSelectClass::loadClasses(QString *connectionLost)
{
    // Rows come in the order the engine returns them, with no ORDER BY and sorting off. The error
    // box goes over the dialog's parent, since the dialog itself is not shown yet.
    keyedrows::load(
        m_session, Class_IBQuery, ClassList_ListView,
        [](fb::Query &q) { q.setSql(QStringLiteral("SELECT DBID, ID, S_NAME, S_DESCRIPTION FROM T_CLASS;")); },
        [](fb::Query &q) {
            auto item = std::make_unique<QTreeWidgetItem>();
            item->setText(0, q.fieldByName(QStringLiteral("S_NAME")).asString());
            item->setText(1, q.fieldByName(QStringLiteral("S_DESCRIPTION")).asString());
            return item;
        },
        parentWidget(), connectionLost);
}

void TfrmSelectClass::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred on the primary screen's available area each time it is shown, whatever the parent's
    // position.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmSelectClass::ClassList_ListViewSelectItem(const QItemSelection &selected, const QItemSelection &deselected)
{
    // The entry the event names wins, whether it was selected or
    // deselected; a click into empty space keeps the entry as the result.
    SelectedClassDBId = 0;
    SelectedClassId = 0;
    const QModelIndexList named = !selected.indexes().isEmpty() ? selected.indexes() : deselected.indexes();
    if (named.isEmpty())
        return;
    // Only the first index named counts; with single selection that is the one row involved.
    const QModelIndex index = named.first().siblingAtColumn(0);
    std::tie(SelectedClassDBId, SelectedClassId) = keyedrows::keyOf(index);
    SelectedClassName = index.data(Qt::DisplayRole).toString();
}

void TfrmSelectClass::ClassList_ListViewDblClick()
{
    // With no class chosen a double click does not close the dialog.
    if (SelectedClassId != 0)
        accept();
}

bool TfrmSelectClass::ClassKeyDown(int key)
{
    // Return and Enter accept whether or not a row is selected; the caller then sees the ids the
    // last selection event left.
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

bool TfrmSelectClass::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport is watched only for double clicks; its key presses go on to the default
    // handling.
    if (event->type() == QEvent::KeyPress && watched != ClassList_ListView->viewport()) {
        if (ClassKeyDown(static_cast<QKeyEvent *>(event)->key()))
            return true;
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == ClassList_ListView->viewport()) {
        ClassList_ListViewDblClick();
        // Returning true keeps the view from handling the double click itself.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

int ShowSelectClass(CatalogueSession &session, QWidget *parent, QString *connectionLost)
{
    SelectedClassDBId = 0;
    SelectedClassId = 0;
    SelectedClassName.clear();
    QString lost;
    // The lost text is collected only when the caller asked for it; otherwise a lost connection
    // shows its error box like any other failure.
    TfrmSelectClass dialog(session, parent, connectionLost ? &lost : nullptr);
    // An empty list of a connection that is gone would only mislead.
    if (!lost.isEmpty()) {
        *connectionLost = lost;
        return 2;
    }
    // Cancel, closing the window and Escape all give 2, the same as a lost connection.
    return modal::exec(dialog) == QDialog::Accepted ? 1 : 2;
}

// Named here so the header is always run through moc, also in build folders
// configured before this file existed.
#include "moc_ufrmSelectClass.cpp"
