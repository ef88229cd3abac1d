/*
 * Checks which settings file a program finds and writes, and how the demo files are made and
 * offered at first start. For each location case, the test builds a temporary program folder and
 * configuration folder and places ini files as the case says. It then calls Locate, LoadSettings
 * and SaveSettings on one TSettings, in that order, and compares the chosen file, the first-start
 * flag, the default folders and what was written. The demo tests run CreateDemoFiles and
 * OfferDemoFiles against the workbooks under KL_TEST_DATA. OfferDemoFiles is driven by a
 * ScriptedRunner, which answers each queued box or dialog in order and records what it showed.
 */
#include "app/DemoFiles.h"
#include "app/Settings.h"
#include "common/KException.h"
#include "support/FileBytes.h"
#include "support/ScriptedRunner.h"
#include "support/TestCatalogue.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Folder of demo workbooks that the demo tests copy from, under the test-data root named by
// KL_TEST_DATA.
QString demoSource() { return qEnvironmentVariable("KL_TEST_DATA") + QStringLiteral("/demo"); }

} // namespace

// Which kestrel.ini a program uses: the one next to it when there is one;
// else a build-folder program keeps it next to itself and an installed one
// uses the user's configuration folder. Saving writes only that file.
TEST(SettingsLocation, FileBesideFirstThenBuildFolderOrUserConfig)
{
    // Beside is the ini next to the program; Config is the one under the configuration folder
    // passed to Locate.
    enum Where { Beside, Config };
    // One row per layout. homeDefaults expects ImportPath and DBPath to default to the home folder
    // rather than the program folder. firstStart is the FirstStart value expected after Locate.
    // For example, "installed, first start" has no file anywhere, so it expects the Config file,
    // FirstStart true and home defaults.
    struct Case {
        const char *name;
        bool installed;
        bool fileBeside;
        bool fileInConfig;
        Where ini;
        bool homeDefaults;
        bool firstStart;
    } cases[] = {
        {"build folder, no file", false, false, false, Beside, false, false},
        {"build folder with its file", false, true, false, Beside, false, false},
        {"build folder ignores the user's file", false, false, true, Beside, false, false},
        {"installed, first start", true, false, false, Config, true, true},
        {"installed, started before", true, false, true, Config, true, false},
        {"installed with a file beside it", true, true, true, Beside, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // bin keeps its trailing slash, because beside is made by appending the file name with no
        // separator.
        const QString bin = dir.filePath("bin/"), config = dir.filePath("config");
        ASSERT_TRUE(QDir().mkpath(bin));
        const QString beside = bin + "kestrel.ini", user = config + "/kestrel/kestrel.ini";
        if (c.fileBeside)
            writeBytes(beside, "[Options]\nDBPath=/beside\n");
        if (c.fileInConfig) {
            ASSERT_TRUE(QDir().mkpath(config + "/kestrel"));
            writeBytes(user, "[Options]\nDBPath=/user\n");
        }
        TSettings s;
        s.ProgramFolder = bin;
        // The installed flag and the configuration folder are passed in, so no case reads or
        // writes the real user folder.
        s.Locate(c.installed, config);
        EXPECT_EQ(s.iniFile(), c.ini == Beside ? beside : user);
        EXPECT_EQ(s.FirstStart, c.firstStart);
        s.LoadSettings();
        // The default folder is the home folder with a slash added when home defaults apply, else
        // the program folder, which already ends in '/'.
        const QString def = c.homeDefaults ? QDir::homePath() + '/' : bin;
        EXPECT_EQ(s.ImportPath, def);
        // Only the file at the chosen place is read. For example, "build folder ignores the user's
        // file" has a user ini with DBPath=/user, yet expects DBPath to be the default bin folder.
        const bool read = c.ini == Beside ? c.fileBeside : c.fileInConfig;
        EXPECT_EQ(s.DBPath, read ? (c.ini == Beside ? "/beside" : "/user") : def);

        s.LogPath = "/logs";
        ASSERT_TRUE(s.SaveSettings());
        // other is the place that was not chosen. It may exist only if the case wrote it, so
        // saving never creates it, and it must not receive the new LogPath.
        const QString written = c.ini == Beside ? beside : user, other = c.ini == Beside ? user : beside;
        EXPECT_TRUE(readBytes(written).contains("LogPath=/logs\n")) << readBytes(written).constData();
        EXPECT_EQ(QFile::exists(other), c.ini == Beside ? c.fileInConfig : c.fileBeside);
        if (QFile::exists(other)) {
            EXPECT_FALSE(readBytes(other).contains("LogPath"));
        }
    }
}

TEST(SettingsLocation, UserConfigFolderFollowsXdgConfigHome)
{
    QTemporaryDir dir;
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.filePath("xdg").toUtf8());
    TSettings s;
    s.ProgramFolder = dir.filePath("bin/");
    s.Locate(true);
    EXPECT_EQ(s.iniFile(), dir.filePath("xdg/kestrel/kestrel.ini"));
    qputenv("XDG_CONFIG_HOME", old);
}

