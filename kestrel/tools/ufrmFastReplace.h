#pragma once
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;
class T_frmOkCancel;

// The values confirmed with OK last, kept for the program run.
struct TFastReplaceValues {
    int Column = 0; // -1: no column was chosen
    QString SourceStr;
    QString ReplaceStr;
};
extern TFastReplaceValues FastReplaceValues;

class TfrmFastReplace : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFastReplace(QWidget *parent = nullptr);

    QComboBox *ReplaceColumnName_ComboBox;
    QLineEdit *SourceStr_TextEdit;
    QLineEdit *ReplaceStr_TextEdit;
    T_frmOkCancel *_frmOkCancel1;

protected:
    // FormClose: OK stores the values; any other close stores nothing.
    void done(int r) override;
};

// Shows the dialog over the column choice list; returns 1 for OK, 2 for Cancel.
int ShowFastReplace(const QStringList &columns, QWidget *parent = nullptr);
