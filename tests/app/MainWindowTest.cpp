/*
 * Checks the main window as built: the tool bar layout, which commands are on at start and after
 * each command event, the Table/Log mode toggle, cutting icon sheets into tiles, and the
 * kestrel.ini settings file. Most tests build a TfrmMain on a temporary folder. The command table
 * is also tested directly through commandStates(), with parameterised cases. The settings tests
 * build the window inside an inner block, so the file written as the window is destroyed can be
 * read after the block.
 */
#include "app/OperationLog.h"
#include "app/ufrmMain.h"
#include "support/FileBytes.h"
#include "support/ScriptedRunner.h"
#include "support/WindowSteps.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <memory>

namespace {

using windowsteps::enabled;

QString readFile(const QString &path) { return QString::fromUtf8(readBytes(path)); }

} // namespace

// Separators are recorded as "|" and widget actions by their tool button's text, so both button
// order and grouping are compared in one string.
TEST(MainWindow, ToolBarHasTheButtonsInOrderWithGroups)
{
    QTemporaryDir dir;
    TfrmMain w(dir.path());
    QStringList seen;
    for (QAction *a : w.MainToolBar->actions()) {
        if (a->isSeparator()) {
            seen << "|";
        } else if (auto *wa = qobject_cast<QWidgetAction *>(a)) {
            auto *b = qobject_cast<QToolButton *>(w.MainToolBar->widgetForAction(wa));
            ASSERT_NE(b, nullptr);
            EXPECT_FALSE(b->icon().isNull()) << b->text().toStdString();
            seen << b->text();
        }
    }
    EXPECT_EQ(seen.join(","), "Connect DB,Disconnect DB,|,Open XLS,Save XLS,|,Sel. Class,Create Patt.,Replace,"
                              "Add. Funct.,|,Options,|,Import,|,Sel. Page,|,Table Mode,Log Mode,|,Save Log");
    EXPECT_EQ(w.StatusPanels[2]->text(), "Ver: 0.2.4 (201606081306); DB Ver: 1.2.3");
    EXPECT_EQ(w.windowTitle(), "Kestrel");
    EXPECT_EQ(w.minimumSize(), QSize(600, 400));
}

// Before any connection, only the commands that need neither a catalogue nor a class are on;
// classCommands() adds every class-bound name to the off list.
TEST(MainWindow, StartStatesFollowTheCommandTables)
{
    QTemporaryDir dir;
    TfrmMain w(dir.path());
    const QStringList on = {"Connect_ToolButton", "mmiConnect", "OpenXLS_ToolButton", "SaveXLS_ToolButton",
                            "Replace_ToolButton", "AddFunc_ToolButton", "Options_ToolButton",
                            "SelectPage_ToolButton", "Table_ToolButton", "Log_ToolButton", "SaveLog_ToolButton",
                            "pmiFastReplace", "pmiExplodeColumn", "pmiDublicateEmptyStrfromUpCells",
                            "pmiReplaceColTemplates", "mmiSaveFullLog", "SaveEasyLog1"};
    const QStringList off = QStringList{"Disconnect_ToolButton", "mmiDisconnect", "SelectClass_ToolButton",
                                        "CreatePattern_ToolButton", "Import_ToolButton", "pmiReplaceTemplate",
                                        "pmiCaseImport", "mmiCaseImport", "pmiEditAsBaseParam", "pmiEditAsParam",
                                        "pmiGroupSV"}
                            + classCommands();
    for (const QString &n : on)
        EXPECT_TRUE(enabled(w, n)) << n.toStdString();
    for (const QString &n : off)
        EXPECT_FALSE(enabled(w, n)) << n.toStdString();
    EXPECT_TRUE(w.Table_ToolButton->isChecked());
    EXPECT_FALSE(w.Log_ToolButton->isChecked());
    // The case import menu entry stays hidden unless SysImportEnable is set in the settings file.
    EXPECT_FALSE(w.findChild<QAction *>("mmiCaseImport")->isVisible());
}

// A name in the rule table that matches no action or tool button would otherwise toggle nothing
// without any error.
TEST(MainWindow, EveryCommandOfTheTableExists)
{
    QTemporaryDir dir;
    TfrmMain w(dir.path());
    for (const CommandRule &rule : commandRules())
        for (const QString &name : rule.commands)
            EXPECT_TRUE(w.findChild<QAction *>(name) || w.findChild<QToolButton *>(name)) << name.toStdString();
}

