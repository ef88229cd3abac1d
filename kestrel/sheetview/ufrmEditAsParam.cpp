/*
 * A fixed-size dialog edits a parameter data cell as three boxes: value, test conditions and unit.
 * FillFromText splits the cell text with ReadParamCellForEdit and loads the boxes. On OK, done
 * joins the boxes back with ComposeParamCellText into the global EditAsParamResult, which the
 * caller of ShowEditAsParam reads once it gets Accepted. Escape pressed in any of the three boxes
 * or on either button is caught by the dialog's event filter and rejects the dialog, which centres
 * itself on every show.
 */
#include "sheetview/ufrmEditAsParam.h"

#include "common/HeaderAnnotation.h"
#include "sheetview/ufrmEditAsBaseParam.h"
#include "ui/ModalSeam.h"
#include "ui/OkCancelFrame.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QString EditAsParamResult;

namespace {
// These are typing limits only: setLimitedText keeps a longer text from the cell whole, so opening
// and confirming never cuts what the cell held.
constexpr int kValueLimit = 256;
constexpr int kTestCondLimit = 256;
constexpr int kUnitLimit = 128;

QLineEdit *lineEdit(QWidget *parent, const char *name, int limit)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(limit);
    return edit;
}
} // namespace

TfrmEditAsParam::TfrmEditAsParam(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmEditAsParam"));
    setWindowTitle(QStringLiteral("Edit As Param"));

    Name_TextEdit = lineEdit(this, "Name_TextEdit", kValueLimit);
    TestCond_TextEdit = lineEdit(this, "TestCond_TextEdit", kTestCondLimit);
    UnitPrefix_TextEdit = lineEdit(this, "UnitPrefix_TextEdit", kUnitLimit);
    _frmOkCancel1 = new T_frmOkCancel(this);
    _frmOkCancel1->setObjectName(QStringLiteral("_frmOkCancel1"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Value"), Name_TextEdit);
    form->addRow(QStringLiteral("Test Conditions"), TestCond_TextEdit);
    form->addRow(QStringLiteral("Unit Prefix"), UnitPrefix_TextEdit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(_frmOkCancel1);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Name_TextEdit->setMinimumWidth(320);

    // The filter goes on each focusable child because key presses reach the widget that has focus;
    // with it, Escape rejects whichever of these five widgets holds the focus.
    for (QWidget *w : {static_cast<QWidget *>(Name_TextEdit), static_cast<QWidget *>(TestCond_TextEdit),
                       static_cast<QWidget *>(UnitPrefix_TextEdit),
                       static_cast<QWidget *>(_frmOkCancel1->okButton()),
                       static_cast<QWidget *>(_frmOkCancel1->cancelButton())})
        w->installEventFilter(this);
}

void TfrmEditAsParam::FillFromText(const QString &text)
{
    const TParamCellText c = ReadParamCellForEdit(text);
    editas::setLimitedText(Name_TextEdit, c.Value, kValueLimit);
    editas::setLimitedText(TestCond_TextEdit, c.TestCond, kTestCondLimit);
    editas::setLimitedText(UnitPrefix_TextEdit, c.Unit, kUnitLimit);
}

QString TfrmEditAsParam::ComposeText() const
{
    return ComposeParamCellText(Name_TextEdit->text(), TestCond_TextEdit->text(), UnitPrefix_TextEdit->text());
}

bool TfrmEditAsParam::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && EditAsParamKeyDown(static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool TfrmEditAsParam::EditAsParamKeyDown(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape)
        return false;
    // reject ends in done with Rejected, so EditAsParamResult keeps whatever the last OK composed.
    reject();
    return true;
}

void TfrmEditAsParam::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The dialog is centred on every show, after the base class has handled the event.
    editas::centreOnScreen(this);
}

void TfrmEditAsParam::done(int result)
{
    // Only OK writes the global; Cancel and Escape leave the previous result in place.
    if (result == QDialog::Accepted)
        EditAsParamResult = ComposeText();
    QDialog::done(result);
}

int ShowEditAsParam(const QString &Text, QWidget *parent)
{
    // The dialog lives on the stack and is destroyed when this returns, so the composed text
    // survives only in EditAsParamResult.
    TfrmEditAsParam dialog(parent);
    dialog.FillFromText(Text);
    return modal::exec(dialog);
}
