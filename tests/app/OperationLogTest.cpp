/*
 * Tests the operation log model and the window commands built on it. It covers how each entry
 * shows in the model's four columns, how an entry is laid out as a fixed-width line of a log file,
 * and which entries the full and easy logs keep. A streamed save is compared byte for byte with
 * writing the listed lines. The window's Save Log commands are driven through scripted dialogs,
 * including targets that fail and a stop halfway. The window's log view is checked for its kind
 * filters, the counts on its buttons and the tool tip that holds an entry's whole text.
 */
#include "app/ImportRunner.h"
#include "app/OperationLog.h"
#include "app/ufrmMain.h"
#include "support/FileBytes.h"
#include "support/ScriptedRunner.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>
#include <unistd.h>

TEST(OperationLog, RowsCarryTypeIconDatePosAndText)
{
    TOperationLog log;
    // Fatal mode makes the tester abort the moment adding the rows below breaks a model rule.
    QAbstractItemModelTester tester(&log, QAbstractItemModelTester::FailureReportingMode::Fatal);
    TImageList icons;
    LoadImageListFromResource(&icons, 1001);
    log.setIcons(icons.images);
    // Kind 1 with position -1: the checks below expect ERROR in column 0, a non-empty date in
    // column 1, an empty position column and an icon.
    log.AddLog(1, -1, "failed");
    log.AddLog(0, 12, "plain");
    log.AddLog(263, 0, "unknown code counts by its low byte"); // 263 & 0xFF == 7: plain
    // Only the low byte of the kind counts, so 262 & 0xFF gives 6, shown as INFO. A negative
    // position other than -1 still leaves column 2 empty.
    log.AddLog(6 + 256, -5, "info");
    ASSERT_EQ(log.rowCount(), 4);
    auto cell = [&](int r, int c) { return log.data(log.index(r, c), Qt::DisplayRole).toString(); };
    EXPECT_EQ(cell(0, 0), "ERROR");
    EXPECT_FALSE(cell(0, 1).isEmpty());
    EXPECT_EQ(cell(0, 2), "");
    EXPECT_EQ(cell(0, 3), "failed");
    EXPECT_TRUE(log.data(log.index(0, 0), Qt::DecorationRole).isValid());
    // Kind 0 entries show no type text and no icon, but their position is shown, 0 included.
    EXPECT_EQ(cell(1, 0), "");
    EXPECT_FALSE(log.data(log.index(1, 0), Qt::DecorationRole).isValid());
    EXPECT_EQ(cell(1, 2), "12");
    EXPECT_EQ(cell(2, 0), "");
    EXPECT_EQ(cell(2, 2), "0");
    EXPECT_EQ(cell(3, 0), "INFO");
    EXPECT_EQ(cell(3, 2), "");
    EXPECT_EQ(log.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "Text");
}

TEST(OperationLog, MidnightLeavesTheTimeOut)
{
    const QDateTime midnight(QDate(2026, 3, 4), QTime(0, 0));
    const QDateTime later(QDate(2026, 3, 4), QTime(0, 0, 1));
    // At exactly midnight only the locale's short date is written; one second later the same date
    // is followed by a blank and the time.
    EXPECT_EQ(LogDateText(midnight), QLocale::system().toString(midnight.date(), QLocale::ShortFormat));
    EXPECT_TRUE(LogDateText(later).startsWith(LogDateText(midnight) + " "));
}

// One parameter row: the test's name, an entry and the exact file line it must give.
struct LineCase {
    const char *name;
    TLogEntry entry;
    const char *line;
};

// An entry as a log file holds it: no sheet cell.
TLogEntry fileEntry(std::uint8_t kind, int position, const QString &date, const QString &text)
{
    TLogEntry e;
    e.kind = kind;
    e.position = position;
    e.date = date;
    e.text = text;
    return e;
}

class LogLine : public ::testing::TestWithParam<LineCase> {};