// One event with its context, the names it must turn on and the names it must turn off.
struct RuleCase {
    CommandEvent event;
    CommandContext ctx;
    QStringList enabled;
    QStringList disabled;
};

class CommandTable : public ::testing::TestWithParam<RuleCase> {};

TEST_P(CommandTable, GivesTheStates)
{
    const RuleCase &c = GetParam();
    QHash<QString, bool> states;
    // commandStates() yields only the names the event changes, each paired with its new state.
    for (const auto &[name, on] : commandStates(c.event, c.ctx))
        states[name] = on;
    for (const QString &n : c.enabled)
        EXPECT_TRUE(states.value(n, false)) << n.toStdString();
    for (const QString &n : c.disabled) {
        // A name to be disabled must be named by the event explicitly; merely being left out is
        // not enough.
        ASSERT_TRUE(states.contains(n)) << n.toStdString() << " not changed by the event";
        EXPECT_FALSE(states[n]) << n.toStdString();
    }
}

// Only the connection and class flags are usually needed; mode, column and row default to false, 0
// and 0.
static CommandContext ctx(bool c, bool s, bool mode = false, int col = 0, int row = 0)
{
    CommandContext x;
    x.connected = c;
    x.classSelected = s;
    x.toolMode = mode;
    x.column = col;
    x.row = row;
    return x;
}

// In the grid cases, column 5 row 0 is a header cell (base param edit), column 7 row 3 is a value
// cell (param edit and group), and column 4 row 0 allows none of the three.
INSTANTIATE_TEST_SUITE_P(
    Events, CommandTable,
    ::testing::Values(
        // Connected without a class: import button and case entries on, class commands off.
        RuleCase{CommandEvent::Connect, ctx(true, false),
                 {"Disconnect_ToolButton", "mmiDisconnect", "SelectClass_ToolButton", "Import_ToolButton",
                  "pmiCaseImport", "mmiCaseImport"},
                 QStringList{"Connect_ToolButton", "mmiConnect", "CreatePattern_ToolButton"} + classCommands()},
        // A reconnect with the class flag still set enables the class commands.
        RuleCase{CommandEvent::Connect, ctx(true, true), QStringList{"CreatePattern_ToolButton"} + classCommands(),
                 {"Connect_ToolButton"}},
        // A failed connect.
        RuleCase{CommandEvent::Connect, ctx(false, false), {"Connect_ToolButton", "mmiConnect"},
                 {"Disconnect_ToolButton", "SelectClass_ToolButton", "Import_ToolButton", "pmiCaseImport",
                  "mmiCaseImport"}},
        RuleCase{CommandEvent::Disconnect, ctx(false, true), {"Connect_ToolButton", "mmiConnect"},
                 QStringList{"Disconnect_ToolButton", "Import_ToolButton", "CreatePattern_ToolButton"}
                     + classCommands()},
        RuleCase{CommandEvent::ClassSelected, ctx(true, true),
                 QStringList{"CreatePattern_ToolButton", "mmiSetPinTypeonName"} + classCommands(), {}},
        RuleCase{CommandEvent::ImportRunEnd, ctx(true, false), {},
                 QStringList{"CreatePattern_ToolButton", "Import_ToolButton"} + classCommands()},
        RuleCase{CommandEvent::ToolModeChanged, ctx(false, false, true), {},
                 {"Replace_ToolButton", "AddFunc_ToolButton"}},
        RuleCase{CommandEvent::ToolModeChanged, ctx(false, false, false),
                 {"Replace_ToolButton", "AddFunc_ToolButton"}, {}},
        RuleCase{CommandEvent::GridSelectionChanged, ctx(false, false, false, 5, 0), {"pmiEditAsBaseParam"},
                 {"pmiEditAsParam", "pmiGroupSV"}},
        RuleCase{CommandEvent::GridSelectionChanged, ctx(false, false, false, 7, 3), {"pmiEditAsParam", "pmiGroupSV"},
                 {"pmiEditAsBaseParam"}},
        RuleCase{CommandEvent::GridSelectionChanged, ctx(false, false, false, 4, 0), {},
                 {"pmiEditAsBaseParam", "pmiEditAsParam", "pmiGroupSV"}}));

