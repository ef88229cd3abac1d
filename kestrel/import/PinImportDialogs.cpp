/*
 * Turns the two pin import questions into modal dialogs: the mode dialog's yes answer means a
 * multiple import, and the chosen element type is copied out of SelectedElementType only when the
 * selection dialog returns 1.
 */
#include "import/PinImportDialogs.h"

#include "import/ufrmSelectElementType.h"
#include "import/ufrmSelectPinImportMode.h"

bool DialogPinImportPrompter::chooseMultipleImport()
{
    return ShowSelectPinImportMode(m_workList, m_parent) == mrPinImportYes;
}

bool DialogPinImportPrompter::selectElementType(std::uint32_t classDBId, std::uint32_t classId,
                                                std::uint32_t preselectDBId, std::uint32_t preselectId,
                                                TElementTypeSelection &result)
{
    if (ShowSelectElementType(m_session, classDBId, classId, preselectDBId, preselectId, m_parent, m_kept) != 1)
        return false;
    result = SelectedElementType;
    return true;
}
