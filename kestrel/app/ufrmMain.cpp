/*
 * The program's main window: it builds the commands, tool bar, menus, table and log pages and
 * status bar, then sends each command to the catalogue, the workbook, the operation log or the
 * import runner. The constructor finds and loads the settings, and the destructor writes them
 * back. Commands are enabled by name in applyCommandEvent, from the connection, class selection,
 * tool mode and active cell. The cell editor and grid stay in step through FActiveCellObject:
 * while it holds a cell, the editor's change signal is ignored, so showing a cell's text never
 * writes it back. Imports go through runImport and runInGuard, which supply an ImportContext and
 * react to a lost connection afterwards.
 */
#include "app/ufrmMain.h"

#include "app/DemoFiles.h"
#include "app/OperationLog.h"
#include "app/ImportRunner.h"
#include "app/ufrmSetup.h"
#include "db/ExceptionBox.h"
#include "db/NameIndexes.h"
#include "db/uDBCh.h"
#include "db/ufrmSelectClass.h"
#include "import/ImportPattern.h"
#include "import/LastingFailures.h"
#include "import/ufrmImportParam.h"
#include "workbook/CellHistory.h"
#include "workbook/SheetNames.h"
#include "sheetview/SheetGridView.h"
#include "sheetview/ufrmEditAsBaseParam.h"
#include "sheetview/ufrmEditAsParam.h"
#include "sheetview/ufrmSelectPage.h"
#include "tools/ColumnCommands.h"
#include "ui/ElidedLabel.h"
#include "ui/ModalSeam.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QBuffer>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QFileInfo>
#include <QItemSelection>
#include <algorithm>
#include <memory>
#include <optional>

// Q_INIT_RESOURCE is wrapped in a free function at global scope so the compiled-in resource set is
// registered before any :/res path is read; the constructor calls it before loading its first
// image.
static void initKestrelResources() { Q_INIT_RESOURCE(kestrel); }

// Worked example: showWorkbook true, "/d/parts.xls", modified and page "Sheet1" give "parts.xls* -
// Sheet1 - Kestrel"; an empty path gives "Untitled"; an empty page drops that part. With
// showWorkbook false the other arguments are ignored and only the program name is returned.
QString MainWindowCaption(bool showWorkbook, const QString &filePath, bool modified, const QString &page)
{
    const QString program = QStringLiteral("Kestrel");
    if (!showWorkbook)
        return program;
    QString name = filePath.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(filePath).fileName();
    if (modified)
        name += QLatin1Char('*');
    QStringList parts{name};
    if (!page.isEmpty())
        parts << page;
    parts << program;
    return parts.join(QStringLiteral(" - "));
}


// Cuts a strip image into tiles of list->width by list->height, row by row and left to right, so
// the tile at row r and column c gets index r * cols + c. A sheet 160 wide and 16 high with 16 x
// 16 tiles gives ten images, 0..9. Pixels at the right or bottom edge that do not fill a whole
// tile are dropped by the integer division.
void LoadImageListFromResource(TImageList *list, int resource)
{
    if (!list)
        return;
    // Cleared first, so a missing image or a bad tile size leaves an empty list rather than stale
    // images; every user checks the index against the list's size.
    list->images.clear();
    const QImage sheet(QStringLiteral(":/res/%1").arg(resource));
    if (sheet.isNull() || list->width <= 0 || list->height <= 0)
        return;
    const int w = list->width, h = list->height;
    const int cols = sheet.width() / w, rows = sheet.height() / h;
    if (cols == 0 || rows == 0)
        return;
    // The top-left pixel of the whole sheet is the colour key for every tile.
    const QRgb transparent = sheet.pixel(0, 0);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            QImage tile = sheet.copy(c * w, r * h, w, h).convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < h; ++y) {
                auto *line = reinterpret_cast<QRgb *>(tile.scanLine(y));
                for (int x = 0; x < w; ++x) {
                    // Only the RGB bits are compared, so a pixel of the key colour becomes fully
                    // transparent whatever its alpha was.
                    if ((line[x] & 0xFFFFFF) == (transparent & 0xFFFFFF))
                        line[x] = 0;
                }
            }
            list->images.append(QPixmap::fromImage(tile));
        }
    }
}

// A non-empty programFolderOverride replaces the executable's folder and skips Locate, so the
// settings file is then kestrel.ini in that folder, since iniFile falls back to ProgramFolder
// while IniPath is empty.
TfrmMain::TfrmMain(const QString &programFolderOverride, QWidget *parent)
    : QMainWindow(parent)
{
    initKestrelResources();
    setObjectName("frmMain");
    setWindowTitle("Kestrel");

    FSettings.ProgramFolder = programFolderOverride.isEmpty() ? programFolder() : programFolderOverride;
    // The settings code appends file names straight to ProgramFolder, so it must end with a
    // separator.
    if (!FSettings.ProgramFolder.endsWith(QLatin1Char('/')))
        FSettings.ProgramFolder += QLatin1Char('/');
    FToolMode = false;
    // The lists report each removed item here, and ListRemoveItem deletes its record: through
    // these callbacks the lists own their records.
    FBaseParamList.SetOnRemoveItem([this](TDataList *s, void *d) { ListRemoveItem(s, d); });
    FElementTypeList.SetOnRemoveItem([this](TDataList *s, void *d) { ListRemoveItem(s, d); });
    // A refused catalogue names its wrong tables in the log.
    FCatalogue.setLog(this);
    // The tool images must be loaded before buildActions and buildToolBar, which pick icons by
    // index and skip any index the list does not have.
    LoadImageListFromResource(&FToolImages, 1000);
    LoadImageListFromResource(&FLogImages, 1001);
    setWindowIcon(QIcon(QStringLiteral(":/res/2000")));
    FActiveCellPos = QPoint(0, 0);
    if (programFolderOverride.isEmpty())
        FSettings.Locate(isInstalledProgram(FSettings.ProgramFolder));
    // Runs after Locate because iniFile and the default folders depend on what Locate set.
    FSettings.LoadSettings();

    // The log must exist before buildPages, which shows it in the log view, connects its signals
    // and builds the kind filter over it.
    FLog = new TOperationLog(this);
    FLog->setIcons(FLogImages.images);

    // The order matters: the tool bar and menus look actions up by name, buildMenus hands menus to
    // tool buttons that buildToolBar made, and updateLogCounts needs the filter buttons of
    // buildPages and the counts panel of buildStatusBar.
    buildActions();
    buildToolBar();
    buildMenus();
    buildPages();
    buildStatusBar();
    // The runner is given the log view, so it can only be made after buildPages.
    FImportRunner = new ImportRunner(this, Log_ListView);
    updateUndoActions();
    updateLogCounts();

    // The case import commands are hidden, not only disabled, in both the main and the popup menu
    // unless the settings file enables them.
    for (const char *name : {"pmiCaseImport", "mmiCaseImport"})
        findChild<QAction *>(name)->setVisible(FSettings.SysImportEnable);

    StatusPanels[2]->setText(QStringLiteral("Ver: %1 (%2); DB Ver: %3.%4.%5")
                                 .arg(KestrelVersion, KestrelBuildStamp)
                                 .arg(SupportedMajorVersion)
                                 .arg(SupportedMinorVersion)
                                 .arg(SupportedBuildVersion));

    // An installed Kestrel starts without its demo files next to it: offer
    // them once the window is up.
    if (FSettings.FirstStart)
        QTimer::singleShot(0, this, [this] {
            // When demo files are taken, their folder becomes the database, import and log folder
            // at once; the destructor then writes these paths to the settings file.
            QString folder;
            if (OfferDemoFiles(this, installedDemoFolder(FSettings.ProgramFolder), folder))
                FSettings.DBPath = FSettings.ImportPath = FSettings.LogPath = folder;
        });

    // Client area 952 x 753, centred; never smaller than 600 x 400.
    setMinimumSize(600, 400);
    // The size is set before centring because move uses rect(), which must already be the new
    // size. On a 1920 x 1040 available area the centres are (959, 519) and (475, 376), so the
    // window moves to (484, 143).
    resize(952, 753);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        move(avail.center() - rect().center());
    }
}

// The settings are saved before anything is torn down; a failure is reported with no parent
// window, since this window is being destroyed.
TfrmMain::~TfrmMain()
{
    QString error;
    if (!FSettings.SaveSettings(&error))
        modal::error(nullptr, tr("Error"),
                     tr("The settings could not be saved to \"%1\": %2.\nChanged folders are lost.")
                         .arg(FSettings.iniFile(), error));
    // The lists release their records through ListRemoveItem, which must run
    // while the window still exists.
    FBaseParamList.Clear();
    FElementTypeList.Clear();
}

// itemData is a TDataListRecord that the list releases; the list pointer itself is not needed.
void TfrmMain::ListRemoveItem(TDataList *, void *itemData)
{
    delete static_cast<TDataListRecord *>(itemData);
}

// Actions are children of the window with object names, which is how the menus, the tool bar and
// applyCommandEvent find them with findChild. An image of -1 or beyond the tool images gives no
// icon; a null handler leaves an action that only carries a caption or a submenu.
QAction *TfrmMain::makeAction(const char *name, const QString &caption, int image, void (TfrmMain::*handler)())
{
    auto *action = new QAction(caption, this);
    action->setObjectName(name);
    if (image >= 0 && image < FToolImages.images.size())
        action->setIcon(QIcon(FToolImages.images[image]));
    if (handler)
        connect(action, &QAction::triggered, this, handler);
    return action;
}

