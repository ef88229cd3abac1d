// An import that commits rows in groups holds the class for the whole group,
// also after the group's first row was refused and rolled back: a second
// import of the same class started meanwhile waits, and then finds what the
// first one created instead of creating it a second time.
#include "CatalogueRows.h"
#include "RunRecorder.h"
#include "import/ElementTypeImport.h"
#include "import/PinImport.h"
#include "workbook/Workbook.h"
#include "support/CliRun.h"
#include "support/QtPrinters.h"
#include "support/ServerCatalogueTest.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

namespace {

constexpr int kRows = 20;

class GroupLockTest : public ServerCatalogueTest {
protected:
    void SetUp() override
    {
        ServerCatalogueTest::SetUp();
        if (HasFatalFailure())
            return;
        // The catalogue refuses one name, as a trigger of its own may.
        testdb::runSql(remote,
                       {"CREATE EXCEPTION E_REFUSED 'refused by the catalogue'",
                        "CREATE TRIGGER REFUSE_TYPE FOR T_ELEMENT_TYPE BEFORE INSERT AS BEGIN "
                        "IF (NEW.S_TYPENAME = 'REFUSED') THEN EXCEPTION E_REFUSED; END",
                        "CREATE TRIGGER REFUSE_PIN FOR T_PIN BEFORE INSERT AS BEGIN "
                        "IF (NEW.S_NAME = 'REFUSED') THEN EXCEPTION E_REFUSED; END"},
                       server->password);
        ASSERT_TRUE(session.ConnectDB(server->user, remote, server->password));
    }
    void TearDown() override
    {
        if (other.state() != QProcess::NotRunning) {
            other.kill();
            other.waitForFinished();
        }
        session.DisconnectDB();
    }

    // True when the class row of (DBID, ID) is locked by another transaction.
    bool classLocked(int dbid, int id)
    {
        fb::Database db;
        db.open(remote, server->user, server->password);
        fb::Transaction tr(db); // not waiting
        fb::Query q(db, tr);
        tr.start();
        bool locked = false;
        try {
            q.setSql(QStringLiteral("SELECT ID FROM T_CLASS WHERE DBID = %1 AND ID = %2 WITH LOCK").arg(dbid).arg(id));
            q.open();
            q.close();
        } catch (const fb::FirebirdError &e) {
            locked = e.lockConflict();
            EXPECT_TRUE(locked) << e.what();
        }
        tr.rollback();
        return locked;
    }

    // Starts kestrel-import with `args` on the catalogue, then returns once
    // it has ended or is seen waiting for a lock (at most a few seconds,
    // less than the time it waits for one).
    void startOther(const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ISC_PASSWORD", server->password);
        other.setProcessEnvironment(env);
        other.setStandardOutputFile(dir.filePath("other.out"));
        other.setStandardErrorFile(dir.filePath("other.err"));
        other.start(cliProgram("kestrel-import"), args);
        ASSERT_TRUE(other.waitForStarted());
        const QString waiting =
            QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS S JOIN MON$ATTACHMENTS A ON A.MON$ATTACHMENT_ID = "
                           "S.MON$ATTACHMENT_ID WHERE A.MON$REMOTE_PID = %1 AND S.MON$STATE = 1 AND "
                           "S.MON$SQL_TEXT CONTAINING 'WITH LOCK'")
                .arg(other.processId());
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 6000 && !other.waitForFinished(50)) {
            if (testdb::queryValue(remote, waiting, server->password).toInt() > 0) {
                sawWaiting = true;
                return;
            }
        }
    }
    // The other run's standard output, once it has ended.
    QString otherOutput()
    {
        EXPECT_TRUE(other.waitForFinished(120000));
        EXPECT_EQ(other.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(other.exitCode(), 0) << fileText("other.err").toStdString();
        return fileText("other.out");
    }
    QString fileText(const QString &name)
    {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Rows of the catalogue as the first run's connection reads them now.
    QStringList column(const QString &select) { return catalogueRows(session, select); }

    CatalogueSession session;
    QProcess other;
    bool sawWaiting = false;
    RecordingLog log;
    ScriptedPrompter prompter;
    StoppingProgress progress;
};

QString typeName(int i) { return QStringLiteral("LOCKED-%1").arg(i, 2, 10, QLatin1Char('0')); }

// Element types with one value each; `refusedFirst` puts the refused name
// before them.
QString writeTypeSheet(const QString &file, bool refusedFirst)
{
    Workbook book;
    book.clearAll();
    Page &p = book.addPage("Types");
    const QStringList fixed = {"Name", "Marking", "Description", "Case", "Maker", "QA|Alpha|Ohm|alpha|2|F"};
    for (int c = 0; c < fixed.size(); ++c)
        p.setCellText(c, 0, fixed[c]);
    int row = 1;
    if (refusedFirst) {
        p.setCellText(0, row, "REFUSED");
        p.setCellText(5, row++, "1");
    }
    for (int i = 1; i <= kRows; ++i, ++row) {
        p.setCellText(0, row, typeName(i));
        p.setCellText(5, row, QString::number(i));
    }
    book.saveToFile(file);
    return file;
}

// Pins 11 on of one element type; `refusedFirst` puts a refused pin 10
// before them.
QString writePinSheet(const QString &file, bool refusedFirst)
{
    Workbook book;
    book.clearAll();
    Page &p = book.addPage("Pins");
    const QStringList fixed = {"Num", "Name", "Description", "Assign"};
    for (int c = 0; c < fixed.size(); ++c)
        p.setCellText(c, 0, fixed[c]);
    int row = 1;
    if (refusedFirst) {
        p.setCellText(0, row, "10");
        p.setCellText(1, row, "REFUSED");
        p.setCellText(3, row++, "1");
    }
    for (int i = 11; i < 11 + kRows; ++i, ++row) {
        p.setCellText(0, row, QString::number(i));
        p.setCellText(1, row, QStringLiteral("P%1").arg(i));
        p.setCellText(3, row, "1");
    }
    book.saveToFile(file);
    return file;
}

} // namespace

