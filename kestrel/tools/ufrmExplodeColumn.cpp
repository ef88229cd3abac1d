/*
 * Shows the Explode Column dialog: a source column box, a divider line and a start result column
 * box. The values confirmed with OK are kept in the global ExplodeColumnValues. ShowExplodeColumn
 * seeds the controls from that global before the modal run, and done copies them back only on
 * acceptance. Cancel therefore keeps the last confirmed values for the next showing.
 */
#include "tools/ufrmExplodeColumn.h"

#include "tools/ToolDialog.h"
#include "ui/ModalSeam.h"
#include "ui/OkCancelFrame.h"

#include <QComboBox>
#include <QLineEdit>

TExplodeColumnValues ExplodeColumnValues;

TfrmExplodeColumn::TfrmExplodeColumn(QWidget *parent) : QDialog(parent)
{
    setObjectName("frmExplodeColumn");
    setWindowTitle(tr("Explode Column"));
    ExplodeColumnName_ComboBox = tooldialog::columnBox(*this, "ExplodeColumnName_ComboBox", tr("Explode Column"), 14);
    DividerStr_TextEdit = new QLineEdit(this);
    DividerStr_TextEdit->setObjectName("DividerStr_TextEdit");
    DividerStr_TextEdit->setMaxLength(4);
    DividerStr_TextEdit->setGeometry(132, 45, 64, 22);
    tooldialog::label(*this, tr("Divider String"), 45, DividerStr_TextEdit);
    StartResultColumn_ComboBox =
        tooldialog::columnBox(*this, "StartResultColumn_ComboBox", tr("Start Result Column"), 76);
    _frmOkCancel1 = new T_frmOkCancel(this);
    _frmOkCancel1->setObjectName("_frmOkCancel1");
    // The OK/Cancel frame takes the bottom 44 pixels of the 153-pixel client height, below the
    // three rows at y 14, 45 and 76.
    _frmOkCancel1->setGeometry(0, 153 - 44, 393, 44);
    setTabOrder(ExplodeColumnName_ComboBox, DividerStr_TextEdit);
    setTabOrder(DividerStr_TextEdit, StartResultColumn_ComboBox);
    tooldialog::setUp(*this, 393, 153);
    ExplodeColumnName_ComboBox->setFocus();
}

void TfrmExplodeColumn::done(int r)
{
    if (r == QDialog::Accepted) {
        // Either index reads -1 when its box has no selection, for example when the remembered
        // index was beyond the current list.
        ExplodeColumnValues.Column = ExplodeColumnName_ComboBox->currentIndex();
        ExplodeColumnValues.StartResultColumn = StartResultColumn_ComboBox->currentIndex();
        ExplodeColumnValues.DividerStr = DividerStr_TextEdit->text();
    }
    QDialog::done(r);
}

int ShowExplodeColumn(const QStringList &columns, QWidget *parent)
{
    TfrmExplodeColumn dialog(parent);
    tooldialog::fill(dialog.ExplodeColumnName_ComboBox, columns, ExplodeColumnValues.Column);
    tooldialog::fill(dialog.StartResultColumn_ComboBox, columns, ExplodeColumnValues.StartResultColumn);
    dialog.DividerStr_TextEdit->setText(ExplodeColumnValues.DividerStr);
    // Every result other than Accepted, including closing the window, maps to 2.
    return modal::exec(dialog) == QDialog::Accepted ? 1 : 2;
}