// The button is only made here; the tool bar's add lambda styles, sizes and places it, and a
// button kept out of the tool bar still belongs to the window.
QToolButton *TfrmMain::makeButton(const char *name, const QString &caption, int image, void (TfrmMain::*handler)())
{
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(16, 16));
    if (image >= 0 && image < FToolImages.images.size())
        button->setIcon(QIcon(FToolImages.images[image]));
    button->setAutoRaise(true);
    button->setMinimumHeight(36);
    if (handler)
        connect(button, &QToolButton::clicked, this, handler);
    return button;
}

// Main-menu and popup entries of one command are separate actions sharing a handler, so each must
// be named in the command states to change its enabled state. All actions must exist before the
// tool bar and menus are built.
void TfrmMain::buildActions()
{
    // Main menu entries.
    makeAction("mmiConnect", tr("&Connect..."), 0, &TfrmMain::Connect_ToolButtonClick);
    makeAction("mmiConnectServer", tr("Connect to &Server..."), 0, &TfrmMain::mmiConnectServerClick);
    // Starts disabled: nothing is connected when the window opens.
    makeAction("mmiDisconnect", tr("&Disconnect"), 1, &TfrmMain::Disconnect_ToolButtonClick)->setEnabled(false);
    makeAction("mmiOpenXLS", tr("&Open XLS..."), 2, &TfrmMain::OpenXLS_ToolButtonClick);
    makeAction("mmiSaveXLS", tr("Save XLS..."), 3, &TfrmMain::SaveXLS_ToolButtonClick);
    makeAction("mmiSelectPage", tr("Select Page..."), 11, &TfrmMain::SelectPage_ToolButtonClick);
    makeAction("mmiOptions", tr("&Options"), -1, &TfrmMain::Options_ToolButtonClick);
    makeAction("mmiElementTypeImport", tr("&Element Type Import"), 6, &TfrmMain::pmiElementTypeImportClick);
    makeAction("mmiPinImport", tr("&Pin Import"), 6, &TfrmMain::pmiPinImportClick);
    // No handler: buildMenus gives this entry a submenu, and its submenu entries do the work.
    makeAction("mmiMultiplePinImport", tr("&Multiple Pin Import"), 6, nullptr);
    makeAction("mmiElementTypeList", tr("&Element Type List..."), -1, &TfrmMain::pmiElementTypeListClick);
    makeAction("mmiCaseImport", tr("&Case Import"), 6, &TfrmMain::pmiCaseImportClick);
    makeAction("mmiSetPinTypeonName", tr("Set Pin Type on Name..."), -1, &TfrmMain::mmiSetPinTypeonNameClick);
    makeAction("mmiVerificationPinsforETinSelectClass", tr("Verification Pins for ET in Select Class"), -1,
               &TfrmMain::mmiVerificationPinsforETinSelectClassClick);
    makeAction("mmiTableMode", tr("Table Mode"), 7, &TfrmMain::Table_ToolButtonClick);
    makeAction("mmiLogMode", tr("Log Mode"), 8, &TfrmMain::Table_ToolButtonClick);
    makeAction("mmiSaveFullLog", tr("Save &Full Log..."), 9, &TfrmMain::SaveFullLog1Click);
    makeAction("mmiSaveEasyLog", tr("Save &Easy Log..."), 9, &TfrmMain::SaveEasyLog1Click);
    QAction *undo = makeAction("mmiUndo", tr("&Undo"), -1, &TfrmMain::mmiUndoClick);
    // The editor would take this key for itself; eventFilter hands it to this action instead.
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction *redo = makeAction("mmiRedo", tr("&Redo"), -1, &TfrmMain::mmiRedoClick);
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));

    // Popup menu entries.
    makeAction("pmiFastReplace", tr("&Fast Replace..."), -1, &TfrmMain::pmiFastReplaceClick);
    makeAction("pmiReplaceTemplate", tr("Replace &Template..."), -1, nullptr)->setEnabled(false);
    makeAction("pmiStringFunct", tr("&String Functions"), -1, nullptr);
    makeAction("pmiExplodeColumn", tr("Explode Column..."), -1, &TfrmMain::pmiExplodeColumnClick);
    makeAction("pmiExtractParam", tr("Extract Param..."), -1, &TfrmMain::pmiExtractParamClick);
    makeAction("pmiConvertsSetValueToRange", tr("Convert set value to range..."), -1,
               &TfrmMain::pmiConvertsSetValueToRangeClick);
    makeAction("pmiSpecialFunct", tr("S&pecial Functions"), -1, nullptr);
    makeAction("pmiDublicateEmptyStrfromUpCells", tr("Dublicate Empty String from Up Cells"), -1,
               &TfrmMain::pmiDublicateEmptyStrfromUpCellsClick);
    makeAction("pmiDeleteElementTypesFromList", tr("&Delete Element Types from List..."), -1,
               &TfrmMain::pmiDeleteElementTypesFromListClick);
    makeAction("pmiUpdateDataOnExist", tr("Update Data On Exist..."), -1, &TfrmMain::pmiUpdateDataOnExistClick);
    makeAction("pmiElementTypeImport", tr("&Element Type Import"), -1, &TfrmMain::pmiElementTypeImportClick);
    makeAction("pmiPinImport", tr("&Pin Import"), -1, &TfrmMain::pmiPinImportClick);
    makeAction("pmiMultiplePinImport", tr("&Multiple Pin Import"), -1, nullptr);
    makeAction("pmiElementTypeList", tr("&Element Type List..."), -1, &TfrmMain::pmiElementTypeListClick);
    makeAction("pmiCaseImport", tr("&Case Import"), -1, &TfrmMain::pmiCaseImportClick);
    makeAction("SaveFullLog1", tr("Save &Full Log..."), -1, &TfrmMain::SaveFullLog1Click);
    makeAction("SaveEasyLog1", tr("Save &Easy Log..."), -1, &TfrmMain::SaveEasyLog1Click);
    makeAction("pmiEditAsBaseParam", tr("Edit As &BaseParam..."), -1, &TfrmMain::pmiEditAsBaseParamClick);
    makeAction("pmiEditAsParam", tr("Edit As &Param..."), -1, &TfrmMain::pmiEditAsParamClick);
    makeAction("pmiReplaceColTemplates", tr("&Replace Column Templates"), -1, &TfrmMain::pmiReplaceColTemplatesClick);
    makeAction("pmiGroupSV", tr("Group set values and test conditions"), -1, &TfrmMain::pmiGroupSVClick);

    // The class commands start disabled and wait for a command event to enable them.
    for (const QString &name : classCommands())
        findChild<QAction *>(name)->setEnabled(false);
    // These five names start disabled as well, whatever the class command list holds.
    for (const char *name : {"pmiCaseImport", "mmiCaseImport", "pmiEditAsBaseParam", "pmiEditAsParam", "pmiGroupSV"})
        findChild<QAction *>(name)->setEnabled(false);
}

// Needs every action from buildActions and the drop-down tool buttons from buildToolBar, which
// receive the popup menus at the end.
void TfrmMain::buildMenus()
{
    auto act = [this](const char *name) { return findChild<QAction *>(name); };
    // Submenus are entries that hold other entries; their action carries the
    // name, caption, image and enabled state.
    auto submenu = [this, &act](QMenu *parentMenu, const char *name, const QStringList &entries) {
        // The submenu takes its caption from the action, and the action, once given the menu,
        // opens it instead of triggering.
        QAction *a = act(name);
        auto *m = new QMenu(a->text(), this);
        for (const QString &e : entries)
            m->addAction(act(e.toLatin1().constData()));
        a->setMenu(m);
        parentMenu->addAction(a);
        return m;
    };

    QMenuBar *bar = menuBar();
    bar->setObjectName("MainMenu");
    QMenu *db = bar->addMenu(tr("&DataBase"));
    db->addAction(act("mmiConnect"));
    db->addAction(act("mmiConnectServer"));
    db->addAction(act("mmiDisconnect"));
    QMenu *table = bar->addMenu(tr("&Table"));
    table->addAction(act("mmiOpenXLS"));
    table->addAction(act("mmiSaveXLS"));
    table->addSeparator();
    table->addAction(act("mmiSelectPage"));
    // Options is placed on the menu bar as a plain action, so choosing it runs the handler at once
    // without opening a menu.
    bar->addAction(act("mmiOptions"));
    QMenu *import = bar->addMenu(tr("&Import"));
    import->addAction(act("mmiElementTypeImport"));
    import->addAction(act("mmiPinImport"));
    // The Multiple Pin Import entry opens a submenu whose only entry is the element type list.
    submenu(import, "mmiMultiplePinImport", {"mmiElementTypeList"});
    import->addAction(act("mmiCaseImport"));
    QMenu *update = bar->addMenu(tr("&Update"));
    update->addAction(act("mmiSetPinTypeonName"));
    QMenu *verify = bar->addMenu(tr("&Verification"));
    verify->addAction(act("mmiVerificationPinsforETinSelectClass"));
    QMenu *mode = bar->addMenu(tr("&Mode"));
    mode->addAction(act("mmiTableMode"));
    mode->addAction(act("mmiLogMode"));
    QMenu *saveLog = bar->addMenu(tr("&Save Log"));
    saveLog->addAction(act("mmiSaveFullLog"));
    saveLog->addAction(act("mmiSaveEasyLog"));
    QMenu *edit = bar->addMenu(tr("&Edit"));
    edit->setObjectName("mmiEdit");
    edit->addAction(act("mmiUndo"));
    edit->addAction(act("mmiRedo"));

    Replace_PopupMenu = new QMenu(this);
    Replace_PopupMenu->setObjectName("Replace_PopupMenu");
    Replace_PopupMenu->addAction(act("pmiFastReplace"));
    Replace_PopupMenu->addAction(act("pmiReplaceTemplate"));

    AddFunc_PopupMenu = new QMenu(this);
    AddFunc_PopupMenu->setObjectName("AddFunc_PopupMenu");
    submenu(AddFunc_PopupMenu, "pmiStringFunct",
            {"pmiExplodeColumn", "pmiExtractParam", "pmiConvertsSetValueToRange"});
    submenu(AddFunc_PopupMenu, "pmiSpecialFunct",
            {"pmiDublicateEmptyStrfromUpCells", "pmiDeleteElementTypesFromList", "pmiUpdateDataOnExist"});

    Import_PopupMenu = new QMenu(this);
    Import_PopupMenu->setObjectName("Import_PopupMenu");
    Import_PopupMenu->addAction(act("pmiElementTypeImport"));
    Import_PopupMenu->addAction(act("pmiPinImport"));
    submenu(Import_PopupMenu, "pmiMultiplePinImport", {"pmiElementTypeList"});
    Import_PopupMenu->addAction(act("pmiCaseImport"));
    Import_PopupMenu->addSeparator();

    SaveLog_PopupMenu = new QMenu(this);
    SaveLog_PopupMenu->setObjectName("SaveLog_PopupMenu");
    SaveLog_PopupMenu->addAction(act("SaveFullLog1"));
    SaveLog_PopupMenu->addAction(act("SaveEasyLog1"));

    EditCells_PopupMenu = new QMenu(this);
    EditCells_PopupMenu->setObjectName("EditCells_PopupMenu");
    EditCells_PopupMenu->addAction(act("pmiEditAsBaseParam"));
    EditCells_PopupMenu->addAction(act("pmiEditAsParam"));
    EditCells_PopupMenu->addSeparator();
    EditCells_PopupMenu->addAction(act("pmiReplaceColTemplates"));
    EditCells_PopupMenu->addSeparator();
    EditCells_PopupMenu->addAction(act("pmiGroupSV"));

    // With the popup mode set in buildToolBar, the arrow of each of these buttons opens the menu
    // given here.
    Replace_ToolButton->setMenu(Replace_PopupMenu);
    AddFunc_ToolButton->setMenu(AddFunc_PopupMenu);
    Import_ToolButton->setMenu(Import_PopupMenu);
    SaveLog_ToolButton->setMenu(SaveLog_PopupMenu);
}

