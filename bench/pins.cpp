// The multiple pin import of a 64-pin sheet over 500 element types (32,000
// pins, one transaction per pin) into a fresh catalogue with forced writes
// on, against the ceiling of that shape measured in the same run: the same
// lookup and INSERT_PIN per pin through our layer, each prepared once,
// committed after every pin. Then a second run of the same import, where
// every pin is unchanged.
//   bench_pins [--benchmark_counters_tabular=true]
// Figures: import_vs_ceiling (pins/s of the import over pins/s of the
// ceiling; target at least 0.8) and second_run_speedup (first run time over
// second run time; target at least 3). BENCH_PINS_TYPES sets a smaller
// number of element types for a quick look.

#include "common/LogSink.h"
#include "db/CatalogueSchema.h"
#include "db/CatalogueSession.h"
#include "db/FbClient.h"
#include "import/PinImport.h"
#include "workbook/Workbook.h"
#include "support/EnginePass.h"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kPins = 64;

int elementTypes()
{
    const int n = qEnvironmentVariableIntValue("BENCH_PINS_TYPES");
    return n > 0 ? n : 500;
}

// A fresh catalogue with one class and `types` element types (keys 1:1000
// on), forced writes on as a user's catalogue has them.
QString freshCatalogue(QTemporaryDir &dir, const QString &name, int types)
{
    const QString file = dir.filePath(name);
    catalogue::createCatalogue(file, false, fb::CreateOptions{8192, false});
    {
        fb::Database db;
        db.open(file, "SYSDBA");
        fb::Transaction tr(db);
        tr.start();
        db.executeImmediate(tr, "INSERT INTO T_CLASS (DBID, ID, S_NAME) VALUES (1, 1, 'Bench')");
        tr.commit();
        tr.start();
        fb::Query q(db, tr);
        q.setSql("INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, S_TYPENAME) VALUES (1, :ID, 1, 1, :N)");
        for (int i = 0; i < types; ++i) {
            q.paramByName("ID").setInteger(1000 + i);
            q.paramByName("N").setString(QStringLiteral("ET-%1").arg(i));
            q.execute();
        }
        tr.commit();
        db.close();
    }
    fb::Database::setForcedWrites(file, "SYSDBA", true);
    return file;
}

class CountingLog : public LogSink {
public:
    void AddLog(int kind, int, const QString &) override { errors += kind == lekError; ++entries; }
    int entries = 0;
    int errors = 0;
};

class YesPrompter : public PinImportPrompter {
public:
    bool confirm(const QString &) override { return true; }
    void showError(const QString &, const QString &text) override { ++errors; qWarning("%s", qPrintable(text)); }
    bool chooseMultipleImport() override { return true; }
    bool selectElementType(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, TElementTypeSelection &) override
    {
        return false;
    }
    int errors = 0;
};

double ceilingSeconds(const QString &file, int types)
{
    fb::Database db;
    db.open(file, "SYSDBA");
    fb::Transaction tr(db);
    fb::Query select(db, tr), insert(db, tr);
    select.setSql("SELECT FIRST 1 SKIP 0 DBID, ID, S_NAME, S_DESCRIPTION, V_ASSIGN FROM T_PIN WHERE V_NUM = "
                  ":VAR_V_NUM AND ELEMENTTYPEDBID = :VAR_ELEMENTTYPEDBID AND ELEMENTTYPEID = :VAR_ELEMENTTYPEID;");
    insert.setSql("EXECUTE PROCEDURE INSERT_PIN (:I_ELEMENTTYPEDBID, :I_ELEMENTTYPEID, :I_V_NUM, :I_S_NAME, "
                  ":I_S_DESCRIPTION, :I_V_ASSIGN, :I_V_FLAG, :I_C_TIMESTAMP);");
    const QDateTime now = QDateTime::currentDateTime();
    QElapsedTimer t;
    t.start();
    for (int e = 0; e < types; ++e) {
        for (int p = 1; p <= kPins; ++p) {
            tr.start();
            select.paramByName("VAR_V_NUM").setInteger(p);
            select.paramByName("VAR_ELEMENTTYPEDBID").setInteger(1);
            select.paramByName("VAR_ELEMENTTYPEID").setInteger(1000 + e);
            select.open();
            select.close();
            insert.paramByName("I_ELEMENTTYPEDBID").setInteger(1);
            insert.paramByName("I_ELEMENTTYPEID").setInteger(1000 + e);
            insert.paramByName("I_V_NUM").setInteger(p);
            insert.paramByName("I_S_NAME").setString(QStringLiteral("P%1").arg(p));
            insert.paramByName("I_S_DESCRIPTION").setString(QStringLiteral("Pin %1").arg(p));
            insert.paramByName("I_V_ASSIGN").setInteger(p % 18);
            insert.paramByName("I_V_FLAG").setNull();
            insert.paramByName("I_C_TIMESTAMP").setTimestamp(now);
            insert.execute();
            insert.close();
            tr.commit();
        }
    }
    const double s = t.nsecsElapsed() / 1e9;
    db.close();
    return s;
}

