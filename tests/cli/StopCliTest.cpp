// kestrel-import stopped from outside: by a signal, by a reader that goes
// away, by a full disk. Each stops after the rows in progress, says so, and
// its log (or standard error, when the log cannot be written) tells what
// the catalogue holds; a kill leaves a log that holds every committed row.
#include "workbook/Workbook.h"
#include "support/CliRun.h"
#include "support/QtPrinters.h"
#include "support/TestCatalogue.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Skips the position column, which is 10 characters wide, to reach the entry text.
QString textOf(const QString &line) { return line.mid(logPosStart(line) + 10); }

// Each test imports the same sheet of kRows rows into a catalogue of its own, all inside one
// temporary directory.
class StopCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Workbook book;
        book.clearAll();
        Page &p = book.addPage("Rows");
        // The single header cell, in column 5; its first field, SA, is the base parameter that
        // storedItems counts.
        p.setCellText(5, 0, "SA|Alpha|Ohm|alpha|2|F");
        for (int r = 1; r <= kRows; ++r) {
            // Names are padded to five digits, so row 42 is "STOP-00042"; column 5 holds the row's
            // one value.
            p.setCellText(0, r, QStringLiteral("STOP-%1").arg(r, 5, 10, QLatin1Char('0')));
            p.setCellText(5, r, QString::number(r));
        }
        sheet = dir.filePath("rows.xls");
        book.saveToFile(sheet);
    }
    // A separate catalogue per case, so counts from one case never mix with another's.
    QString newCatalogue(const QString &name) { return testdb::makeCatalogue(dir.path(), name, true); }
    static int stored(const QString &catalogue)
    {
        return testdb::queryValue(catalogue,
                                  "SELECT COUNT(*) FROM T_ELEMENT_TYPE WHERE S_TYPENAME STARTING WITH 'STOP-'")
            .toInt();
    }
    // What the totals count as imported: the element types, their values and
    // the one base parameter of the header.
    static int storedItems(const QString &catalogue)
    {
        // Element types plus their parameter values plus the SA base parameter. For example, 20
        // stored rows with one value each give 20 + 20 + 1 = 41.
        return stored(catalogue) +
               testdb::queryValue(catalogue, "SELECT COUNT(*) FROM T_PARAM P JOIN T_ELEMENT_TYPE ET ON "
                                             "P.ELEMENTTYPEDBID = ET.DBID AND P.ELEMENTTYPEID = ET.ID WHERE "
                                             "ET.S_TYPENAME STARTING WITH 'STOP-'")
                   .toInt() +
               testdb::queryValue(catalogue, "SELECT COUNT(*) FROM T_BASE_PARAM WHERE UPID = 'SA'").toInt();
    }
    QStringList lines(const QString &file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // Each matching log line adds 1, since the bool converts to 1 or 0.
    int logged(const QString &file)
    {
        int n = 0;
        for (const QString &line : lines(file))
            n += textOf(line).startsWith("Add new Element Type in DB: \"STOP-");
        return n;
    }
    // Starts the import of the sheet with its log in `out` and waits until
    // the log names `rows` stored rows.
    bool startAndWait(QProcess &run, const QString &catalogue, const QString &out, int rows)
    {
        run.setStandardOutputFile(out);
        run.setStandardErrorFile(out + ".err");
        run.start(cliProgram("kestrel-import"), {"elements", catalogue, sheet, "--class", "Resistors"});
        if (!run.waitForStarted())
            return false;
        QElapsedTimer t;
        t.start();
        // Polls the log file every 20 ms for at most 120 s, and stops early if the process ends.
        while (logged(out) < rows && t.elapsed() < 120000 && run.state() == QProcess::Running)
            QThread::msleep(20);
        // False when the run ended or the rows never showed up, so the caller can assert that the
        // run is still going before it interrupts it.
        return run.state() == QProcess::Running && logged(out) >= rows;
    }

    // Enough rows that the run is still going when it is interrupted; each stop test asserts that
    // fewer than kRows were stored.
    static constexpr int kRows = 4000;
    QTemporaryDir dir;
    QString sheet;
};

} // namespace

