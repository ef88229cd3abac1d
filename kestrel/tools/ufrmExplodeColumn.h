#pragma once
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;
class T_frmOkCancel;

// The values confirmed with OK last, kept for the program run.
struct TExplodeColumnValues {
    int Column = 0; // -1: no column was chosen
    int StartResultColumn = 0;
    QString DividerStr;
};
extern TExplodeColumnValues ExplodeColumnValues;

class TfrmExplodeColumn : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExplodeColumn(QWidget *parent = nullptr);

    QComboBox *ExplodeColumnName_ComboBox;
    QLineEdit *DividerStr_TextEdit; // at most 4 characters
    QComboBox *StartResultColumn_ComboBox;
    T_frmOkCancel *_frmOkCancel1;

protected:
    void done(int r) override;
};

// Both boxes get the column choice list; returns 1 for OK, 2 for Cancel.
int ShowExplodeColumn(const QStringList &columns, QWidget *parent = nullptr);
