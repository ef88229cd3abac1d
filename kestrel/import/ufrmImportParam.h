#pragma once
#include <QDialog>

class QCheckBox;
class QSpinBox;
class T_frmOkCancel;

// The options of an element type import run. The check boxes always start
// clear; the rows per commit start at the number confirmed last. OK copies
// them into the option variables.
class TfrmImportParam : public QDialog {
    Q_OBJECT
public:
    explicit TfrmImportParam(QWidget *parent = nullptr);

    QCheckBox *ForcedImport_CheckBox;
    QCheckBox *TestImport_CheckBox;
    QCheckBox *ImportWithoutParams_CheckBox;
    // Data rows per transaction; starts at the number confirmed last.
    QSpinBox *RowsPerCommit_SpinBox;
    T_frmOkCancel *_frmOkCancel1;

protected:
    void done(int r) override;
};

// The options confirmed last with OK.
extern bool ImportForcedOption;
extern bool ImportTestOption;
extern bool ImportWithoutParamsOption;
extern int ImportRowsPerCommitOption;

// Shows the dialog modally; returns 1 for OK, 2 for Cancel.
int ShowImportParam(QWidget *parent = nullptr);
