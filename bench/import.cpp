// The element type import on a supplier-sized sheet: 10,000 rows x 20 value
// columns (200,000 values of mixed notations, units and test conditions)
// into a fresh catalogue, with forced writes on and off. In the same run:
// the ceiling of the transaction shape (the same 200,000 INSERT_PARAM
// executes, prepared once, committed after every 20), test mode, the
// window's handler, and the kestrel-import program with its peak memory.
//   bench_import --benchmark_counters_tabular=true
// Figures to compare: values/s of Import against Ceiling (same forced
// writes), seconds of TestMode against Import/forced:1, seconds of Window
// against Cli, and Cli's peak_MB. RowsPerCommitShapes: the same grouped
// import against the engine's best on our catalogue and on one made by
// another program (support/CatalogueShape.h).

#include "support/ChooseClassRunner.h"
#include "support/WidgetBenchMain.h"
#include "support/CatalogueShape.h"

#include "app/ImportRunner.h"
#include "app/OperationLog.h"
#include "app/ufrmMain.h"
#include "db/CatalogueSchema.h"
#include "db/FbClient.h"
#include "db/ufrmSelectClass.h"
#include "import/ElementTypeImport.h"
#include "import/ufrmImportParam.h"
#include "workbook/Workbook.h"
#include "ui/ModalSeam.h"

#include <QDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kRows = 10000;
constexpr int kValueColumns = 20;

const QString kInsertParam = QStringLiteral(
    "EXECUTE PROCEDURE INSERT_PARAM (:I_ELEMENTTYPEDBID, :I_ELEMENTTYPEID, :I_BASEPARAMDBID, :I_BASEPARAMID, "
    ":I_UNITDBID, :I_UNITID, :I_S_NAME, :I_S_DESCRIPTION, :I_V_MINVAL, :I_V_TYPEVAL, :I_V_MAXVAL, :I_S_STRVAL, "
    ":I_V_BOOLVAL, :I_S_TESTCOND, :I_UPID, :I_V_FLAG, :I_C_TIMESTAMP);");

// The header of value column k and the cell of row r in it.
QString headerOf(int k)
{
    static const char *const units[] = {"V", "A", "W", "Hz", "%", "Ohm", "F", ""};
    static const char *const types[] = {"F", "F", "", "F", "S", "B", "F"};
    const QString type = QString::fromLatin1(types[k % 7]);
    const QString unit = (type == "S" || type == "B") ? QString() : QString::fromLatin1(units[k % 8]);
    return QStringLiteral("BP%1|Bench param %1|%2|column %1|3|%3|%4")
        .arg(k)
        .arg(unit, type, k % 3 == 0 ? QStringLiteral("Ta=25C") : QString());
}

QString cellOf(int r, int k)
{
    switch (k % 7) {
    case 4: return QStringLiteral("text %1").arg(r % 97);
    case 5: return (r + k) % 2 ? QStringLiteral("yes") : QStringLiteral("no");
    default: break;
    }
    const double v = 1 + (r * 7 + k) % 1000 / 10.0;
    switch ((r + k) % 8) {
    case 0: return QString::number(v);
    case 1: return QStringLiteral("+/-") + QString::number(v);
    case 2: return QStringLiteral(">") + QString::number(v);
    case 3: return QStringLiteral("%1...%2").arg(v).arg(v * 2);
    case 4: return QStringLiteral("%1;%2;%3").arg(v).arg(v * 1.5).arg(v * 2);
    case 5: return QString::number(v) + QStringLiteral("|Tj=125C");
    case 6: return QStringLiteral("~") + QString::number(v);
    default: return QString::number(v) + QStringLiteral("||V"); // unit in the cell
    }
}

void fillSheet(Page &p, int rows = kRows)
{
    const char *fixed[] = {"NAME", "MARKING", "DESCRIPTION", "CASE", "MAKER"};
    for (int c = 0; c < 5; ++c)
        p.setCellText(c, 0, QString::fromLatin1(fixed[c]));
    for (int k = 0; k < kValueColumns; ++k)
        p.setCellText(5 + k, 0, headerOf(k));
    for (int r = 1; r <= rows; ++r) {
        p.setCellText(0, r, QStringLiteral("BENCH-%1").arg(r));
        p.setCellText(1, r, QStringLiteral("M%1").arg(r % 100));
        p.setCellText(3, r, r % 2 ? QStringLiteral("0805") : QStringLiteral("SOIC-8"));
        p.setCellText(4, r, r % 3 ? QStringLiteral("Vishay") : QStringLiteral("Yageo"));
        for (int k = 0; k < kValueColumns; ++k)
            p.setCellText(5 + k, r, cellOf(r, k));
    }
}