void TfrmMain::buildToolBar()
{
    // The tool bar is fixed in place: it cannot be moved or floated.
    MainToolBar = addToolBar(tr("Tools"));
    MainToolBar->setObjectName("MainToolBar");
    MainToolBar->setMovable(false);
    MainToolBar->setFloatable(false);
    MainToolBar->setIconSize(QSize(16, 16));
    MainToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Without this, a right click on the tool bar would offer a menu that hides it.
    MainToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    MainToolBar->layout()->setSpacing(1);

    auto separator = [this] { MainToolBar->addSeparator(); };
    // Small captions keep all fourteen buttons on one row at the window's
    // start width.
    QFont small = MainToolBar->font();
    // The toolbar's font shrunk to 78 percent: a 9 point font becomes 7.02 points.
    small.setPointSizeF(small.pointSizeF() * 0.78);
    auto add = [this, small](QToolButton *b) {
        b->setFont(small);
        b->setStyleSheet(QStringLiteral("QToolButton { padding: 1px 1px; }"));
        // Each button as wide as its caption; drop-downs add their arrow.
        const int arrow = b->popupMode() == QToolButton::MenuButtonPopup ? 12 : 0;
        // Width is the caption's advance plus 8, at least 36, plus 12 for a drop-down arrow: a
        // caption 50 pixels wide on a drop-down button gives 58 + 12 = 70. The popup mode is read
        // here, so it must be set before add is called.
        b->setFixedWidth(std::max(QFontMetrics(small).horizontalAdvance(b->text()) + 8, 36) + arrow);
        MainToolBar->addWidget(b);
        return b;
    };
    // Made first and given its menu and popup mode before add, so its width includes the arrow.
    Connect_ToolButton = makeButton("Connect_ToolButton", tr("Connect DB"), 0, &TfrmMain::Connect_ToolButtonClick);
    {
        // A click opens a local file as before; the arrow offers a server.
        auto *m = new QMenu(Connect_ToolButton);
        m->addAction(findChild<QAction *>("mmiConnect"));
        m->addAction(findChild<QAction *>("mmiConnectServer"));
        Connect_ToolButton->setMenu(m);
        Connect_ToolButton->setPopupMode(QToolButton::MenuButtonPopup);
    }
    add(Connect_ToolButton);
    // Starts disabled, like its menu action, until a connection is made.
    Disconnect_ToolButton =
        add(makeButton("Disconnect_ToolButton", tr("Disconnect DB"), 1, &TfrmMain::Disconnect_ToolButtonClick));
    Disconnect_ToolButton->setEnabled(false);
    separator();
    OpenXLS_ToolButton = add(makeButton("OpenXLS_ToolButton", tr("Open XLS"), 2, &TfrmMain::OpenXLS_ToolButtonClick));
    SaveXLS_ToolButton = add(makeButton("SaveXLS_ToolButton", tr("Save XLS"), 3, &TfrmMain::SaveXLS_ToolButtonClick));
    separator();
    // Class selection needs a connected catalogue, so it starts disabled.
    SelectClass_ToolButton =
        add(makeButton("SelectClass_ToolButton", tr("Sel. Class"), 4, &TfrmMain::SelectClass_ToolButtonClick));
    SelectClass_ToolButton->setToolTip(tr("Select class to import"));
    SelectClass_ToolButton->setEnabled(false);
    // A pattern is built for the selected class, so this starts disabled too.
    CreatePattern_ToolButton =
        add(makeButton("CreatePattern_ToolButton", tr("Create Patt."), 5, &TfrmMain::CreatePattern_ToolButtonClick));
    CreatePattern_ToolButton->setEnabled(false);
    // These buttons are created now but added further down, after their popup mode and checkable
    // state are set, because add reads the popup mode for the width.
    Replace_ToolButton = makeButton("Replace_ToolButton", tr("Replace"), 12, &TfrmMain::Replace_ToolButtonClick);
    AddFunc_ToolButton = makeButton("AddFunc_ToolButton", tr("Add. Funct."), 13, &TfrmMain::AddFunc_ToolButtonClick);
    Options_ToolButton = makeButton("Options_ToolButton", tr("Options"), 10, &TfrmMain::Options_ToolButtonClick);
    Import_ToolButton = makeButton("Import_ToolButton", tr("Import"), 6, &TfrmMain::Import_ToolButtonClick);
    Import_ToolButton->setEnabled(false);
    SelectPage_ToolButton =
        makeButton("SelectPage_ToolButton", tr("Sel. Page"), 11, &TfrmMain::SelectPage_ToolButtonClick);
    Table_ToolButton = makeButton("Table_ToolButton", tr("Table Mode"), 7, &TfrmMain::Table_ToolButtonClick);
    Log_ToolButton = makeButton("Log_ToolButton", tr("Log Mode"), 8, &TfrmMain::Table_ToolButtonClick);
    SaveLog_ToolButton = makeButton("SaveLog_ToolButton", tr("Save Log"), 9, &TfrmMain::SaveLog_ToolButtonClick);
    // Drop-down buttons: the arrow opens the menu; the face runs the handler,
    // which opens the same menu at the button's lower left corner.
    for (QToolButton *b : {Replace_ToolButton, AddFunc_ToolButton, Import_ToolButton, SaveLog_ToolButton})
        b->setPopupMode(QToolButton::MenuButtonPopup);
    // Both mode buttons run the same toggling handler; Log Mode is a checkable button beside Table
    // Mode.
    Table_ToolButton->setCheckable(true);
    Log_ToolButton->setCheckable(true);
    // The handler decides the pressed state, not the click.
    for (QToolButton *b : {Table_ToolButton, Log_ToolButton})
        connect(b, &QToolButton::toggled, this, [this] {
            Table_ToolButton->setChecked(!FToolMode);
            Log_ToolButton->setChecked(FToolMode);
        });
    // The window starts in table mode, matching FToolMode being false.
    Table_ToolButton->setChecked(true);

    add(Replace_ToolButton);
    add(AddFunc_ToolButton);
    separator();
    add(Options_ToolButton);
    separator();
    add(Import_ToolButton);
    separator();
    add(SelectPage_ToolButton);
    separator();
    add(Table_ToolButton);
    add(Log_ToolButton);
    separator();
    add(SaveLog_ToolButton);
}

