// The element type import of 1,000 rows x 5 values into a class that already
// holds 0, 20,000 or 100,000 element types, on a catalogue with no index
// beyond the primary keys, and the same import at 0 and at 100,000 on our
// own catalogue (with its indexes), forced writes off. The five imports run in turn, round
// after round, so that a change of load on the machine falls on all of them.
//   bench_import_scale [--benchmark_counters_tabular=true]
// Figures: at100k_vs_at0 (keys-only, seconds at 100,000 over seconds at 0;
// target at most 1.3) and keys_vs_ours_at0 (target at most 1.2), each the
// median of the rounds, with the lowest and highest round beside it.
// ours_at100k_vs_at0 is the same ratio on our catalogue, whose index on the
// upper case of the names lets the import read only the sheet's names: it
// should stay near 1.
// pass_100k_s is the engine alone reading the class once on the 100,000
// catalogue (a count, nothing sent back): no lookup can learn that a name is
// new with less, so floor_at100k_vs_at0 = (keys_0 + pass) / keys_0 is the
// least at100k_vs_at0 that any import which reads the catalogue can reach.
// fetch_100k_s is the engine sending the class's rows out as the import's
// read asks for them (key, name, record version), each fetched and dropped;
// floor_fetch_at100k_vs_at0 = (keys_0 + fetch) / keys_0 is the least for an
// import that reads the names into memory, and at100k_vs_fetch_floor the
// measured ratio over it. KEY_lookup_s, KEY_write_s and KEY_commit_s say
// where each import's time went (the figures of kestrel-import --stats).
// BENCH_SCALE_ROUNDS sets the number of rounds (default 3).
// OtherShapeRows: 1,000 and 5,000 rows x 5 values into an empty class of a
// catalogue made by another program (support/CatalogueShape.h), without and
// with the name index the program offers, one transaction per row, forced
// writes off. rows5k_vs_rows1k (and indexed_rows5k_vs_rows1k) is the time of
// 5,000 over the time of 1,000: about 5 when the import is linear.

#include "common/LogSink.h"
#include "db/CatalogueSchema.h"
#include "db/CatalogueSession.h"
#include "db/FbClient.h"
#include "import/ElementTypeImport.h"
#include "workbook/Workbook.h"
#include "support/CatalogueShape.h"
#include "support/EnginePass.h"
#include "db/NameIndexes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 1000;
constexpr int kValues = 5;

// A template catalogue: the demo rows (units), class Bench 1:100 with
// `types` element types, keys-only or ours.
QString makeTemplate(QTemporaryDir &dir, bool keysOnly, int types)
{
    const QString file = dir.filePath(QStringLiteral("t-%1-%2.fdb").arg(keysOnly ? "keys" : "ours").arg(types));
    catalogue::createCatalogue(file, true, fb::CreateOptions{8192, false});
    if (keysOnly)
        catalogue::dropSecondaryIndexes(file);
    fb::Database db;
    db.open(file, "SYSDBA");
    fb::Transaction tr(db);
    tr.start();
    db.executeImmediate(tr, "INSERT INTO T_CLASS (DBID, ID, S_NAME) VALUES (1, 100, 'Bench')");
    db.executeImmediate(tr, QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < %1) DO BEGIN "
                                           "INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, S_TYPENAME) "
                                           "VALUES (1, NEXT VALUE FOR GEN_T_ELEMENT_TYPE, 1, 100, 'OLD-' || :i); "
                                           "i = i + 1; END END")
                                .arg(types));
    tr.commit();
    db.close();
    return file;
}

class NullLog : public LogSink {
public:
    void AddLog(int kind, int, const QString &) override { errors += kind == lekError; }
    int errors = 0;
};