// Class selection must leave these untouched, so they keep whatever the last Connect gave them.
TEST(MainWindow, ClassSelectionKeepsTheImportButtonAndCaseEntries)
{
    for (const auto &[name, on] : commandStates(CommandEvent::ClassSelected, ctx(true, true))) {
        EXPECT_NE(name, "Import_ToolButton");
        EXPECT_NE(name, "pmiCaseImport");
    }
}

// Each mode command switches to the other mode whichever button is pressed: Table Mode while the
// table is shown goes to the log page (index 1).
TEST(MainWindow, EachModeCommandTogglesThePage)
{
    QTemporaryDir dir;
    TfrmMain w(dir.path());
    // Table Mode while the table is shown goes to the log, and so on.
    w.Table_ToolButton->click();
    EXPECT_TRUE(w.ToolMode());
    EXPECT_EQ(w.MainPagesNotebook->currentIndex(), 1);
    EXPECT_TRUE(w.Log_ToolButton->isChecked());
    EXPECT_FALSE(w.Table_ToolButton->isChecked());
    EXPECT_FALSE(w.Replace_ToolButton->isEnabled());
    EXPECT_FALSE(w.AddFunc_ToolButton->isEnabled());
    EXPECT_TRUE(w.findChild<QAction *>("mmiOpenXLS")->isEnabled());
    w.Log_ToolButton->click();
    EXPECT_FALSE(w.ToolMode());
    EXPECT_EQ(w.MainPagesNotebook->currentIndex(), 0);
    EXPECT_TRUE(w.Table_ToolButton->isChecked());
    EXPECT_TRUE(w.Replace_ToolButton->isEnabled());
    w.findChild<QAction *>("mmiLogMode")->trigger();
    EXPECT_TRUE(w.ToolMode());
    w.findChild<QAction *>("mmiLogMode")->trigger();
    EXPECT_FALSE(w.ToolMode());
}

// Resource 1000 is cut into 16 tiles of 16×16 in rows of four. Tile i comes from column i % 4 and
// row i / 4; tile 5, for example, starts at pixel (16, 16).
TEST(MainWindow, ImageListsAreCutWithTransparentKey)
{
    TImageList tools, logs;
    LoadImageListFromResource(&tools, 1000);
    LoadImageListFromResource(&logs, 1001);
    ASSERT_EQ(tools.images.size(), 16);
    ASSERT_EQ(logs.images.size(), 6);
    // Exactly the pixels of the sheet's top-left colour become transparent,
    // and tiles run row by row.
    const QImage sheet(":/res/1000");
    const QRgb key = sheet.pixel(0, 0);
    for (int i = 0; i < 16; ++i) {
        const QImage tile = tools.images[i].toImage();
        ASSERT_EQ(tile.size(), QSize(16, 16));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QRgb src = sheet.pixel((i % 4) * 16 + x, (i / 4) * 16 + y);
                const QRgb got = tile.pixel(x, y);
                // The key is compared on RGB only; matching pixels must become fully transparent,
                // and all others must keep their colour at full alpha.
                if ((src & 0xFFFFFF) == (key & 0xFFFFFF))
                    ASSERT_EQ(qAlpha(got), 0) << i << " " << x << "," << y;
                else
                    ASSERT_EQ(got, src | 0xFF000000u) << i << " " << x << "," << y;
            }
    }
    LoadImageListFromResource(nullptr, 1000); // no list: nothing happens
    TImageList wide;
    wide.width = 65;
    // With a tile width of 65 the loader yields no images at all.
    LoadImageListFromResource(&wide, 1000);
    EXPECT_TRUE(wide.images.isEmpty());
}

// Settings file ------------------------------------------------------------