// Page 0 is the table (cell editor above the grid), page 1 the log with its filter buttons;
// SwitchToolMode switches by these indexes.
void TfrmMain::buildPages()
{
    MainPagesNotebook = new QStackedWidget(this);
    MainPagesNotebook->setObjectName("MainPagesNotebook");

    auto *tablePage = new QWidget(MainPagesNotebook);
    tablePage->setObjectName("TABLE");
    auto *tableLayout = new QVBoxLayout(tablePage);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    MainSpreadSheetBookSplitter = new QSplitter(Qt::Vertical, tablePage);
    MainSpreadSheetBookSplitter->setObjectName("MainSpreadSheetBookSplitter");
    MainSpreadSheetBookSplitter->setHandleWidth(3);
    MainSpreadSheetBookSplitter->setChildrenCollapsible(false);
    MainSpreadSheetBookMemo = new QPlainTextEdit(MainSpreadSheetBookSplitter);
    MainSpreadSheetBookMemo->setObjectName("MainSpreadSheetBookMemo");
    MainSpreadSheetBookMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MainSpreadSheetBookMemo->setMinimumHeight(25);
    // Tab moves on as in any form; a tab already in a cell's text stays.
    MainSpreadSheetBookMemo->setTabChangesFocus(true);
    // The grid shows FWorkbook directly; the window learns of a new active cell through
    // selectionSet.
    MainSpreadSheetBook = new SheetGridView(FWorkbook, MainSpreadSheetBookSplitter);
    connect(MainSpreadSheetBook, &SheetGridView::selectionSet, this, &TfrmMain::MainSpreadSheetBookSetSelection);
    connect(MainSpreadSheetBookMemo, &QPlainTextEdit::textChanged, this,
            &TfrmMain::MainSpreadSheetBookMemoPropertiesChange);
    // A single cell and a block of cells are reported apart; both lead to onWorkbookCellChanged
    // for the active cell.
    connect(FWorkbook, &Workbook::cellChanged, this, &TfrmMain::onWorkbookCellChanged);
    connect(FWorkbook, &Workbook::cellsChanged, this, &TfrmMain::onWorkbookCellsChanged);
    // Each change of the undo history refreshes both the Undo and Redo captions and the modified
    // mark in the title.
    connect(&FWorkbook->history(), &CellHistory::changed, this, &TfrmMain::updateUndoActions);
    connect(&FWorkbook->history(), &CellHistory::changed, this, &TfrmMain::updateCaption);
    connect(FWorkbook, &Workbook::activePageChanged, this, &TfrmMain::updateCaption);
    connect(FWorkbook, &Workbook::pageChanged, this, &TfrmMain::updateCaption);
    connect(FWorkbook, &Workbook::modifiedChanged, this, &TfrmMain::updateCaption);
    // A reset means a new workbook, whose pages no longer match the log's page and cell
    // references.
    connect(FWorkbook, &Workbook::workbookReset, this, [this] {
        // Entries of an earlier run name cells of a workbook that is gone.
        FLog->forgetCells();
        updateCaption();
    });
    // The window's Undo and Redo take every change of cells back, the
    // editor's typing included; the editor keeps no history of its own.
    MainSpreadSheetBookMemo->setUndoRedoEnabled(false);
    MainSpreadSheetBookMemo->installEventFilter(this);
    MainSpreadSheetBook->setObjectName("MainSpreadSheetBook");
    MainSpreadSheetBook->setContextMenuPolicy(Qt::CustomContextMenu);
    // The request's position is in viewport coordinates, so it is mapped from the viewport, not
    // from the grid widget.
    connect(MainSpreadSheetBook, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { EditCells_PopupMenu->popup(MainSpreadSheetBook->viewport()->mapToGlobal(p)); });
    MainSpreadSheetBookSplitter->addWidget(MainSpreadSheetBookMemo);
    MainSpreadSheetBookSplitter->addWidget(MainSpreadSheetBook);
    // On resize the editor keeps its height and the grid takes the rest; the editor starts 25
    // pixels high.
    MainSpreadSheetBookSplitter->setStretchFactor(0, 0);
    MainSpreadSheetBookSplitter->setStretchFactor(1, 1);
    MainSpreadSheetBookSplitter->setSizes({25, 700});
    tableLayout->addWidget(MainSpreadSheetBookSplitter);

    auto *logPage = new QWidget(MainPagesNotebook);
    logPage->setObjectName("LOG");
    auto *logLayout = new QVBoxLayout(logPage);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->setSpacing(0);
    auto *filterPanel = new QWidget(logPage);
    filterPanel->setObjectName("LogFilter_Panel");
    auto *filterLayout = new QHBoxLayout(filterPanel);
    filterLayout->setContentsMargins(4, 2, 4, 2);
    filterLayout->setSpacing(2);
    auto *filterLabel = new QLabel(tr("Show:"), filterPanel);
    filterLayout->addWidget(filterLabel);
    // Buttons of the panel are auto-exclusive, so checking one unchecks the others. The log icon
    // for a kind is at index kind - 1, so index 0 holds the first non-plain kind.
    auto filterButton = [&](const char *name, int kind, int icon) {
        auto *b = new QToolButton(filterPanel);
        b->setObjectName(name);
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setAutoRaise(true);
        b->setToolButtonStyle(icon >= 0 ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
        if (icon >= 0 && icon < FLogImages.images.size())
            b->setIcon(QIcon(FLogImages.images[icon]));
        connect(b, &QToolButton::clicked, this, [this, kind] { setLogFilter(kind); });
        filterLayout->addWidget(b);
        return b;
    };
    // The All button has no icon and shows text only.
    LogFilterAll_Button = filterButton("LogFilterAll_Button", lekNone, -1);
    LogFilterError_Button = filterButton("LogFilterError_Button", lekError, lekError - 1);
    LogFilterWarning_Button = filterButton("LogFilterWarning_Button", lekWarning, lekWarning - 1);
    LogFilterAll_Button->setChecked(true);
    filterLayout->addStretch(1);
    logLayout->addWidget(filterPanel);
    Log_ListView = new QTreeView(logPage);
    Log_ListView->setObjectName("Log_ListView");
    Log_ListView->setRootIsDecorated(false);
    Log_ListView->setUniformRowHeights(true);
    Log_ListView->setAlternatingRowColors(true);
    Log_ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    Log_ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    Log_ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Log_ListView->setIconSize(QSize(16, 16));
    // The view starts on the log itself; setLogFilter swaps in the kind filter only for ERROR or
    // WARNING.
    Log_ListView->setModel(FLog);
    setLogColumnWidths();
    FLogKindFilter = new TLogKindFilter(FLog, this);
    // showLogEntryCell takes a row of the log, so a row of the filtered view is mapped back first.
    connect(Log_ListView, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        const QModelIndex source = Log_ListView->model() == FLogKindFilter ? FLogKindFilter->mapToSource(index) : index;
        if (source.isValid())
            showLogEntryCell(source.row());
    });
    // The counts follow new entries once per pass of the event loop, not
    // once per entry.
    auto *counts = new QTimer(this);
    counts->setSingleShot(true);
    counts->setInterval(0);
    connect(counts, &QTimer::timeout, this, &TfrmMain::updateLogCounts);
    connect(FLog, &QAbstractItemModel::rowsInserted, counts, qOverload<>(&QTimer::start));
    connect(FLog, &QAbstractItemModel::modelReset, counts, qOverload<>(&QTimer::start));
    logLayout->addWidget(Log_ListView);

    // The order of adding fixes the page indexes: 0 for the table and 1 for the log.
    MainPagesNotebook->addWidget(tablePage);
    MainPagesNotebook->addWidget(logPage);
    MainPagesNotebook->setCurrentIndex(0);
    setCentralWidget(MainPagesNotebook);
}

// Panel 0 shows the connection, panel 1 the selected class, panel 2 the version. The first two
// have fixed widths of 300 and 360 pixels, the third takes the remaining width; the run counts
// panel sits right after panel 1.
void TfrmMain::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName("MainStatusBar");
    bar->setSizeGripEnabled(true);
    const int widths[3] = {300, 360, 0};
    for (int i = 0; i < 3; ++i) {
        auto *panel = new ElidedLabel(bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // File and class names are shown as typed, never as markup.
        panel->setTextFormat(Qt::PlainText);
        panel->setContentsMargins(4, 0, 4, 0);
        if (widths[i] > 0) {
            panel->setFixedWidth(widths[i]);
            panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
            bar->addWidget(panel);
        } else {
            bar->addWidget(panel, 1);
        }
        StatusPanels[i] = panel;
        if (i == 1) {
            RunCounts_Panel = new QLabel(bar);
            RunCounts_Panel->setObjectName("RunCounts_Panel");
            RunCounts_Panel->setContentsMargins(4, 0, 4, 0);
            RunCounts_Panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
            RunCounts_Panel->setTextFormat(Qt::RichText);
            // updateLogCounts shows it once the log holds at least one entry.
            RunCounts_Panel->hide(); // until a run has logged something
            bar->addWidget(RunCounts_Panel);
        }
    }
}

// A new model gives the view new header sections, so setLogColumnWidths is called again after
// every model change.
void TfrmMain::setLogColumnWidths()
{
    Log_ListView->setColumnWidth(0, 100);
    // Wide enough for this user's date and time format.
    const QString longest = LogDateText(QDateTime(QDate(2026, 12, 28), QTime(23, 59, 58)));
    // At least 120 pixels, else the sample's width plus 16: a sample 150 pixels wide gives 166,
    // one 90 pixels wide gives 120.
    Log_ListView->setColumnWidth(1, qMax(120, Log_ListView->fontMetrics().horizontalAdvance(longest) + 16));
    Log_ListView->setColumnWidth(2, 60);
    Log_ListView->setColumnWidth(3, 500);
}

// Any kind other than ERROR or WARNING means all entries. The model is swapped only when it
// differs, so choosing the same filter again keeps the view's scroll and selection. The button is
// checked here too, so a filter set by code shows on the panel.
void TfrmMain::setLogFilter(int kind)
{
    if (kind != lekError && kind != lekWarning)
        kind = lekNone;
    FLogFilter = kind;
    QAbstractItemModel *model = FLog;
    if (kind != lekNone) {
        FLogKindFilter->setKind(kind);
        model = FLogKindFilter;
    }
    if (Log_ListView->model() != model) {
        Log_ListView->setModel(model);
        setLogColumnWidths();
    }
    QToolButton *button = kind == lekError     ? LogFilterError_Button
                          : kind == lekWarning ? LogFilterWarning_Button
                                               : LogFilterAll_Button;
    button->setChecked(true);
}