void fillSheet(Page &p, int rows = kRows)
{
    const char *fixed[] = {"NAME", "MARKING", "DESCRIPTION", "CASE", "MAKER"};
    for (int c = 0; c < 5; ++c)
        p.setCellText(c, 0, QString::fromLatin1(fixed[c]));
    const char *headers[] = {"VR|Voltage|V|||F", "IR|Current|A|||F", "PW|Power|W|||F", "TC|Tempco||||S", "NT|Note||||"};
    for (int k = 0; k < kValues; ++k)
        p.setCellText(5 + k, 0, QString::fromLatin1(headers[k]));
    for (int r = 1; r <= rows; ++r) {
        p.setCellText(0, r, QStringLiteral("NEW-%1").arg(r));
        for (int k = 0; k < kValues; ++k)
            p.setCellText(5 + k, r, QString::number(1 + (r * 7 + k) % 100 / 10.0));
    }
}

double importSeconds(const QString &templateFile, QTemporaryDir &dir, Page &page, int &errors, ImportStats &stats,
                     int rows = kRows)
{
    const QString file = freshCopy(templateFile, dir, QStringLiteral("run.fdb"));
    CatalogueSession session;
    session.ConnectDB("SYSDBA", file);
    NullLog log;
    TDataList list;
    OwnRecords(list);
    TImportTotals totals;
    ImportContext ctx{&page, &session, &log, nullptr, nullptr, &stats};
    QElapsedTimer t;
    t.start();
    RunElementTypeImport(ctx, list, TImportClass{1, 100, "Bench"}, TImportOptions{}, totals);
    const double s = t.nsecsElapsed() / 1e9;
    errors += log.errors + (totals.FTotalItemsImported == kValues + rows * (1 + kValues) ? 0 : 1);
    list.Clear();
    session.DisconnectDB();
    return s;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_ImportScale(benchmark::State &state)
{
    QTemporaryDir dir;
    Workbook book;
    book.clearAll();
    Page &page = book.addPage("Bench");
    fillSheet(page);
    const int asked = qEnvironmentVariableIntValue("BENCH_SCALE_ROUNDS");
    const int rounds = asked > 0 ? asked : 3;
    struct Config {
        const char *name;
        bool keysOnly;
        int types;
        QString file;
        std::vector<double> seconds;
        ImportStats stats;
    };
    std::vector<Config> configs = {{"keys_0", true, 0, {}, {}, {}},
                                   {"keys_20k", true, 20000, {}, {}, {}},
                                   {"keys_100k", true, 100000, {}, {}, {}},
                                   {"ours_0", false, 0, {}, {}, {}},
                                   {"ours_100k", false, 100000, {}, {}, {}}};
    for (Config &c : configs)
        c.file = makeTemplate(dir, c.keysOnly, c.types);
    int errors = 0;
    std::vector<double> pass, fetch;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (Config &c : configs)
                c.seconds.push_back(importSeconds(c.file, dir, page, errors, c.stats));
            // One pass of the engine over the class, as the import's read of
            // its names makes it.
            pass.push_back(passSeconds(configs[2].file, dir,
                                       "SELECT COUNT(*) FROM T_ELEMENT_TYPE WHERE CLASSDBID = 1 AND CLASSID = 100"));
            fetch.push_back(fetchSeconds(configs[2].file, dir,
                                         "SELECT DBID, ID, S_TYPENAME, RDB$RECORD_VERSION AS V FROM T_ELEMENT_TYPE "
                                         "WHERE CLASSDBID = 1 AND CLASSID = 100"));
        }
    }
    for (const Config &c : configs) {
        state.counters[QStringLiteral("%1_s").arg(c.name).toStdString()] = median(c.seconds);
        // Where the time went, summed over the rounds.
        for (auto [what, ns] : {std::pair{"lookup", c.stats.lookupNs}, std::pair{"write", c.stats.writeNs},
                                std::pair{"commit", c.stats.commitNs}})
            state.counters[QStringLiteral("%1_%2_s").arg(c.name, what).toStdString()] = ns / 1e9 / rounds;
    }
    std::vector<double> at100k, keysVsOurs, oursAt100k;
    for (size_t i = 0; i < configs[0].seconds.size(); ++i) {
        at100k.push_back(configs[2].seconds[i] / configs[0].seconds[i]);
        keysVsOurs.push_back(configs[0].seconds[i] / configs[3].seconds[i]);
        oursAt100k.push_back(configs[4].seconds[i] / configs[3].seconds[i]);
    }
    auto range = [&](const char *name, const std::vector<double> &v) {
        state.counters[name] = median(v);
        state.counters[std::string(name) + "_lo"] = *std::min_element(v.begin(), v.end());
        state.counters[std::string(name) + "_hi"] = *std::max_element(v.begin(), v.end());
    };
    range("at100k_vs_at0", at100k);
    std::vector<double> at20k;
    for (size_t i = 0; i < configs[0].seconds.size(); ++i)
        at20k.push_back(configs[1].seconds[i] / configs[0].seconds[i]);
    range("at20k_vs_at0", at20k);
    range("keys_vs_ours_at0", keysVsOurs);
    range("ours_at100k_vs_at0", oursAt100k);
    std::vector<double> floor;
    for (size_t i = 0; i < pass.size(); ++i)
        floor.push_back((configs[0].seconds[i] + pass[i]) / configs[0].seconds[i]);
    state.counters["pass_100k_s"] = median(pass);
    range("floor_at100k_vs_at0", floor);
    std::vector<double> fetchFloor, overFetchFloor;
    for (size_t i = 0; i < fetch.size(); ++i) {
        fetchFloor.push_back((configs[0].seconds[i] + fetch[i]) / configs[0].seconds[i]);
        overFetchFloor.push_back(at100k[i] / fetchFloor.back());
    }
    state.counters["fetch_100k_s"] = median(fetch);
    range("floor_fetch_at100k_vs_at0", fetchFloor);
    range("at100k_vs_fetch_floor", overFetchFloor);
    state.counters["errors"] = errors;
}
BENCHMARK(BM_ImportScale)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_OtherShapeRows(benchmark::State &state)
{
    QTemporaryDir dir;
    const int asked = qEnvironmentVariableIntValue("BENCH_SCALE_ROUNDS");
    const int rounds = asked > 0 ? asked : 3;
    // Empty class Bench 1:100, without and with the name index.
    QString templates[2];
    for (const bool indexed : {false, true}) {
        QString &file = templates[indexed];
        file = dir.filePath(QStringLiteral("other-%1.fdb").arg(indexed));
        catalogueshape::createOtherProgramCatalogue(file, true);
        fb::Database db;
        db.open(file, "SYSDBA");
        fb::Transaction tr(db);
        tr.start();
        db.executeImmediate(tr, "INSERT INTO T_CLASS (DBID, ID, S_NAME) VALUES (1, 100, 'Bench')");
        tr.commit();
        if (indexed)
            nameindex::create(db);
        db.close();
    }
    Workbook small, large;
    small.clearAll();
    large.clearAll();
    fillSheet(small.addPage("Bench"), 1000);
    fillSheet(large.addPage("Bench"), 5000);
    std::vector<double> seconds[2][2]; // [indexed][large]
    ImportStats stats[2][2];
    int errors = 0;
    for (auto _ : state)
        for (int round = 0; round < rounds; ++round)
            for (const bool indexed : {false, true})
                for (const bool big : {false, true})
                    seconds[indexed][big].push_back(importSeconds(templates[indexed], dir,
                                                                  *(big ? large : small).activePage(), errors,
                                                                  stats[indexed][big], big ? 5000 : 1000));
    for (const bool indexed : {false, true}) {
        const std::string name = indexed ? "indexed_" : "";
        std::vector<double> r;
        for (size_t i = 0; i < seconds[indexed][0].size(); ++i)
            r.push_back(seconds[indexed][1][i] / seconds[indexed][0][i]);
        state.counters[name + "rows5k_vs_rows1k"] = median(r);
        state.counters[name + "rows5k_vs_rows1k_lo"] = *std::min_element(r.begin(), r.end());
        state.counters[name + "rows5k_vs_rows1k_hi"] = *std::max_element(r.begin(), r.end());
        for (const bool big : {false, true}) {
            const std::string at = name + (big ? "rows5k" : "rows1k");
            state.counters[at + "_s"] = median(seconds[indexed][big]);
            state.counters[at + "_lookup_s"] = stats[indexed][big].lookupNs / 1e9 / rounds;
        }
    }
    state.counters["errors"] = errors;
}
BENCHMARK(BM_OtherShapeRows)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
