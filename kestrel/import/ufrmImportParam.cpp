/*
 * Builds a dialog of three check boxes and a rows-per-commit spin box above an OK/Cancel frame,
 * and keeps the options confirmed last in four globals. The check boxes start clear each time,
 * while the spin box starts at ImportRowsPerCommitOption. Only an accepted close copies the
 * widgets back into the globals, through done. ShowImportParam runs the dialog modally and returns
 * 1 for Accepted and 2 for any other result.
 */
#include "import/ufrmImportParam.h"

#include "ui/ModalSeam.h"
#include "ui/OkCancelFrame.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QGuiApplication>
#include <QScreen>

// Written only by TfrmImportParam::done on OK, so a cancelled dialog leaves the values of the last
// confirmed run.
bool ImportForcedOption = false;
bool ImportTestOption = false;
bool ImportWithoutParamsOption = false;
// Starts at 1, the lowest value the spin box allows.
int ImportRowsPerCommitOption = 1;

TfrmImportParam::TfrmImportParam(QWidget *parent)
    : QDialog(parent)
{
    setObjectName("frmImportParam");
    setWindowTitle(tr("Import Param"));

    // Laid out rather than placed, so that a larger font grows the dialog
    // instead of cutting its captions; its size stays fixed.
    auto *layout = new QVBoxLayout(this);
    // The dialog takes its size from the layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *options = new QVBoxLayout;
    options->setContentsMargins(16, 12, 16, 8);
    options->setSpacing(8);
    layout->addLayout(options);

    // Each box is created clear and parented to the dialog, and is appended to the options column,
    // so the call order below is the top-to-bottom order.
    auto box = [this, options](const char *name, const QString &caption) {
        auto *b = new QCheckBox(caption, this);
        b->setObjectName(name);
        b->setChecked(false);
        options->addWidget(b);
        return b;
    };
    ForcedImport_CheckBox = box("ForcedImport_CheckBox", tr("Forced import"));
    TestImport_CheckBox = box("TestImport_CheckBox", tr("Test import"));
    ImportWithoutParams_CheckBox = box("ImportWithoutParams_CheckBox", tr("Import Element Type without params"));

    auto *rows = new QHBoxLayout;
    rows->setContentsMargins(0, 6, 0, 0);
    rows->setSpacing(12);
    auto *rowsLabel = new QLabel(tr("Rows per commit:"), this);
    RowsPerCommit_SpinBox = new QSpinBox(this);
    RowsPerCommit_SpinBox->setObjectName("RowsPerCommit_SpinBox");
    // QSpinBox clamps setValue to this range, so a stored value outside it shows as the nearest
    // bound, for example 0 shows as 1.
    RowsPerCommit_SpinBox->setRange(1, 100000);
    RowsPerCommit_SpinBox->setValue(ImportRowsPerCommitOption);
    RowsPerCommit_SpinBox->setToolTip(tr("Sheet rows committed together; each row is still rolled back alone "
                                         "when it fails"));
    RowsPerCommit_SpinBox->setMinimumWidth(100);
    rowsLabel->setBuddy(RowsPerCommit_SpinBox);
    rows->addWidget(rowsLabel);
    rows->addWidget(RowsPerCommit_SpinBox);
    rows->addStretch(1);
    options->addLayout(rows);

    _frmOkCancel1 = new T_frmOkCancel(this);
    _frmOkCancel1->setObjectName("_frmOkCancel1");
    layout->addWidget(_frmOkCancel1);
    setMinimumWidth(330);
    // The geometry has to be final here, because the centring below uses rect().
    adjustSize();

    // Centres on the parent's screen, or on the primary screen without a parent; with no screen at
    // all the dialog keeps its position.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
    ForcedImport_CheckBox->setFocus();
}

void TfrmImportParam::done(int r)
{
    // Rejecting, including closing the window, skips this block.
    if (r == QDialog::Accepted) {
        ImportForcedOption = ForcedImport_CheckBox->isChecked();
        ImportTestOption = TestImport_CheckBox->isChecked();
        ImportWithoutParamsOption = ImportWithoutParams_CheckBox->isChecked();
        ImportRowsPerCommitOption = RowsPerCommit_SpinBox->value();
    }
    QDialog::done(r);
}

int ShowImportParam(QWidget *parent)
{
    TfrmImportParam dialog(parent);
    return modal::exec(dialog) == QDialog::Accepted ? 1 : 2;
}
