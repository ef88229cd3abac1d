#pragma once
#include <QDialog>

class QCheckBox;
class T_frmOkCancel;

// The options of an element type import run. The boxes always start clear;
// OK copies them into the three option variables.
class TfrmImportParam : public QDialog {
    Q_OBJECT
public:
    explicit TfrmImportParam(QWidget *parent = nullptr);

    QCheckBox *ForcedImport_CheckBox;
    QCheckBox *TestImport_CheckBox;
    QCheckBox *ImportWithoutParams_CheckBox;
    T_frmOkCancel *_frmOkCancel1;

protected:
    void done(int r) override;
};

// The options confirmed last with OK.
extern bool ImportForcedOption;
extern bool ImportTestOption;
extern bool ImportWithoutParamsOption;

// Shows the dialog modally; returns 1 for OK, 2 for Cancel.
int ShowImportParam(QWidget *parent = nullptr);
