// Pin count verification of a class with 20,000 element types of 16 pins
// each, against the time of one prepared select measured in the same run
// (the lookup of one element type with its package by key, prepared once,
// opened, read and closed again and again in one transaction).
//   bench_verify [--benchmark_counters_tabular=true]
// Figure: selects_per_element_type (time per element type of the
// verification over the time of one select; target at most 4).
//
// BM_WindowAgainstCli: a class of 100,000 element types with 8 pins each,
// verified by the window's command (progress strip, log view) and by
// `kestrel-import verify`: window_vs_cli, and how soon and how often the
// window showed progress (first_count_ms: the first "Checking element type";
// max_gap_ms: the longest time the window went without a repaint).

#include "support/ChooseClassRunner.h"
#include "support/ClassCatalogue.h"
#include "support/WidgetBenchMain.h"

#include "app/ImportRunner.h"
#include "app/OperationLog.h"
#include "app/ufrmMain.h"
#include "common/LogSink.h"
#include "db/ufrmSelectClass.h"
#include "ui/ModalSeam.h"
#include "db/CatalogueSchema.h"
#include "db/CatalogueSession.h"
#include "db/FbClient.h"
#include "import/PinVerify.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

namespace {

constexpr int kTypes = 20000;
constexpr int kPins = 16;

QString makeCatalogue(QTemporaryDir &dir, int types = kTypes, int pins = kPins)
{
    return classCatalogue(dir, QStringLiteral("verify%1.fdb").arg(types), types, pins, QStringLiteral("ET-"));
}

class CountingLog : public LogSink {
public:
    void AddLog(int kind, int, const QString &) override { errors += kind == lekError || kind == lekWarning; }
    int errors = 0;
};

class Boxes : public ImportPrompter {
public:
    bool confirm(const QString &) override { return true; }
    void showError(const QString &, const QString &text) override { qWarning("%s", qPrintable(text)); }
};

double selectSeconds(CatalogueSession &s, int n)
{
    fb::Query q(s.MainIBDatabase, s.MainIBTransaction);
    q.setSql("SELECT FIRST 1 SKIP 0 TET.S_TYPENAME, TCS.S_TYPENAME AS CASETYPENAME, TCS.V_PINCOUNT AS CASEPINCOUNT "
             "FROM T_ELEMENT_TYPE TET LEFT JOIN T_CASE TCS ON TCS.DBID = TET.CASEDBID AND TCS.ID = TET.CASEID WHERE "
             "TET.DBID = :VAR_DBID AND TET.ID = :VAR_ID;");
    s.MainIBTransaction.start();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i) {
        q.paramByName("VAR_DBID").setInteger(1);
        q.paramByName("VAR_ID").setInteger(1 + i % kTypes);
        q.open();
        benchmark::DoNotOptimize(q.fieldByName("S_TYPENAME").asString());
        q.close();
    }
    const double sec = t.nsecsElapsed() / 1e9;
    s.MainIBTransaction.commit();
    return sec;
}

// The two statements the verification runs per element type, bare: no
// list, no log entry.
double bareStatementsSeconds(CatalogueSession &s)
{
    fb::Query type(s.MainIBDatabase, s.MainIBTransaction), pins(s.MainIBDatabase, s.MainIBTransaction);
    type.setSql("SELECT FIRST 1 SKIP 0 TET.S_TYPENAME, TCS.S_TYPENAME AS CASETYPENAME, TCS.V_PINCOUNT AS "
                "CASEPINCOUNT FROM T_ELEMENT_TYPE TET LEFT JOIN T_CASE TCS ON TCS.DBID = TET.CASEDBID AND TCS.ID = "
                "TET.CASEID WHERE TET.DBID = :VAR_DBID AND TET.ID = :VAR_ID;");
    pins.setSql("SELECT V_NUM FROM T_PIN WHERE ELEMENTTYPEDBID = :VAR_DBID AND ELEMENTTYPEID = :VAR_ID;");
    s.MainIBTransaction.start();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kTypes; ++i) {
        for (fb::Query *q : {&type, &pins}) {
            q->paramByName("VAR_DBID").setInteger(1);
            q->paramByName("VAR_ID").setInteger(1 + i);
            q->open();
            while (!q->eof())
                q->next();
            q->close();
        }
    }
    const double sec = t.nsecsElapsed() / 1e9;
    s.MainIBTransaction.commit();
    return sec;
}

