#pragma once
// The pin import's questions as the window asks them: the mode dialog and the
// Select Element Type dialog; confirmations and error boxes go to the
// window's own prompter.

#include "import/ClassElementTypes.h"
#include "import/PinImport.h"

#include <QPointer>
#include <QWidget>

class DialogPinImportPrompter : public PinImportPrompter {
public:
    // `base` answers the confirmations and shows the error boxes.
    // `kept`: element types read at an earlier opening of the selection
    // dialog, or none.
    DialogPinImportPrompter(ImportPrompter &base, CatalogueSession &session, TElementTypeWorkList &workList,
                            QWidget *parent, ClassElementTypes *kept = nullptr)
        : m_base(base), m_session(session), m_workList(workList), m_parent(parent), m_kept(kept)
    {
    }
    bool confirm(const QString &text) override { return m_base.confirm(text); }
    void showError(const QString &caption, const QString &text) override { m_base.showError(caption, text); }
    bool chooseMultipleImport() override;
    bool selectElementType(std::uint32_t classDBId, std::uint32_t classId, std::uint32_t preselectDBId,
                           std::uint32_t preselectId, TElementTypeSelection &result) override;

private:
    ImportPrompter &m_base;
    CatalogueSession &m_session;
    TElementTypeWorkList &m_workList;
    QPointer<QWidget> m_parent;
    ClassElementTypes *m_kept;
};
