#pragma once
#include <QDialog>
#include <QStringList>

class QComboBox;
class T_frmOkCancel;

// The column confirmed with OK last (-1: none chosen), kept for the program run.
extern int SelectColumnIndex;

class TfrmSelectColumn : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelectColumn(QWidget *parent = nullptr);

    QComboBox *SelectColumnName_ComboBox;
    T_frmOkCancel *_frmOkCancel1;

protected:
    void done(int r) override;
};

// Returns 1 for OK, 2 for Cancel.
int ShowSelectColumn(const QStringList &columns, QWidget *parent = nullptr);
