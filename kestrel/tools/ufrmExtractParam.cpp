/*
 * Shows the Extract Param dialog: a source column, a multi-line list of parameter names and a
 * destination column. The values confirmed with OK are kept in the global ExtractParamValues. A
 * "..." button opens a menu that loads the list from a text file, saves it, or checks that it
 * holds a single line. Both file dialogs start in the folder given to the constructor.
 * ShowExtractParam seeds the controls from the global, and done writes them back only on
 * acceptance.
 */
#include "tools/ufrmExtractParam.h"

#include "common/TextSearch.h"
#include "tools/NameListFile.h"
#include "tools/ToolDialog.h"
#include "ui/ModalSeam.h"
#include "ui/OkCancelFrame.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>

TExtractParamValues ExtractParamValues;

TfrmExtractParam::TfrmExtractParam(const QString &nameListFolder, QWidget *parent)
    : QDialog(parent), m_folder(nameListFolder)
{
    setObjectName("frmExtractParam");
    setWindowTitle(tr("Extract Param"));
    SourceColumnName_ComboBox =
        tooldialog::columnBox(*this, "SourceColumnName_ComboBox", tr("Extract From Column"), 14);

    ParamNames_Memo = new QPlainTextEdit(this);
    ParamNames_Memo->setObjectName("ParamNames_Memo");
    ParamNames_Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without wrapping, each name stays on one visible line, matching the one-name-per-line files.
    ParamNames_Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves on to the next control, as in the other fields.
    ParamNames_Memo->setTabChangesFocus(true);
    ParamNames_Memo->setGeometry(132, 45, 249, 62);
    tooldialog::label(*this, tr("Param Names"), 45, ParamNames_Memo);

    FunctBtn = new QToolButton(this);
    FunctBtn->setObjectName("FunctBtn");
    FunctBtn->setText(QStringLiteral("..."));
    FunctBtn->setToolTip(tr("Load, save or check the name list"));
    // The button sits at the left edge under the Param Names label, within the rows the memo spans
    // (45 to 107).
    FunctBtn->setGeometry(12, 70, 28, 22);
    // Without focus, Tab skips the button, and a click leaves the focus where it was.
    FunctBtn->setFocusPolicy(Qt::NoFocus);
    Funct_PopupMenu = new QMenu(this);
    Funct_PopupMenu->setObjectName("Funct_PopupMenu");
    // Each menu entry calls its handler directly, so the handlers need no slot declarations.
    pmiLoad = Funct_PopupMenu->addAction(tr("&Load..."), this, &TfrmExtractParam::pmiLoadClick);
    pmiLoad->setObjectName("pmiLoad");
    pmiSave = Funct_PopupMenu->addAction(tr("&Save..."), this, &TfrmExtractParam::pmiSaveClick);
    pmiSave->setObjectName("pmiSave");
    pmiMixchars = Funct_PopupMenu->addAction(tr("&Mix Chars"), this, &TfrmExtractParam::pmiMixcharsClick);
    pmiMixchars->setObjectName("pmiMixchars");
    connect(FunctBtn, &QToolButton::clicked, this, &TfrmExtractParam::FunctBtnClick);

    DestColumnName_ComboBox = tooldialog::columnBox(*this, "DestColumnName_ComboBox", tr("Extract To Column"), 116);
    _frmOkCancel1 = new T_frmOkCancel(this);
    _frmOkCancel1->setObjectName("_frmOkCancel1");
    _frmOkCancel1->setGeometry(0, 193 - 44, 393, 44);
    setTabOrder(SourceColumnName_ComboBox, ParamNames_Memo);
    setTabOrder(ParamNames_Memo, DestColumnName_ComboBox);
    tooldialog::setUp(*this, 393, 193);
    SourceColumnName_ComboBox->setFocus();
}

void TfrmExtractParam::done(int r)
{
    if (r == QDialog::Accepted) {
        ExtractParamValues.SourceColumn = SourceColumnName_ComboBox->currentIndex();
        ExtractParamValues.DestColumn = DestColumnName_ComboBox->currentIndex();
        ExtractParamValues.ParamNames = ParamNames_Memo->toPlainText();
    }
    QDialog::done(r);
}

// popup takes a screen position, so the button's bottom-left corner is mapped to global
// coordinates and the menu opens just below the button.
void TfrmExtractParam::FunctBtnClick() { Funct_PopupMenu->popup(FunctBtn->mapToGlobal(QPoint(0, FunctBtn->height()))); }

void TfrmExtractParam::pmiLoadClick()
{
    QFileDialog dialog(this, tr("Open param names"), m_folder, tr("Text file (*.txt)"));
    dialog.setObjectName("OpenDialog");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A missing file is reported by the read, with its reason.
    dialog.setFileMode(QFileDialog::AnyFile);
    const QString file = modal::chooseFile(dialog);
    // An empty name ends the load with the memo unchanged.
    if (file.isEmpty())
        return;
    QString text, error;
    // After a failed read, the memo keeps its text and the read's reason is shown.
    if (!ReadNameListFile(file, text, error)) {
        modal::error(this, tr("Error"), error);
        return;
    }
    // The decoded text replaces the whole memo.
    ParamNames_Memo->setPlainText(text);
}

void TfrmExtractParam::pmiSaveClick()
{
    QFileDialog dialog(this, tr("Save param names"), m_folder, tr("Text file (*.txt)"));
    dialog.setObjectName("SaveDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    // The list replaces an existing file without a question.
    const QString file = modal::chooseFile(dialog, false);
    if (file.isEmpty())
        return;
    QString error;
    // The memo's current text is written, not ExtractParamValues, so edits not yet confirmed with
    // OK are saved as well.
    if (!WriteNameListFile(file, ParamNames_Memo->toPlainText(), error))
        modal::error(this, tr("Error"), error);
}

void TfrmExtractParam::pmiMixcharsClick()
{
    // The memo's text is split by NameListLines. Any count other than exactly one line shows the
    // error.
    if (NameListLines(ParamNames_Memo->toPlainText()).size() != 1)
        modal::error(this, tr("Error"), QStringLiteral("Expected one sring with a parameter"));
}

int ShowExtractParam(const QStringList &columns, const QString &nameListFolder, QWidget *parent)
{
    TfrmExtractParam dialog(nameListFolder, parent);
    tooldialog::fill(dialog.SourceColumnName_ComboBox, columns, ExtractParamValues.SourceColumn);
    tooldialog::fill(dialog.DestColumnName_ComboBox, columns, ExtractParamValues.DestColumn);
    // The whole text comes back, so a list confirmed earlier in the run reappears as it was.
    dialog.ParamNames_Memo->setPlainText(ExtractParamValues.ParamNames);
    return modal::exec(dialog) == QDialog::Accepted ? 1 : 2;
}
