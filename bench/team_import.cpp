// The element type import through a Firebird server on this machine: 2,000
// rows x 20 values into one class by 1, 2 and 4 kestrel-import processes at
// once (each its share of the rows), against the same import of one process
// on an embedded catalogue file, in the same run. Forced writes are on, as a
// server's catalogue has them. Also the statements each row sends (counted
// in the Firebird layer on an in-process run) and the commits.
//   bench_team_import
// Figures to compare: rows/s of 1, 2 and 4 importers, and of 1 importer on
// the server against embedded.

#include "common/DataList.h"
#include "db/CatalogueSchema.h"
#include "db/CatalogueSession.h"
#include "import/ElementTypeImport.h"
#include "import/ImportInterfaces.h"
#include "workbook/Workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 2000;
constexpr int kValues = 20;

QString sourceDir() { return QStringLiteral(KL_SOURCE_DIR); }
QString importProgram() { return QStringLiteral(KL_BINARY_DIR) + QStringLiteral("/cli/kestrel-import"); }

// Rows [from, to) of the sheet, as its own workbook.
void writeSheet(const QString &file, int from, int to)
{
    Workbook book;
    book.clearAll();
    Page &p = book.addPage("Bench");
    p.setCellText(0, 0, "Name");
    for (int k = 0; k < kValues; ++k)
        p.setCellText(5 + k, 0, QStringLiteral("B%1|Bench %1|V|bench value %1|3|F").arg(k));
    for (int r = from; r < to; ++r) {
        const int row = r - from + 1;
        p.setCellText(0, row, QStringLiteral("BENCH-%1").arg(r, 5, 10, QLatin1Char('0')));
        for (int k = 0; k < kValues; ++k)
            p.setCellText(5 + k, row, QString::number(r * 0.5 + k));
    }
    book.saveToFile(file);
}

struct Server {
    QString dir, host, password;
};

bool startServer(const QString &dir, Server &s)
{
    QProcess p;
    p.start("bash", {sourceDir() + "/scripts/fbserver.sh", "start", dir});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return false;
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    s.dir = dir;
    s.host = QRegularExpression("FBSERVER_HOST='([^']*)'").match(out).captured(1);
    QFile f(dir + "/password");
    if (!f.open(QIODevice::ReadOnly))
        return false;
    s.password = QString::fromUtf8(f.readLine()).trimmed();
    return !s.host.isEmpty();
}

void stopServer(const Server &s) { QProcess::execute("bash", {sourceDir() + "/scripts/fbserver.sh", "stop", s.dir}); }

// Seconds for `catalogues.size()` processes started together, one sheet each.
double runTogether(const std::vector<QString> &catalogues, const std::vector<QString> &sheets, const QString &password)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ISC_PASSWORD", password);
    std::vector<std::unique_ptr<QProcess>> ps;
    QElapsedTimer t;
    t.start();
    for (size_t i = 0; i < sheets.size(); ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->start(importProgram(), {"elements", catalogues[i], sheets[i], "--class", "Resistors"});
        ps.push_back(std::move(p));
    }
    for (auto &p : ps) {
        p->waitForFinished(-1);
        if (p->exitCode() != 0)
            std::fprintf(stderr, "an importer ended with %d: %s\n", p->exitCode(),
                         p->readAllStandardError().constData());
    }
    return t.elapsed() / 1000.0;
}

// Keeps the run's errors, so that a count that falls short says why.
class CountingLog final : public LogSink {
public:
    void AddLog(int kind, int, const QString &text) override
    {
        if ((kind & 0xFF) == lekError && errors.size() < 5)
            errors.push_back(text);
        errorCount += (kind & 0xFF) == lekError;
    }
    std::vector<QString> errors;
    int errorCount = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    const QString base = work.filePath("base.fdb");
    catalogue::createCatalogue(base, true); // forced writes on
    std::vector<QString> whole{work.filePath("all.xls")};
    writeSheet(whole[0], 0, kRows);

    Server server;
    if (!startServer(work.filePath("server"), server)) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    auto copyOf = [&](const QString &name) {
        const QString f = work.filePath(name);
        QFile::copy(base, f);
        return f;
    };

    std::printf("%-28s %10s %10s\n", "run", "seconds", "rows/s");
    const double embedded = runTogether({copyOf("embedded.fdb")}, whole, QString());
    std::printf("%-28s %10.2f %10.1f\n", "embedded, 1 importer", embedded, kRows / embedded);
    double one = 0;
    for (int n : {1, 2, 4}) {
        std::vector<QString> sheets, catalogues;
        const QString file = copyOf(QStringLiteral("server%1.fdb").arg(n));
        for (int k = 0; k < n; ++k) {
            sheets.push_back(work.filePath(QStringLiteral("part%1of%2.xls").arg(k).arg(n)));
            writeSheet(sheets.back(), k * kRows / n, (k + 1) * kRows / n);
            catalogues.push_back(server.host + ":" + file);
        }
        const double s = runTogether(catalogues, sheets, server.password);
        if (n == 1)
            one = s;
        std::printf("%-28s %10.2f %10.1f\n", qPrintable(QStringLiteral("server, %1 importer(s)").arg(n)), s,
                    kRows / s);
    }
    std::printf("server 1 importer / embedded: %.2fx;  4 importers / 1: see rows/s above\n", embedded / one);

    // Statements per row, counted in the Firebird layer on a run in this
    // process through the server.
    {
        Workbook book;
        book.clearAll();
        book.loadFromFile(whole[0]);
        CatalogueSession session;
        if (session.ConnectDB("SYSDBA", server.host + ":" + copyOf("count.fdb"), server.password)) {
            CountingLog log;
            TDataList list;
            OwnRecords(list);
            TImportTotals totals;
            ImportContext ctx;
            ctx.page = book.activePage();
            ctx.db = &session;
            ctx.log = &log;
            const std::int64_t before = session.MainIBDatabase.executeCount();
            RunElementTypeImport(ctx, list, TImportClass{1, 1, "Resistors"}, TImportOptions{}, totals);
            const double perRow = double(session.MainIBDatabase.executeCount() - before) / kRows;
            std::printf("statements per row: %.2f (and one commit); items stored: %d\n", perRow,
                        totals.FTotalItemsImported);
            const int expected = kRows * (kValues + 1) + kValues;
            if (totals.FTotalItemsImported != expected || log.errorCount) {
                std::fprintf(stderr, "the counting run stored %d items of %d, with %d errors\n",
                             totals.FTotalItemsImported, expected, log.errorCount);
                for (const QString &e : log.errors)
                    std::fprintf(stderr, "  %s\n", qPrintable(e));
                stopServer(server);
                return 1;
            }
        } else {
            std::fprintf(stderr, "the counting run could not connect\n");
            stopServer(server);
            return 1;
        }
    }
    stopServer(server);
    return 0;
}