TEST_F(StopCliTest, ASignalStopsTheRunAfterTheRowInProgress)
{
    // Each signal gets its own catalogue and log file.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const QString catalogue = newCatalogue(QStringLiteral("sig%1.fdb").arg(signal));
        const QString out = dir.filePath(QStringLiteral("sig%1.log").arg(signal));
        QProcess run;
        ASSERT_TRUE(startAndWait(run, catalogue, out, 20)) << "the log never showed the first rows";
        ::kill(pid_t(run.processId()), signal);
        ASSERT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 1);
        const QStringList err = lines(out + ".err");
        // sigabbrev_np gives the name without its prefix, for example "INT" for SIGINT, so the
        // line reads "stopped by SIGINT".
        EXPECT_EQ(err, QStringList{QStringLiteral("kestrel-import: stopped by SIG%1 after the rows in progress; "
                                                  "the log says what was stored")
                                       .arg(sigabbrev_np(signal))});
        const QStringList log = lines(out);
        // Exactly one stop entry in the log.
        EXPECT_EQ(log.filter(QRegularExpression("Import stopped by the user after row \\d+$")).size(), 1);
        const int n = stored(catalogue);
        EXPECT_LT(n, kRows);
        // The log names exactly the rows that were committed, no more and no fewer.
        EXPECT_EQ(logged(out), n);
        // The last word of the totals line must equal what the catalogue holds; if that line were
        // missing, value(0) would give an empty string that converts to 0.
        EXPECT_EQ(log.filter(QRegularExpression("Total Items imported: \\d+$")).value(0).section(' ', -1).toInt(),
                  storedItems(catalogue));
    }
}

TEST_F(StopCliTest, AKilledRunLeavesALogOfEveryCommittedRow)
{
    const QString catalogue = newCatalogue("kill.fdb");
    const QString out = dir.filePath("kill.log");
    QProcess run;
    ASSERT_TRUE(startAndWait(run, catalogue, out, 20)) << "the log never showed the first rows";
    // Rows go on being committed for a while before the kill.
    QThread::msleep(300);
    ::kill(pid_t(run.processId()), SIGKILL);
    ASSERT_TRUE(run.waitForFinished(60000));
    const int n = stored(catalogue);
    ASSERT_LT(n, kRows) << "the run ended before the kill";
    // A row whose commit was done but whose entry was not yet written may be
    // missing; no more.
    const int inLog = logged(out);
    EXPECT_LE(inLog, n);
    EXPECT_GE(inLog, n - 1) << n - inLog << " committed rows are missing from the log";
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The log ends with a newline, so no line was cut off.
    EXPECT_TRUE(f.readAll().endsWith('\n')) << "the log ends inside a line";
}

TEST_F(StopCliTest, LostOutputStopsTheRunAndTellsTheTotalsOnStandardError)
{
    const struct {
        const char *name;
        std::function<void()> inChild;
        const char *cause;
    } cases[] = {
        {"closed pipe",
         [] {
             int fds[2];
             if (::pipe(fds) == 0) {
                 ::close(fds[0]);
                 ::dup2(fds[1], STDOUT_FILENO);
                 ::close(fds[1]);
             }
         },
         "Broken pipe"},
        {"full disk",
         [] {
             // Writes to /dev/full fail with ENOSPC.
             const int fd = ::open("/dev/full", O_WRONLY);
             if (fd >= 0) {
                 ::dup2(fd, STDOUT_FILENO);
                 ::close(fd);
             }
         },
         "No space left on device"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString catalogue = newCatalogue(QStringLiteral("%1.fdb").arg(QString(c.name).replace(' ', '_')));
        // With five rows per commit, the first failed write falls within the first batch.
        const CliOutput o = runCli(cliProgram("kestrel-import"),
                                   {"elements", catalogue, sheet, "--class", "Resistors", "--rows-per-commit", "5"},
                                   300000, c.inChild);
        ASSERT_TRUE(o.finished);
        ASSERT_TRUE(o.normalExit) << "ended by a signal";
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_TRUE(o.out.isEmpty());
        const QStringList err = QString::fromLocal8Bit(o.err).split('\n', Qt::SkipEmptyParts);
        ASSERT_GE(err.size(), 3) << o.err.constData();
        EXPECT_EQ(err[0], QStringLiteral("kestrel-import: standard output could not be written: %1").arg(c.cause));
        EXPECT_TRUE(err[1].startsWith("kestrel-import: the run stopped after the rows in progress")) << err[1].toStdString();
        // It stopped long before the end, and says how many rows it stored.
        const int n = stored(catalogue);
        EXPECT_GE(n, 1);
        // Between one and five stored rows: the run stopped within its first batch of five.
        EXPECT_LE(n, 5);
        // The totals line goes to standard error indented by two spaces, and its count must match
        // the catalogue.
        EXPECT_TRUE(err.contains(QStringLiteral("  Total Items imported: %1").arg(storedItems(catalogue))))
            << o.err.constData();
    }
}
