/*
 * Tests when a catalogue file is accepted or refused. The table-list and version checks are tried
 * on their own first. CatalogueSession::ConnectDB is then tried against catalogues built by
 * testdb::makeCatalogue and altered by SQL, against files that are no catalogue, and across
 * reconnects. Message boxes and log lines are caught by recording fakes and compared as exact
 * texts. After each attempt the file must open again and be deletable, showing the session let go
 * of it whether it connected or not.
 */
#include "db/CatalogueSession.h"
#include "db/FbClient.h"
#include "db/uDBCh.h"
#include "support/QtPrinters.h"
#include "support/TestCatalogue.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Stands in for the message boxes: each call stores caption and text joined by a bar, so an empty
// caption shows as a leading bar, as in "|Unsupported DataBase".
struct RecordedBoxes : ErrorBoxes {
    QStringList shown;
    void showError(const QString &caption, const QString &text) override { shown << caption + "|" + text; }
};

// Keeps each log entry as its kind and text joined by a bar; the refused-table entries are
// expected with kind 1.
struct RecordedLog : LogSink {
    QStringList texts;
    void AddLog(int kind, int position, const QString &text) override
    {
        texts << QString::number(kind) + "|" + text;
        // Every log entry written while connecting must carry position -1.
        EXPECT_EQ(position, -1);
    }
};

// Copies RequiredTableNames into a list so each case can drop, add or rename entries in its own
// copy.
QStringList required()
{
    QStringList names;
    for (const char *n : RequiredTableNames)
        names << QString::fromLatin1(n);
    return names;
}

// The file is free again: it opens and can be deleted.
void expectReleased(const QString &file)
{
    // A fresh attachment succeeding shows the session detached; the remove then succeeds only if
    // no handle still holds the file.
    fb::Database again;
    EXPECT_NO_THROW(again.open(file, QStringLiteral("SYSDBA")));
    again.closeQuietly();
    EXPECT_TRUE(QFile::remove(file)) << file.toStdString();
}

} // namespace

// CheckDBTables ignores case and order, but refuses a null list, a name missing, an extra name, or
// two names differing only in case; CheckDBVersion accepts only the exact triple
// SupportedVersionText spells.
TEST(CheckDB, TablesAndVersion)
{
    QStringList lower;
    for (const QString &n : required())
        lower << n.toLower();
    QStringList reversed = required();
    std::reverse(reversed.begin(), reversed.end());
    QStringList twenty = required();
    twenty.removeLast();
    QStringList extra = required();
    extra << "T_EXTRA";
    QStringList unknown = required();
    // Replacing one name keeps the count right but leaves a required table missing and an unknown
    // one present.
    unknown[20] = "T_OTHER";
    QStringList caseTwin = required(); // T_CLASS twice, T_FAVORITES missing
    caseTwin[20] = "t_class";

    // A null list counts as refused.
    EXPECT_FALSE(CheckDBTables(nullptr));
    EXPECT_TRUE(CheckDBTables(&lower));
    EXPECT_TRUE(CheckDBTables(&reversed));
    EXPECT_FALSE(CheckDBTables(&twenty));
    EXPECT_FALSE(CheckDBTables(&extra));
    EXPECT_FALSE(CheckDBTables(&unknown));
    EXPECT_FALSE(CheckDBTables(&caseTwin));

    // A later build, all zeros and the numbers reversed are each refused.
    EXPECT_TRUE(CheckDBVersion(1, 2, 3));
    EXPECT_FALSE(CheckDBVersion(1, 2, 4));
    EXPECT_FALSE(CheckDBVersion(0, 0, 0));
    EXPECT_FALSE(CheckDBVersion(3, 2, 1));
    EXPECT_EQ(SupportedVersionText(), "1.2.3");
}

