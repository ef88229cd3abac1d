#pragma once
#include <QDialog>
#include <QStringList>

class QAction;
class QComboBox;
class QMenu;
class QPlainTextEdit;
class QToolButton;
class T_frmOkCancel;

// The values confirmed with OK last, kept for the program run.
struct TExtractParamValues {
    int SourceColumn = 0; // -1: no column was chosen
    int DestColumn = 0;
    QString ParamNames;   // the whole memo text
};
extern TExtractParamValues ExtractParamValues;

class TfrmExtractParam : public QDialog {
    Q_OBJECT
public:
    // `nameListFolder` is where the load and save dialogs start.
    explicit TfrmExtractParam(const QString &nameListFolder, QWidget *parent = nullptr);

    QComboBox *SourceColumnName_ComboBox;
    QPlainTextEdit *ParamNames_Memo;
    QComboBox *DestColumnName_ComboBox;
    T_frmOkCancel *_frmOkCancel1;
    QToolButton *FunctBtn;
    QMenu *Funct_PopupMenu;
    QAction *pmiLoad;
    QAction *pmiSave;
    QAction *pmiMixchars;

    void FunctBtnClick();
    void pmiLoadClick();
    void pmiSaveClick();
    void pmiMixcharsClick();

protected:
    void done(int r) override;

private:
    QString m_folder;
};

// Returns 1 for OK, 2 for Cancel.
int ShowExtractParam(const QStringList &columns, const QString &nameListFolder, QWidget *parent = nullptr);
