/*
 * Tests the client layer over the engine: named-parameter parsing, script splitting, values both
 * ways, transaction rules, statement reuse, error reporting, text capacities, closing, and the
 * choice of a private lock folder. The fixture makes a fresh catalogue for each test and attaches
 * a Database, with one Transaction on it and a Query tied to both. A query runs only inside a
 * started transaction, and closing the database ends the transaction and the cursor as well.
 */
#include "db/FbClient.h"
#include "db/SqlScript.h"
#include "support/QtPrinters.h"
#include "support/TestCatalogue.h"

#include <QFile>
#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace fb;

// parseNamedParams swaps each :NAME for a ? and records the name upper-cased, once per occurrence,
// so a repeated name is listed twice. Colons inside quotes, double-quoted identifiers and comments
// stay as they are, as do a double colon, a colon before a blank and one before a digit. Names may
// hold $ and digits after the first letter. An unterminated quote takes in the rest of the text.
TEST(NamedParams, ScanSkipsQuotesAndComments)
{
    struct Case {
        const char *in;
        const char *sql;
        QStringList names;
    };
    const Case cases[] = {
        {"SELECT * FROM T WHERE A = :A AND B = :b_2", "SELECT * FROM T WHERE A = ? AND B = ?", {"A", "B_2"}},
        {"WHERE UPCASE(S_NAME) = :VAR_NAME OR UPCASE(S_PREFIX) = :VAR_NAME", "WHERE UPCASE(S_NAME) = ? OR UPCASE(S_PREFIX) = ?",
         {"VAR_NAME", "VAR_NAME"}},
        {"WHERE S = ':NOT' AND T = :P", "WHERE S = ':NOT' AND T = ?", {"P"}},
        {"WHERE S = 'it''s :NOT' AND T = :P", "WHERE S = 'it''s :NOT' AND T = ?", {"P"}},
        {"SELECT \"a:b\" FROM T WHERE X=:X", "SELECT \"a:b\" FROM T WHERE X=?", {"X"}},
        {"SELECT 1 -- :C\nFROM T /* :D */ WHERE E = :E", "SELECT 1 -- :C\nFROM T /* :D */ WHERE E = ?", {"E"}},
        {"SELECT a::b, ': ', x : 1, :1 FROM T", "SELECT a::b, ': ', x : 1, :1 FROM T", {}},
        {"SELECT RDB$RELATION_NAME FROM R WHERE N=:N$1", "SELECT RDB$RELATION_NAME FROM R WHERE N=?", {"N$1"}},
        {"WHERE S = 'unterminated :X", "WHERE S = 'unterminated :X", {}},
    };
    for (const Case &c : cases) {
        const ParsedSql p = parseNamedParams(QString::fromUtf8(c.in));
        EXPECT_EQ(p.sql, QString::fromUtf8(c.sql)) << c.in;
        EXPECT_EQ(p.names, c.names) << c.in;
    }
}

// splitScript splits on the current terminator, which SET TERM changes in either case. SET TERM
// lines and empty statements give nothing, a leading comment stays with its statement, the
// terminator is dropped, and a last statement without one still counts.
TEST(SqlScript, SplitsOnTheCurrentTerminator)
{
    const QString script = QStringLiteral(
        "-- leading comment; with a semicolon\n"
        "CREATE TABLE A (S VARCHAR(10) DEFAULT ';');\n"
        "/* block ; comment */\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P AS BEGIN\n  INSERT INTO A VALUES ('x;^');\nEND^\n"
        "set term ; ^\n"
        "INSERT INTO A VALUES ('y');\n"
        "  ;  \n"
        "INSERT INTO A VALUES ('no terminator')");
    const auto st = splitScript(script);
    ASSERT_EQ(st.size(), 4);
    EXPECT_EQ(st[0].sql, "-- leading comment; with a semicolon\nCREATE TABLE A (S VARCHAR(10) DEFAULT ';')");
    EXPECT_EQ(st[1].sql, "CREATE PROCEDURE P AS BEGIN\n  INSERT INTO A VALUES ('x;^');\nEND");
    // Lines count from 1: the procedure starts on the fifth line of the script.
    EXPECT_EQ(st[1].line, 5);
    EXPECT_EQ(st[2].sql, "INSERT INTO A VALUES ('y')");
    EXPECT_EQ(st[3].sql, "INSERT INTO A VALUES ('no terminator')");
    // SET TERM without a new terminator is an error, not a split.
    EXPECT_THROW(splitScript(QStringLiteral("SET TERM;")), DatabaseError);
}

