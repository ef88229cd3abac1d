/*
 * Tests how the program writes its settings file, kestrel.ini, in the program folder. Settings are
 * saved when the main window is destroyed. A save that fails must show one error box and leave the
 * existing file or folder as it was. A folder value with a line break is refused when saving, in
 * the Options dialog and in the folder picker, so it can never add a key. Values that did not
 * change are written back byte for byte, and the declined name-index list survives a restart.
 */
#include "app/Settings.h"
#include "app/ufrmMain.h"
#include "app/ufrmSetup.h"
#include "support/FileBytes.h"
#include "support/ScriptedRunner.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QToolButton>
#include <QTemporaryDir>
#include <memory>

namespace {

// If written raw, the line breaks in this folder would start a [SysImport] section that turns
// SysImportEnable on.
const QString kInjected = "/tmp/a\n[SysImport]\nSysImportEnable=1";

} // namespace

TEST(SettingsFile, AFailedSaveAtExitIsReportedAndTheFileLeftWhole)
{
    struct Case {
        const char *name;
        std::optional<QByteArray> content; // nullopt: a folder is in the way
        QString dbPath;                     // set in the program before exit; empty: unchanged
        // A text the error message must contain, naming why the save failed.
        const char *reason;
    } cases[] = {
        {"a folder of that name", std::nullopt, "/changed", "directory"},
        {"NUL bytes", QByteArray("\x00\xff\xfe[\x01\x02]\x00=\n\x7f", 10), "/changed", "NUL"},
        {"UTF-16", QByteArray("\xFF\xFE[\0O\0p\0t\0i\0o\0n\0s\0]\0\n\0", 22), "/changed", "UTF-16"},
        {"too large", QByteArray(5 * 1024 * 1024, 'x'), "/changed", "larger than 4 MB"},
        {"a line break in a folder", QByteArray("[Options]\nDBPath=/db\n"), kInjected, "line break"},
    };
    // Each case gets a fresh folder and window, so no case sees another's file.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString ini = dir.filePath("kestrel.ini");
        if (c.content)
            writeBytes(ini, *c.content);
        else
            ASSERT_TRUE(QDir().mkdir(ini));
        ScriptedRunner script;
        // Exactly one box is expected, and it is shown when the window below is destroyed.
        script.thenMessage();
        {
            TfrmMain w(dir.path());
            // A changed value gives the save at exit something to write.
            w.settings().DBPath = c.dbPath;
        }
        ASSERT_EQ(script.seen().size(), 1);
        const QString shown = script.seen().first();
        EXPECT_TRUE(shown.startsWith("Error|The settings could not be saved to \"" + ini + "\": "))
            << shown.toStdString();
        EXPECT_TRUE(shown.contains(c.reason)) << shown.toStdString();
        // A failed save must neither truncate nor partly rewrite the file.
        if (c.content)
            EXPECT_EQ(readBytes(ini), *c.content);
        else
            EXPECT_TRUE(QFileInfo(ini).isDir());
    }
}

TEST(SettingsFile, ALineBreakInAFolderNeverBecomesAKey)
{
    // The same injection is tried with LF, a lone CR and CR LF as the line break.
    for (const QString &bad : {kInjected, QString("/tmp/a\r[SysImport]\rSysImportEnable=1"),
                               QString("/tmp/a\r\nSysImportEnable=1")}) {
        // Each form is tried with no file at all and with a file holding a comment line of its
        // own.
        for (const QByteArray &before : {QByteArray(), QByteArray("; mine\n[Options]\nDBPath=/db\n")}) {
            QTemporaryDir dir;
            const QString ini = dir.filePath("kestrel.ini");
            if (!before.isEmpty())
                writeBytes(ini, before);
            TSettings s;
            s.ProgramFolder = dir.path() + "/";
            s.LoadSettings();
            s.LogPath = bad;
            QString error;
            // The save is refused, and the error names the key whose value is bad.
            EXPECT_FALSE(s.SaveSettings(&error));
            EXPECT_TRUE(error.contains("LogPath")) << error.toStdString();
            // A refused save must not create a file that did not exist before.
            EXPECT_EQ(QFile::exists(ini), !before.isEmpty());
            if (!before.isEmpty()) {
                EXPECT_EQ(readBytes(ini), before);
            }
            // A fresh load shows that no SysImport setting got into the file.
            TSettings again;
            again.ProgramFolder = s.ProgramFolder;
            again.LoadSettings();
            EXPECT_FALSE(again.SysImportEnable);
        }
    }
}

