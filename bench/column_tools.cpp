// Each column tool over a full page (65,535 data rows), set against a bare loop
// that reads and writes the same cells through the page operations (no
// scope, no history), measured in the same run; and the Undo of each run.
// At the end the ratios tool / bare loop are printed.
#include "workbook/CellHistory.h"
#include "workbook/Workbook.h"
#include "tools/ColumnTools.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace {

// A full .xls sheet: the header and 65,535 data rows.
constexpr int kRows = Page::XlsRows - 1;
const QString kNames = QStringLiteral("V\nmA");

// Columns: 0 "ok" (replace), 1 "a,b,c" (explode to 5..7), 2 "Imax 20 mA"
// (extract to 8), 3 "1;2;3;4" (to range), 4 a value in row 1 only (fill down).
Workbook &book()
{
    static Workbook *b = [] {
        auto *w = new Workbook;
        Page &p = w->page(0);
        const QStringList head = {"Name", "Desc", "Info", "Set", "Maker"};
        for (int c = 0; c < head.size(); ++c)
            p.setCellText(c, 0, head[c]);
        for (int r = 1; r <= kRows; ++r) {
            p.setCellText(0, r, QStringLiteral("ok"));
            p.setCellText(1, r, QStringLiteral("a%1,b,c").arg(r));
            p.setCellText(2, r, QStringLiteral("Imax %1 mA").arg(r % 97));
            p.setCellText(3, r, QStringLiteral("%1;2;3;4").arg(r));
        }
        p.setCellText(4, 1, QStringLiteral("Vishay"));
        return w;
    }();
    return *b;
}

struct Tool {
    const char *name;
    std::function<int(Page &)> run;
    // The same cells as plain reads and writes: `reads` columns read and
    // `writes` columns written per row.
    QList<int> reads, writes;
};

const std::vector<Tool> &tools()
{
    static const std::vector<Tool> t = {
        {"replace", [](Page &p) { return FastReplace(p, 0, "OK", "done").count; }, {0}, {0}},
        {"explode", [](Page &p) { return ExplodeColumn(p, 1, ",", 5).count; }, {1}, {5, 6, 7}},
        {"extract", [](Page &p) { return ExtractParam(p, 2, kNames, 8).count; }, {2}, {8}},
        {"to_range", [](Page &p) { return ConvertSetValueToRange(p, 3).count; }, {3}, {3}},
        {"fill_down", [](Page &p) { return DuplicateEmptyFromUpCells(p).count; }, {0, 1, 2, 3, 4}, {4}},
    };
    return t;
}

void BM_Bare(benchmark::State &state, const Tool &tool)
{
    Page &p = book().page(0);
    const QString texts[2] = {QStringLiteral("bare one"), QStringLiteral("bare two")};
    int flip = 0;
    for (auto _ : state) {
        const QString &t = texts[flip ^= 1];
        qsizetype sum = 0;
        for (int r = 1; r <= kRows; ++r) {
            for (int c : tool.reads)
                sum += p.cellText(c, r).size();
            for (int c : tool.writes)
                p.setCellText(c, r, t);
        }
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        // Put the page back as the tools expect it.
        for (int r = 1; r <= kRows; ++r)
            for (int c : tool.writes)
                p.setCellText(c, r, QString());
        if (tool.writes.contains(0) || tool.writes.contains(3) || tool.writes.contains(4)) {
            for (int r = 1; r <= kRows; ++r) {
                p.setCellText(0, r, QStringLiteral("ok"));
                p.setCellText(3, r, QStringLiteral("%1;2;3;4").arg(r));
            }
            p.setCellText(4, 1, QStringLiteral("Vishay"));
        }
        state.ResumeTiming();
    }
}

void BM_Tool(benchmark::State &state, const Tool &tool)
{
    Workbook &b = book();
    Page &p = b.page(0);
    int count = 0;
    for (auto _ : state) {
        count = tool.run(p);
        state.PauseTiming();
        b.history().undo();
        state.ResumeTiming();
    }
    state.counters["records"] = count;
    state.counters["history_cells"] = double(b.history().changeCount());
}

void BM_Undo(benchmark::State &state, const Tool &tool)
{
    Workbook &b = book();
    Page &p = b.page(0);
    for (auto _ : state) {
        state.PauseTiming();
        tool.run(p);
        state.ResumeTiming();
        b.history().undo();
    }
}

// Keeps the real time per iteration of every run by name.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration)
                times[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    book();
    for (const Tool &t : tools()) {
        benchmark::RegisterBenchmark((std::string("bare/") + t.name).c_str(), BM_Bare, t)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1);
        benchmark::RegisterBenchmark((std::string("tool/") + t.name).c_str(), BM_Tool, t)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1);
        benchmark::RegisterBenchmark((std::string("undo/") + t.name).c_str(), BM_Undo, t)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratio to the bare read/write loop over the same cells (target <= 3.0):\n");
    for (const Tool &t : tools()) {
        const auto bare = reporter.times.find(std::string("bare/") + t.name);
        if (bare == reporter.times.end() || bare->second <= 0)
            continue;
        for (const char *kind : {"tool", "undo"}) {
            const auto it = reporter.times.find(std::string(kind) + "/" + t.name);
            if (it != reporter.times.end())
                std::printf("  %-5s %-10s %6.2f\n", kind, t.name, it->second / bare->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
