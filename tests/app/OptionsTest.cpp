/*
 * Tests the Options dialog opened from the main window and the folder picker it uses. Each test
 * queues scripted steps that answer the dialogs in the order they open, then checks the window's
 * settings. OK takes edited folders at once, but the ini file is written only when the window is
 * destroyed. Cancel and Escape in an edit box leave the settings as they were, and a missing
 * folder is kept only after the user agrees. The picker's starting folder and the dialog's size
 * and screen position are checked too.
 */
#include "app/DirDlg.h"
#include "app/ufrmMain.h"
#include "app/ufrmSetup.h"
#include "support/ScriptedRunner.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

TfrmSetup &setup(QDialog &d)
{
    // Casts the scripted dialog to the setup form and records a failure when it is another dialog.
    auto *s = dynamic_cast<TfrmSetup *>(&d);
    EXPECT_NE(s, nullptr);
    return *s;
}

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> w;
    QString folder;
    Fixture()
    {
        w = std::make_unique<TfrmMain>(dir.path());
        // The default folder settings are the window's directory with a trailing separator.
        folder = dir.path() + "/";
    }
};

} // namespace

TEST(Options, OkTakesTypedAndChosenFoldersAtOnceButWritesOnlyAtExit)
{
    Fixture f;
    QTemporaryDir chosen;
    ScriptedRunner script;
    script.then([&](QDialog &d) {
        TfrmSetup &s = setup(d);
        EXPECT_EQ(s.windowTitle(), "Options");
        EXPECT_EQ(s.DBPath_ButtonEdit->text(), f.folder);
        // A relative folder that does not exist, so OK raises the question answered below.
        s.DBPath_ButtonEdit->setText("typed by hand/");
        s.ImportPath_ButtonEdit->button()->click(); // opens the folder picker below
        QTest::mouseClick(s.findChild<QPushButton *>("OK_Button"), Qt::LeftButton);
    });
    script.thenFile(chosen.path());
    // The typed folder does not exist: kept because the user says so.
    script.thenDialog<QMessageBox>([](QMessageBox &box) {
        EXPECT_TRUE(box.text().contains("\"typed by hand/\" given for \"Data Base Path\" does not exist"))
            << box.text().toStdString();
        box.button(QMessageBox::Yes)->click();
    });
    // The folder picker and the question open inside the first step and
    // take the next ones.
    f.w->Options_ToolButtonClick();
    EXPECT_EQ(f.w->settings().DBPath, "typed by hand/");
    EXPECT_EQ(f.w->settings().ImportPath, chosen.path()); // no trailing separator
    EXPECT_EQ(f.w->settings().LogPath, f.folder);         // the default keeps its separator
    // The settings stay in memory until the window is destroyed.
    EXPECT_FALSE(QFile::exists(f.dir.filePath("kestrel.ini")));
    f.w.reset();
    QFile ini(f.dir.filePath("kestrel.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("DBPath=typed by hand/"));
}

TEST(Options, CancelAndEscapeInAnEditBoxChangeNothing)
{
    Fixture f;
    ScriptedRunner script;
    script.then([](QDialog &d) {
        TfrmSetup &s = setup(d);
        s.LogPath_ButtonEdit->setText("/elsewhere");
        s.findChild<QPushButton *>("Cancel_Button")->click();
    });
    script.then([](QDialog &d) {
        TfrmSetup &s = setup(d);
        s.LogPath_ButtonEdit->setText("/elsewhere");
        s.ImportPath_ButtonEdit->setFocus();
        // Escape in an edit box closes the dialog as Cancel does.
        QTest::keyClick(s.ImportPath_ButtonEdit, Qt::Key_Escape);
    });
    f.w->Options_ToolButtonClick();
    f.w->Options_ToolButtonClick();
    EXPECT_EQ(f.w->settings().LogPath, f.folder);
    // Both runs opened only the Options dialog, with no question about the edited folder.
    EXPECT_EQ(script.seen(), QStringList({"Options", "Options"}));
}

TEST(Options, EscapeOnAButtonDoesNotClose)
{
    Fixture f;
    ScriptedRunner script;
    script.then([](QDialog &d) {
        auto *ok = d.findChild<QPushButton *>("OK_Button");
        ok->setFocus();
        // With OK focused, Escape leaves the dialog open; it is then rejected so the call returns.
        QTest::keyClick(ok, Qt::Key_Escape);
        EXPECT_TRUE(d.isVisible());
        d.reject();
    });
    f.w->Options_ToolButtonClick();
}

TEST(Options, CancelledFolderPickerLeavesTheEditAlone)
{
    QString folder = "unchanged";
    ScriptedRunner script;
    script.thenEscape();
    // The picker returns false on cancel and leaves the folder string alone.
    EXPECT_FALSE(SelectFolderDialog("", folder));
    EXPECT_EQ(folder, "unchanged");
}

TEST(Options, ThePickerOpensAtTheFolderInTheBox)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("a/b");
    struct Case {
        QString inBox;
        QString opensAt;
    };
    // A trailing separator is dropped, and a missing path opens at its nearest existing parent. An
    // empty box opens at the home folder.
    const Case cases[] = {
        {dir.filePath("a/b"), dir.filePath("a/b")},
        {dir.filePath("a/b/"), dir.filePath("a/b")},
        {dir.filePath("a/gone/deeper"), dir.filePath("a")}, // the nearest folder that exists
        {"", QDir::homePath()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.inBox.toStdString());
        ScriptedRunner script;
        script.thenDialog<QFileDialog>([&](QFileDialog &d) {
            EXPECT_EQ(d.directory().absolutePath(), QDir(c.opensAt).absolutePath());
            d.reject();
        });
        QString folder = c.inBox;
        EXPECT_FALSE(SelectFolderDialog("", folder));
        EXPECT_EQ(folder, c.inBox);
    }
}

TEST(Options, AFolderThatDoesNotExistIsKeptOnlyWhenTheUserSaysSo)
{
    Fixture f;
    const QString missing = f.dir.filePath("no such folder");
    ScriptedRunner script;
    script.then([&](QDialog &d) {
        TfrmSetup &s = setup(d);
        s.LogPath_ButtonEdit->setText(missing);
        auto *ok = s.findChild<QPushButton *>("OK_Button");
        // No: the dialog stays open at the box.
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(s.focusWidget(), s.LogPath_ButtonEdit);
        // An empty box is taken without a word.
        s.LogPath_ButtonEdit->clear();
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    script.thenMessage(QMessageBox::No);
    f.w->Options_ToolButtonClick();
    // The cleared box is stored as an empty path.
    EXPECT_EQ(f.w->settings().LogPath, "");
    // The dialog and one question, raised by the first OK only.
    EXPECT_EQ(script.seen().size(), 2);
}

TEST(Options, OpensCentredOnTheScreenNotOverTheWindow)
{
    Fixture f;
    f.w->move(0, 0);
    f.w->show();
    ScriptedRunner script;
    script.then([](QDialog &d) {
        // The window sits in the screen's corner, so a centred dialog shows it is placed against
        // the screen, not the window.
        EXPECT_EQ(d.size(), QSize(393, 153));
        // A few pixels of window frame are allowed for.
        const QPoint off = d.frameGeometry().center() - d.screen()->availableGeometry().center();
        EXPECT_LE(off.manhattanLength(), 8) << off.x() << "," << off.y();
        d.reject();
    });
    f.w->Options_ToolButtonClick();
}