TEST(SettingsFile, TheOptionsDialogRefusesAFolderWithALineBreak)
{
    QTemporaryDir dir;
    auto w = std::make_unique<TfrmMain>(dir.path());
    const QString folder = dir.path() + "/";
    ScriptedRunner script;
    script.then([](QDialog &d) {
        auto &s = dynamic_cast<TfrmSetup &>(d);
        s.ImportPath_ButtonEdit->setText(kInjected);
        // The click opens a message box, which the step at 520 handles while the dialog is still
        // open.
        s.findChild<QPushButton *>("OK_Button")->click(); // the message box below
        EXPECT_TRUE(s.isVisible()) << "the dialog stays open";
        d.reject();
    });
    script.thenMessage();
    w->Options_ToolButtonClick();
    ASSERT_EQ(script.seen().size(), 2);
    EXPECT_EQ(script.seen()[1], "Options|The folder for \"Import File Path\" has a line break in its name, which "
                                "the settings file cannot hold.\nPlease choose another folder.");
    // ImportPath keeps its value from before the dialog, the program folder with a trailing slash.
    EXPECT_EQ(w->settings().ImportPath, folder);
    w.reset();
    // Destroying the window saves the settings; the injected section must still not appear.
    EXPECT_FALSE(readBytes(dir.filePath("kestrel.ini")).contains("SysImport"));
}

TEST(SettingsFile, UnchangedValuesAreWrittenBackByteForByte)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("kestrel.ini");
    // Written by another program in an 8-bit code page, with CR LF.
    const QByteArray before = "; Einstellungen\r\n[Options]\r\nDBPath=C:\\Daten\\M\xFCller\r\nImportPath = /imp/\xE9t\xE9 "
                              "\r\nLogPath=/old\r\n\r\n[SysImport]\r\nSysImportEnable=0\r\n";
    writeBytes(ini, before);
    {
        TfrmMain w(dir.path());
        // The 8-bit bytes are read as ü and é, and the spaces around "=" and at the line's end are
        // trimmed.
        EXPECT_EQ(w.settings().DBPath, QString::fromUtf8("C:\\Daten\\Müller"));
        EXPECT_EQ(w.settings().ImportPath, QString::fromUtf8("/imp/été"));
        w.settings().LogPath = QString::fromUtf8("/neu/Ördner");
    }
    QByteArray after = before;
    // Only the changed LogPath line differs, written as UTF-8. The comment, spacing, CR LF endings
    // and 8-bit bytes stay as they were.
    after.replace("LogPath=/old", "LogPath=/neu/\xC3\x96rdner");
    EXPECT_EQ(readBytes(ini), after);
}

TEST(SettingsFile, TheFolderPickerRefusesAFolderWithALineBreak)
{
    QTemporaryDir dir;
    // A real folder with a newline in its name is created, so that the picker can return it.
    const QString odd = dir.filePath("odd\nname");
    ASSERT_TRUE(QDir().mkdir(odd));
    auto w = std::make_unique<TfrmMain>(dir.path());
    ScriptedRunner script;
    script.then([](QDialog &d) {
        auto &s = dynamic_cast<TfrmSetup &>(d);
        // The click opens the picker (step at 562) and then the refusal box (step at 567) before
        // it returns.
        s.LogPath_ButtonEdit->button()->click(); // the picker and the message box below
        EXPECT_EQ(s.LogPath_ButtonEdit->text(), s.DBPath_ButtonEdit->text()) << "the edit is unchanged";
        d.accept();
    });
    script.then([odd](QDialog &d) {
        auto *picker = dynamic_cast<QFileDialog *>(&d);
        ASSERT_NE(picker, nullptr);
        ScriptedRunner::chooseFileIn(*picker, odd);
    });
    script.thenMessage();
    w->Options_ToolButtonClick();
    ASSERT_EQ(script.seen().size(), 3);
    EXPECT_TRUE(script.seen()[2].startsWith("Options|The folder for \"Log File Path\" has a line break"));
    // Accepting the dialog keeps the earlier LogPath, the program folder with a trailing slash.
    EXPECT_EQ(w->settings().LogPath, dir.path() + "/");
}

TEST(SettingsFile, DeclinedNameIndexesSurviveARestart)
{
    QTemporaryDir dir;
    const QStringList declined = {"/data/old.fdb", QString::fromUtf8("server/3051:/srv/Kataloge/äh.fdb")};
    {
        TfrmMain w(dir.path());
        // The third name has a line break. Only the first two are expected back after the restart.
        w.settings().NameIndexDeclined = declined + QStringList{"/bad\nname.fdb"};
    }
    TfrmMain w(dir.path());
    EXPECT_EQ(w.settings().NameIndexDeclined, declined);
}