// The ERROR and WARNING figures are filter counts, so plain entries whose text starts with
// "ERROR:" or "WARNING:" are counted with them, matching what the filter buttons show.
void TfrmMain::updateLogCounts()
{
    const int errors = FLog->filterCount(lekError), warnings = FLog->filterCount(lekWarning);
    LogFilterAll_Button->setText(tr("All (%1)").arg(FLog->count()));
    LogFilterError_Button->setText(tr("ERROR (%1)").arg(errors));
    LogFilterWarning_Button->setText(tr("WARNING (%1)").arg(warnings));
    // Short, with the log's icons: the status bar has little room to spare.
    auto icon = [this](int kind) {
        // Log icons start at kind 1: kind 2 uses image 1, and a kind with no image adds no icon.
        const int i = kind - 1;
        if (i < 0 || i >= FLogImages.images.size())
            return QString();
        // A rich-text label needs an image source, so the icon is written as PNG and embedded as
        // base64 data in an img tag.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        FLogImages.images[i].save(&buffer, "PNG");
        return QStringLiteral("<img src=\"data:image/png;base64,%1\" style=\"vertical-align:middle\"> ")
            .arg(QString::fromLatin1(png.toBase64()));
    };
    // Hidden while the log is empty, so nothing is shown before the first run.
    RunCounts_Panel->setVisible(FLog->count() > 0);
    RunCounts_Panel->setText(icon(lekError) + QString::number(errors) + QStringLiteral("&nbsp;&nbsp;") +
                             icon(lekWarning) + QString::number(warnings));
    RunCounts_Panel->setToolTip(tr("Last run: %1 ERROR, %2 WARNING entries").arg(errors).arg(warnings));
}

// Goes to the cell an entry came from. False while an import runs, for an entry out of range, for
// one with no cell, and for one whose page the current workbook no longer has.
bool TfrmMain::showLogEntryCell(int entry)
{
    if (importRunning() || entry < 0 || entry >= FLog->count())
        return false;
    const TLogEntry &e = FLog->entry(entry);
    if (!e.hasCell() || e.page >= FWorkbook->pageCount())
        return false;
    const int page = e.page;
    // An entry may name only a row; a negative column then becomes column 0, so row 12 with column
    // -1 goes to (0, 12).
    const QPoint cell(qMax(e.cell.column, 0), e.cell.row);
    // The table page is shown first, then the page and cell are made active, and
    // MainSpreadSheetBookSetSelection brings the editor and command states up to date.
    SwitchToolMode(false);
    FWorkbook->setActivePageIndex(page);
    FWorkbook->page(page).setActiveCell(cell);
    MainSpreadSheetBookSetSelection(page);
    MainSpreadSheetBook->setFocus();
    return true;
}

// Log entries written while a run is at a known cell of a known page are tied to that cell;
// FLogPage is set by importContext and the cell by setLogCell during the run.
void TfrmMain::AddLog(int kind, int position, const QString &text)
{
    const LogCell cell = logCell();
    if (cell.row >= 0 && FLogPage >= 0)
        FLog->AddLogAt(FLogPage, cell, kind, position, text);
    else
        FLog->AddLog(kind, position, text);
}

// True shows the log page, false the table. Both mode buttons are set here, and the commands are
// recomputed because some depend on the tool mode.
void TfrmMain::SwitchToolMode(bool mode)
{
    FToolMode = mode;
    MainPagesNotebook->setCurrentIndex(mode ? 1 : 0);
    Table_ToolButton->setChecked(!mode);
    Log_ToolButton->setChecked(mode);
    applyCommandEvent(CommandEvent::ToolModeChanged);
}

void TfrmMain::Table_ToolButtonClick() { SwitchToolMode(!FToolMode); }

// Switches to the log and scrolls so that the given entry is the top row and the current one.
void TfrmMain::showLogFrom(int entry)
{
    if (!FToolMode)
        SwitchToolMode(true);
    // An index of the log itself; it is mapped through the kind filter when that is what the view
    // shows.
    QModelIndex first = FLog->index(entry, 0);
    // The filter may hide the entry; then the log is shown where it is.
    if (Log_ListView->model() == FLogKindFilter)
        first = FLogKindFilter->mapFromSource(first);
    if (first.isValid()) {
        Log_ListView->setCurrentIndex(first);
        Log_ListView->scrollTo(first, QAbstractItemView::PositionAtTop);
    }
}

bool TfrmMain::dbConnected() const { return FCatalogue.connected(); }

// commandStates returns names with their enabled states for the event and context. Each name is
// looked up as an action first, then as a tool button; a name that is neither produces a warning
// only.
void TfrmMain::applyCommandEvent(CommandEvent event)
{
    CommandContext ctx;
    ctx.connected = dbConnected();
    ctx.classSelected = FSelectClass;
    ctx.toolMode = FToolMode;
    ctx.column = FActiveCellPos.x();
    ctx.row = FActiveCellPos.y();
    for (const auto &[name, on] : commandStates(event, ctx)) {
        if (auto *action = findChild<QAction *>(name))
            action->setEnabled(on);
        else if (auto *button = findChild<QToolButton *>(name))
            button->setEnabled(on);
        else
            qWarning("command %s not found", qPrintable(name));
    }
}

// Opens the menu at the button's lower left corner, as the arrow would.
void TfrmMain::popupAtButton(QToolButton *button, QMenu *menu)
{
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void TfrmMain::Replace_ToolButtonClick() { popupAtButton(Replace_ToolButton, Replace_PopupMenu); }
void TfrmMain::AddFunc_ToolButtonClick() { popupAtButton(AddFunc_ToolButton, AddFunc_PopupMenu); }
void TfrmMain::Import_ToolButtonClick() { popupAtButton(Import_ToolButton, Import_PopupMenu); }
void TfrmMain::SaveLog_ToolButtonClick() { popupAtButton(SaveLog_ToolButton, SaveLog_PopupMenu); }

// Opens in the folder used last, unless the settings folder has changed since: memory keeps the
// folder it started from. With startFolder "/data/" and the log folder still "/data/", a last
// choice in "/data/logs" opens there; once Options sets "/other/", the dialog opens in "/other/".
QString TfrmMain::runFileDialog(bool save, const QString &title, const QString &folder, const QString &filter,
                                const QString &defaultSuffix, TFileDialogMemory &memory)
{
    // The folder chosen last, unless the settings folder was changed since.
    const bool remembered = !memory.folder.isEmpty() && memory.startFolder == folder;
    QFileDialog dialog(this, title, remembered ? memory.folder : folder, filter);
    dialog.setObjectName(save ? "SaveDialog" : "OpenDialog");
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (!save)
        dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    // With several formats to save in, the default suffix's filter comes up
    // first, and choosing another filter changes the suffix a bare name gets.
    if (save && dialog.nameFilters().size() > 1) {
        for (const QString &f : dialog.nameFilters())
            if (f.contains(QStringLiteral("*.%1)").arg(defaultSuffix))) {
                dialog.selectNameFilter(f);
                break;
            }
        connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &f) {
            // The suffix is read from the text between "*." and the next ")": "Excel workbooks
            // (*.xlsx)" gives "xlsx".
            const qsizetype at = f.indexOf(QLatin1StringView("*."));
            const qsizetype end = f.indexOf(u')', at);
            if (at >= 0 && end > at)
                dialog.setDefaultSuffix(f.mid(at + 2, end - at - 2));
        });
    }
    dialog.setSizeGripEnabled(true);
    if (!memory.name.isEmpty())
        dialog.selectFile(memory.name);
    // An empty result is taken as cancelled: the memory stays as it was.
    const QString file = modal::chooseFile(dialog);
    if (!file.isEmpty()) {
        const QFileInfo info(file);
        // The folder and name chosen are kept for the next time, along with the folder the dialog
        // started from.
        memory.startFolder = folder;
        memory.folder = info.absolutePath();
        memory.name = info.fileName();
    }
    return file;
}

// Takes the suffix before the filter, unlike runFileDialog; callers pass them in this order.
QString TfrmMain::runSaveDialog(TFileDialogMemory &memory, const QString &title, const QString &folder,
                                const QString &defaultSuffix, const QString &filter)
{
    return runFileDialog(true, title, folder, filter, defaultSuffix, memory);
}

// An empty log offers no dialog. Logs above the threshold are saved under the import runner, with
// progress and a Stop button.
void TfrmMain::saveLog(bool full)
{
    if (FLog->count() == 0)
        return;
    const QString file =
        runSaveDialog(FSaveLogDialog, tr("Save Log"), FSettings.LogPath, "log", tr("Log Files (*.log)"));
    if (file.isEmpty())
        return;
    QString error;
    bool saved = false;
    bool stopped = false;
    // A long log shows how far the save got under the log, with Stop.
    constexpr int kShowProgressAbove = 100000;
    if (FLog->count() > kShowProgressAbove) {
        // When the runner does not run the body, nothing more happens and no message is shown.
        if (!FImportRunner->run([&](ImportProgress &progress) {
                progress.describe({tr("Saving the log..."), tr("Saving log entry %1 of %2"), tr("Stopping the save...")});
                saved = FLog->saveLog(file, full, &progress, &error, &stopped);
            }))
            return;
    } else {
        saved = FLog->saveLog(file, full, nullptr, &error);
    }
    // A stopped save has left the file as it was and is not reported as an error.
    if (!saved && !stopped)
        modal::error(this, tr("Error"), error);
}

