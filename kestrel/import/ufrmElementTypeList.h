#pragma once
// The Element Type List dialog: shows the work list and adds (through the
// Select Element Type dialog), removes and clears its items.

#include "db/CatalogueSession.h"
#include "import/ClassElementTypes.h"
#include "import/ElementTypeList.h"

#include <QDialog>
#include <cstdint>

class QTreeWidget;
class QPushButton;
class QItemSelection;

// The class whose element types Add offers, as the main window holds it.
struct TElementTypeListClass {
    bool FSelectClass = false;
    std::uint32_t FSelectClassDBId = 0;
    std::uint32_t FSelectClassId = 0;
    // Element types read at an earlier opening of the selection dialog.
    ClassElementTypes *elementTypes = nullptr;
};

class TfrmElementTypeList : public QDialog {
    Q_OBJECT
public:
    TfrmElementTypeList(TElementTypeWorkList &workList, CatalogueSession &session, const TElementTypeListClass &cls,
                        QWidget *parent = nullptr);

    void LoadData();

    QTreeWidget *ElementTypeList_ListView;
    QPushButton *Add_Button;
    QPushButton *Remove_Button;
    QPushButton *Clear_Button;
    QPushButton *CancelBtn;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void ElementTypeList_ListViewSelectItem(const QItemSelection &selected, const QItemSelection &deselected);
    void Add_ButtonClick();
    void Remove_ButtonClick();
    void Clear_ButtonClick();

    TElementTypeWorkList &m_workList;
    CatalogueSession &m_session;
    TElementTypeListClass m_class;
    std::uint32_t FLastAddedElementTypeDBId = 0;
    std::uint32_t FLastAddedElementTypeId = 0;
};

// A new dialog for every opening, shown modally; returns its modal result.
int ShowElementTypeList(TElementTypeWorkList &workList, CatalogueSession &session, const TElementTypeListClass &cls,
                        QWidget *parent = nullptr);