// Each test gets its own catalogue file in its own temporary folder, so a test can change or
// delete it freely.
class FbClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        file = testdb::makeCatalogue(dir.path(), QStringLiteral("c.fdb"), true);
        db.open(file, QStringLiteral("SYSDBA"));
    }
    QTemporaryDir dir;
    QString file;
    Database db;
    Transaction tr{db};
    Query q{db, tr};
};

// Parameter names match in any case, parameters left unset go in as NULL, and a NULL field reads
// as 0 through asInteger while isNull still tells it apart.
TEST_F(FbClientTest, ValuesRoundTripWithNullVisible)
{
    const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 58, 125));
    // The explicit length keeps the leading zero byte, where the plain C-string constructor would
    // stop.
    const QByteArray image("\x00\x01\xff png", 8);
    tr.start();
    q.setSql(QStringLiteral("EXECUTE PROCEDURE INSERT_ELEMENT_TYPE (:I_CLASSDBID, :I_CLASSID, :I_CASEDBID, :I_CASEID, "
                            ":I_MAKERDBID, :I_MAKERID, :I_S_TYPENAME, :I_S_MARKING, :I_S_DESCRIPTION, :I_B_IMAGE, "
                            ":I_S_DATASHEET, :I_V_FLAG, :I_C_TIMESTAMP)"));
    q.paramByName("I_CLASSDBID").setInteger(1);
    q.paramByName("i_classid").setInteger(1);
    // An empty optional sets the parameter to NULL.
    q.paramByName("I_CASEDBID").set(std::optional<std::int64_t>());
    q.paramByName("I_S_TYPENAME").setString(QStringLiteral("Ω-Widerstand ÄÖÜ"));
    q.paramByName("I_B_IMAGE").setBlob(image);
    // 0xFFFFFFFF is 4294967295, which does not fit a signed 32-bit value, so the round trip needs
    // the 64-bit path.
    q.paramByName("I_V_FLAG").setInteger(0xFFFFFFFFll);
    q.paramByName("I_C_TIMESTAMP").setTimestamp(when);
    q.execute();
    // The procedure's output row is there right after execute, so O_DBID and O_ID can be read.
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.fieldByName("O_DBID").asInteger(), 1);
    const std::int64_t id = q.fieldByName("O_ID").asInteger();
    EXPECT_GE(id, 100);
    tr.commit();

    tr.start();
    q.setSql(QStringLiteral("SELECT S_TYPENAME, S_MARKING, CASEID, B_IMAGE, V_FLAG, C_TIMESTAMP FROM T_ELEMENT_TYPE "
                            "WHERE DBID = :D AND ID = :I"));
    q.paramByName("D").setInteger(1);
    q.paramByName("I").setInteger(id);
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.fieldByName("S_TYPENAME").asString(), QStringLiteral("Ω-Widerstand ÄÖÜ"));
    EXPECT_TRUE(q.fieldByName("S_MARKING").isNull()); // never set: NULL
    EXPECT_TRUE(q.fieldByName("CASEID").isNull());
    EXPECT_EQ(q.fieldByName("CASEID").asInteger(), 0);
    EXPECT_EQ(q.fieldByName("B_IMAGE").asBytes(), image);
    EXPECT_EQ(q.fieldByName("v_flag").asInteger(), 0xFFFFFFFFll);
    EXPECT_EQ(q.fieldByName("C_TIMESTAMP").asTimestamp(), when);
    q.next();
    EXPECT_TRUE(q.eof());
    tr.commit();
}