void TfrmMain::SaveFullLog1Click() { saveLog(true); }
void TfrmMain::SaveEasyLog1Click() { saveLog(false); }

// ShowSetup returns 1 when accepted; the new folders then come from SetupDBPath, SetupImportPath
// and SetupLogPath and are written at exit.
void TfrmMain::Options_ToolButtonClick()
{
    if (ShowSetup(FSettings.DBPath, FSettings.ImportPath, FSettings.LogPath, this) != 1)
        return;
    FSettings.DBPath = SetupDBPath;
    FSettings.ImportPath = SetupImportPath;
    FSettings.LogPath = SetupLogPath;
}

// The editor claims these keys through a shortcut override. Ignoring the event and returning true
// keeps it from the editor, so the shortcut system triggers the window's action.
bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    // The editor would take Ctrl+Z and Ctrl+Y for itself; they belong to the
    // window's Undo and Redo.
    if (watched == MainSpreadSheetBookMemo && event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Compared with the actions' current shortcuts, so any other key combination reaches the
        // editor as usual.
        const QKeySequence pressed(key->keyCombination());
        for (const char *name : {"mmiUndo", "mmiRedo"})
            if (auto *a = findChild<QAction *>(name); a && a->shortcut() == pressed) {
                event->ignore();
                return true;
            }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Cancel in the save question keeps the window open; otherwise the connection is closed before the
// window closes.
void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (!QuerySaveWorkbook()) {
        event->ignore();
        return;
    }
    FormClose();
    QMainWindow::closeEvent(event);
}

void TfrmMain::FormClose()
{
    // Closes an open catalogue connection (without the command enabling of
    // the Disconnect command).
    if (dbConnected())
        DisconnectDB();
}

// ---- Catalogue: connect, disconnect, class selection ----

bool TfrmMain::ConnectDB(const QString &AUserName, const QString &ADataBaseFile, const QString &APassword)
{
    // The log size before the attempt: when a refusal adds entries, the log opens at the first of
    // them. A log of 10 entries that gains 3 is shown from entry 10.
    const int logged = FLog->count();
    // The cached element types of a class belong to the previous catalogue.
    FClassElementTypes.clear();
    const bool result = FCatalogue.ConnectDB(AUserName, ADataBaseFile, APassword);
    if (result) {
        StatusPanels[0]->setText(FCatalogue.connectedText());
        // Index creation is offered only after a connection has succeeded.
        offerNameIndexes(ADataBaseFile);
    } else if (FLog->count() > logged)
        showLogFrom(logged); // what the refusal's box does not say (the wrong tables) is in the log
    return result;
}

// Asks at most once per catalogue name, remembered across starts through NameIndexDeclined. An
// error while checking for missing indexes ends the offer silently.
void TfrmMain::offerNameIndexes(const QString &catalogue)
{
    if (FSettings.NameIndexDeclined.contains(catalogue))
        return;
    fb::Database &db = FCatalogue.MainIBDatabase;
    try {
        if (nameindex::missing(db).isEmpty())
            return;
    } catch (const std::exception &) {
        return; // the catalogue's own checks have said what is wrong with it
    }
    const QString text =
        tr("This catalogue has no index on the upper case of element type and case names. Imports into large "
           "classes will be slow without it: every import reads the whole class.\n\n"
           "Create the indexes now? This changes the catalogue; other programs connected to it may have to "
           "disconnect first.");
    if (modal::question(this, tr("Kestrel"), text) != QMessageBox::Yes) {
        // Removing before appending moves a name declined again to the end, so [A, B] becomes [B,
        // A]; the settings file keeps the latest names.
        FSettings.NameIndexDeclined.removeAll(catalogue);
        FSettings.NameIndexDeclined.append(catalogue);
        return;
    }
    try {
        nameindex::create(db);
    } catch (const std::exception &e) {
        // A failure after some indexes were made is reported with the exception's text; the
        // connection stays.
        modal::error(this, tr("Kestrel"),
                     tr("The indexes could not be created; the catalogue is unchanged except for those made "
                        "before the failure.\n\n%1")
                         .arg(exceptionText(e)));
    }
}

// The cached element types are dropped even when disconnecting fails; the status text is cleared
// only on success.
bool TfrmMain::DisconnectDB()
{
    FClassElementTypes.clear();
    const bool result = FCatalogue.DisconnectDB();
    if (result)
        StatusPanels[0]->clear();
    return result;
}

void TfrmMain::Connect_ToolButtonClick()
{
    // Opens in the database folder, or where the last database was chosen.
    const QString file = runOpenDialog(FConnectDialog, tr("Open DataBase"), FSettings.DBPath, tr("Corvane DB (*.fdb)"));
    if (file.isEmpty())
        return;
    // A local file connects with a fixed user name and no password argument. The command event
    // follows either way, as command states read the connection itself.
    ConnectDB(QStringLiteral("SYSDBA"), file);
    applyCommandEvent(CommandEvent::Connect);
}

void TfrmMain::mmiConnectServerClick()
{
    // The loop repeats only when a server was not reached or the login was refused, which
    // attachFailure reports.
    TServerChoice choice;
    std::optional<TServerChoice> typed;
    while (ShowConnectServer(FSettings.RecentServers, choice, this, typed ? &*typed : nullptr)) {
        const QString catalogue = choice.name.connectionString();
        const bool connected = ConnectDB(choice.login.user, catalogue, choice.login.password);
        // Only a successful connection is recorded among the recent servers.
        if (connected)
            FSettings.RecentServers = withRecentServer(FSettings.RecentServers, {catalogue, choice.login.user});
        applyCommandEvent(CommandEvent::Connect);
        // A refused login or an unreachable server: the dialog comes back as
        // typed, so that only the mistake is typed again. A catalogue that
        // was reached and refused has said why; there is nothing to retype.
        if (connected || FCatalogue.attachFailure().isEmpty())
            return;
        // The dialog returns with what was typed, except the password, which is cleared.
        typed = choice;
        typed->login.password.clear();
    }
}

void TfrmMain::Disconnect_ToolButtonClick()
{
    // Disconnects, then recomputes the commands.
    DisconnectDB();
    applyCommandEvent(CommandEvent::Disconnect);
    // The class keys and name stay; only the selection ends.
    FSelectClass = false;
    StatusPanels[1]->clear();
    FElementTypeList.Clear();
}

// A lost connection is reported by ShowSelectClass through its last argument.
void TfrmMain::SelectClass_ToolButtonClick()
{
    QString lost;
    const int result = ShowSelectClass(FCatalogue, this, &lost);
    if (!lost.isEmpty()) {
        // As after an import that met a dead connection: said once, and the
        // window shows itself not connected.
        FCatalogue.dropIfLost();
        if (!dbConnected())
            connectionLost();
        modal::error(this, connectionLostCaption(),
                     tr("The connection to the catalogue was lost: the classes could not be read. Connect "
                        "again once the server is back.\n\n%1")
                         .arg(lost));
        return;
    }
    // Only an accepted dialog with a non-zero class id changes the selection.
    if (result != 1 || SelectedClassId == 0)
        return;
    FElementTypeList.Clear();
    // Also the same class again: the user may want it read afresh.
    FClassElementTypes.clear();
    FSelectClass = true;
    FSelectClassDBId = SelectedClassDBId;
    FSelectClassId = SelectedClassId;
    FSelectClassName = SelectedClassName;
    // The element type of the previous class is cleared along with the class.
    FtmpElementTypeDBId = 0;
    FtmpElementTypeId = 0;
    applyCommandEvent(CommandEvent::ClassSelected);
    // One pass, so that a "%1" in the class name is not taken for a placeholder.
    StatusPanels[1]->setText(QStringLiteral("Class: %1 [DBID %2; ID %3]")
                                 .arg(FSelectClassName, QString::number(FSelectClassDBId),
                                      QString::number(FSelectClassId)));
}

// Commands whose work lives in other rooms of the program.
void TfrmMain::pmiFastReplaceClick() { FastReplaceCommand(*FWorkbook, this); }
void TfrmMain::pmiExplodeColumnClick() { ExplodeColumnCommand(*FWorkbook, this); }
void TfrmMain::pmiExtractParamClick() { ExtractParamCommand(*FWorkbook, FSettings.DBPath, this); }
void TfrmMain::pmiConvertsSetValueToRangeClick() { ConvertSetValueToRangeCommand(*FWorkbook, this); }
void TfrmMain::pmiDublicateEmptyStrfromUpCellsClick() { DuplicateEmptyFromUpCellsCommand(*FWorkbook, this); }
// Pin import, case import, verification and the work list: ufrmMainPins.cpp.
void TfrmMain::pmiEditAsBaseParamClick() { editActiveCellAs(&ShowEditAsBaseParam, EditAsBaseParamResult); }
void TfrmMain::pmiEditAsParamClick() { editActiveCellAs(&ShowEditAsParam, EditAsParamResult); }

// show gets the cell's text and returns whether it was accepted; the result string then becomes
// the cell's text as one "Edit As" undo step, and the editor is set to it.
void TfrmMain::editActiveCellAs(int (*show)(const QString &, QWidget *), const QString &result)
{
    // While the cell is held, the editor's change is not written back: the
    // cell already has the text.
    writeActiveCell([&](CellHandle &cell) {
        if (show(cell.text(), this) == QDialog::Accepted) {
            // The scope spans the write, so the change is recorded as one named step.
            const CellChangeScope step(*FWorkbook, tr("Edit As"));
            cell.setText(result);
            MainSpreadSheetBookMemo->setPlainText(result);
        }
    });
}