// DBTableProblems gives one message per wrong table, with names upper-cased: in the case-twin row
// the duplicate comes before the missing table, and in the foreign schema the unknown table comes
// before every missing one.
TEST(CheckDB, TableProblemsNameEachWrongTable)
{
    QStringList extra = required();
    extra << "T_EXTRA";
    QStringList twenty = required();
    // T_NOTE is a required name, so removing it leaves the list one short.
    twenty.removeAll("T_NOTE");
    QStringList caseTwin = required();
    // Swapping T_FAVORITES for a lower-case t_class keeps the count, yet T_CLASS is there twice
    // and T_FAVORITES is missing.
    caseTwin.removeAll("T_FAVORITES");
    caseTwin << "t_class";
    const struct {
        const char *name;
        QStringList tables;
        QStringList want;
    } cases[] = {
        {"as required", required(), {}},
        {"22nd table", extra, {"Table \"T_EXTRA\" is not one of the catalogue's tables"}},
        {"20 tables", twenty, {"Table \"T_NOTE\" is missing"}},
        {"case twin", caseTwin, {"Table \"T_CLASS\" is there twice", "Table \"T_FAVORITES\" is missing"}},
        {"another schema", {"CUSTOMERS"},
         QStringList{"Table \"CUSTOMERS\" is not one of the catalogue's tables"} +
             [] {
                 // Every required table is reported missing, in the order of RequiredTableNames.
                 QStringList m;
                 for (const QString &n : required())
                     m << "Table \"" + n + "\" is missing";
                 return m;
             }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The problem list and CheckDBTables must agree: no problems exactly when the list is
        // accepted.
        EXPECT_EQ(DBTableProblems(c.tables), c.want);
        EXPECT_EQ(c.want.isEmpty(), CheckDBTables(&c.tables));
    }
}

TEST(Connect, CatalogueVariants)
{
    // Both refusals have an empty caption, hence the leading bar.
    const QString unsupported = QStringLiteral("|Unsupported DataBase");
    const QString badVersion = QStringLiteral("|Unsupported DataBase version");
    struct Case {
        const char *name;
        QStringList sql;
        bool accepted;
        QStringList boxes;
    };
    // Table names match in any case and views do not count; version names in SYS_VAR match in any
    // case; a MAJORVERSION of 65537 (65536 + 1) is accepted as 1. An engine or conversion error
    // while reading the version shows its own box first, then the version refusal.
    const Case cases[] = {
        {"as made", {}, true, {}},
        {"22nd table", {"CREATE TABLE T_EXTRA (ID INTEGER)"}, false, {unsupported}},
        {"20 tables", {"DROP TABLE T_FAVORITES"}, false, {unsupported}},
        {"view added", {"CREATE VIEW V_CLASSES AS SELECT DBID, ID FROM T_CLASS"}, true, {}},
        {"table name in lower case", {"DROP TABLE T_FAVORITES", "CREATE TABLE \"t_favorites\" (ID INTEGER)"}, true, {}},
        {"two names differing in case, one table missing",
         {"DROP TABLE T_FAVORITES", "CREATE TABLE \"t_class\" (ID INTEGER)"}, false, {unsupported}},
        {"version 1.2.4", {"UPDATE SYS_VAR SET V_INTEGER = 4 WHERE S_PARAM = 'BUILDVERSION'"}, false, {badVersion}},
        {"major 65537 counts as 1", {"UPDATE SYS_VAR SET V_INTEGER = 65537 WHERE S_PARAM = 'MAJORVERSION'"}, true, {}},
        {"names in lower case", {"UPDATE SYS_VAR SET S_PARAM = LOWER(S_PARAM)"}, true, {}},
        {"names in mixed case",
         {"UPDATE SYS_VAR SET S_PARAM = 'MajorVersion' WHERE ID = 1",
          "UPDATE SYS_VAR SET S_PARAM = 'minorVERSION' WHERE ID = 2"},
         true,
         {}},
        {"missing version row", {"DELETE FROM SYS_VAR WHERE S_PARAM = 'MINORVERSION'"}, false, {badVersion}},
        {"NULL version", {"UPDATE SYS_VAR SET V_INTEGER = NULL WHERE S_PARAM = 'BUILDVERSION'"}, false, {badVersion}},
        {"text where the number belongs",
         {"ALTER TABLE SYS_VAR ALTER COLUMN V_INTEGER TYPE VARCHAR(20)",
          "UPDATE SYS_VAR SET V_INTEGER = 'one' WHERE S_PARAM = 'MAJORVERSION'"},
         false,
         {"DatabaseError|'one' is not a valid integer value (field V_INTEGER)", badVersion}},
        {"SYS_VAR of another shape",
         {"ALTER TABLE SYS_VAR DROP V_FLOAT"},
         false,
         {"FirebirdError|Dynamic SQL Error\n-SQL error code = -206\n-Column unknown\n-V_FLOAT\n-At line 1, column 32",
          badVersion}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh catalogue is made for each case, with that case's SQL applied to it.
        const QString file = testdb::makeCatalogue(dir.path(), QStringLiteral("cat.fdb"), false, c.sql);
        RecordedBoxes boxes;
        RecordedLog log;
        // The session reports through the recording boxes and, after setLog, through the recording
        // log.
        CatalogueSession session(&boxes);
        session.setLog(&log);
        EXPECT_EQ(session.ConnectDB(QStringLiteral("SYSDBA"), file), c.accepted);
        EXPECT_EQ(session.connected(), c.accepted);
        EXPECT_EQ(boxes.shown, c.boxes);
        // A refused table list is explained in the log, one ERROR per table.
        if (c.boxes == QStringList{unsupported}) {
            ASSERT_FALSE(log.texts.isEmpty());
            for (const QString &t : log.texts)
                EXPECT_TRUE(t.startsWith("1|Unsupported DataBase: Table \"")) << t.toStdString();
        } else {
            EXPECT_TRUE(log.texts.isEmpty()) << log.texts.join("\n").toStdString();
        }
        // Connected or refused, no transaction is left open on the main transaction.
        EXPECT_FALSE(session.MainIBTransaction.inTransaction());
        if (c.accepted) {
            EXPECT_EQ(session.connectedText(), "Connected to cat.fdb");
            EXPECT_TRUE(session.DisconnectDB());
            EXPECT_FALSE(session.connected());
        }
        // Checked for refused files too: a failed connect must still detach.
        expectReleased(file);
    }
}

// A missing path or a folder gives a single "not found" box; a file the engine cannot read gives
// the engine's error box followed by a generic one; none of them is changed.
TEST(Connect, FilesThatAreNoCatalogue)
{
    QTemporaryDir dir;
    const QString junk = dir.filePath("junk.fdb");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(20000, 'x'));
    }
    const QString empty = dir.filePath("empty.fdb");
    // A zero-length file, the second file the engine must fail on.
    QFile(empty).open(QIODevice::WriteOnly);

    RecordedBoxes boxes;
    CatalogueSession session(&boxes);
    // No engine error box comes before it, so the file's absence is caught before the engine is
    // asked.
    EXPECT_FALSE(session.ConnectDB("SYSDBA", dir.filePath("missing.fdb")));
    EXPECT_EQ(boxes.shown, QStringList{"|DB File not found"});
    EXPECT_FALSE(session.ConnectDB("SYSDBA", dir.path())); // a folder is no file
    EXPECT_EQ(boxes.shown.last(), "|DB File not found");

    for (const QString &file : {junk, empty}) {
        boxes.shown.clear();
        EXPECT_FALSE(session.ConnectDB("SYSDBA", file));
        // Exactly two boxes: the engine's error, then the generic refusal.
        ASSERT_EQ(boxes.shown.size(), 2) << boxes.shown.join('\n').toStdString();
        EXPECT_TRUE(boxes.shown[0].startsWith("FirebirdError|")) << boxes.shown[0].toStdString();
        EXPECT_EQ(boxes.shown[1], "|Unable to connect to DataBase");
        EXPECT_FALSE(session.connected());
        // Nothing was written to it.
        EXPECT_EQ(QFileInfo(file).size(), file == junk ? 20000 : 0);
    }

    // A database of another schema.
    const QString other = dir.filePath("other.fdb");
    {
        // A real database made with the client, holding one unrelated table; the block ends before
        // the session opens the file.
        fb::Database db;
        db.create(other, "SYSDBA", fb::CreateOptions{8192, false});
        fb::Transaction tr(db);
        tr.start();
        db.executeImmediate(tr, "CREATE TABLE CUSTOMERS (ID INTEGER)");
        tr.commit();
    }
    boxes.shown.clear();
    // The engine opens this one, so the table check refuses it, with a single box and no engine
    // error.
    EXPECT_FALSE(session.ConnectDB("SYSDBA", other));
    EXPECT_EQ(boxes.shown, QStringList{"|Unsupported DataBase"});
    expectReleased(other);

    // After all that the session still connects to a real catalogue.
    boxes.shown.clear();
    EXPECT_TRUE(session.ConnectDB("SYSDBA", testdb::makeCatalogue(dir.path())));
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// A version read from one catalogue must not let a later catalogue that lacks the row pass.
TEST(Connect, VersionOfAnEarlierCatalogueDoesNotCarryOver)
{
    QTemporaryDir dir;
    const QString good = testdb::makeCatalogue(dir.path(), "good.fdb");
    const QString noBuild = testdb::makeCatalogue(dir.path(), "nobuild.fdb", false,
                                                  {"DELETE FROM SYS_VAR WHERE S_PARAM = 'BUILDVERSION'"});
    RecordedBoxes boxes;
    CatalogueSession session(&boxes);
    ASSERT_TRUE(session.ConnectDB("SYSDBA", good));
    EXPECT_EQ(session.FBuildVersion, 3);
    EXPECT_TRUE(session.DisconnectDB());
    EXPECT_FALSE(session.DisconnectDB()); // already closed: false, nothing shown
    // Had the earlier build number 3 been kept, this catalogue without BUILDVERSION would pass;
    // the refusal shows it was reset.
    EXPECT_FALSE(session.ConnectDB("SYSDBA", noBuild));
    EXPECT_EQ(boxes.shown, QStringList{"|Unsupported DataBase version"});
}
