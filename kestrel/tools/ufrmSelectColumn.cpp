/*
 * Shows a dialog with a single column box and keeps the index confirmed with OK in
 * SelectColumnIndex. The next showing selects that index again while it still names an entry.
 */
#include "tools/ufrmSelectColumn.h"

#include "tools/ToolDialog.h"
#include "ui/ModalSeam.h"
#include "ui/OkCancelFrame.h"

#include <QComboBox>

int SelectColumnIndex = 0;

TfrmSelectColumn::TfrmSelectColumn(QWidget *parent) : QDialog(parent)
{
    setObjectName("frmSelectColumn");
    setWindowTitle(tr("Select Column"));
    SelectColumnName_ComboBox = tooldialog::columnBox(*this, "SelectColumnName_ComboBox", tr("Select Column"), 14);
    _frmOkCancel1 = new T_frmOkCancel(this);
    _frmOkCancel1->setObjectName("_frmOkCancel1");
    // The OK/Cancel frame takes the bottom 44 pixels of the 97-pixel height, under the single row.
    _frmOkCancel1->setGeometry(0, 97 - 44, 393, 44);
    tooldialog::setUp(*this, 393, 97);
    SelectColumnName_ComboBox->setFocus();
}

void TfrmSelectColumn::done(int r)
{
    if (r == QDialog::Accepted)
        SelectColumnIndex = SelectColumnName_ComboBox->currentIndex();
    QDialog::done(r);
}

int ShowSelectColumn(const QStringList &columns, QWidget *parent)
{
    TfrmSelectColumn dialog(parent);
    tooldialog::fill(dialog.SelectColumnName_ComboBox, columns, SelectColumnIndex);
    return modal::exec(dialog) == QDialog::Accepted ? 1 : 2;
}