double importSeconds(CatalogueSession &session, Page &page, int types, int &stored)
{
    TOwnedElementTypeList list;
    for (int e = 0; e < types; ++e)
        list.ops().AddElementTypeToETList(QStringLiteral("ET-%1").arg(e), 1, std::uint32_t(1000 + e), QString());
    CountingLog log;
    YesPrompter prompter;
    NoProgress progress;
    PinImportState state{true, 1, 1, 0, 0};
    TPinImport run(ImportContext{&page, &session, &log, &prompter, &progress}, prompter, list.ops(), state);
    QElapsedTimer t;
    t.start();
    stored = run.Run();
    const double s = t.nsecsElapsed() / 1e9;
    if (log.errors || prompter.errors)
        qWarning("the import logged %d errors and showed %d boxes", log.errors, prompter.errors);
    return s;
}

void BM_PinImportAgainstCeiling(benchmark::State &state)
{
    const int types = elementTypes();
    QTemporaryDir dir;
    Workbook book;
    Page &page = book.page(0);
    page.setCellText(0, 0, "Number");
    page.setCellText(1, 0, "Name");
    page.setCellText(2, 0, "Description");
    page.setCellText(3, 0, "Assignment");
    for (int p = 1; p <= kPins; ++p) {
        page.setCellText(0, p, QString::number(p));
        page.setCellText(1, p, QStringLiteral("P%1").arg(p));
        page.setCellText(2, p, QStringLiteral("Pin %1").arg(p));
        page.setCellText(3, p, QString::number(p % 18));
    }
    for (auto _ : state) {
        // Ceiling before and after the import, so that a change of load
        // during the run shows in both.
        const double ceiling1 = ceilingSeconds(freshCatalogue(dir, "ceiling1.fdb", types), types);
        CatalogueSession session;
        session.ConnectDB("SYSDBA", freshCatalogue(dir, "import.fdb", types));
        int first = 0, second = 0;
        const double firstS = importSeconds(session, page, types, first);
        const double secondS = importSeconds(session, page, types, second);
        session.DisconnectDB();
        const double ceiling2 = ceilingSeconds(freshCatalogue(dir, "ceiling2.fdb", types), types);
        const double pins = double(types) * kPins;
        const double ceiling = (ceiling1 + ceiling2) / 2;
        state.counters["pins"] = pins;
        state.counters["stored_first"] = first;
        state.counters["stored_second"] = second;
        state.counters["ceiling1_s"] = ceiling1;
        state.counters["ceiling2_s"] = ceiling2;
        state.counters["import_s"] = firstS;
        state.counters["second_s"] = secondS;
        state.counters["import_vs_ceiling"] = ceiling / firstS;
        state.counters["second_run_speedup"] = firstS / secondS;
    }
}
BENCHMARK(BM_PinImportAgainstCeiling)->Iterations(1)->Unit(benchmark::kSecond);

// The multiple pin import of the same sheet over the same element types on
// a catalogue with no index beyond the primary keys, once with only those
// element types and once with 100,000 element types in all, the others with
// two pins each; forced writes off, so that the lookups are not hidden
// behind the disk. The two runs alternate, round after round.
// Figure: at100k_vs_empty (seconds with 100,000 over seconds without the
// others; target at most 1.3), median with the lowest and highest round.
// pass_s is the engine alone reading T_PIN once for the pins of the work
// list (a count, nothing sent back): without an index on the element type no
// import can learn which pins exist with less, so floor_vs_empty =
// (empty + pass) / empty is the least at100k_vs_empty it can reach.
// BENCH_PINS_SCALE_ROUNDS sets the number of rounds (default 3); the machine
// is noisy, more rounds give steadier medians.
QString keysOnlyCatalogue(QTemporaryDir &dir, const QString &name, int types, int others)
{
    const QString file = dir.filePath(name);
    catalogue::createCatalogue(file, false, fb::CreateOptions{8192, false});
    catalogue::dropSecondaryIndexes(file);
    fb::Database db;
    db.open(file, "SYSDBA");
    fb::Transaction tr(db);
    tr.start();
    db.executeImmediate(tr, "INSERT INTO T_CLASS (DBID, ID, S_NAME) VALUES (1, 1, 'Bench')");
    db.executeImmediate(tr, QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < %1) DO BEGIN "
                                           "INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, S_TYPENAME) "
                                           "VALUES (1, 1000 + :i, 1, 1, 'ET-' || :i); i = i + 1; END END")
                                .arg(types));
    db.executeImmediate(tr, QStringLiteral(
        "EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < %1) DO BEGIN "
        "INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, S_TYPENAME) VALUES (1, 1000000 + :i, 1, 1, "
        "'OTHER-' || :i); "
        "INSERT INTO T_PIN (DBID, ID, ELEMENTTYPEDBID, ELEMENTTYPEID, V_NUM, S_NAME) VALUES (1, 5000000 + 2 * :i, 1, "
        "1000000 + :i, 1, 'A'); "
        "INSERT INTO T_PIN (DBID, ID, ELEMENTTYPEDBID, ELEMENTTYPEID, V_NUM, S_NAME) VALUES (1, 5000001 + 2 * :i, 1, "
        "1000000 + :i, 2, 'K'); "
        "i = i + 1; END END").arg(others));
    tr.commit();
    db.close();
    return file;
}