// Fields are padded to fixed widths before the text: 12 for the type, 20 for the date and 10 for
// the position. For example, ATTENTION is 9 characters plus 3 blanks, and position -1 leaves 10
// blanks.
TEST_P(LogLine, IsPaddedAndNeverCut)
{
    EXPECT_EQ(LogFileLine(GetParam().entry).toStdString(), GetParam().line);
}

// The kind codes here show their names in the expected lines: 2 ATTENTION, 4 REPORT, 5 OK, and 0 a
// blank type field. The date of 22 characters and the position of 10 are kept whole and shift the
// later fields right.
INSTANTIATE_TEST_SUITE_P(
    Layout, LogLine,
    ::testing::Values(
        LineCase{"attention", fileEntry(2, 7, "01.02.2026 10:11:12", "note"),
                 "ATTENTION   01.02.2026 10:11:12 7         note"},
        LineCase{"plainNoPos", fileEntry(0, -1, "01.02.2026 10:11:12", "x"), "            01.02.2026 10:11:12           x"},
        // A field that fills its width keeps a blank after it.
        LineCase{"longDateShiftsPos", fileEntry(4, 3, "2026-02-01 10:11:12 PM", "t"),
                 "REPORT      2026-02-01 10:11:12 PM 3         t"},
        LineCase{"dateOfExactlyTwenty", fileEntry(4, 3, "12 Dec 2026 21:05:33", "t"),
                 "REPORT      12 Dec 2026 21:05:33 3         t"},
        LineCase{"longPosKeptWhole", fileEntry(5, 1234567890, "d", "ok"),
                 "OK          d                   1234567890 ok"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(OperationLog, EasyLogKeepsOnlyTypedEntries)
{
    TOperationLog log;
    // Only the kind 6 entry is typed, so the two kind 0 rows are left out of the easy log.
    log.AddLog(6, -1, "class X");
    log.AddLog(0, 1, "row 1");
    log.AddLog(0, 2, "row 2");
    QStringList full, easy;
    // true asks for the full log and false for the easy one; the lines go into the given list.
    log.SaveLogToFile(true, &full);
    log.SaveLogToFile(false, &easy);
    EXPECT_EQ(full.size(), 3);
    ASSERT_EQ(easy.size(), 1);
    EXPECT_TRUE(easy[0].startsWith("INFO"));
    log.SaveLogToFile(true, nullptr); // no list: nothing happens
}

// Fills a log with entries of every kind, positions of every sort, long
// and non-ASCII texts, one midnight date: `n` entries in all.
static void fillVariedLog(const std::function<void(int, int, const QString &, const QDateTime &)> &add, int n)
{
    // As i runs to n, kinds cycle through 0 to 8. Every fifth entry has position -1 and the others
    // get i * 37. Texts carry a micro sign and up to 96 x's, so line lengths vary, and only entry
    // n / 2 gets the midnight date.
    const QDateTime noon(QDate(2026, 3, 4), QTime(12, 5, 6));
    const QDateTime midnight(QDate(2026, 3, 5), QTime(0, 0));
    for (int i = 0; i < n; ++i)
        add(i % 9, i % 5 == 0 ? -1 : i * 37, QStringLiteral("entry %1 \u00b5F %2").arg(i).arg(QString(i % 97, 'x')),
            i == n / 2 ? midnight : noon);
}

TEST(OperationLog, StreamedSaveWritesWhatTheListedLinesWould)
{
    TOperationLog log;
    // Several pieces of the stream: more than a few megabytes of lines.
    fillVariedLog([&](int k, int p, const QString &t, const QDateTime &when) { log.AddLog(k, p, t, when); }, 40000);
    QTemporaryDir dir;
    // The full and the easy log are checked in turn, with both files overwritten on each pass.
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full" : "easy");
        QStringList lines;
        log.SaveLogToFile(full, &lines);
        QString error;
        const QString listed = dir.filePath("listed.log"), streamed = dir.filePath("streamed.log");
        ASSERT_TRUE(TOperationLog::writeLines(listed, lines, &error)) << error.toStdString();
        // saveLog writes the file itself from the entries. The size checks make sure both ways of
        // writing had megabytes of data to agree on.
        ASSERT_TRUE(log.saveLog(streamed, full, nullptr, &error)) << error.toStdString();
        const QByteArray want = readBytes(listed);
        EXPECT_GT(want.size(), full ? 4'000'000 : 2'000'000);
        EXPECT_EQ(readBytes(streamed), want);
    }
}

// Save commands through the window -------------------------------------------

class LogSave : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> w;
    void SetUp() override
    {
        w = std::make_unique<TfrmMain>(dir.path());
        // The save dialog is expected to open in this folder.
        w->settings().LogPath = dir.path();
    }
};

TEST_F(LogSave, EmptyLogShowsNoDialog)
{
    // No steps are queued: with nothing in the log, neither command may open a dialog.
    ScriptedRunner script; // any dialog would fail the test
    w->SaveFullLog1Click();
    w->SaveEasyLog1Click();
    EXPECT_TRUE(script.seen().isEmpty());
}

TEST_F(LogSave, FullAndEasyFilesHaveCrLfLinesWithoutBom)
{
    // Kind 2 is typed and kept in both logs, while the kind 0 entry is kept only in the full one.
    // So the full file should hold two CRLF lines and the easy file one.
    w->AddLog(2, -1, "Enabled import test mode!");
    w->AddLog(0, 3, "plain");
    const QString full = dir.filePath("full.log"), easy = dir.filePath("easy.log");
    {
        ScriptedRunner script;
        script.thenDialog<QFileDialog>([&](QFileDialog &d) {
            EXPECT_EQ(d.windowTitle(), "Save Log");
            EXPECT_EQ(d.defaultSuffix(), "log");
            EXPECT_EQ(QDir(d.directory()).absolutePath(), QDir(dir.path()).absolutePath());
            ScriptedRunner::chooseFileIn(d, full);
        });
        w->SaveFullLog1Click();
    }
    {
        ScriptedRunner script;
        // The log's save dialog starts with the name it saved under last.
        script.thenDialog<QFileDialog>([&](QFileDialog &d) {
            EXPECT_EQ(ScriptedRunner::fileNameField(d), "full.log");
            // Rejecting the dialog writes nothing; the second call then picks the easy file
            // through a queued file choice.
            d.reject();
        });
        w->SaveEasyLog1Click();
        script.thenFile(easy);
        w->SaveEasyLog1Click();
    }
    const QByteArray f = readBytes(full), e = readBytes(easy);
    // No UTF-8 byte order mark at the start of the file.
    EXPECT_FALSE(f.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(f.count("\r\n"), 2);
    EXPECT_TRUE(f.endsWith("plain\r\n"));
    EXPECT_TRUE(f.startsWith("ATTENTION   "));
    EXPECT_EQ(e.count("\r\n"), 1);
    EXPECT_TRUE(e.endsWith("Enabled import test mode!\r\n"));
    // Saving leaves the entries in the log.
    EXPECT_EQ(w->log()->count(), 2);
}

TEST_F(LogSave, UnwritablePlaceShowsTheReasonAndKeepsTheOldFile)
{
    w->AddLog(1, -1, "x");
    // A file of the chosen name in a folder that cannot be written.
    const QString locked = dir.filePath("locked");
    QDir().mkdir(locked);
    const QString target = locked + "/old.log";
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old content");
    }
    // The owner may read and enter the folder but not create or replace files in it.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    // As root, or where the permission has no effect, the write succeeds. So the error box and the
    // old-content check are only expected otherwise.
    const bool rootCanWrite = QFileInfo(locked).isWritable() || getuid() == 0;
    ScriptedRunner script;
    script.thenFile(target);
    script.thenMessage(QMessageBox::Yes); // replace it?
    if (!rootCanWrite)
        script.thenMessage(QMessageBox::Ok);
    w->SaveFullLog1Click();
    if (!rootCanWrite) {
        EXPECT_EQ(readBytes(target), "old content");
        // The last dialog the script saw is the one recorded with the Error prefix.
        EXPECT_TRUE(script.seen().last().startsWith("Error|"));
    }
    // Write access is restored so the temporary folder can be removed.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // A folder that no longer exists fails for root too.
    ScriptedRunner again;
    again.thenFile(dir.filePath("gone/sub/x.log"));
    again.thenMessage(QMessageBox::Ok);
    w->SaveFullLog1Click();
    // Two dialogs only, the file choice and the error box; there is no replace question, as no
    // file exists there.
    ASSERT_EQ(again.seen().size(), 2);
    EXPECT_TRUE(again.seen()[1].startsWith("Error|")) << again.seen()[1].toStdString();
    EXPECT_EQ(w->log()->count(), 1);
}

TEST_F(LogSave, LongLogShowsTheSaveProgressAndStopKeepsTheOldFile)
{
    // Just over 100000 entries, so the save runs long enough for the progress label to report
    // entry 4096.
    const int n = 100001;
    fillVariedLog([&](int k, int p, const QString &t, const QDateTime &when) { w->log()->AddLog(k, p, t, when); }, n);
    QStringList lines;
    w->log()->SaveLogToFile(true, &lines);
    QString error;
    const QString expected = dir.filePath("expected.log"), target = dir.filePath("long.log");
    ASSERT_TRUE(TOperationLog::writeLines(expected, lines, &error));
    // Clearing drops the large list before the window's save runs.
    lines.clear();

    ImportRunner *runner = w->importRunner();
    // Interval 0 makes every progress update call onUpdate, so the label text is recorded at each
    // step.
    runner->setUpdateInterval(0);
    QStringList shown;
    runner->onUpdate = [&] { shown << runner->progressPanel()->findChild<QLabel *>("ImportProgress_Label")->text(); };
    {
        ScriptedRunner script;
        script.thenFile(target);
        w->SaveFullLog1Click();
        EXPECT_EQ(script.pending(), 0);
    }
    EXPECT_EQ(readBytes(target), readBytes(expected));
    EXPECT_TRUE(shown.contains(QStringLiteral("Saving log entry 4096 of %1").arg(n))) << shown.join('\n').toStdString();
    // The progress panel is hidden again once the save ends.
    EXPECT_FALSE(runner->progressPanel()->isVisible());

    // Stop halfway through a save over that file: no box, the file as it was.
    w->log()->AddLog(1, -1, "one more");
    runner->onUpdate = [&] {
        // Stop is clicked once the progress bar passes half of n.
        if (runner->progressBar()->value() > n / 2)
            runner->stopButton()->click();
    };
    {
        ScriptedRunner script;
        script.thenFile(target);
        script.thenMessage(QMessageBox::Yes); // replace it?
        w->SaveFullLog1Click();
        EXPECT_EQ(script.pending(), 0);
        // Only the file choice and the replace question are seen: stopping shows no error box.
        EXPECT_EQ(script.seen().size(), 2);
    }
    EXPECT_EQ(readBytes(target), readBytes(expected));
    // Cleared so the handler, which captures this test's locals, is not called after they are
    // gone.
    runner->onUpdate = nullptr;
}

// The log view of the window: its filters and tool tips -----------------------

namespace {

// The texts the window's log view shows, top to bottom.
QStringList shownTexts(const TfrmMain &w)
{
    QStringList texts;
    // Reads through the view's own model, so rows hidden by the current filter are left out.
    const QAbstractItemModel *m = w.Log_ListView->model();
    for (int r = 0; r < m->rowCount(); ++r)
        texts << m->index(r, 3).data().toString();
    return texts;
}

void logRun(TfrmMain &w, const QList<std::pair<int, QString>> &entries)
{
    // The entries are added inside an import run, which the window's filter reset and last-run
    // counts follow.
    ASSERT_TRUE(w.runImport([&](ImportContext &ctx) {
        for (const auto &[kind, text] : entries)
            ctx.log->AddLog(kind, -1, text);
    }));
}

} // namespace

TEST(LogView, ARunThatEmptiesTheLogShowsEveryEntryAgain)
{
    QTemporaryDir dir;
    TfrmMain w(dir.path());
    logRun(w, {{lekWarning, "pins: check"}, {lekReport, "done"}});
    QTest::mouseClick(w.LogFilterWarning_Button, Qt::LeftButton);
    EXPECT_EQ(shownTexts(w), QStringList{"pins: check"});

    // A new run resets the filter to all entries and unchecks the Warning button.
    logRun(w, {{lekInfo, "next run"}, {lekError, "broken"}, {lekReport, "done"}});
    EXPECT_EQ(w.logFilter(), lekNone);
    EXPECT_TRUE(w.LogFilterAll_Button->isChecked());
    EXPECT_FALSE(w.LogFilterWarning_Button->isChecked());
    EXPECT_EQ(shownTexts(w), QStringList({"next run", "broken", "done"}));
}

TEST(LogView, PlainEntriesThatNameTheirKindAreShownAndCountedUnderIt)
{
    struct Case {
        int kind;
        const char *text;
        int shownUnder; // 0: under All only
    };
    // A plain lekNone entry is shown and counted under a kind only when its text starts with
    // ERROR: or WARNING: in upper case. The word later in the text, in lower case, or on an entry
    // already typed INFO does not count.
    const QList<Case> cases = {
        {lekNone, "WARNING: Element Type \"T1\" has no parameters to import;", lekWarning},
        {lekNone, "ERROR: Failed to parse the Param \"U\"", lekError},
        {lekWarning, "typed warning", lekWarning},
        {lekError, "typed error", lekError},
        {lekNone, "Add new Element Type in DB: \"WARNING: odd name\"", 0},
        {lekNone, "warning: lower case is no prefix", 0},
        {lekInfo, "ERROR: an INFO entry stays INFO", 0},
    };
    QTemporaryDir dir;
    TfrmMain w(dir.path());
    QList<std::pair<int, QString>> entries;
    for (const Case &c : cases)
        entries.append({c.kind, QString::fromUtf8(c.text)});
    logRun(w, entries);

    for (int kind : {lekError, lekWarning}) {
        SCOPED_TRACE(kind);
        QStringList expected;
        for (const Case &c : cases)
            if (c.shownUnder == kind)
                expected << QString::fromUtf8(c.text);
        QTest::mouseClick(kind == lekError ? w.LogFilterError_Button : w.LogFilterWarning_Button, Qt::LeftButton);
        EXPECT_EQ(shownTexts(w), expected);
    }
    // Each count is 2: one typed entry plus one plain entry that names the kind.
    EXPECT_EQ(w.LogFilterError_Button->text(), "ERROR (2)");
    EXPECT_EQ(w.LogFilterWarning_Button->text(), "WARNING (2)");
    EXPECT_EQ(w.RunCounts_Panel->toolTip(), "Last run: 2 ERROR, 2 WARNING entries");

    // The saved easy log still leaves every plain entry out.
    QStringList easy;
    w.log()->SaveLogToFile(false, &easy);
    // Three typed entries are kept: warning, error and info. The plain entries keep their stored
    // kind, so kindCount for warnings is 1.
    EXPECT_EQ(easy.size(), 3);
    EXPECT_EQ(w.log()->kindCount(lekWarning), 1);
}

TEST(LogView, TheToolTipOfAnEntryHoldsItsWholeText)
{
    QTemporaryDir dir;
    TfrmMain w(dir.path());
    w.resize(700, 500);
    // Characters that HTML would read as markup check that the tip escapes them.
    QString text = "ERROR: <b>not markup</b> & ";
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("word%1 ").arg(i);
    text += "END";
    logRun(w, {{lekError, text}});
    const QModelIndex cell = w.Log_ListView->model()->index(0, 3);
    // The column is narrower than the text, which it cuts.
    EXPECT_LT(w.Log_ListView->columnWidth(3), w.Log_ListView->fontMetrics().horizontalAdvance(text));
    const QString tip = cell.data(Qt::ToolTipRole).toString();
    QTextDocument shown;
    shown.setHtml(tip);
    // Parsed as HTML, the tip gives back the text exactly, tags and ampersand included.
    EXPECT_EQ(shown.toPlainText(), text);
}