// Takes hold of the active cell of the active page for the write; with no active page nothing
// happens. While held, editor changes are not written back. An exception is shown in a box and not
// passed on.
void TfrmMain::writeActiveCell(const std::function<void(CellHandle &)> &write)
{
    Page *page = FWorkbook->activePage();
    if (!page)
        return;
    FActiveCellPos = page->activeCell();
    FActiveCellObject = page->cell(FActiveCellPos.x(), FActiveCellPos.y());
    // The cell is released however the write ends.
    struct Release {
        CellHandle &cell;
        // Resets the handle when the scope ends, whether the write returns or throws.
        ~Release() { cell = CellHandle(); }
    } release{FActiveCellObject};
    try {
        write(FActiveCellObject);
    } catch (const std::exception &e) {
        FActiveCellObject = CellHandle();
        showExceptionBox(this, e);
    }
}
void TfrmMain::pmiGroupSVClick() { GroupSetValuesCommand(*FWorkbook, this); }

void TfrmMain::mmiUndoClick()
{
    // Undo and Redo do nothing when the history has no step to take back or reapply.
    CellHistory &h = FWorkbook->history();
    if (!h.canUndo())
        return;
    h.undo();
    showAppliedStep();
}

void TfrmMain::mmiRedoClick()
{
    CellHistory &h = FWorkbook->history();
    if (!h.canRedo())
        return;
    h.redo();
    showAppliedStep();
}

// Shows the cells the step changed: it switches to the table, activates the step's page and
// selects its ranges. A step with no ranges, or with a page the workbook no longer has, shows
// nothing.
void TfrmMain::showAppliedStep()
{
    const CellHistory &h = FWorkbook->history();
    const int page = h.lastAppliedPage();
    const QList<QRect> &ranges = h.lastAppliedRanges();
    if (page < 0 || page >= FWorkbook->pageCount() || ranges.isEmpty())
        return;
    // What changed is shown, wherever the step was made.
    SwitchToolMode(false);
    FWorkbook->setActivePageIndex(page);
    // The active cell stays when the step changed it; otherwise it moves to
    // the first changed cell.
    Page &p = FWorkbook->page(page);
    // A range QRect(1, 1, 2, 2) covers columns 1..2 and rows 1..2; with the active cell at (0, 0)
    // outside it, the active cell moves to (1, 1).
    const bool keep = std::any_of(ranges.begin(), ranges.end(), [&](const QRect &r) { return r.contains(p.activeCell()); });
    if (!keep)
        p.setActiveCell(ranges.first().topLeft());
    MainSpreadSheetBookSetSelection(page);
    const QAbstractItemModel *model = MainSpreadSheetBook->model();
    QItemSelection selection;
    // Very many scattered cells are shown by the block that holds them.
    constexpr int kMaxRanges = 2000;
    // Above 2000 ranges, one block enclosing them all is selected instead: 2500 scattered cells
    // become their bounding rectangle.
    if (ranges.size() > kMaxRanges) {
        QRect all;
        for (const QRect &r : ranges)
            all |= r;
        selection.select(model->index(all.top(), all.left()), model->index(all.bottom(), all.right()));
    } else {
        for (const QRect &r : ranges)
            selection.append(QItemSelectionRange(model->index(r.top(), r.left()), model->index(r.bottom(), r.right())));
    }
    MainSpreadSheetBook->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // Scrolls to the active cell, which is either inside a changed range or its first cell.
    MainSpreadSheetBook->scrollTo(model->index(p.activeCell().y(), p.activeCell().x()));
}

// The captions name the step, for example "&Undo Typing", and drop the name when nothing is left
// to undo or redo.
void TfrmMain::updateUndoActions()
{
    const CellHistory &h = FWorkbook->history();
    auto *undo = findChild<QAction *>("mmiUndo");
    auto *redo = findChild<QAction *>("mmiRedo");
    undo->setEnabled(h.canUndo());
    redo->setEnabled(h.canRedo());
    undo->setText(h.canUndo() ? tr("&Undo %1").arg(h.undoText()) : tr("&Undo"));
    redo->setText(h.canRedo() ? tr("&Redo %1").arg(h.redoText()) : tr("&Redo"));
}

// Entries that exist in the menus and deliberately do nothing.
void TfrmMain::pmiDeleteElementTypesFromListClick() {}
void TfrmMain::pmiUpdateDataOnExistClick() {}
void TfrmMain::mmiSetPinTypeonNameClick() {}
void TfrmMain::pmiReplaceColTemplatesClick() {}

// ---- Workbook: open, save, page, cell editor ----

QString TfrmMain::runOpenDialog(TFileDialogMemory &memory, const QString &title, const QString &folder,
                                const QString &filter)
{
    return runFileDialog(false, title, folder, filter, QString(), memory);
}

// Once shown, the workbook stays in the title: opening, saving or building a pattern sets the
// flag, and so does the first modification.
void TfrmMain::updateCaption()
{
    const bool modified = FWorkbook->isModified();
    FCaptionShowsWorkbook = FCaptionShowsWorkbook || modified;
    const Page *page = FWorkbook->activePage();
    setWindowTitle(MainWindowCaption(FCaptionShowsWorkbook, FWorkbook->filePath(), modified,
                                     page ? page->caption() : QString()));
}

