// AddLog of 100,000 entries, the full save of them, and the memory the log
// holds them in; the save of a 1,000,000-entry log as one list of lines and
// one buffer (the way it was) beside the save as it goes, with the heap each
// adds at its peak; the resident memory a replaced log gives back.
#include "app/OperationLog.h"
#include "support/Resident.h"
#include "ui/SafeSave.h"

#include <QApplication>
#include <QTreeView>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include "support/WidgetBenchMain.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

constexpr int kEntries = 100000;

size_t heapInUse()
{
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

void fill(TOperationLog &log)
{
    for (int i = 0; i < kEntries; ++i)
        log.AddLog(i % 7, i, QStringLiteral("Element Type \"BC%1\" added, case SOT-23, maker NXP;").arg(i));
}

void BM_AddLog100k(benchmark::State &state)
{
    for (auto _ : state) {
        TOperationLog log;
        const size_t before = heapInUse();
        fill(log);
        state.PauseTiming();
        state.counters["heap_MB"] = double(heapInUse() - before) / (1024.0 * 1024.0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddLog100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same with the log page's view attached, as in the program.
void BM_AddLog100kShown(benchmark::State &state)
{
    for (auto _ : state) {
        TOperationLog log;
        QTreeView view;
        view.setUniformRowHeights(true);
        view.setRootIsDecorated(false);
        view.setModel(&log);
        view.resize(800, 600);
        view.show();
        fill(log);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_AddLog100kShown)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveFullLog100k(benchmark::State &state)
{
    TOperationLog log;
    fill(log);
    QTemporaryDir dir;
    const QString path = dir.filePath("full.log");
    for (auto _ : state) {
        QStringList lines;
        log.SaveLogToFile(true, &lines);
        QString error;
        if (!TOperationLog::writeLines(path, lines, &error))
            state.SkipWithError(qPrintable(error));
    }
}
BENCHMARK(BM_SaveFullLog100k)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int kBigLog = 1000000;

void fillBig(TOperationLog &log)
{
    for (int i = 0; i < kBigLog; ++i)
        log.AddLog(i % 7, i % 200,
                   QStringLiteral("Param \"Capacitance %1\" of Element Type \"GRM%2\" value 4.7uF added;").arg(i % 200).arg(i / 200));
}

// Samples the heap at each report of the save.
class PeakHeap : public ImportProgress {
public:
    explicit PeakHeap(size_t base) : m_base(base) {}
    void start(int) override { note(); }
    void advance(int) override { note(); }
    bool stopRequested() override { return false; }
    double peakMB() const { return double(m_peak - m_base) / (1024.0 * 1024.0); }
    void note() { m_peak = std::max(m_peak, heapInUse()); }

private:
    size_t m_base;
    size_t m_peak = 0;
};

void BM_SaveLog1M(benchmark::State &state)
{
    const bool streamed = state.range(0) == 1;
    TOperationLog log;
    fillBig(log);
    QTemporaryDir dir;
    const QString path = dir.filePath("big.log");
    for (auto _ : state) {
        const size_t base = heapInUse();
        PeakHeap peak(base);
        QString error;
        bool ok;
        if (streamed) {
            ok = log.saveLog(path, true, &peak, &error);
        } else {
            // What the save did before: every line in a list, then every
            // byte in one buffer, then the file.
            QStringList lines;
            log.SaveLogToFile(true, &lines);
            QStringEncoder encode(QStringConverter::System);
            QByteArray bytes;
            for (const QString &line : lines) {
                bytes += encode(line);
                bytes += "\r\n";
            }
            peak.note();
            safesave::Error e;
            ok = safesave::writeFile(path, bytes, &e);
            error = e.text;
        }
        if (!ok)
            state.SkipWithError(qPrintable(error));
        state.counters["heap_peak_MB"] = peak.peakMB();
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_SaveLog1M)->ArgName("streamed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// Resident memory of the process with a 1,000,000-entry log, and after the
// next run emptied it.
void BM_ReplacedLogGivesMemoryBack(benchmark::State &state)
{
    for (auto _ : state) {
        // What earlier benchmarks freed is not counted as this log's.
        malloc_trim(0);
        const long before = residentKb();
        TOperationLog log;
        fillBig(log);
        const long full = residentKb();
        log.clear();
        const long after = residentKb();
        state.counters["log_MB"] = (full - before) / 1024.0;
        state.counters["kept_after_clear_MB"] = (after - before) / 1024.0;
    }
}
BENCHMARK(BM_ReplacedLogGivesMemoryBack)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
