// TfrmMain's pin, case and verification commands and the element type work
// list. They route: the work is in kestrel/import.

#include "app/OperationLog.h"
#include "app/ufrmMain.h"
#include "import/CaseImport.h"
#include "import/PinImport.h"
#include "import/PinImportDialogs.h"
#include "import/PinVerify.h"
#include "import/ufrmElementTypeList.h"

bool TfrmMain::AddElementTypeToETList(const QString &AElementTypeName, std::uint32_t AElementTypeDBId,
                                      std::uint32_t AElementTypeId, const QString &ACaseDetails)
{
    // Each wrapper builds a TElementTypeWorkList over FElementTypeList for this one call and
    // forwards to it; no work list lives past the call.
    return TElementTypeWorkList(FElementTypeList)
        .AddElementTypeToETList(AElementTypeName, AElementTypeDBId, AElementTypeId, ACaseDetails);
}

bool TfrmMain::FindElementTypeByIdInETList(std::uint32_t AElementTypeDBId, std::uint32_t AElementTypeId)
{
    return TElementTypeWorkList(FElementTypeList).FindElementTypeByIdInETList(AElementTypeDBId, AElementTypeId);
}

bool TfrmMain::RemoveElementTypeByIdFromETList(std::uint32_t AElementTypeDBId, std::uint32_t AElementTypeId)
{
    return TElementTypeWorkList(FElementTypeList).RemoveElementTypeByIdFromETList(AElementTypeDBId, AElementTypeId);
}

bool TfrmMain::RemoveElementTypeByIndexFromETList(int AIndex)
{
    return TElementTypeWorkList(FElementTypeList).RemoveElementTypeByIndexFromETList(AIndex);
}

void TfrmMain::ClearETList() { TElementTypeWorkList(FElementTypeList).ClearETList(); }

int TfrmMain::GetElementTypeCount() { return TElementTypeWorkList(FElementTypeList).GetElementTypeCount(); }

QString TfrmMain::GetElementTypeListStr(bool ADetails)
{
    return TElementTypeWorkList(FElementTypeList).GetElementTypeListStr(ADetails);
}

void TfrmMain::pmiElementTypeListClick()
{
    TElementTypeWorkList list(FElementTypeList);
    // The list window gets the selected class, its ids and FClassElementTypes together, so it
    // works on the same selection as the imports.
    ShowElementTypeList(list, FCatalogue, TElementTypeListClass{FSelectClass, FSelectClassDBId, FSelectClassId, &FClassElementTypes}, this);
}

// step is a member pointer to one of TPinImport's entry points (ImportPinsToElement,
// ImportPinsToElementList or Run); its int result is passed back to the caller.
int TfrmMain::runPinImport(const ImportContext &ctx, int (TPinImport::*step)())
{
    TElementTypeWorkList list(FElementTypeList);
    DialogPinImportPrompter prompter(*ctx.prompter, FCatalogue, list, this, &FClassElementTypes);
    // The run starts from the window's selected class and its last element type pair; only the
    // pair is read back from state afterwards.
    PinImportState state{FSelectClass, FSelectClassDBId, FSelectClassId, FtmpElementTypeDBId, FtmpElementTypeId};
    TPinImport run(ctx, prompter, list, state);
    const int n = (run.*step)();
    // The pair chosen last is preselected by the next single import.
    FtmpElementTypeDBId = state.tmpElementTypeDBId;
    FtmpElementTypeId = state.tmpElementTypeId;
    return n;
}

// The direct entry points build their own context with importContext(nullptr); the menu handlers
// get theirs from runImport instead.
int TfrmMain::ImportPinsToElement() { return runPinImport(importContext(nullptr), &TPinImport::ImportPinsToElement); }

int TfrmMain::ImportPinsToElementList()
{
    return runPinImport(importContext(nullptr), &TPinImport::ImportPinsToElementList);
}

void TfrmMain::pmiPinImportClick()
{
    // runImport supplies the context; the count the import returns is not used here.
    runImport([this](ImportContext &ctx) { runPinImport(ctx, &TPinImport::Run); });
}

int TfrmMain::ImportCases() { return TCaseImport(importContext(nullptr)).ImportCases(); }

void TfrmMain::pmiCaseImportClick()
{
    runImport([](ImportContext &ctx) { TCaseImport(ctx).Run(); });
    // Packages and their pin counts show in the element type lists.
    FClassElementTypes.clear();
}

// Pin counts are checked against the class that is selected at the moment of the call.
int TfrmMain::VerifyPinCounts() { return TPinVerify(importContext(nullptr), FSelectClassDBId, FSelectClassId).VerifyPinCounts(); }

void TfrmMain::mmiVerificationPinsforETinSelectClassClick()
{
    runImport([this](ImportContext &ctx) { TPinVerify(ctx, FSelectClassDBId, FSelectClassId).Run(); });
}