// True lets the caller go on: no changes, Discard, or Save that succeeded. Cancel, or a save that
// failed or was cancelled, returns false.
bool TfrmMain::QuerySaveWorkbook()
{
    if (!FWorkbook->isModified())
        return true;
    const QString path = FWorkbook->filePath();
    const QString text = path.isEmpty()
        ? tr("The workbook has changes that are not saved.\nSave them first?")
        : tr("The workbook \"%1\" has changes that are not saved.\nSave them first?").arg(QFileInfo(path).fileName());
    switch (modal::question(this, tr("Kestrel"), text, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                            QMessageBox::Save)) {
    case QMessageBox::Save:
        return saveWorkbook();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

void TfrmMain::OpenXLS_ToolButtonClick()
{
    if (!QuerySaveWorkbook())
        return;
    // Opens in the import folder, or where a workbook was chosen last.
    const QString file = runOpenDialog(FOpenXLSDialog, tr("Open Excel"), FSettings.ImportPath,
                                       tr("Spreadsheets (*.xls *.xlsx *.ods);;Excel tables (*.xls);;"
                                          "Excel workbooks (*.xlsx);;OpenDocument spreadsheets (*.ods)"));
    if (file.isEmpty())
        return;
    try {
        // The workbook is replaced only when the whole file was read.
        FWorkbook->loadFromFile(file);
    } catch (const std::exception &e) {
        showExceptionBox(this, e);
        return;
    }
    // After a successful load, the title shows the workbook and the editor shows the active cell.
    FCaptionShowsWorkbook = true;
    updateCaption();
    SwitchToolMode(false);
    fillEditorFromActiveCell();
    // Texts cut to what a cell holds: said, never silently.
    if (!FWorkbook->loadWarnings().isEmpty())
        modal::warning(this, tr("Open Excel"), FWorkbook->loadWarnings().join(u'\n'));
}

void TfrmMain::SaveXLS_ToolButtonClick() { saveWorkbookAs(); }

bool TfrmMain::saveWorkbookAs()
{
    // The save format follows the workbook: .xls stays .xls, anything else is offered as .xlsx.
    SwitchToolMode(false);
    // A workbook opened from .xlsx or .ods is offered as .xlsx (.ods is not written).
    const QString suffix = FWorkbook->fileFormat() == FileFormat::Xls ? "xls" : "xlsx";
    // The workbook's own file is offered first; a new one gets the name
    // this dialog saved under last.
    TFileDialogMemory memory = FSaveXLSDialog;
    if (const QString path = FWorkbook->filePath(); !path.isEmpty()) {
        const QFileInfo info(path);
        memory.startFolder = FSettings.ImportPath;
        memory.folder = info.absolutePath();
        // "/w/parts.ods" is offered as "parts.xlsx" in "/w"; "/w/parts.xls" keeps its name when
        // saved as .xls.
        memory.name = info.suffix().compare(suffix, Qt::CaseInsensitive) == 0 ? info.fileName()
                                                                             : info.completeBaseName() + '.' + suffix;
    }
    const QString file = runSaveDialog(memory, tr("Save Excel"), FSettings.ImportPath, suffix,
                                       tr("Excel tables (*.xls);;Excel workbooks (*.xlsx)"));
    if (file.isEmpty())
        return false;
    FSaveXLSDialog = memory;
    return writeWorkbook(file);
}

// Writes to the workbook's own file only when its suffix is xls or xlsx in any case, so
// "report.XLSX" is written in place. A new workbook, or "data.ods", goes through Save As.
bool TfrmMain::saveWorkbook()
{
    // The file's name says the format it is written in; .ods (and any other
    // name) is read but never written, and a new workbook has no file yet.
    const QString path = FWorkbook->filePath();
    const QString suffix = QFileInfo(path).suffix();
    const bool writable =
        suffix.compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0 ||
        suffix.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0;
    if (path.isEmpty() || !writable)
        return saveWorkbookAs();
    SwitchToolMode(false);
    return writeWorkbook(path);
}

// The workbook is marked saved only after the write succeeded; on failure it stays modified and
// the title keeps its mark.
bool TfrmMain::writeWorkbook(const QString &file)
{
    try {
        FWorkbook->saveToFile(file);
    } catch (const std::exception &e) {
        showExceptionBox(this, e);
        return false;
    }
    FWorkbook->setSaved(file);
    FCaptionShowsWorkbook = true;
    updateCaption();
    // The pages keep their captions; only the file carries the repaired names.
    const QStringList renamed = SheetNames::renamedCaptions(FWorkbook->pageCaptions());
    if (!renamed.isEmpty())
        modal::information(this, tr("Save Excel"),
                           tr("Some page captions are not accepted as sheet names by spreadsheet programs. "
                              "The sheets were saved under these names:\n%1")
                               .arg(renamed.join(u'\n')));
    return true;
}

void TfrmMain::SelectPage_ToolButtonClick()
{
    if (FWorkbook->pageCount() == 0)
        return;
    // The dialog starts on the current page and writes its choice back to SelectedPageIndex when
    // accepted.
    SelectedPageIndex = FWorkbook->activePageIndex();
    if (ShowSelectPage(FWorkbook->pageCaptions(), this) == 1)
        FWorkbook->setActivePageIndex(SelectedPageIndex); // the grid reports the new page's active cell
}

// Loads the page's active cell into the editor. The handle is held while the text is set, so the
// editor's change signal is ignored, then released when the function returns.
void TfrmMain::showCellInEditor(Page &page)
{
    FActiveCellPos = page.activeCell();
    FActiveCellObject = page.cell(FActiveCellPos.x(), FActiveCellPos.y());
    // Released however this ends.
    const std::unique_ptr<CellHandle, void (*)(CellHandle *)> release(&FActiveCellObject,
                                                                       [](CellHandle *h) { *h = CellHandle(); });
    // The editor reports this as a change, ignored while the handle is set.
    MainSpreadSheetBookMemo->setPlainText(FActiveCellObject.text());
}

void TfrmMain::fillEditorFromActiveCell()
{
    if (Page *page = FWorkbook->activePage())
        showCellInEditor(*page);
}

// Besides the editor and the commands, this ends the typing step in the history, so typing in a
// new cell becomes a separate undo step.
void TfrmMain::MainSpreadSheetBookSetSelection(int page)
{
    if (page < 0 || page >= FWorkbook->pageCount())
        return;
    showCellInEditor(FWorkbook->page(page));
    FWorkbook->history().closeMerge();
    applyCommandEvent(CommandEvent::GridSelectionChanged);
}

// Writes the editor's text to the active cell when the user types. While a handle is held, the
// change came from setting the text and is skipped.
void TfrmMain::MainSpreadSheetBookMemoPropertiesChange()
{
    if (FActiveCellObject.isValid())
        return;
    writeActiveCell([this](CellHandle &cell) {
        // The editor breaks lines with LF; a cell that used CR LF keeps it.
        // Raw text: the plain one turns no-break and line separators into
        // blanks and breaks, which would rewrite the rest of the cell.
        QString text = MainSpreadSheetBookMemo->document()->toRawText();
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        // With a cell "a\r\nb" and the editor giving "a\nbX", the cell becomes "a\r\nbX".
        if (cell.text().contains(QLatin1String("\r\n")))
            text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        // Keystrokes in one cell make one step until another cell is chosen.
        const CellChangeScope step(*FWorkbook, tr("Typing"), QStringLiteral("editor"));
        cell.setText(text);
    });
}

// page, col and row name the changed cell.
void TfrmMain::onWorkbookCellChanged(int page, int col, int row)
{
    // A cell changed in the grid itself or by a tool: when it is the active
    // one, the editor shows the new text, so that the next keystroke in the
    // editor does not write the old text back.
    if (FActiveCellObject.isValid() || page != FWorkbook->activePageIndex())
        return;
    Page *p = FWorkbook->activePage();
    // CR LF is compared as LF, as the editor shows it; equal text leaves the editor alone, so a
    // write from the editor itself does not reset its cursor.
    if (p && p->activeCell() == QPoint(col, row)
        && MainSpreadSheetBookMemo->toPlainText() != QString(p->cellText(col, row)).replace(QLatin1String("\r\n"), QLatin1String("\n")))
        showCellInEditor(*p);
}

// ---- Element type import and pattern ----

ImportContext TfrmMain::importContext(ImportProgress *progress)
{
    ImportContext ctx;
    ctx.page = FWorkbook->activePage();
    // The active page is recorded for AddLog, and the log cell starts unset until the run reports
    // where it is.
    FLogPage = FWorkbook->activePageIndex();
    setLogCell(LogCell());
    ctx.db = &FCatalogue;
    ctx.log = this;
    ctx.prompter = &FImportPrompter;
    ctx.progress = progress;
    return ctx;
}

// Refused while a run is going on. Each run starts with an empty log on the log page and with all
// entries shown.
bool TfrmMain::runImport(const std::function<void(ImportContext &)> &body)
{
    if (importRunning())
        return false;
    SwitchToolMode(true);
    FLog->clear();
    // A filter chosen for the last run would hide most of this one.
    setLogFilter(lekNone);
    return runInGuard(body);
}

// Runs the body under the import runner without clearing the log. After a run the log cell is
// cleared, so later entries are not tied to the last cell, and the counts are brought up to date
// at once.
bool TfrmMain::runInGuard(const std::function<void(ImportContext &)> &body)
{
    const bool ran = FImportRunner->run([&](ImportProgress &progress) {
        ImportContext ctx = importContext(&progress);
        body(ctx);
    });
    if (ran) {
        setLogCell(LogCell());
        updateLogCounts();
    }
    // A server that went away mid-run leaves a connection that cannot be
    // used: the window says so and offers Connect again.
    if (ran && FCatalogue.dropIfLost())
        connectionLost();
    return ran;
}

// Puts the window in the state of a disconnected catalogue: the status panel names the catalogue
// lost, the commands follow the Disconnect event, and the class and element type lists are
// dropped.
void TfrmMain::connectionLost()
{
    StatusPanels[0]->setText(tr("Not connected: connection to %1 lost").arg(FCatalogue.catalogueName().displayName()));
    applyCommandEvent(CommandEvent::Disconnect);
    FSelectClass = false;
    StatusPanels[1]->clear();
    FElementTypeList.Clear();
    FClassElementTypes.clear();
}

bool TfrmMain::importRunning() const { return FImportRunner->running(); }

// Calls the free function of the same name with this window's catalogue, workbook and prompter.
void TfrmMain::BuildPatternSheet(std::uint32_t ClassDBId, std::uint32_t ClassId)
{
    ::BuildPatternSheet(FCatalogue, *FWorkbook, &FImportPrompter, ClassDBId, ClassId);
}

// Builds a pattern for the selected class in table mode, then shows the workbook in the title and
// the active cell in the editor.
void TfrmMain::CreatePattern_ToolButtonClick()
{
    // The pattern replaces the whole workbook.
    if (!QuerySaveWorkbook())
        return;
    SwitchToolMode(false);
    BuildPatternSheet(FSelectClassDBId, FSelectClassId);
    FCaptionShowsWorkbook = true;
    updateCaption();
    fillEditorFromActiveCell();
}

// False also when the runner did not run the body.
bool TfrmMain::ImportBaseParams(bool Test)
{
    bool resolved = false;
    runInGuard([&](ImportContext &ctx) {
        ElementTypeImport run(ctx, FBaseParamList, {FSelectClassDBId, FSelectClassId, FSelectClassName}, FTotals);
        resolved = run.ImportBaseParams(Test);
    });
    return resolved;
}

int TfrmMain::ImportElementTypes(bool Forced, bool Test, bool WithoutParams)
{
    runInGuard([&](ImportContext &ctx) {
        ElementTypeImport run(ctx, FBaseParamList, {FSelectClassDBId, FSelectClassId, FSelectClassName}, FTotals);
        run.ImportElementTypes(Forced, Test, WithoutParams);
    });
    return 0;
}

void TfrmMain::pmiElementTypeImportClick()
{
    // ShowImportParam returns 1 when accepted; the options are read from the Import...Option
    // values it set.
    if (ShowImportParam(this) == 1)
        RunElementTypeImport(ImportForcedOption, ImportTestOption, ImportWithoutParamsOption);
}

// Runs the import with the selected class and the options given, plus the rows per commit set in
// the import dialog.
void TfrmMain::RunElementTypeImport(bool Forced, bool Test, bool WithoutParams)
{
    const TImportClass cls{FSelectClassDBId, FSelectClassId, FSelectClassName};
    if (!runImport([&](ImportContext &ctx) {
            ::RunElementTypeImport(ctx, FBaseParamList, cls,
                                   TImportOptions{Forced, Test, WithoutParams, ImportRowsPerCommitOption}, FTotals);
        }))
        return;
    // These run only when the import ran; a refused start keeps the class selected.
    FClassElementTypes.clear();
    // Every run ends the class selection: the class is chosen again before
    // the next import.
    FSelectClass = false;
    FSelectClassDBId = 0;
    FSelectClassId = 0;
    FSelectClassName.clear();
    StatusPanels[1]->clear();
    applyCommandEvent(CommandEvent::ImportRunEnd);
}

// area is the block of changed cells; only a change on the active page that covers the active cell
// reaches the editor.
void TfrmMain::onWorkbookCellsChanged(int page, const QRect &area)
{
    // A tool run or an undo: the editor follows once, at the end.
    const Page *p = FWorkbook->activePage();
    if (p && page == FWorkbook->activePageIndex() && area.contains(p->activeCell()))
        onWorkbookCellChanged(page, p->activeCell().x(), p->activeCell().y());
}