void BM_VerifyAgainstOneSelect(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = makeCatalogue(dir);
    CatalogueSession session;
    session.ConnectDB("SYSDBA", file);
    for (auto _ : state) {
        const double select1 = selectSeconds(session, kTypes) / kTypes;
        CountingLog log;
        Boxes boxes;
        NoProgress progress;
        TPinVerify verify(ImportContext{nullptr, &session, &log, &boxes, &progress}, 1, 1);
        QElapsedTimer t;
        t.start();
        const int n = verify.VerifyPinCounts();
        const double perType = t.nsecsElapsed() / 1e9 / std::max(n, 1);
        const double select2 = selectSeconds(session, kTypes) / kTypes;
        const double select = (select1 + select2) / 2;
        state.counters["verified"] = n;
        state.counters["not_correct"] = log.errors;
        state.counters["us_per_element_type"] = perType * 1e6;
        state.counters["us_per_select"] = select * 1e6;
        state.counters["selects_per_element_type"] = perType / select;
        // What the two statements of an element type cost by themselves.
        state.counters["bare_statements_in_selects"] = bareStatementsSeconds(session) / kTypes / select;
    }
    session.DisconnectDB();
}
BENCHMARK(BM_VerifyAgainstOneSelect)->Iterations(3)->Unit(benchmark::kSecond);

constexpr int kBigTypes = 100000;
constexpr int kBigPins = 8;

// With BENCH_SHOTS set to a folder, the window is saved there as a picture
// once, when `when` holds.
void shotOnce(QWidget &w, const char *name, bool &taken, bool when)
{
    const QString folder = qEnvironmentVariable("BENCH_SHOTS");
    if (taken || !when || folder.isEmpty())
        return;
    taken = true;
    w.grab().save(folder + "/" + name);
}

void BM_WindowAgainstCli(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = makeCatalogue(dir, kBigTypes, kBigPins);
    const QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/../cli/kestrel-import");
    for (auto _ : state) {
        QProcess cli;
        cli.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        cli.start(exe, {"verify", file, "--class", "Bench"});
        cli.waitForFinished(-1);
        const double cliSec = t.nsecsElapsed() / 1e9;

        TfrmMain w(dir.path());
        w.resize(1000, 700);
        w.show();
        w.ConnectDB("SYSDBA", file);
        w.applyCommandEvent(CommandEvent::Connect);
        ChooseClassRunner choose("Bench");
        modal::setRunner(&choose);
        w.SelectClass_ToolButtonClick();
        ImportRunner *runner = w.importRunner();
        QLabel *label = runner->progressPanel()->findChild<QLabel *>("ImportProgress_Label");
        qint64 last = 0, maxGap = 0, firstCount = -1;
        QElapsedTimer run;
        bool shotCounting = false, shotChecking = false;
        runner->onUpdate = [&] {
            const qint64 now = run.elapsed();
            maxGap = std::max(maxGap, now - last);
            last = now;
            if (firstCount < 0 && label->text().startsWith("Checking"))
                firstCount = now;
            shotOnce(w, "verify-counting.png", shotCounting, label->text().startsWith("Counting"));
            shotOnce(w, "verify-checking.png", shotChecking,
                     label->text().startsWith("Checking") && runner->progressBar()->value() > kBigTypes / 3);
        };
        run.start();
        w.mmiVerificationPinsforETinSelectClassClick();
        const double windowSec = run.nsecsElapsed() / 1e9;
        // The log of one entry per element type is long enough for the
        // save to show its progress.
        choose.saveAs = dir.filePath("verify.log");
        bool shotSave = false;
        runner->onUpdate = [&] {
            shotOnce(w, "log-save.png", shotSave,
                     label->text().startsWith("Saving") && runner->progressBar()->value() > w.log()->count() / 3);
        };
        QElapsedTimer save;
        save.start();
        w.SaveFullLog1Click();
        state.counters["log_save_s"] = save.nsecsElapsed() / 1e9;
        runner->onUpdate = nullptr;
        modal::setRunner(nullptr);
        state.counters["cli_s"] = cliSec;
        state.counters["window_s"] = windowSec;
        state.counters["window_vs_cli"] = windowSec / cliSec;
        state.counters["first_count_ms"] = double(firstCount);
        state.counters["max_gap_ms"] = double(maxGap);
        state.counters["log"] = w.log()->count();
        state.counters["cli_exit"] = cli.exitCode();
        w.DisconnectDB();
    }
}
BENCHMARK(BM_WindowAgainstCli)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