// `other`: in the shape another program gives a catalogue.
QString freshCatalogue(QTemporaryDir &dir, bool forced, bool other = false)
{
    const QString file = dir.filePath(QStringLiteral("bench-%1.fdb").arg(QDateTime::currentMSecsSinceEpoch()));
    if (other)
        catalogueshape::createOtherProgramCatalogue(file, true);
    else
        catalogue::createCatalogue(file, true, fb::CreateOptions{8192, false});
    fb::Database::setForcedWrites(file, "SYSDBA", forced);
    return file;
}

// The bare statements of the import's values: element types made outside
// any measurement, then INSERT_PARAM prepared once with its inputs looked
// up once, as the import does.
class ParamInserts {
public:
    ParamInserts(fb::Database &db, fb::Transaction &tr, int rows, const char *prefix) : m_q(db, tr)
    {
        tr.start();
        m_q.setSql("EXECUTE PROCEDURE INSERT_ELEMENT_TYPE (1, 1, NULL, NULL, NULL, NULL, :N, NULL, NULL, NULL, "
                   "NULL, 0, CURRENT_TIMESTAMP)");
        for (int r = 0; r < rows; ++r) {
            m_q.paramByName("N").setString(QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(r));
            m_q.execute();
            m_ids.push_back(m_q.fieldByName("O_ID").asInteger());
            m_q.close();
        }
        tr.commit();
        m_q.setSql(kInsertParam);
        for (const char *name : {"I_ELEMENTTYPEDBID", "I_ELEMENTTYPEID", "I_BASEPARAMDBID", "I_BASEPARAMID",
                                 "I_UNITDBID", "I_UNITID", "I_S_NAME", "I_S_DESCRIPTION", "I_V_MINVAL", "I_V_TYPEVAL",
                                 "I_V_MAXVAL", "I_S_STRVAL", "I_V_BOOLVAL", "I_S_TESTCOND", "I_UPID", "I_V_FLAG",
                                 "I_C_TIMESTAMP"})
            m_in.push_back(m_q.paramByName(name));
    }
    // The values of sheet row r (from 0), in the open transaction.
    void insertRow(int r)
    {
        for (int k = 0; k < kValueColumns; ++k) {
            m_in[0].setInteger(1);
            m_in[1].setInteger(m_ids[size_t(r)]);
            m_in[2].setNull();
            m_in[3].setNull();
            m_in[4].setInteger(1);
            m_in[5].setInteger(3);
            m_in[6].setString(QStringLiteral("Bench param %1").arg(k));
            m_in[7].setString(QStringLiteral("column %1").arg(k));
            m_in[8].setNull();
            m_in[9].setFloat(1.5 + k);
            m_in[10].setNull();
            m_in[11].setNull();
            m_in[12].setNull();
            m_in[13].setNull();
            m_in[14].setString(QStringLiteral("BP%1").arg(k));
            m_in[15].setInteger(0);
            m_in[16].setTimestamp(QDateTime::currentDateTime());
            m_q.execute();
            m_q.close();
        }
    }

private:
    fb::Query m_q;
    std::vector<std::int64_t> m_ids;
    std::vector<fb::Param> m_in;
};

