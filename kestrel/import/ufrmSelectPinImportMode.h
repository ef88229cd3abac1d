#pragma once
// The pin import mode dialog: one element type chosen now, or every element
// type of the work list (shown below the buttons).

#include "import/ElementTypeList.h"

#include <QDialog>

class QPushButton;
class QPlainTextEdit;

// Modal results of the dialog.
enum TPinImportModeResult { mrPinImportCancel = 2, mrPinImportYes = 6, mrPinImportNo = 7 };

class TfrmSelectPinImportMode : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelectPinImportMode(TElementTypeWorkList &workList, QWidget *parent = nullptr);

    void LoadData();

    QPushButton *OneImport_Button;
    QPushButton *MultipleImport_Button;
    QPlainTextEdit *ElementTypeList_Memo;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void reject() override { done(mrPinImportCancel); }

private:
    void FormCreate();
    TElementTypeWorkList &m_workList;
};

// Shows the dialog modally: mrPinImportYes (multiple), mrPinImportNo (one)
// or mrPinImportCancel.
int ShowSelectPinImportMode(TElementTypeWorkList &workList, QWidget *parent = nullptr);
