/*
 * Asks whether pins are imported for one element type or for every element type of a work list,
 * and shows that list read-only below the two buttons. Each button ends the dialog with its own
 * TPinImportModeResult code through done. Escape in the memo and reject, which the close button
 * also reaches, end it with mrPinImportCancel. The constructor reads the work list once for the
 * button caption and the memo text, and ShowSelectPinImportMode returns whatever modal::exec gives
 * back.
 */
#include "import/ufrmSelectPinImportMode.h"

#include "ui/ModalSeam.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TfrmSelectPinImportMode::TfrmSelectPinImportMode(TElementTypeWorkList &workList, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_workList(workList)
{
    setObjectName(QStringLiteral("frmSelectPinImportMode"));
    setWindowTitle(QStringLiteral("Select Pin Import Mode"));

    OneImport_Button = new QPushButton(QStringLiteral("&One Element Type Pin Import..."), this);
    OneImport_Button->setObjectName(QStringLiteral("OneImport_Button"));
    MultipleImport_Button = new QPushButton(this);
    MultipleImport_Button->setObjectName(QStringLiteral("MultipleImport_Button"));
    ElementTypeList_Memo = new QPlainTextEdit(this);
    ElementTypeList_Memo->setObjectName(QStringLiteral("ElementTypeList_Memo"));
    ElementTypeList_Memo->setReadOnly(true);
    // Both scroll bars stay on, so long entries scroll sideways instead of wrapping.
    ElementTypeList_Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    ElementTypeList_Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ElementTypeList_Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ElementTypeList_Memo->setFrameShape(QFrame::Box);
    ElementTypeList_Memo->setFrameShadow(QFrame::Plain);
    QPalette pal = ElementTypeList_Memo->palette();
    // The Base colour takes the Button colour, so the read-only memo blends with the dialog's
    // background.
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    ElementTypeList_Memo->setPalette(pal);
    ElementTypeList_Memo->installEventFilter(this);
    ElementTypeList_Memo->setMinimumSize(320, 160);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(OneImport_Button);
    layout->addWidget(MultipleImport_Button);
    layout->addWidget(ElementTypeList_Memo, 1);
    // The size comes from the layout, with at least 320 x 160 for the memo.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // done takes the custom codes instead of accept, so exec yields 7 or 6 rather than Accepted.
    connect(OneImport_Button, &QPushButton::clicked, this, [this] { done(mrPinImportNo); });
    connect(MultipleImport_Button, &QPushButton::clicked, this, [this] { done(mrPinImportYes); });

    // Both read the work list only here; later changes to it show only after another call to
    // LoadData.
    FormCreate();
    LoadData();
}

void TfrmSelectPinImportMode::FormCreate()
{
    const int count = m_workList.GetElementTypeCount();
    // For example, 3 types give "&Multiple Element Type Pin Import (3):"; with 0 the button is
    // disabled, leaving only the single import and cancel.
    MultipleImport_Button->setText(QStringLiteral("&Multiple Element Type Pin Import (%1):").arg(count));
    MultipleImport_Button->setEnabled(count > 0);
}

void TfrmSelectPinImportMode::LoadData() { ElementTypeList_Memo->setPlainText(m_workList.GetElementTypeListStr(false)); }

void TfrmSelectPinImportMode::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centres on the primary screen at every show, not only the first.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool TfrmSelectPinImportMode::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ElementTypeList_Memo && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // The Escape key is consumed and the dialog ends with code 2.
        done(mrPinImportCancel);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

int ShowSelectPinImportMode(TElementTypeWorkList &workList, QWidget *parent)
{
    TfrmSelectPinImportMode dialog(workList, parent);
    return modal::exec(dialog);
}

#include "moc_ufrmSelectPinImportMode.cpp"
