// Pin count verification of a class with 20,000 element types of 16 pins
// each, against the time of one prepared select measured in the same run
// (the lookup of one element type with its package by key, prepared once,
// opened, read and closed again and again in one transaction).
//   bench_verify [--benchmark_counters_tabular=true]
// Figure: selects_per_element_type (time per element type of the
// verification over the time of one select; target at most 4).

#include "common/LogSink.h"
#include "db/CatalogueSchema.h"
#include "db/CatalogueSession.h"
#include "db/FbClient.h"
#include "import/PinVerify.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kTypes = 20000;
constexpr int kPins = 16;

QString makeCatalogue(QTemporaryDir &dir)
{
    const QString file = dir.filePath("verify.fdb");
    catalogue::createCatalogue(file, false, fb::CreateOptions{8192, false});
    fb::Database db;
    db.open(file, "SYSDBA");
    fb::Transaction tr(db);
    tr.start();
    db.executeImmediate(tr, "INSERT INTO T_CLASS (DBID, ID, S_NAME) VALUES (1, 1, 'Bench')");
    db.executeImmediate(tr, "INSERT INTO T_CASE (DBID, ID, S_TYPENAME, V_PINCOUNT) VALUES (1, 1, 'QFN-16', 16)");
    db.executeImmediate(tr, QStringLiteral(
        "EXECUTE BLOCK AS DECLARE e INTEGER = 0; DECLARE p INTEGER; BEGIN "
        "WHILE (e < %1) DO BEGIN "
        "  INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, CASEDBID, CASEID, S_TYPENAME) "
        "  VALUES (1, :e + 1, 1, 1, 1, 1, 'ET-' || :e); "
        "  p = 1; "
        "  WHILE (p <= %2) DO BEGIN "
        "    INSERT INTO T_PIN (DBID, ID, ELEMENTTYPEDBID, ELEMENTTYPEID, V_NUM, S_NAME) "
        "    VALUES (1, :e * %2 + :p, 1, :e + 1, :p, 'P' || :p); "
        "    p = p + 1; "
        "  END "
        "  e = e + 1; "
        "END END").arg(kTypes).arg(kPins));
    tr.commit();
    db.close();
    return file;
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

} // namespace

BENCHMARK_MAIN();
