/*
 * A small fixed-geometry dialog picks a page from a combo box of page captions. ShowSelectPage
 * fills the combo, preselects the shared SelectedPageIndex when it lies within the list, runs the
 * dialog modally and maps the outcome to 1 for OK or 2 otherwise. On OK, done writes the chosen
 * index back into SelectedPageIndex, so the next call opens on the same page.
 */
#include "sheetview/ufrmSelectPage.h"

#include "ui/ModalSeam.h"
#include "ui/OkCancelFrame.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

int SelectedPageIndex = 0;

TfrmSelectPage::TfrmSelectPage(QWidget *parent)
    : QDialog(parent)
{
    setObjectName("frmSelectPage");
    setWindowTitle(tr("Select Page"));

    SelectPageName_Label = new QLabel(tr("Select Page"), this);
    SelectPageName_Label->setObjectName("SelectPageName_Label");
    SelectPageName_Label->setGeometry(16, 12, 120, 21);

    SelectPageName_ComboBox = new QComboBox(this);
    SelectPageName_ComboBox->setObjectName("SelectPageName_ComboBox");
    SelectPageName_ComboBox->setEditable(false); // entries can be chosen, never typed
    SelectPageName_ComboBox->setGeometry(128, 12, 249, 23);
    SelectPageName_Label->setBuddy(SelectPageName_ComboBox);

    _frmOkCancel1 = new T_frmOkCancel(this);
    _frmOkCancel1->setObjectName("_frmOkCancel1");
    // The OK/Cancel strip takes the bottom 44 pixels of the 97-pixel-high dialog, starting at y =
    // 53.
    _frmOkCancel1->setGeometry(0, 97 - 44, 393, 44);

    setFixedSize(393, 97);
    // Centred on the screen, not over the main window.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // Without any screen the window system places the dialog.
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
    SelectPageName_ComboBox->setFocus();
}

void TfrmSelectPage::done(int r)
{
    // currentIndex is -1 when the list is empty; that case leaves SelectedPageIndex as it was.
    if (r == QDialog::Accepted && SelectPageName_ComboBox->currentIndex() >= 0)
        SelectedPageIndex = SelectPageName_ComboBox->currentIndex();
    QDialog::done(r);
}

int ShowSelectPage(const QStringList &names, QWidget *parent)
{
    TfrmSelectPage dialog(parent);
    dialog.SelectPageName_ComboBox->addItems(names);
    // An out-of-range index, for example 5 with three captions, leaves the combo on the entry
    // addItems made current.
    if (SelectedPageIndex >= 0 && SelectedPageIndex < names.size())
        dialog.SelectPageName_ComboBox->setCurrentIndex(SelectedPageIndex);
    return modal::exec(dialog) == QDialog::Accepted ? 1 : 2;
}