// The ceiling: only the INSERT_PARAM executes of the run, 20 per transaction.
void BM_Ceiling(benchmark::State &state)
{
    const bool forced = state.range(0) != 0;
    const int rows = int(state.range(1));
    QTemporaryDir dir;
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = freshCatalogue(dir, forced);
        fb::Database db;
        db.open(file, "SYSDBA");
        fb::Transaction tr(db);
        ParamInserts inserts(db, tr, rows, "CEIL");
        state.ResumeTiming();
        for (int r = 0; r < rows; ++r) {
            tr.start();
            inserts.insertRow(r);
            tr.commit();
        }
        state.PauseTiming();
        db.close();
        state.ResumeTiming();
    }
    state.counters["values/s"] =
        benchmark::Counter(double(rows) * kValueColumns * state.iterations(), benchmark::Counter::kIsRate);
}
// forced writes off/on; rows of the sheet (the smaller one to repeat the
// slow forced-writes pair in turn on a busy machine).
BENCHMARK(BM_Ceiling)
    ->ArgNames({"forced", "rows"})
    ->Args({0, kRows})
    ->Args({1, kRows})
    ->Args({1, 1000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The engine with the window's log model (no view) and no progress.
void runEngine(benchmark::State &state, bool forced, bool test, int rows = kRows)
{
    QTemporaryDir dir;
    Workbook book;
    book.clearAll();
    fillSheet(book.addPage("Bench"), rows);
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = freshCatalogue(dir, forced);
        CatalogueSession session;
        session.ConnectDB("SYSDBA", file);
        TOperationLog log;
        TDataList list;
        OwnRecords(list);
        struct Sink : LogSink {
            TOperationLog *log;
            void AddLog(int k, int p, const QString &t) override { log->AddLog(k, p, t); }
        } sink;
        sink.log = &log;
        TImportTotals totals;
        ImportContext ctx{book.activePage(), &session, &sink, nullptr, nullptr};
        state.ResumeTiming();
        RunElementTypeImport(ctx, list, TImportClass{1, 1, "Resistors"}, TImportOptions{false, test, false}, totals);
        state.PauseTiming();
        state.counters["imported"] = totals.FTotalItemsImported;
        state.counters["errors"] = totals.FTotalErrors;
        list.Clear();
        session.DisconnectDB();
        state.ResumeTiming();
    }
    state.counters["values/s"] =
        benchmark::Counter(double(rows) * kValueColumns * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Import(benchmark::State &state) { runEngine(state, state.range(0) != 0, false, int(state.range(1))); }
BENCHMARK(BM_Import)
    ->ArgNames({"forced", "rows"})
    ->Args({0, kRows})
    ->Args({1, kRows})
    ->Args({1, 1000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Rows per commit. In one run, round after round: the import with forced
// writes on and 100 rows per commit; the same with forced writes off; the
// engine's best for the same values (every INSERT_PARAM prepared once, all in
// one transaction, forced writes on); and row by row in both modes.
//   BENCH_IMPORT_ROWS (default 2000) rows, BENCH_IMPORT_ROUNDS (default 2).
// Figures: on100_vs_off100 (target at most 1.2) and on100_vs_best (values/s
// of the import over the best; target at least 0.5), medians with the lowest
// and highest round. Beside them the pages the forced-writes import wrote
// (on100_page_writes, each a synchronous write), the time of one synchronous
// 8 KB write on this disk (sync_write_ms), and from both the least
// on100_vs_off100 that any import writing those pages can reach
// (least_on100_vs_off100).
// The engine's own floor: the best with forced writes off as well
// (best_off_s) and best_on_vs_off, what forced writes cost the engine's best
// shape itself. The engine writes every page it adds to a table or an index
// as it adds it (and the header page at every transaction start), so no
// grouping of commits takes those writes away: on100_vs_off100 cannot drop
// below about best_on_vs_off. on100_vs_floor is on100_vs_off100 over it.
// best_page_writes are the pages the best wrote with forced writes on.
// onall_s is the import itself with forced writes on and every row in one
// group: onall_vs_off100 is what forced writes cost this very import when
// commits cost nothing, and on100_vs_onall what its commits every 100 rows
// add to that.
std::int64_t pageWrites(fb::Database &db);

double bestSeconds(int rows, bool forced = true, std::int64_t *writes = nullptr, bool other = false)
{
    QTemporaryDir dir;
    const QString file = freshCatalogue(dir, forced, other);
    fb::Database db;
    db.open(file, "SYSDBA");
    fb::Transaction tr(db);
    ParamInserts inserts(db, tr, rows, "BEST");
    const std::int64_t writesBefore = writes ? pageWrites(db) : 0;
    QElapsedTimer t;
    t.start();
    tr.start();
    for (int r = 0; r < rows; ++r)
        inserts.insertRow(r);
    tr.commit();
    const double s = t.nsecsElapsed() / 1e9;
    if (writes)
        *writes = pageWrites(db) - writesBefore;
    db.close();
    return s;
}

// The pages the database wrote since it was opened, as the engine counts
// them; with forced writes each one waited for the disk.
std::int64_t pageWrites(fb::Database &db)
{
    fb::Transaction tr(db);
    tr.start();
    fb::Query q(db, tr);
    q.setSql("SELECT MON$PAGE_WRITES AS W FROM MON$IO_STATS WHERE MON$STAT_GROUP = 0");
    q.open();
    const std::int64_t w = q.eof() ? -1 : q.fieldByName("W").asInteger();
    q.close();
    tr.commit();
    return w;
}

// One synchronous write of a new 8 KB page in `dir`, as forced writes make
// each page write: the mean of n, in seconds.
double syncWriteSeconds(const QString &dir, int n)
{
    const QByteArray path = QFile::encodeName(dir + QStringLiteral("/sync-probe.bin"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_SYNC, 0600);
    if (fd < 0)
        return -1;
    const std::vector<char> page(8192, 'x');
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        if (::pwrite(fd, page.data(), page.size(), off_t(i) * off_t(page.size())) != off_t(page.size()))
            break;
    const double s = t.nsecsElapsed() / 1e9 / n;
    ::close(fd);
    ::unlink(path.constData());
    return s;
}

double groupedSeconds(Page &page, bool forced, int rowsPerCommit, int &errors, std::int64_t *writes = nullptr,
                      bool other = false)
{
    QTemporaryDir dir;
    const QString file = freshCatalogue(dir, forced, other);
    CatalogueSession session;
    session.ConnectDB("SYSDBA", file);
    struct Sink : LogSink {
        int errors = 0;
        void AddLog(int k, int, const QString &) override { errors += k == lekError; }
    } sink;
    TDataList list;
    OwnRecords(list);
    TImportTotals totals;
    ImportContext ctx{&page, &session, &sink, nullptr, nullptr};
    TImportOptions options;
    options.RowsPerCommit = rowsPerCommit;
    const std::int64_t writesBefore = writes ? pageWrites(session.MainIBDatabase) : 0;
    QElapsedTimer t;
    t.start();
    RunElementTypeImport(ctx, list, TImportClass{1, 1, "Resistors"}, options, totals);
    const double s = t.nsecsElapsed() / 1e9;
    if (writes)
        *writes = pageWrites(session.MainIBDatabase) - writesBefore;
    errors += sink.errors;
    list.Clear();
    session.DisconnectDB();
    return s;
}

// The rows (BENCH_IMPORT_ROWS, default 2000) and rounds (BENCH_IMPORT_ROUNDS,
// default 2) of the grouped runs, and their sheet.
struct GroupedRuns {
    GroupedRuns()
    {
        const int askedRows = qEnvironmentVariableIntValue("BENCH_IMPORT_ROWS");
        rows = askedRows > 0 ? askedRows : 2000;
        const int askedRounds = qEnvironmentVariableIntValue("BENCH_IMPORT_ROUNDS");
        rounds = askedRounds > 0 ? askedRounds : 2;
        book.clearAll();
        fillSheet(book.addPage("Bench"), rows);
    }
    Page &page() { return *book.activePage(); }
    int rows = 0;
    int rounds = 0;
    Workbook book;
};

void BM_RowsPerCommit(benchmark::State &state)
{
    GroupedRuns runs;
    const int rows = runs.rows, rounds = runs.rounds;
    Page &page = runs.page();
    std::vector<double> on100, off100, onAll, best, bestOff, on1, off1, least;
    std::vector<double> writesOn100, writesBest, syncWrite;
    int errors = 0;
    QTemporaryDir probeDir;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            std::int64_t writes = 0;
            on100.push_back(groupedSeconds(page, true, 100, errors, &writes));
            writesOn100.push_back(double(writes));
            syncWrite.push_back(syncWriteSeconds(probeDir.path(), 200));
            off100.push_back(groupedSeconds(page, false, 100, errors));
            onAll.push_back(groupedSeconds(page, true, rows, errors));
            std::int64_t bestWrites = 0;
            best.push_back(bestSeconds(rows, true, &bestWrites));
            writesBest.push_back(double(bestWrites));
            bestOff.push_back(bestSeconds(rows, false));
            on1.push_back(groupedSeconds(page, true, 1, errors));
            off1.push_back(groupedSeconds(page, false, 1, errors));
            // The least the forced-writes import can take: its own work, as
            // with forced writes off, and one wait for the disk per page.
            least.push_back((off100.back() + writesOn100.back() * syncWrite.back()) / off100.back());
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    auto ratios = [&](const char *name, const std::vector<double> &a, const std::vector<double> &b) {
        std::vector<double> r;
        for (size_t i = 0; i < a.size(); ++i)
            r.push_back(a[i] / b[i]);
        state.counters[name] = median(r);
        state.counters[std::string(name) + "_lo"] = *std::min_element(r.begin(), r.end());
        state.counters[std::string(name) + "_hi"] = *std::max_element(r.begin(), r.end());
    };
    state.counters["rows"] = rows;
    state.counters["on100_s"] = median(on100);
    state.counters["off100_s"] = median(off100);
    state.counters["best_s"] = median(best);
    state.counters["on1_s"] = median(on1);
    state.counters["off1_s"] = median(off1);
    ratios("on100_vs_off100", on100, off100);
    // values/s of the import over values/s of the best = best time over import time
    ratios("on100_vs_best", best, on100);
    ratios("on1_vs_off1", on1, off1);
    ratios("on1_vs_on100", on1, on100);
    state.counters["onall_s"] = median(onAll);
    ratios("onall_vs_off100", onAll, off100);
    ratios("on100_vs_onall", on100, onAll);
    state.counters["best_off_s"] = median(bestOff);
    ratios("best_on_vs_off", best, bestOff);
    {
        std::vector<double> r;
        for (size_t i = 0; i < on100.size(); ++i)
            r.push_back((on100[i] / off100[i]) / (best[i] / bestOff[i]));
        state.counters["on100_vs_floor"] = median(r);
    }
    state.counters["best_page_writes"] = median(writesBest);
    state.counters["on100_page_writes"] = median(writesOn100);
    state.counters["sync_write_ms"] = median(syncWrite) * 1000;
    state.counters["least_on100_vs_off100"] = median(least);
    state.counters["errors"] = errors;
}
BENCHMARK(BM_RowsPerCommit)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// 100 rows per commit with forced writes on against the engine's best (the
// same values in one transaction, forced writes on), on our catalogue and on
// one made by another program, round after round in turn.
//   BENCH_IMPORT_ROWS (default 2000) rows, BENCH_IMPORT_ROUNDS (default 2).
// Figures: ours_on100_vs_best and other_on100_vs_best (values/s of the import
// over the best's; target at least 0.5), medians with the lowest and highest
// round.
void BM_RowsPerCommitShapes(benchmark::State &state)
{
    GroupedRuns runs;
    const int rows = runs.rows, rounds = runs.rounds;
    Page &page = runs.page();
    std::vector<double> ratio[2], import[2], best[2];
    int errors = 0;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (const bool other : {false, true}) {
                import[other].push_back(groupedSeconds(page, true, 100, errors, nullptr, other));
                best[other].push_back(bestSeconds(rows, true, nullptr, other));
                ratio[other].push_back(best[other].back() / import[other].back());
            }
        }
    }
    for (const bool other : {false, true}) {
        const std::string name = other ? "other" : "ours";
        std::vector<double> r = ratio[other];
        std::sort(r.begin(), r.end());
        state.counters[name + "_on100_vs_best"] = r[r.size() / 2];
        state.counters[name + "_on100_vs_best_lo"] = r.front();
        state.counters[name + "_on100_vs_best_hi"] = r.back();
        std::sort(import[other].begin(), import[other].end());
        std::sort(best[other].begin(), best[other].end());
        state.counters[name + "_on100_s"] = import[other][import[other].size() / 2];
        state.counters[name + "_best_s"] = best[other][best[other].size() / 2];
    }
    state.counters["rows"] = rows;
    state.counters["errors"] = errors;
}
BENCHMARK(BM_RowsPerCommitShapes)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_TestMode(benchmark::State &state) { runEngine(state, true, true); }
BENCHMARK(BM_TestMode)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The window's menu handler: options dialog, log view attached, progress shown.
void BM_Window(benchmark::State &state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = freshCatalogue(dir, false);
        TfrmMain w(dir.path());
        w.show();
        w.ConnectDB("SYSDBA", file);
        w.applyCommandEvent(CommandEvent::Connect);
        w.workbook()->clearAll();
        fillSheet(w.workbook()->addPage("Bench"));
        ChooseClassRunner runner("Resistors");
        modal::setRunner(&runner);
        w.SelectClass_ToolButtonClick();
        state.ResumeTiming();
        w.pmiElementTypeImportClick();
        state.PauseTiming();
        modal::setRunner(nullptr);
        state.counters["log"] = w.log()->count();
        w.DisconnectDB();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Window)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The batch program on the same sheet (saved as .xls) under /usr/bin/time
// for its peak memory. Window and Cli run with forced writes off, where the
// import is bound by the processor and the window's own cost shows.
void BM_Cli(benchmark::State &state)
{
    QTemporaryDir dir;
    Workbook book;
    book.clearAll();
    fillSheet(book.addPage("Bench"));
    const QString sheet = dir.filePath("bench.xls");
    book.saveToFile(sheet);
    const QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/../cli/kestrel-import");
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = freshCatalogue(dir, false);
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        state.ResumeTiming();
        p.start("/usr/bin/time", {"-v", exe, "elements", file, sheet, "--class", "Resistors"});
        p.waitForFinished(-1);
        state.PauseTiming();
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        const auto m = QRegularExpression("Maximum resident set size \\(kbytes\\): (\\d+)").match(err);
        state.counters["peak_MB"] = m.hasMatch() ? m.captured(1).toDouble() / 1024.0 : -1;
        state.counters["exit"] = p.exitCode();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Cli)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