void BM_PinsKeysOnlyScale(benchmark::State &state)
{
    const int asked = qEnvironmentVariableIntValue("BENCH_PINS_SCALE_TYPES");
    const int types = asked > 0 ? asked : 100;
    QTemporaryDir dir;
    Workbook book;
    Page &page = book.page(0);
    for (int p = 1; p <= kPins; ++p) {
        page.setCellText(0, p, QString::number(p));
        page.setCellText(1, p, QStringLiteral("P%1").arg(p));
        page.setCellText(2, p, QStringLiteral("Pin %1").arg(p));
        page.setCellText(3, p, QString::number(p % 18));
    }
    page.setCellText(0, 0, "Number");
    page.setCellText(1, 0, "Name");
    page.setCellText(2, 0, "Description");
    page.setCellText(3, 0, "Assignment");
    const QString empty = keysOnlyCatalogue(dir, "empty.fdb", types, 0);
    const QString full = keysOnlyCatalogue(dir, "full.fdb", types, 100000 - types);
    std::vector<double> emptyS, fullS, ratio, pass, floor, passAt;
    for (auto _ : state) {
        const int askedRounds = qEnvironmentVariableIntValue("BENCH_PINS_SCALE_ROUNDS");
        for (int round = 0; round < (askedRounds > 0 ? askedRounds : 3); ++round) {
            for (const auto &[tmpl, out] : {std::pair{empty, &emptyS}, std::pair{full, &fullS}}) {
                const QString file = freshCopy(tmpl, dir, QStringLiteral("run.fdb"));
                CatalogueSession session;
                session.ConnectDB("SYSDBA", file);
                int stored = 0;
                out->push_back(importSeconds(session, page, types, stored));
                if (stored != types * kPins)
                    state.counters["wrong_count"] = stored;
                session.DisconnectDB();
            }
            ratio.push_back(fullS.back() / emptyS.back());
            // One pass of the engine over T_PIN for the work list's element
            // types, as the import's read of their pins makes it.
            pass.push_back(passSeconds(full, dir,
                                       QStringLiteral("SELECT COUNT(*) FROM T_PIN WHERE ELEMENTTYPEDBID = 1 AND "
                                                      "ELEMENTTYPEID BETWEEN 1000 AND %1")
                                           .arg(1000 + types - 1)));
            floor.push_back((emptyS.back() + pass.back()) / emptyS.back());
            passAt.push_back(pass.back());
        }
    }
    std::vector<double> sorted = ratio;
    std::sort(sorted.begin(), sorted.end());
    state.counters["pins"] = double(types) * kPins;
    state.counters["empty_s"] = emptyS[emptyS.size() / 2];
    state.counters["at100k_s"] = fullS[fullS.size() / 2];
    state.counters["at100k_vs_empty"] = sorted[sorted.size() / 2];
    state.counters["at100k_vs_empty_lo"] = sorted.front();
    state.counters["at100k_vs_empty_hi"] = sorted.back();
    std::sort(pass.begin(), pass.end());
    std::sort(floor.begin(), floor.end());
    state.counters["pass_s"] = pass[pass.size() / 2];
    state.counters["floor_vs_empty"] = floor[floor.size() / 2];
    std::vector<double> overFloor;
    for (size_t i = 0; i < fullS.size(); ++i)
        overFloor.push_back((fullS[i] / emptyS[i]) / ((emptyS[i] + passAt[i]) / emptyS[i]));
    std::sort(overFloor.begin(), overFloor.end());
    state.counters["at100k_vs_floor"] = overFloor[overFloor.size() / 2];
}
BENCHMARK(BM_PinsKeysOnlyScale)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