TEST(SettingsLocation, InstalledMeansASystemOrUnwritableFolder)
{
    EXPECT_TRUE(isInstalledProgram("/usr/bin"));
    // A trailing slash does not change the answer for a system folder.
    EXPECT_TRUE(isInstalledProgram("/usr/bin/"));
    QTemporaryDir dir;
    EXPECT_FALSE(isInstalledProgram(dir.path()));
    // whyNot gives a reason when the check as an unprivileged user cannot run here; the test then
    // skips rather than fails.
    if (!unprivileged::whyNot().isEmpty())
        GTEST_SKIP() << unprivileged::whyNot().toStdString();
    // Once the folder is shut to the user, the check run as that user must count it as installed,
    // since it cannot write there.
    ASSERT_TRUE(unprivileged::shutToUser(dir.path()));
    const QString folder = dir.path();
    EXPECT_EQ(unprivileged::run([folder] { return isInstalledProgram(folder) ? 1 : 0; }), 1);
}

TEST(DemoFiles, MadeInTheChosenFolderWithoutReplacingAnything)
{
    QTemporaryDir dir;
    // A name with a space and a parent folder that does not exist yet, so CreateDemoFiles must
    // make the whole path.
    const QString folder = dir.filePath("my demo/sub");
    TDemoFiles done = CreateDemoFiles(folder, demoSource());
    EXPECT_TRUE(done.catalogueCreated);
    EXPECT_EQ(done.copied, QStringList({"demo_capacitors.xls", "demo_import.xls"}));
    // The new catalogue must hold five rows in T_CLASS.
    EXPECT_EQ(testdb::queryValue(folder + "/demo.fdb", "SELECT COUNT(*) FROM T_CLASS"), "5");
    EXPECT_EQ(readBytes(folder + "/demo_import.xls"), readBytes(demoSource() + "/demo_import.xls"));

    // A second time keeps what is there, the user's changes included.
    writeBytes(folder + "/demo_import.xls", "changed");
    // Catalogue size before the second call; the same size afterwards stands for the catalogue
    // being left in place.
    const qint64 size = QFileInfo(folder + "/demo.fdb").size();
    done = CreateDemoFiles(folder, demoSource());
    EXPECT_FALSE(done.catalogueCreated);
    EXPECT_TRUE(done.copied.isEmpty());
    EXPECT_EQ(done.kept, QStringList({"demo_capacitors.xls", "demo_import.xls"}));
    EXPECT_EQ(readBytes(folder + "/demo_import.xls"), "changed");
    EXPECT_EQ(QFileInfo(folder + "/demo.fdb").size(), size);

    // A path under a plain file cannot be made, and a source without demo workbooks has nothing to
    // copy; both must throw KException.
    writeBytes(dir.filePath("a file"), "x");
    EXPECT_THROW(CreateDemoFiles(dir.filePath("a file/demo"), demoSource()), KException);
    EXPECT_THROW(CreateDemoFiles(dir.filePath("other"), dir.filePath("no demo here")), KException);
}

TEST(DemoFiles, TheFirstStartOffer)
{
    QTemporaryDir dir;
    QString chosen;
    {
        // The first question is answered No, which ends the offer after that one box.
        ScriptedRunner script;
        script.thenMessage(QMessageBox::No);
        EXPECT_FALSE(OfferDemoFiles(nullptr, demoSource(), chosen));
        EXPECT_EQ(script.seen().size(), 1);
    }
    {
        ScriptedRunner script;
        script.thenMessage(QMessageBox::Yes);
        // Yes, then the folder to use, then the closing message that lists what was made.
        script.thenFile(dir.path());
        script.thenMessage();
        EXPECT_TRUE(OfferDemoFiles(nullptr, demoSource(), chosen));
        ASSERT_EQ(script.seen().size(), 3);
        EXPECT_TRUE(script.seen()[0].startsWith("Kestrel|Welcome to Kestrel.")) << script.seen()[0].toStdString();
        EXPECT_EQ(script.seen()[1], "Folder for the demo files");
        EXPECT_TRUE(script.seen()[2].contains("demo.fdb, demo_capacitors.xls, demo_import.xls"))
            << script.seen()[2].toStdString();
    }
    // The chosen folder comes back with a trailing slash.
    EXPECT_EQ(chosen, dir.path() + '/');
    EXPECT_TRUE(QFile::exists(dir.filePath("demo.fdb")));
    EXPECT_TRUE(QFile::exists(dir.filePath("demo_capacitors.xls")));

    // Without the installed workbooks: the reason in an error box, nothing made.
    QTemporaryDir empty;
    ScriptedRunner script;
    script.thenMessage(QMessageBox::Yes);
    script.thenFile(empty.path());
    script.thenMessage();
    chosen.clear();
    // The source folder does not exist, so the third box is an error, chosen stays empty and the
    // picked folder is left empty.
    EXPECT_FALSE(OfferDemoFiles(nullptr, dir.filePath("not installed"), chosen));
    EXPECT_TRUE(chosen.isEmpty());
    ASSERT_EQ(script.seen().size(), 3);
    EXPECT_TRUE(script.seen()[2].startsWith("Kestrel|No demo workbooks found in")) << script.seen()[2].toStdString();
    EXPECT_TRUE(QDir(empty.path()).isEmpty());
}
