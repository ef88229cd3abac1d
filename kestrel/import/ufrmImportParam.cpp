#include "import/ufrmImportParam.h"

#include "ui/ModalSeam.h"
#include "ui/OkCancelFrame.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>

bool ImportForcedOption = false;
bool ImportTestOption = false;
bool ImportWithoutParamsOption = false;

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

    _frmOkCancel1 = new T_frmOkCancel(this);
    _frmOkCancel1->setObjectName("_frmOkCancel1");
    _frmOkCancel1->setGeometry(0, 100, 330, 44);

    setFixedSize(330, 144);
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
    }
    QDialog::done(r);
}

int ShowImportParam(QWidget *parent)
{
    TfrmImportParam dialog(parent);
    return modal::exec(dialog) == QDialog::Accepted ? 1 : 2;
}