// Text sent for an integer parameter is converted by the engine, blanks included. A numeric field
// reads as float, integer or text, but text that is no number throws, as do unknown field and
// parameter names; a NULL float reads as 0.0.
TEST_F(FbClientTest, NumbersAndTextConvertOrFailClearly)
{
    tr.start();
    q.setSql(QStringLiteral("SELECT V_TYPEVAL, S_NAME, V_MINVAL FROM T_PARAM WHERE DBID = 1 AND ID = :ID"));
    q.paramByName("ID").setString(QStringLiteral(" 1 ")); // text for an integer parameter
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_DOUBLE_EQ(q.fieldByName("V_TYPEVAL").asFloat(), 10000.0);
    EXPECT_EQ(q.fieldByName("V_TYPEVAL").asInteger(), 10000);
    EXPECT_EQ(q.fieldByName("V_TYPEVAL").asString(), "10000");
    EXPECT_THROW(q.fieldByName("S_NAME").asInteger(), DatabaseError); // "Resistance"
    EXPECT_TRUE(q.fieldByName("V_MINVAL").isNull());
    EXPECT_EQ(q.fieldByName("V_MINVAL").asFloat(), 0.0);
    EXPECT_THROW(q.fieldByName("NOPE"), DatabaseError);
    EXPECT_THROW(q.paramByName("NOPE"), DatabaseError);
    q.paramByName("ID").setString(QStringLiteral("one"));
    // The bad value is only refused when the query opens, not when it is set.
    EXPECT_THROW(q.open(), DatabaseError);
    tr.rollback();
}

// Opening a query or committing with no started transaction throws and leaves nothing started;
// starting twice throws as well.
TEST_F(FbClientTest, NothingRunsOutsideAStartedTransaction)
{
    q.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM T_CLASS"));
    EXPECT_THROW(q.open(), DatabaseError);
    EXPECT_FALSE(tr.inTransaction());
    EXPECT_THROW(tr.commit(), DatabaseError);
    tr.start();
    EXPECT_THROW(tr.start(), DatabaseError);
    q.open();
    // The fresh catalogue holds five classes.
    EXPECT_EQ(q.fieldByName("N").asInteger(), 5);
    tr.commit();
    EXPECT_FALSE(q.isOpen()); // commit closes the query's cursor
}

// Two texts alternate over 200 transactions, yet only two prepares happen: prepared statements are
// kept per text across setSql, close and commit.
TEST_F(FbClientTest, ReRunningATextPreparesItOnce)
{
    const QString insert = QStringLiteral("EXECUTE PROCEDURE INSERT_PIN (:I_ELEMENTTYPEDBID, :I_ELEMENTTYPEID, :I_V_NUM, "
                                          ":I_S_NAME, :I_S_DESCRIPTION, :I_V_ASSIGN, :I_V_FLAG, :I_C_TIMESTAMP)");
    const QString lookup = QStringLiteral("SELECT FIRST 1 SKIP 0 ID FROM T_PIN WHERE V_NUM = :VAR_V_NUM AND "
                                          "ELEMENTTYPEDBID = :VAR_ELEMENTTYPEDBID AND ELEMENTTYPEID = :VAR_ELEMENTTYPEID");
    const int before = db.prepareCount();
    for (int pin = 1; pin <= 200; ++pin) {
        tr.start(); // a transaction per row, as the imports do
        q.close();
        q.setSql(lookup);
        q.paramByName("VAR_V_NUM").setInteger(pin);
        q.paramByName("VAR_ELEMENTTYPEDBID").setInteger(1);
        q.paramByName("VAR_ELEMENTTYPEID").setInteger(8);
        q.open();
        ASSERT_TRUE(q.eof());
        q.close();
        q.setSql(insert);
        q.paramByName("I_ELEMENTTYPEDBID").setInteger(1);
        q.paramByName("I_ELEMENTTYPEID").setInteger(8);
        q.paramByName("I_V_NUM").setInteger(pin);
        q.paramByName("I_S_NAME").setString(QStringLiteral("P%1").arg(pin));
        q.execute();
        tr.commit();
    }
    // 200 lookups and 200 inserts make 400 runs of two distinct texts, so the count grows by 2.
    EXPECT_EQ(db.prepareCount() - before, 2);
    // queryValue reads through the file path, so it sees only what was committed.
    EXPECT_EQ(testdb::queryValue(file, "SELECT COUNT(*) FROM T_PIN WHERE ELEMENTTYPEID = 8"), "200");
    // Parameters do not leak from one text to the next: setSql makes them NULL.
    EXPECT_EQ(testdb::queryValue(file, "SELECT COUNT(*) FROM T_PIN WHERE ELEMENTTYPEID = 8 AND S_DESCRIPTION IS NULL"),
              "200");
}

