// Several imports at once into one class of a server catalogue, from sheets
// that overlap: every element type name stored once, every value once, the
// base parameters once, pins once, and the logs and totals of each run
// adding up to exactly what is stored.
#include "db/FbClient.h"
#include "workbook/Workbook.h"
#include "support/CliRun.h"
#include "support/QtPrinters.h"
#include "support/ServerCatalogueTest.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int kNames = 90;
constexpr int kImporters = 4;
constexpr int kRowsEach = 45;
const char *const kHeader[] = {"QA|Alpha|Ohm|alpha|2|F", "QB|Beta|%|beta|14|F", "QC|Gamma|W|gamma|3|F",
                               "QD|Delta|V|delta|3|F"};

QString typeName(int i) { return QStringLiteral("TEAM-%1").arg(i, 4, 10, QLatin1Char('0')); }
// The same value for a name and column whoever imports it.
double valueOf(int name, int column) { return name * 10 + column + 1; }

// Importer k reads a window of the names that overlaps its neighbours' and
// leaves column k empty, so that a later importer adds what an earlier one
// did not have.
struct Sheet {
    QString file;
    QSet<QString> cells; // "TEAM-0001|QA" for each value it holds
};

Sheet writeSheet(const QString &dir, int k)
{
    Workbook book;
    book.clearAll();
    Page &p = book.addPage("Team");
    const QStringList fixed = {"Name", "Marking", "Description", "Case", "Maker"};
    for (int c = 0; c < fixed.size(); ++c)
        p.setCellText(c, 0, fixed[c]);
    for (int c = 0; c < 4; ++c)
        p.setCellText(5 + c, 0, QString::fromLatin1(kHeader[c]));
    Sheet s;
    for (int row = 1; row <= kRowsEach; ++row) {
        const int name = (k * kRowsEach / 2 + row - 1) % kNames;
        p.setCellText(0, row, typeName(name));
        for (int c = 0; c < 4; ++c) {
            if (c == k % 4)
                continue;
            p.setCellText(5 + c, row, QString::number(valueOf(name, c)));
            s.cells.insert(typeName(name) + "|" + QString::fromLatin1(kHeader[c]).section('|', 0, 0));
        }
    }
    s.file = dir + QStringLiteral("/team%1.xls").arg(k);
    book.saveToFile(s.file);
    return s;
}

struct ToolRun {
    bool finished = false;
    bool crashed = false;
    int exitCode = -1;
    QStringList out;
    QString err;
};

QString textOf(const QString &line) { return line.mid(logPosStart(line) + 10); }

// Starts every argument list at once and waits for all. Each program writes
// into files of its own: a pipe that nobody reads while another program is
// waited for would fill up and stop the program writing it, holding its
// locks, and the others would wait on those.
std::vector<ToolRun> runTogether(const QString &dir, const QString &program, const std::vector<QStringList> &argLists,
                                 const QString &password)
{
    std::vector<std::unique_ptr<QProcess>> ps;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ISC_PASSWORD", password);
    for (size_t k = 0; k < argLists.size(); ++k) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setStandardOutputFile(dir + QStringLiteral("/run%1.out").arg(k));
        p->setStandardErrorFile(dir + QStringLiteral("/run%1.err").arg(k));
        p->start(program, argLists[k]);
        ps.push_back(std::move(p));
    }
    std::vector<ToolRun> runs;
    for (size_t k = 0; k < ps.size(); ++k) {
        QProcess &p = *ps[k];
        ToolRun r;
        r.finished = p.waitForFinished(300000);
        r.crashed = p.exitStatus() != QProcess::NormalExit;
        if (r.finished && !r.crashed)
            r.exitCode = p.exitCode();
        if (!r.finished) {
            p.kill();
            p.waitForFinished();
        }
        QFile out(dir + QStringLiteral("/run%1.out").arg(k)), err(dir + QStringLiteral("/run%1.err").arg(k));
        if (out.open(QIODevice::ReadOnly))
            r.out = QString::fromLocal8Bit(out.readAll()).split('\n', Qt::SkipEmptyParts);
        if (err.open(QIODevice::ReadOnly))
            r.err = QString::fromLocal8Bit(err.readAll());
        if (!r.finished || r.crashed)
            r.err += p.errorString();
        runs.push_back(r);
    }
    return runs;
}

