/*
 * Shows the Fast Replace dialog: a column box plus one line for the source string and one for the
 * replacement. The values confirmed with OK are kept in the global FastReplaceValues.
 * ShowFastReplace seeds the controls from that global before the modal run, and done copies them
 * back only on acceptance. Each showing therefore starts from the last confirmed values, and
 * Cancel changes nothing.
 */
#include "tools/ufrmFastReplace.h"

#include "tools/ToolDialog.h"
#include "ui/ModalSeam.h"
#include "ui/OkCancelFrame.h"

#include <QComboBox>
#include <QLineEdit>

TFastReplaceValues FastReplaceValues;

TfrmFastReplace::TfrmFastReplace(QWidget *parent) : QDialog(parent)
{
    setObjectName("frmFastReplace");
    setWindowTitle(tr("Fast Replace"));
    ReplaceColumnName_ComboBox = tooldialog::columnBox(*this, "ReplaceColumnName_ComboBox", tr("Replace In Column"), 14);
    SourceStr_TextEdit = new QLineEdit(this);
    SourceStr_TextEdit->setObjectName("SourceStr_TextEdit");
    // Unlike the divider field of Explode Column, neither line limits its length.
    SourceStr_TextEdit->setGeometry(132, 45, 249, 22);
    tooldialog::label(*this, tr("Source"), 45, SourceStr_TextEdit);
    ReplaceStr_TextEdit = new QLineEdit(this);
    ReplaceStr_TextEdit->setObjectName("ReplaceStr_TextEdit");
    ReplaceStr_TextEdit->setGeometry(132, 76, 249, 22);
    tooldialog::label(*this, tr("Replace"), 76, ReplaceStr_TextEdit);
    _frmOkCancel1 = new T_frmOkCancel(this);
    _frmOkCancel1->setObjectName("_frmOkCancel1");
    // The frame takes the bottom 44 pixels of the 153-pixel height, below the rows at y 14, 45 and
    // 76.
    _frmOkCancel1->setGeometry(0, 153 - 44, 393, 44);
    setTabOrder(ReplaceColumnName_ComboBox, SourceStr_TextEdit);
    setTabOrder(SourceStr_TextEdit, ReplaceStr_TextEdit);
    tooldialog::setUp(*this, 393, 153);
    ReplaceColumnName_ComboBox->setFocus();
}

void TfrmFastReplace::done(int r)
{
    if (r == QDialog::Accepted) {
        // Column is -1 when no entry is selected. Both strings are stored as typed, empty ones
        // included.
        FastReplaceValues.Column = ReplaceColumnName_ComboBox->currentIndex();
        FastReplaceValues.SourceStr = SourceStr_TextEdit->text();
        FastReplaceValues.ReplaceStr = ReplaceStr_TextEdit->text();
    }
    QDialog::done(r);
}

int ShowFastReplace(const QStringList &columns, QWidget *parent)
{
    TfrmFastReplace dialog(parent);
    tooldialog::fill(dialog.ReplaceColumnName_ComboBox, columns, FastReplaceValues.Column);
    dialog.SourceStr_TextEdit->setText(FastReplaceValues.SourceStr);
    dialog.ReplaceStr_TextEdit->setText(FastReplaceValues.ReplaceStr);
    // Any close other than OK, including the window's close button, returns 2.
    return modal::exec(dialog) == QDialog::Accepted ? 1 : 2;
}