// Two queries on the same text in one transaction keep their own cursors: the inner one opening
// and closing must not move the outer one. The outer rows are 4 and 5, and the inner one always
// finds 5 first.
TEST_F(FbClientTest, TwoQueriesReadTheSameTextAtOnce)
{
    Query inner(db, tr);
    const QString text = QStringLiteral("SELECT ID FROM T_CLASS WHERE ID >= :FROM_ID ORDER BY ID");
    tr.start();
    q.setSql(text);
    q.paramByName("FROM_ID").setInteger(4);
    q.open();
    QStringList pairs;
    while (!q.eof()) {
        inner.setSql(text);
        inner.paramByName("FROM_ID").setInteger(5);
        inner.open();
        pairs << q.fieldByName("ID").asString() + ":" + inner.fieldByName("ID").asString();
        inner.close();
        q.next();
    }
    tr.commit();
    EXPECT_EQ(pairs, QStringList({"4:5", "5:5"}));
    db.close(); // both statements released before the detach
    // The remove works only once nothing holds the file open.
    EXPECT_TRUE(QFile::remove(file));
}

// An engine failure arrives as FirebirdError carrying the engine's message, here naming the
// violated foreign key; after a rollback the same transaction and query work again.
TEST_F(FbClientTest, EngineErrorsCarryTheEngineTextAndLeaveTheTransactionUsable)
{
    tr.start();
    q.setSql(QStringLiteral("INSERT INTO T_PIN (DBID, ID, ELEMENTTYPEDBID, ELEMENTTYPEID, V_NUM) VALUES (1, 500, 9, 999, 1)"));
    try {
        q.execute();
        FAIL() << "a pin of a missing element type was inserted";
    } catch (const FirebirdError &e) {
        EXPECT_EQ(e.className(), "FirebirdError");
        EXPECT_TRUE(e.message().contains("FK_T_PIN_ELEMENT_TYPE")) << e.message().toStdString();
    }
    tr.rollback();
    tr.start();
    q.setSql(QStringLiteral("UPDATE T_CLASS SET S_DESCRIPTION = :D WHERE DBID = 1"));
    // Too long by characters (the engine says so) and by bytes (refused before sending).
    q.paramByName("D").setString(QString(1025, u'x'));
    EXPECT_THROW(q.execute(), FirebirdError);
    // 1025 emoji are 1025 characters but 4100 UTF-8 bytes at 4 bytes each.
    q.paramByName("D").setString(QStringLiteral("\U0001F600").repeated(1025));
    EXPECT_THROW(q.execute(), DatabaseError);
    q.paramByName("D").setString(QStringLiteral("ok"));
    q.execute();
    // The update touches every class of DBID 1, five rows in the fresh catalogue.
    EXPECT_EQ(q.rowsAffected(), 5);
    tr.commit();
}

// textCapacity gives the character length the engine describes for a text parameter, -1 for a
// parameter that is not text, and throws for an unknown name.
TEST_F(FbClientTest, TextCapacityIsWhatTheEngineDescribes)
{
    const struct {
        const char *sql;
        const char *param;
        int want;
    } cases[] = {
        {"SELECT ID FROM T_UNIT WHERE (UPCASE(S_PREFIX) = :N) OR (UPCASE(S_NAME) = :N)", "N", 256},
        {"SELECT ID FROM T_BASE_PARAM WHERE UPPER(UPID) = :U", "U", 64},
        {"SELECT ID FROM T_CASE WHERE UPCASE(S_TYPENAME) LIKE :P", "P", 256},
        {"SELECT ID FROM T_CLASS WHERE ID = :I", "I", -1},
        {"UPDATE T_CLASS SET S_DESCRIPTION = :D WHERE DBID = 1", "D", 1024},
    };
    tr.start();
    for (const auto &c : cases) {
        q.setSql(QString::fromLatin1(c.sql));
        EXPECT_EQ(q.textCapacity(QString::fromLatin1(c.param)), c.want) << c.sql;
    }
    EXPECT_THROW(q.textCapacity(QStringLiteral("NOPE")), DatabaseError);
    tr.rollback();
}

