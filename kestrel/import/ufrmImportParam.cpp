#include "import/ufrmImportParam.h"

#include "ui/ModalSeam.h"
#include "ui/OkCancelFrame.h"

#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>
#include <QGuiApplication>
#include <QScreen>

bool ImportForcedOption = false;
bool ImportTestOption = false;
bool ImportWithoutParamsOption = false;
int ImportRowsPerCommitOption = 1;

TfrmImportParam::TfrmImportParam(QWidget *parent)
    : QDialog(parent)
{
    setObjectName("frmImportParam");
    setWindowTitle(tr("Import Param"));

    auto box = [this](const char *name, const QString &caption, int y) {
        auto *b = new QCheckBox(caption, this);
        b->setObjectName(name);
        b->setGeometry(16, y, 300, 22);
        b->setChecked(false);
        return b;
    };
    ForcedImport_CheckBox = box("ForcedImport_CheckBox", tr("Forced import"), 12);
    TestImport_CheckBox = box("TestImport_CheckBox", tr("Test import"), 40);
    ImportWithoutParams_CheckBox = box("ImportWithoutParams_CheckBox", tr("Import Element Type without params"), 68);

    auto *rowsLabel = new QLabel(tr("Rows per commit:"), this);
    rowsLabel->setGeometry(16, 100, 150, 24);
    RowsPerCommit_SpinBox = new QSpinBox(this);
    RowsPerCommit_SpinBox->setObjectName("RowsPerCommit_SpinBox");
    RowsPerCommit_SpinBox->setRange(1, 100000);
    RowsPerCommit_SpinBox->setValue(ImportRowsPerCommitOption);
    RowsPerCommit_SpinBox->setToolTip(tr("Sheet rows committed together; each row is still rolled back alone "
                                         "when it fails"));
    RowsPerCommit_SpinBox->setGeometry(170, 100, 100, 24);
    rowsLabel->setBuddy(RowsPerCommit_SpinBox);

    _frmOkCancel1 = new T_frmOkCancel(this);
    _frmOkCancel1->setObjectName("_frmOkCancel1");
    _frmOkCancel1->setGeometry(0, 134, 330, 44);

    setFixedSize(330, 178);
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
    ForcedImport_CheckBox->setFocus();
}

void TfrmImportParam::done(int r)
{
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