int countLines(const ToolRun &r, const QString &start)
{
    int n = 0;
    for (const QString &line : r.out)
        n += textOf(line).startsWith(start) ? 1 : 0;
    return n;
}

int total(const ToolRun &r, const QString &label)
{
    for (const QString &line : r.out)
        if (textOf(line).startsWith(label))
            return textOf(line).mid(label.size()).toInt();
    return -1;
}

QString program() { return qEnvironmentVariable("KL_BUILD_DIR") + "/cli/kestrel-import"; }

class ConcurrentImportTest : public ServerCatalogueTest {
protected:
    QStringList column(const QString &select)
    {
        fb::Database db;
        db.open(remote, "SYSDBA", server->password);
        fb::Transaction tr(db);
        fb::Query q(db, tr);
        tr.start();
        q.setSql(select);
        QStringList out;
        for (q.open(); !q.eof(); q.next())
            out << q.fieldByName(q.fieldName(0)).asString();
        q.close();
        tr.commit();
        return out;
    }
};

} // namespace

TEST_F(ConcurrentImportTest, OverlappingSheetsStoreEachNameAndValueOnce)
{
    std::vector<Sheet> sheets;
    std::vector<QStringList> args;
    QSet<QString> expectedCells, expectedNames;
    for (int k = 0; k < kImporters; ++k) {
        sheets.push_back(writeSheet(dir.path(), k));
        expectedCells += sheets.back().cells;
        args.push_back({"elements", remote, sheets.back().file, "--class", "Resistors"});
        // Half of them commit groups of rows, holding the class longer.
        if (k % 2 == 1)
            args.back() << "--rows-per-commit" << "7";
    }
    for (const QString &cell : std::as_const(expectedCells))
        expectedNames.insert(cell.section('|', 0, 0));

    const std::vector<ToolRun> runs = runTogether(dir.path(), program(), args, server->password);

    int createdTypes = 0, createdValues = 0, createdBaseParams = 0, imported = 0;
    for (size_t k = 0; k < runs.size(); ++k) {
        SCOPED_TRACE(k);
        const ToolRun &r = runs[k];
        ASSERT_TRUE(r.finished && !r.crashed) << r.err.toStdString();
        // Nothing may go wrong: the runs wait for each other.
        EXPECT_EQ(countLines(r, "ERROR"), 0) << r.out.filter("ERROR").join('\n').toStdString();
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        createdTypes += countLines(r, "Add new Element Type in DB");
        createdValues += countLines(r, "Add new Param");
        createdBaseParams += countLines(r, "Add new Base Param in DB");
        // Each run's total is what its own log says it stored.
        const int runImported = total(r, "Total Items imported: ");
        ASSERT_GE(runImported, 0) << r.out.join(QLatin1Char(10)).toStdString() << r.err.toStdString();
        EXPECT_EQ(runImported, countLines(r, "Add new Element Type in DB") + countLines(r, "Add new Param") +
                                   countLines(r, "Add new Base Param in DB"));
        imported += runImported;
    }

    const QString cls = "CLASSDBID = 1 AND CLASSID = 1";
    EXPECT_EQ(column("SELECT UPPER(S_TYPENAME) FROM T_ELEMENT_TYPE WHERE " + cls +
                     " GROUP BY 1 HAVING COUNT(*) > 1"),
              QStringList());
    QStringList names = column("SELECT S_TYPENAME FROM T_ELEMENT_TYPE WHERE S_TYPENAME STARTING WITH 'TEAM-'");
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()), expectedNames);
    EXPECT_EQ(createdTypes, names.size());

    EXPECT_EQ(column("SELECT COUNT(*) FROM T_BASE_PARAM WHERE " + cls + " AND UPID IN ('QA', 'QB', 'QC', 'QD')"),
              QStringList{"4"});
    EXPECT_EQ(createdBaseParams, 4);

    // Every value once, with the sheet's value, and nothing else.
    const QStringList stored = column(
        "SELECT ET.S_TYPENAME || '|' || P.UPID || '|' || CAST(P.V_TYPEVAL AS INTEGER) FROM T_PARAM P JOIN "
        "T_ELEMENT_TYPE ET ON ET.DBID = P.ELEMENTTYPEDBID AND ET.ID = P.ELEMENTTYPEID WHERE ET.S_TYPENAME STARTING "
        "WITH 'TEAM-'");
    QSet<QString> storedCells;
    for (const QString &s : stored) {
        const QString cell = s.section('|', 0, 1);
        EXPECT_FALSE(storedCells.contains(cell)) << "stored twice: " << cell.toStdString();
        storedCells.insert(cell);
        const int name = cell.mid(5, 4).toInt();
        const int col = QString("ABCD").indexOf(cell.section('|', 1).at(1));
        EXPECT_EQ(s.section('|', 2).toInt(), int(valueOf(name, col))) << s.toStdString();
    }
    EXPECT_EQ(storedCells, expectedCells);
    EXPECT_EQ(createdValues, stored.size());
    EXPECT_EQ(imported, createdTypes + createdValues + createdBaseParams);
}