// Closing the database with work pending rolls it back: the DELETE is undone and all 13 pins
// remain. The transaction and cursor end too, while the query keeps its text, so it can open again
// after reconnecting.
TEST_F(FbClientTest, CloseRollsBackAndReleasesTheFile)
{
    tr.start();
    q.setSql(QStringLiteral("DELETE FROM T_PIN"));
    q.execute();
    q.setSql(QStringLiteral("SELECT ID FROM T_CLASS"));
    q.open(); // an open cursor as well
    db.close();
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(tr.inTransaction());
    EXPECT_FALSE(q.isOpen());
    EXPECT_EQ(testdb::queryValue(file, "SELECT COUNT(*) FROM T_PIN"), "13");

    // The query prepares again on the next connection.
    db.open(file, QStringLiteral("SYSDBA"));
    tr.start();
    q.open();
    EXPECT_FALSE(q.eof());
    tr.commit();
    db.close();
    EXPECT_TRUE(QFile::remove(file));
}

// The folder for the embedded engine's lock files: the user's own or none.
TEST(LockFolder, OnlyAFolderOfTheUserAloneIsUsed)
{
    // chooseLockFolder takes "firebird" inside a private runtime folder, else temp/firebird-<uid>,
    // which it makes when missing. An entry already there is used only if it is a real folder, not
    // a link, belongs to the uid and has mode 700. Otherwise the result is empty and why names the
    // path and the problem.
    const uid_t me = ::geteuid();
    struct Case {
        const char *what;
        std::function<void(const QString &runtime, const QString &temp)> arrange;
        bool withRuntime;
        const char *chosen;  // "runtime", "temp" or "" (refused)
        const char *problem; // part of the reason
        uid_t uid;
    };
    const QString mine = QStringLiteral("/firebird-%1").arg(me);
    // chmods a path and fails the test when that does not work.
    const auto mode = [](const QString &path, mode_t m) { ASSERT_EQ(::chmod(QFile::encodeName(path), m), 0); };
    const std::vector<Case> cases = {
        {"runtime folder", [](const QString &, const QString &) {}, true, "runtime", "", me},
        {"no runtime folder: one of the user's own is made", [](const QString &, const QString &) {}, false,
         "temp", "", me},
        {"runtime folder open to others",
         [&](const QString &runtime, const QString &) { mode(runtime, 0777); }, true, "temp", "", me},
        {"a folder made before and kept private",
         [&](const QString &, const QString &temp) { QDir(temp).mkdir(mine.mid(1)); mode(temp + mine, 0700); }, false,
         "temp", "", me},
        {"made by someone else open to all",
         [&](const QString &, const QString &temp) { QDir(temp).mkdir(mine.mid(1)); mode(temp + mine, 0777); }, false,
         "", "other users may use it (mode 777, not 700)", me},
        {"a link to a private folder",
         [&](const QString &, const QString &temp) {
             QDir(temp).mkdir("elsewhere");
             mode(temp + "/elsewhere", 0700);
             ASSERT_TRUE(QFile::link(temp + "/elsewhere", temp + mine));
         },
         false, "", "it is a symbolic link", me},
        {"a file", [&](const QString &, const QString &temp) {
             QFile f(temp + mine);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         false, "", "it is not a folder", me},
        // Made by another user first: the folder of uid 4242 is root's here.
        {"another user's folder",
         [](const QString &, const QString &temp) {
             QDir(temp).mkdir("firebird-4242");
             ASSERT_EQ(::chmod(QFile::encodeName(temp + "/firebird-4242"), 0700), 0);
         },
         false, "", "it belongs to another user", 4242},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir runtimeDir, tempDir;
        const QString runtime = runtimeDir.path(), temp = tempDir.path();
        // The runtime folder starts private, so each case differs only by what arrange changes.
        mode(runtime, 0700);
        c.arrange(runtime, temp);
        QString why;
        // An empty byte array means no runtime folder is set.
        const QString chosen = fb::chooseLockFolder(c.withRuntime ? QFile::encodeName(runtime) : QByteArray(), temp,
                                                    c.uid, &why);
        const QString where = QString::fromUtf8(c.chosen);
        const QString expected = where == "runtime" ? runtime + "/firebird"
                                 : where == "temp"  ? temp + QStringLiteral("/firebird-%1").arg(c.uid)
                                                    : QString();
        EXPECT_EQ(chosen, expected);
        if (expected.isEmpty()) {
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.problem))) << why.toStdString();
            EXPECT_TRUE(why.contains(QStringLiteral("/firebird-%1").arg(c.uid))) << why.toStdString();
        } else {
            // The chosen folder must exist, be a folder itself rather than a link (lstat does not
            // follow links), and have mode 700.
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(chosen), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
    }
}