TEST_F(GroupLockTest, ElementTypesAfterARefusedFirstRowAreCreatedOnce)
{
    Workbook book;
    book.loadFromFile(writeTypeSheet(dir.filePath("first.xls"), true));
    const QString second = writeTypeSheet(dir.filePath("second.xls"), false);
    bool lockedAfterRefusal = false;
    progress.onAdvance = [&](int done) {
        if (done != 1 || other.state() != QProcess::NotRunning)
            return;
        // The refused row is rolled back; its group goes on.
        lockedAfterRefusal = classLocked(1, 1);
        startOther({"elements", remote, second, "--class", "Resistors"});
    };
    TDataList list;
    list.SetOnRemoveItem([](TDataList *, void *d) { delete static_cast<TDataListRecord *>(d); });
    TImportTotals totals;
    TImportOptions options;
    options.RowsPerCommit = 1000;
    RunElementTypeImport({book.activePage(), &session, &log, &prompter, &progress}, list, {1, 1, "Resistors"},
                         options, totals);
    list.Clear();

    EXPECT_TRUE(lockedAfterRefusal);
    EXPECT_EQ(log.count(lekError), 1);
    const QString out = otherOutput();
    EXPECT_TRUE(sawWaiting) << out.toStdString();
    EXPECT_FALSE(out.contains("Add new Element Type")) << out.toStdString();
    EXPECT_EQ(out.count("WARNING: Element type \""), kRows) << out.toStdString();
    EXPECT_EQ(column("SELECT UPPER(S_TYPENAME) FROM T_ELEMENT_TYPE WHERE S_TYPENAME STARTING WITH 'LOCKED-' "
                     "GROUP BY 1 HAVING COUNT(*) > 1"),
              QStringList());
    EXPECT_EQ(column("SELECT COUNT(*) FROM T_ELEMENT_TYPE WHERE S_TYPENAME STARTING WITH 'LOCKED-'"),
              QStringList{QString::number(kRows)});
    EXPECT_EQ(column("SELECT COUNT(*) FROM T_PARAM P JOIN T_ELEMENT_TYPE ET ON ET.DBID = P.ELEMENTTYPEDBID AND "
                     "ET.ID = P.ELEMENTTYPEID WHERE ET.S_TYPENAME STARTING WITH 'LOCKED-'"),
              QStringList{QString::number(kRows)});
}

TEST_F(GroupLockTest, PinsAfterARefusedFirstRowAreAddedOnce)
{
    // Operational amplifiers 1:5, LM358D 1:7 of the demo rows.
    Workbook book;
    book.loadFromFile(writePinSheet(dir.filePath("first.xls"), true));
    const QString second = writePinSheet(dir.filePath("second.xls"), false);
    bool lockedAfterRefusal = false;
    progress.onAdvance = [&](int done) {
        if (done != 1 || other.state() != QProcess::NotRunning)
            return;
        lockedAfterRefusal = classLocked(1, 5);
        startOther({"pins", remote, second, "--class", "Operational amplifiers", "--element", "LM358D"});
    };
    PinImportState state;
    state.classSelected = true;
    state.classDBId = 1;
    state.classId = 5;
    prompter.selection = {1, 7, "LM358D", ""};
    prompter.answers.push_back(true);
    TOwnedElementTypeList workList;
    TPinImport run({book.activePage(), &session, &log, &prompter, &progress}, prompter, workList.ops(), state);
    run.setRowsPerCommit(1000);
    run.Run();

    EXPECT_TRUE(lockedAfterRefusal);
    const QString out = otherOutput();
    EXPECT_TRUE(sawWaiting) << out.toStdString();
    EXPECT_FALSE(out.contains("add in DB")) << out.toStdString();
    EXPECT_EQ(out.count("does not require update"), kRows) << out.toStdString();
    const QString pinsOf = "FROM T_PIN WHERE ELEMENTTYPEDBID = 1 AND ELEMENTTYPEID = 7";
    EXPECT_EQ(column("SELECT V_NUM " + pinsOf + " GROUP BY V_NUM HAVING COUNT(*) > 1"), QStringList());
    EXPECT_EQ(column("SELECT COUNT(*) " + pinsOf + " AND V_NUM BETWEEN 10 AND 30"),
              QStringList{QString::number(kRows)});
}
