// Load and save speed of the .xls codec on a 20,000 x 20 workbook of mixed
// text and numbers. `bench_xls_codec --make FILE.xls` writes that workbook
// for the whole-process comparisons of bench/compare_xls.sh;
// `bench_xls_codec --page-memory` fills a whole 65,536 x 256 page with short
// texts and prints what it takes.
#include "workbook/Workbook.h"
#include "formats/XlsReader.h"
#include "formats/XlsWriter.h"
#include "support/Resident.h"

#include <QCoreApplication>
#include <QString>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr int Rows = 20000;
constexpr int Cols = 20;

void fill(Workbook &book)
{
    Page &p = book.page(0);
    p.setCaption("Data");
    CellStyle money;
    money.numberFormat = "#,##0.00";
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Cols; ++c) {
            // Each kind covers five of the twenty columns, chosen by c % 4, so columns 0, 4, 8, 12
            // and 16 hold repeated text.
            switch (c % 4) {
            case 0: // text repeated down the column, like part families
                // r % 50 gives each column only 50 distinct strings; for c = 4, r = 123 the text
                // is "Family 4-23".
                p.setCellText(c, r, QStringLiteral("Family %1-%2").arg(c).arg(r % 50));
                break;
            case 1: // unique text
                // For r = 3, c = 1 this is "RC3/1 21 kOhm"; the row and column make every cell
                // differ.
                p.setCellText(c, r, QStringLiteral("RC%1/%2 %3 kOhm").arg(r).arg(c).arg(r * 7 % 1000));
                break;
            case 2: // integers
                p.setCellNumber(c, r, r * 10 + c, QString::number(r * 10 + c));
                break;
            default: { // decimals with a format
                // For r = 1, c = 3 the value is 1.25 + 0.375 = 1.625; each of these cells also
                // gets the money style.
                const double v = r * 1.25 + c / 8.0;
                p.setCellNumber(c, r, v, QString::number(v, 'f', 2));
                p.setCellStyle(c, r, money);
            }
            }
        }
    }
}

const QByteArray &fileBytes()
{
    // The workbook is built and encoded once, on first call, outside any timed loop; BM_Load and
    // BM_Save both read these same bytes.
    static const QByteArray bytes = [] {
        Workbook b;
        fill(b);
        return XlsWriter::toBytes(b);
    }();
    return bytes;
}

void BM_Load(benchmark::State &state)
{
    const QByteArray &bytes = fileBytes();
    // A fresh Workbook each iteration keeps one load's cells from piling onto the next.
    for (auto _ : state) {
        Workbook b;
        XlsReader::readBytes(bytes, b);
        benchmark::DoNotOptimize(b.page(0).rowCount());
    }
    // The rate counter multiplies 400,000 cells by the iteration count and divides by elapsed
    // time.
    state.counters["cells/s"] = benchmark::Counter(double(Rows) * Cols, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_Save(benchmark::State &state)
{
    // The saved book is the one the reader produced, loaded once so that only encoding is timed.
    Workbook b;
    XlsReader::readBytes(fileBytes(), b);
    for (auto _ : state) {
        const QByteArray out = XlsWriter::toBytes(b);
        benchmark::DoNotOptimize(out.size());
    }
    state.counters["cells/s"] = benchmark::Counter(double(Rows) * Cols, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->MinTime(3);

int pageMemory()
{
    // The growth in resident size includes allocator overhead, so it can exceed what memoryUsed
    // reports.
    const long before = residentKb();
    Workbook book;
    Page &p = book.page(0);
    // Short texts of up to 7 characters, most of them different.
    for (int r = 0; r < Page::XlsRows; ++r)
        for (int c = 0; c < Page::XlsCols; ++c)
            p.putText(r, c, CellKind::Text, 0, QString::number(r * 7 + c * 13, 36));
    p.squeeze();
    const long after = residentKb();
    const double cells = double(Page::XlsRows) * Page::XlsCols;
    std::printf("65,536 x 256 page of short texts: %.0f cells, %.1f MB in the page (%.1f bytes a cell), "
                "%.1f MB more resident memory\n",
                cells, double(p.memoryUsed()) / 1e6, double(p.memoryUsed()) / cells, double(after - before) / 1e3);
    // Reading the last cell back shows the page still holds its contents after the measurement.
    std::printf("last cell: %s\n", qPrintable(p.cellText(Page::XlsCols - 1, Page::XlsRows - 1)));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // These modes are checked before benchmark::Initialize sees the arguments.
    if (argc == 2 && std::strcmp(argv[1], "--page-memory") == 0)
        return pageMemory();
    if (argc == 3 && std::strcmp(argv[1], "--make") == 0) {
        Workbook b;
        fill(b);
        b.saveToFile(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
