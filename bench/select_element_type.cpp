// The Select Element Type dialog on a class of 100,000 element types: the
// first opening (the class read), the second (the kept list), five keys
// typed into the filter, and the memory the kept list takes beside the
// bytes of the names themselves.
//   bench_select_element_type [--benchmark_counters_tabular=true]
// Figures: first_open_ms, first_rows_ms (the dialog shown with rows while
// the rest is read), second_open_ms, filter_key_ms (the slowest of five
// keys), each also as processor time (_cpu_ms); kept_vs_names (bytes kept
// over the names' UTF-16 bytes) and rss_MB (resident memory the first
// opening added, the dialog's own first showing included).

#include "support/ClassCatalogue.h"
#include "support/Resident.h"
#include "support/WidgetBenchMain.h"

#include "db/CatalogueSchema.h"
#include "db/CatalogueSession.h"
#include "db/FbClient.h"
#include "import/ClassElementTypes.h"
#include "import/ufrmSelectElementType.h"
#include "ui/ModalSeam.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <ctime>

namespace {

// Processor time of the whole process (the embedded engine works in it
// too), in ms: on a loaded machine it says what the wall clock cannot.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

constexpr int kTypes = 100000;

// Times the dialog from its creation to its first paint with rows, types
// the filter keys, and closes it.
class Timing : public modal::Runner {
public:
    QElapsedTimer *clock = nullptr;
    double shownMs = 0;
    double rowsAtShow = 0;
    double slowestKeyMs = 0;
    double allReadMs = 0;
    double cpuStart = 0;
    double shownCpuMs = 0;
    double allReadCpuMs = 0;
    double slowestKeyCpuMs = 0;
    bool typeKeys = false;
    int run(QDialog &d) override
    {
        auto &dialog = dynamic_cast<TfrmSelectElementType &>(d);
        dialog.show();
        QApplication::processEvents();
        shownMs = clock->nsecsElapsed() / 1e6;
        shownCpuMs = cpuMs() - cpuStart;
        rowsAtShow = dialog.ElementTypeList_ListView->model()->rowCount();
        while (dialog.loading())
            QApplication::processEvents();
        allReadMs = clock->nsecsElapsed() / 1e6;
        allReadCpuMs = cpuMs() - cpuStart;
        if (typeKeys) {
            for (const char key : QByteArray("g-123")) {
                QElapsedTimer k;
                k.start();
                const double c = cpuMs();
                dialog.Filter_Edit->insert(QString(QLatin1Char(key)));
                QApplication::processEvents();
                slowestKeyMs = std::max(slowestKeyMs, k.nsecsElapsed() / 1e6);
                slowestKeyCpuMs = std::max(slowestKeyCpuMs, cpuMs() - c);
            }
        }
        const QString shots = qEnvironmentVariable("BENCH_SHOTS");
        if (typeKeys && !shots.isEmpty())
            dialog.grab().save(shots + "/select-filtered.png");
        dialog.reject();
        return QDialog::Rejected;
    }
};

void BM_SelectElementType(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = classCatalogue(dir, "types.fdb", kTypes, 0, "BIG-");
    CatalogueSession session;
    session.ConnectDB("SYSDBA", file);
    for (auto _ : state) {
        ClassElementTypes kept;
        Timing timing;
        QElapsedTimer clock;
        timing.clock = &clock;
        modal::setRunner(&timing);
        const long rssBefore = residentKb();
        clock.start();
        timing.cpuStart = cpuMs();
        ShowSelectElementType(session, 1, 1, 0, 0, nullptr, &kept);
        state.counters["first_open_cpu_ms"] = timing.allReadCpuMs;
        state.counters["first_rows_ms"] = timing.shownMs;
        state.counters["first_rows"] = timing.rowsAtShow;
        state.counters["first_open_ms"] = timing.allReadMs;
        state.counters["rss_MB"] = (residentKb() - rssBefore) / 1024.0;

        timing.typeKeys = true;
        clock.start();
        timing.cpuStart = cpuMs();
        ShowSelectElementType(session, 1, 1, 0, 0, nullptr, &kept);
        state.counters["second_open_ms"] = timing.shownMs;
        state.counters["second_open_cpu_ms"] = timing.shownCpuMs;
        state.counters["filter_key_ms"] = timing.slowestKeyMs;
        state.counters["filter_key_cpu_ms"] = timing.slowestKeyCpuMs;
        modal::setRunner(nullptr);

        double nameBytes = 0;
        for (std::uint32_t r = 0; r < std::uint32_t(kept.count()); ++r)
            nameBytes += kept.name(r).size() * 2;
        state.counters["kept_MB"] = kept.bytesHeld() / (1024.0 * 1024.0);
        state.counters["kept_vs_names"] = kept.bytesHeld() / nameBytes;
    }
    session.DisconnectDB();
}
BENCHMARK(BM_SelectElementType)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
