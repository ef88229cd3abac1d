#pragma once
// Kestrel's main window: owns the connection, the workbook, the operation
// log, the two working lists, the selected class and the settings, and routes
// every command.

#include "app/CommandRules.h"
#include "app/Settings.h"
#include "common/DataList.h"
#include "common/LogSink.h"
#include "db/CatalogueSession.h"
#include "db/ModalErrorBoxes.h"
#include "import/ClassElementTypes.h"
#include "import/ElementTypeImport.h"
#include "app/ModalImportPrompter.h"
#include "workbook/Workbook.h"

#include <QMainWindow>
#include <functional>
#include <QPixmap>
#include <QPoint>
#include <QVector>
#include <cstdint>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;
class QTableView;
class SheetGridView;
class QToolBar;
class QToolButton;
class QTreeView;
class TOperationLog;
class ImportRunner;
class TPinImport;

// What one file dialog remembers between its uses: the folder and the name
// chosen last, and the settings folder it started from then (a folder
// changed in Options since wins over the remembered one).
struct TFileDialogMemory {
    QString startFolder;
    QString folder;
    QString name;
};

// The window's caption for the workbook shown: the program name alone until
// a workbook is opened, saved, built or changed; then the file name (or
// "Untitled"), a "*" while changes are not saved, and the active page.
QString MainWindowCaption(bool showWorkbook, const QString &filePath, bool modified, const QString &page);

// 16x16 images cut from one bitmap sheet.
struct TImageList {
    int width = 16;
    int height = 16;
    QVector<QPixmap> images;
};

// Refills `list` from the bitmap resource `resource` (top-left pixel is the
// transparent colour; tiles row by row). Nothing happens without a list.
void LoadImageListFromResource(TImageList *list, int resource);