TEST(Settings, WithoutAFileTheDefaultsAreUsedAndOnlyOptionsIsWritten)
{
    // Without a file, all three paths default to the folder with a trailing slash, and
    // SysImportEnable is off.
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    {
        TfrmMain w(dir.path());
        EXPECT_EQ(w.settings().DBPath, folder);
        EXPECT_EQ(w.settings().ImportPath, folder);
        EXPECT_EQ(w.settings().LogPath, folder);
        EXPECT_FALSE(w.settings().SysImportEnable);
    }
    const QString ini = readFile(dir.filePath("kestrel.ini"));
    EXPECT_TRUE(ini.contains("[Options]"));
    // The paths are written under [Options] in the order DBPath, ImportPath, LogPath; nothing is
    // written for SysImport.
    EXPECT_LT(ini.indexOf("DBPath=" + folder), ini.indexOf("ImportPath=" + folder));
    EXPECT_LT(ini.indexOf("ImportPath="), ini.indexOf("LogPath=" + folder));
    EXPECT_FALSE(ini.contains("SysImport"));
}

TEST(Settings, OtherSectionsKeysAndCommentsSurviveAndSysImportIsOnlyRead)
{
    QTemporaryDir dir;
    writeBytes(dir.filePath("kestrel.ini"), "; my notes\n[Other]\nkeep=1\n[Options]\nDBPath=/db\nExtra=x\n"
                                           "[SysImport]\nSysImportEnable=1\n");
    {
        TfrmMain w(dir.path());
        EXPECT_EQ(w.settings().DBPath, "/db");
        EXPECT_TRUE(w.settings().SysImportEnable);
        auto *caseImport = w.findChild<QAction *>("mmiCaseImport");
        // The entry is shown because SysImportEnable=1, but it stays off because no catalogue is
        // connected.
        EXPECT_TRUE(caseImport->isVisible());
        EXPECT_FALSE(caseImport->isEnabled());
        w.settings().LogPath = "/logs";
    }
    const QString ini = readFile(dir.filePath("kestrel.ini"));
    // The comment, the foreign section, the unknown key and the SysImport value all survive the
    // rewrite, next to the changed LogPath.
    for (const char *kept : {"; my notes", "[Other]", "keep=1", "Extra=x", "SysImportEnable=1", "DBPath=/db",
                             "LogPath=/logs"})
        EXPECT_TRUE(ini.contains(kept)) << kept << " in\n" << ini.toStdString();
}

struct BadIni {
    const char *name;
    QByteArray content;
};

class SettingsBadFile : public ::testing::TestWithParam<BadIni> {};

// Every bad file falls back to defaults, and the window still writes its paths on close.
TEST_P(SettingsBadFile, GivesDefaultsAndStillWritesThePaths)
{
    QTemporaryDir dir;
    writeBytes(dir.filePath("kestrel.ini"), GetParam().content);
    {
        TfrmMain w(dir.path());
        EXPECT_FALSE(w.settings().SysImportEnable);
        EXPECT_FALSE(w.settings().DBPath.isEmpty());
    }
    const QString ini = readFile(dir.filePath("kestrel.ini"));
    EXPECT_TRUE(ini.contains("DBPath=")) << GetParam().name;
    EXPECT_TRUE(ini.contains("LogPath=")) << GetParam().name;
}

// "repeated" also shows the first value winning: SysImportEnable=0 comes before =1, so it reads as
// off. The last lambda names each case after its param.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsBadFile,
    ::testing::Values(BadIni{"empty", ""}, BadIni{"notInteger", "[SysImport]\nSysImportEnable=yes\n"},
                      BadIni{"repeated", "[Options]\nDBPath=/a\n[Options]\nDBPath=/b\n[SysImport]\n"
                                         "SysImportEnable=0\nSysImportEnable=1\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// On reading, the first DBPath wins (/a); on writing, every occurrence is overwritten in place.
TEST(Settings, RepeatedKeysTakeTheFirstValueAndAreAllRewritten)
{
    QTemporaryDir dir;
    writeBytes(dir.filePath("kestrel.ini"), "[Options]\nDBPath=/a\n[Options]\nDBPath=/b\n");
    {
        TfrmMain w(dir.path());
        EXPECT_EQ(w.settings().DBPath, "/a");
        w.settings().DBPath = "/c";
    }
    // Lines stay where they were; any reader, first or last wins, sees /c.
    const QString ini = readFile(dir.filePath("kestrel.ini"));
    EXPECT_TRUE(ini.startsWith("[Options]\nDBPath=/c\n")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("\n[Options]\nDBPath=/c\n")) << ini.toStdString();
    EXPECT_FALSE(ini.contains("/a") || ini.contains("/b")) << ini.toStdString();
}