TEST_F(ConcurrentImportTest, PinImportsOfOneElementTypeStoreEachPinOnce)
{
    // Three runs over pins 1 to 40; the third names them differently, so
    // whichever runs after it updates them back, and the pins end with one
    // of the two names each, never twice.
    constexpr int kPins = 40;
    auto writePins = [&](const QString &name, const QString &prefix) {
        Workbook book;
        book.clearAll();
        Page &p = book.addPage("Pins");
        for (int c = 0; c < 4; ++c)
            p.setCellText(c, 0, QStringList{"Num", "Name", "Description", "Assign"}[c]);
        for (int i = 1; i <= kPins; ++i) {
            p.setCellText(0, i, QString::number(i));
            p.setCellText(1, i, prefix + QString::number(i));
            p.setCellText(3, i, "1");
        }
        const QString file = dir.filePath(name);
        book.saveToFile(file);
        return file;
    };
    const QString sheet = writePins("pins.xls", "P"), renamed = writePins("renamed.xls", "R");
    const QString pinsOf = "FROM T_PIN P JOIN T_ELEMENT_TYPE ET ON ET.DBID = P.ELEMENTTYPEDBID AND ET.ID = "
                           "P.ELEMENTTYPEID WHERE ET.S_TYPENAME = 'LM358D'";
    const int before = column("SELECT COUNT(*) " + pinsOf + " AND V_NUM <= 40").value(0).toInt();
    const QStringList base = {"pins", remote, "--class", "Operational amplifiers", "--element", "LM358D"};
    auto argsFor = [&](const QString &file, bool grouped) {
        QStringList a = base;
        a.insert(2, file);
        if (grouped)
            a << "--rows-per-commit" << "6";
        return a;
    };
    const std::vector<ToolRun> runs = runTogether(
        dir.path(), program(), {argsFor(sheet, false), argsFor(sheet, true), argsFor(renamed, false)},
        server->password);
    int added = 0;
    for (const ToolRun &r : runs) {
        ASSERT_TRUE(r.finished && !r.crashed) << r.err.toStdString();
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(countLines(r, "ERROR"), 0);
        added += int(std::count_if(r.out.begin(), r.out.end(), [](const QString &l) { return l.endsWith("add in DB"); }));
    }
    EXPECT_EQ(column("SELECT V_NUM " + pinsOf + " GROUP BY V_NUM HAVING COUNT(*) > 1"), QStringList());
    EXPECT_EQ(column("SELECT COUNT(*) " + pinsOf + " AND V_NUM <= 40"), QStringList{QString::number(kPins)});
    // Exactly one run added each pin that was missing; the others found it.
    EXPECT_EQ(added, kPins - before);
    // Every pin carries a name one of the sheets gave it.
    for (const QString &pin : column("SELECT V_NUM || '|' || S_NAME " + pinsOf + " AND V_NUM <= 40")) {
        const QString num = pin.section('|', 0, 0), name = pin.section('|', 1);
        EXPECT_TRUE(name == "P" + num || name == "R" + num) << pin.toStdString();
    }
}