class TfrmMain : public QMainWindow, public LogSink {
    Q_OBJECT
public:
    // `programFolderOverride` is for tests; the program uses the folder of
    // its executable.
    explicit TfrmMain(const QString &programFolderOverride = QString(), QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Operation log
    void AddLog(int kind, int position, const QString &text) override;
    TOperationLog *log() const { return FLog; }

    // Page switch
    bool ToolMode() const { return FToolMode; }
    void SwitchToolMode(bool mode);
    // The log, with entry `entry` (of the whole log) current and in view.
    void showLogFrom(int entry);

    // Selected class
    bool SelectClass() const { return FSelectClass; }
    std::uint32_t SelectClassDBId() const { return FSelectClassDBId; }
    std::uint32_t SelectClassId() const { return FSelectClassId; }
    QString SelectClassName() const { return FSelectClassName; }

    TSettings &settings() { return FSettings; }
    const TImageList &toolImages() const { return FToolImages; }
    const TImageList &logImages() const { return FLogImages; }

    // True while the catalogue connection is open.
    bool dbConnected() const;
    // The catalogue connection (MainIBDatabase, MainIBTransaction,
    // MainIBQuery) that imports run their statements through.
    CatalogueSession &catalogue() { return FCatalogue; }
    // The element type work list; the window releases its items.
    TDataList &ElementTypeList() { return FElementTypeList; }
    // Attach with the checks / detach; status panel 0 follows.
    bool ConnectDB(const QString &AUserName, const QString &ADataBaseFile, const QString &APassword = QString());
    bool DisconnectDB();
    // Asks once per catalogue whether to create the name indexes it lacks.
    void offerNameIndexes(const QString &catalogue);

    // Element type work list: the operations forward to TElementTypeWorkList.
    bool AddElementTypeToETList(const QString &AElementTypeName, std::uint32_t AElementTypeDBId,
                                std::uint32_t AElementTypeId, const QString &ACaseDetails);
    bool FindElementTypeByIdInETList(std::uint32_t AElementTypeDBId, std::uint32_t AElementTypeId);
    bool RemoveElementTypeByIdFromETList(std::uint32_t AElementTypeDBId, std::uint32_t AElementTypeId);
    bool RemoveElementTypeByIndexFromETList(int AIndex);
    void ClearETList();
    int GetElementTypeCount();
    QString GetElementTypeListStr(bool ADetails);
    // Pins, cases and verification over the active page and the connection
    // (they log into the log list as it is; the commands empty it first).
    int ImportPinsToElement();
    int ImportPinsToElementList();
    int ImportCases();
    int VerifyPinCounts();
    std::uint32_t tmpElementTypeDBId() const { return FtmpElementTypeDBId; }
    std::uint32_t tmpElementTypeId() const { return FtmpElementTypeId; }
    // Runs one step of a pin import over the window's state.
    int runPinImport(const ImportContext &ctx, int (TPinImport::*step)());

    // Applies the enabling table for one event.
    void applyCommandEvent(CommandEvent event);

    // A save or open file dialog that starts where `memory` says (or in
    // `folder` when that setting changed since) and remembers the choice.
    // Returns the chosen file or an empty text when cancelled. The open
    // dialog does not require the file to exist.
    QString runSaveDialog(TFileDialogMemory &memory, const QString &title, const QString &folder,
                          const QString &defaultSuffix, const QString &filter);
    QString runOpenDialog(TFileDialogMemory &memory, const QString &title, const QString &folder,
                          const QString &filter);

    // Before the workbook is replaced or the window closes: when it holds
    // changes not saved, asks Save / Discard / Cancel. True when the caller
    // may go on (saved, discarded, or nothing to save).
    bool QuerySaveWorkbook();
    // The Save XLS dialog and the save; true when the workbook was saved.
    bool saveWorkbookAs();
    // Saves to the workbook's own file when it can be written back in its
    // format; otherwise as saveWorkbookAs. True when it was saved.
    bool saveWorkbook();

    // The workbook shown in the grid; tools and imports read and write cells
    // through its pages.
    Workbook *workbook() const { return FWorkbook; }
    // Puts the text of the active cell of the active page into the cell
    // editor (FActiveCellPos follows it) without writing the cell back.
    void fillEditorFromActiveCell();

    // Shows the sheet cell a log entry came from: the table page, the entry's
    // page, and its cell (a row's first cell) selected. False when the entry
    // names no cell of the workbook shown.
    bool showLogEntryCell(int entry);
    // The log view shows every entry (kind 0), or only ERROR or WARNING ones.
    void setLogFilter(int kind);
    int logFilter() const { return FLogFilter; }

    // Grid events: the active cell of page `page` changed; the cell editor's
    // text changed.
    void MainSpreadSheetBookSetSelection(int page);
    void MainSpreadSheetBookMemoPropertiesChange();

    // Imports. runImport shows the log page, empties the log and runs one
    // import over the active page, the catalogue, the log and the window's
    // boxes, with progress and Stop in a strip under the log and the window
    // closed to commands meanwhile; false (and nothing done) when a run is
    // already going.
    bool runImport(const std::function<void(ImportContext &)> &body);
    // The connection was found dead after a run: the window shows itself
    // disconnected, as after Disconnect.
    void connectionLost();
    bool importRunning() const;
    ImportRunner *importRunner() const { return FImportRunner; }
    void BuildPatternSheet(std::uint32_t ClassDBId, std::uint32_t ClassId);
    // The two phases of an element type import, each run on its own as
    // runImport runs a whole import, but adding to the log (the second reads
    // the list the first filled). Nothing done while a run is going: false
    // from the first; the second always returns 0.
    bool ImportBaseParams(bool Test);
    int ImportElementTypes(bool Forced, bool Test, bool WithoutParams);
    void RunElementTypeImport(bool Forced, bool Test, bool WithoutParams);
    TDataList &BaseParamList() { return FBaseParamList; }
    const TImportTotals &totals() const { return FTotals; }

public slots:
    // Tool bar, main menu and popup menu commands.
    void Connect_ToolButtonClick();
    // Connect to a catalogue on a Firebird server, named in a dialog.
    void mmiConnectServerClick();
    void Disconnect_ToolButtonClick();
    void OpenXLS_ToolButtonClick();
    void SaveXLS_ToolButtonClick();
    void SelectClass_ToolButtonClick();
    void CreatePattern_ToolButtonClick();
    void Replace_ToolButtonClick();
    void AddFunc_ToolButtonClick();
    void Options_ToolButtonClick();
    void Import_ToolButtonClick();
    void SelectPage_ToolButtonClick();
    void Table_ToolButtonClick();
    void SaveLog_ToolButtonClick();
    void SaveFullLog1Click();
    void SaveEasyLog1Click();
    void pmiFastReplaceClick();
    void pmiExplodeColumnClick();
    void pmiExtractParamClick();
    void pmiConvertsSetValueToRangeClick();
    void pmiDublicateEmptyStrfromUpCellsClick();
    void pmiDeleteElementTypesFromListClick();
    void pmiUpdateDataOnExistClick();
    void pmiElementTypeImportClick();
    void pmiPinImportClick();
    void pmiElementTypeListClick();
    void pmiCaseImportClick();
    void mmiSetPinTypeonNameClick();
    void mmiVerificationPinsforETinSelectClassClick();
    void pmiEditAsBaseParamClick();
    void pmiEditAsParamClick();
    void pmiReplaceColTemplatesClick();
    void pmiGroupSVClick();
    // Edit menu: undo and redo over the changes of cells.
    void mmiUndoClick();
    void mmiRedoClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildActions();
    void buildToolBar();
    void buildMenus();
    void buildPages();
    void buildStatusBar();
    QAction *makeAction(const char *name, const QString &caption, int image, void (TfrmMain::*handler)());
    QToolButton *makeButton(const char *name, const QString &caption, int image, void (TfrmMain::*handler)());
    void popupAtButton(QToolButton *button, QMenu *menu);
    void saveLog(bool full);
    void ListRemoveItem(TDataList *sender, void *itemData);
    void FormClose();

    TSettings FSettings;
    bool FToolMode = false;
    TDataList FBaseParamList;
    TDataList FElementTypeList;
    bool FSelectClass = false;
    std::uint32_t FSelectClassDBId = 0;
    std::uint32_t FSelectClassId = 0;
    QString FSelectClassName;
    std::uint32_t FtmpElementTypeDBId = 0;
    std::uint32_t FtmpElementTypeId = 0;
    QPoint FActiveCellPos{0, 0};
    TFileDialogMemory FOpenXLSDialog;
    TFileDialogMemory FSaveXLSDialog;
    TFileDialogMemory FConnectDialog;
    TFileDialogMemory FSaveLogDialog;
    // The caption names the workbook once one was opened, saved, built or changed.
    bool FCaptionShowsWorkbook = false;
    Workbook *FWorkbook = new Workbook(this);
    // Set only while the editor is being filled from (or written to) a cell.
    CellHandle FActiveCellObject;
    void showCellInEditor(Page &page);
    // Edits the active cell through one of the Edit As dialogs.
    // Holds the active cell in FActiveCellObject while `write` runs, shows an
    // error box when it throws, and releases the cell in every case.
    // One file dialog for both directions; `lastName` is the name chosen last
    // in this use and fills the name field.
    QString runFileDialog(bool save, const QString &title, const QString &folder, const QString &filter,
                          const QString &defaultSuffix, TFileDialogMemory &memory);
    void writeActiveCell(const std::function<void(CellHandle &)> &write);
    // Writes the workbook to `file` and takes it as saved there; a failure
    // is shown and leaves the workbook unsaved.
    bool writeWorkbook(const QString &file);
    void editActiveCellAs(int (*show)(const QString &, QWidget *), const QString &result);
    void onWorkbookCellChanged(int page, int col, int row);
    void onWorkbookCellsChanged(int page, const QRect &area);
    void updateUndoActions();
    void updateCaption();
    // After an undo or redo: the table page, the step's page, its cells selected.
    void showAppliedStep();
    void updateLogCounts();
    void setLogColumnWidths();

    TImageList FToolImages;
    TImageList FLogImages;
    TOperationLog *FLog = nullptr;
    class TLogKindFilter *FLogKindFilter = nullptr;
    int FLogFilter = 0;
    // The page the current run reads; its entries with a cell lead there.
    int FLogPage = -1;
    ModalErrorBoxes FDBErrorBoxes{this};
    CatalogueSession FCatalogue{&FDBErrorBoxes};
    // The selected class's element types as the selection dialogs list
    // them, read at the first opening; after FCatalogue, so it goes first.
    ClassElementTypes FClassElementTypes;
    TImportTotals FTotals;
    ModalImportPrompter FImportPrompter{this};
    ImportRunner *FImportRunner = nullptr;
    ImportContext importContext(ImportProgress *progress);
    // Runs `body` in the import runner over importContext; false when a run
    // is already going.
    bool runInGuard(const std::function<void(ImportContext &)> &body);

public:
    // Widgets, named as the commands and tests refer to them.
    QToolBar *MainToolBar = nullptr;
    QStackedWidget *MainPagesNotebook = nullptr;
    QPlainTextEdit *MainSpreadSheetBookMemo = nullptr;
    QSplitter *MainSpreadSheetBookSplitter = nullptr;
    SheetGridView *MainSpreadSheetBook = nullptr;
    QTreeView *Log_ListView = nullptr;
    QLabel *StatusPanels[3] = {nullptr, nullptr, nullptr};
    // ERROR and WARNING entries of the last run.
    QLabel *RunCounts_Panel = nullptr;
    QToolButton *LogFilterAll_Button = nullptr;
    QToolButton *LogFilterError_Button = nullptr;
    QToolButton *LogFilterWarning_Button = nullptr;

    QToolButton *Connect_ToolButton = nullptr;
    QToolButton *Disconnect_ToolButton = nullptr;
    QToolButton *OpenXLS_ToolButton = nullptr;
    QToolButton *SaveXLS_ToolButton = nullptr;
    QToolButton *SelectClass_ToolButton = nullptr;
    QToolButton *CreatePattern_ToolButton = nullptr;
    QToolButton *Replace_ToolButton = nullptr;
    QToolButton *AddFunc_ToolButton = nullptr;
    QToolButton *Options_ToolButton = nullptr;
    QToolButton *Import_ToolButton = nullptr;
    QToolButton *SelectPage_ToolButton = nullptr;
    QToolButton *Table_ToolButton = nullptr;
    QToolButton *Log_ToolButton = nullptr;
    QToolButton *SaveLog_ToolButton = nullptr;

    QMenu *Replace_PopupMenu = nullptr;
    QMenu *AddFunc_PopupMenu = nullptr;
    QMenu *Import_PopupMenu = nullptr;
    QMenu *SaveLog_PopupMenu = nullptr;
    QMenu *EditCells_PopupMenu = nullptr;
};

// Version texts shown in the status bar.
inline constexpr const char *KestrelVersion = "0.2.4";
inline constexpr const char *KestrelBuildStamp = "201606081306";
