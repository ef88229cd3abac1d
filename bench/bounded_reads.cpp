// Files that ask for much from few bytes, each against a plain reference
// measured in the same run:
//  - a fraction format ("# ????/????") against "0.00" on the same numbers;
//  - a sheet with one merge over the whole page saved as .xlsx against the
//    same sheet saved as .xls, and 20 overlapping whole-page merges;
//  - .xls files of 2,000 and 20,000 empty sheets (time per sheet should not
//    grow with their number);
//  - the crafted .ods of tests/data (262,144 cells of 32,767 spaces from
//    490 bytes): time and what the page holds.
#include "formats/WorkbookFile.h"
#include "formats/XlsFormat.h"
#include "formats/XlsReader.h"
#include "formats/XlsWriter.h"
#include "formats/XlsxWriter.h"
#include "workbook/Workbook.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int Numbers = 100000;

void formatAll(benchmark::State &state, const char *code)
{
    const XlsFormat::NumberFormat f{QString::fromLatin1(code)};
    const QLocale c = QLocale::c();
    for (auto _ : state)
        for (int i = 0; i < Numbers; ++i)
            benchmark::DoNotOptimize(f.format(i * 0.731 + i / 977.0, c));
    state.counters["cells/s"] = benchmark::Counter(Numbers, benchmark::Counter::kIsIterationInvariantRate);
}
void BM_FormatFraction(benchmark::State &state) { formatAll(state, "# ????/????"); }
void BM_FormatDecimals(benchmark::State &state) { formatAll(state, "0.00"); }
BENCHMARK(BM_FormatFraction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatDecimals)->Unit(benchmark::kMillisecond);

// One text cell and `merges` merges over the whole page.
void mergedBook(Workbook &b, int merges)
{
    b.page(0).setCellText(0, 0, "top left");
    for (int i = 0; i < merges; ++i)
        b.page(0).addMergedRange(QRect(QPoint(0, 0), QPoint(Page::MaxCols - 1 - i, Page::MaxRows - 1 - i)));
}
void BM_SaveWholePageMerges(benchmark::State &state)
{
    Workbook b;
    mergedBook(b, int(state.range(1)));
    const bool xlsx = state.range(0) == 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(xlsx ? XlsxWriter::toBytes(b) : XlsWriter::toBytes(b));
    state.SetLabel(xlsx ? ".xlsx" : ".xls");
}
BENCHMARK(BM_SaveWholePageMerges)->Args({0, 1})->Args({1, 1})->Args({0, 20})->Args({1, 20})->Unit(benchmark::kMillisecond);

void BM_LoadEmptySheets(benchmark::State &state)
{
    const int sheets = int(state.range(0));
    Workbook b;
    b.page(0).setCaption("S0");
    for (int i = 1; i < sheets; ++i)
        b.addPage(QStringLiteral("S%1").arg(i));
    const QByteArray bytes = XlsWriter::toBytes(b);
    for (auto _ : state) {
        Workbook loaded;
        XlsReader::readBytes(bytes, loaded);
        benchmark::DoNotOptimize(loaded.pageCount());
    }
    state.counters["us/sheet"] =
        benchmark::Counter(sheets, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadEmptySheets)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_LoadCraftedOds(benchmark::State &state)
{
    const QString path = QFileInfo(QStringLiteral(__FILE__)).dir().filePath(
        QStringLiteral("../tests/data/xlsx/crafted_repeated_spaces.ods"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        state.SkipWithError("crafted_repeated_spaces.ods not found");
        return;
    }
    const QByteArray bytes = f.readAll();
    size_t held = 0;
    for (auto _ : state) {
        Workbook loaded;
        WorkbookFile::readBytes(bytes, loaded);
        held = loaded.page(0).memoryUsed();
    }
    state.counters["page_MB"] = double(held) / 1e6;
    state.counters["shown_GB"] = 262144.0 * 32767 / 1e9;
}
BENCHMARK(BM_LoadCraftedOds)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
