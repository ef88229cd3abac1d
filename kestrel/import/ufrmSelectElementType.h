#pragma once
// The Select Element Type dialog: the element types of one class with their
// description and package, sorted by name; the entry touched last is the
// result.

#include "db/CatalogueSession.h"
#include "import/ClassElementTypes.h"
#include "import/ElementTypeList.h"

#include <QDialog>
#include <cstdint>

class QLabel;
class QLineEdit;
class QTableView;
class QPushButton;
class QItemSelection;

// The dialog's result: empty when it opens, then the entry touched last.
extern TElementTypeSelection SelectedElementType;

class TfrmSelectElementType : public QDialog {
    Q_OBJECT
public:
    // `kept` holds the element types read at an earlier opening and keeps
    // what this one reads; without it the dialog reads for itself.
    explicit TfrmSelectElementType(CatalogueSession &session, QWidget *parent = nullptr,
                                   ClassElementTypes *kept = nullptr);
    ~TfrmSelectElementType() override;

    void SetClass(std::uint32_t AClassDBId, std::uint32_t AClassId);
    void SetElementType(std::uint32_t AElementTypeDBId, std::uint32_t AElementTypeId);
    // Shows the kept element types of the class at once, or starts reading
    // them: the first rows before the dialog shows, the rest while it shows.
    void LoadElementTypes();
    // Whether rows are still being read.
    bool loading() const { return m_types->reading(); }
    // Index of the first entry with this pair, or -1.
    int GetIndexByPKey(std::uint32_t ADBId, std::uint32_t AId) const;
    ElementTypeListModel *listModel() const { return m_model; }

    QLineEdit *Filter_Edit;
    QTableView *ElementTypeList_ListView;
    QLabel *Count_Label;
    QWidget *BtnPanel;
    QPushButton *OkBtn;
    QPushButton *CancelBtn;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void done(int r) override;

private:
    void FormShow();
    void ElementTypeList_ListViewSelectItem(const QItemSelection &selected, const QItemSelection &deselected);
    void ElementTypeList_ListViewDblClick();
    bool ElementTypeKeyDown(int key);
    void readMore(int budgetMs);
    void Filter_EditChange(const QString &text);
    void showCount();

    CatalogueSession &m_session;
    ClassElementTypes m_own;
    ClassElementTypes *m_types;
    ElementTypeListModel *m_model;
    std::uint32_t FClassDBId = 0;
    std::uint32_t FClassId = 0;
    std::uint32_t FElementTypeDBId = 0;
    std::uint32_t FElementTypeId = 0;
    bool m_shown = false;
    bool m_preselected = false;
};

// Shows the dialog modally for the class (AClassDBId, AClassId), with the
// element type (AElementTypeDBId, AElementTypeId) preselected (ID 0: none);
// 1 for OK, 2 for Cancel. The result is in SelectedElementType.
int ShowSelectElementType(CatalogueSession &session, std::uint32_t AClassDBId, std::uint32_t AClassId,
                          std::uint32_t AElementTypeDBId, std::uint32_t AElementTypeId, QWidget *parent = nullptr,
                          ClassElementTypes *kept = nullptr);
