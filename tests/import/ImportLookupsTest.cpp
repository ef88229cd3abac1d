#include "import/ImportLookups.h"

#include "common/CatalogueCase.h"
#include "support/QtPrinters.h"
#include "support/TestCatalogue.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// The lookups answered from memory against the statements they replace, on
// our catalogue and on one with no index beyond the primary keys.
namespace {

const QString kLong = QString(256, QChar(u'ж'));

// Element types of class 1:50, inserted in this order; DUP and dup are the
// duplicates a forced import makes. Class 1:51 holds a name of its own.
QStringList catalogueRows()
{
    QStringList sql = {"INSERT INTO T_CLASS (DBID, ID, S_NAME) VALUES (1, 50, 'Probe')",
                       "INSERT INTO T_CLASS (DBID, ID, S_NAME) VALUES (1, 51, 'Other')"};
    const QStringList names = {"Straße", "щука", "BC547", "DUP", "dup", "Trail  ", "ﬁlter", kLong};
    int id = 100;
    for (const QString &n : names)
        sql << QStringLiteral("INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, S_TYPENAME) VALUES "
                              "(1, %1, 1, 50, '%2')")
                   .arg(id++)
                   .arg(n);
    sql << "INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, S_TYPENAME) VALUES (1, 200, 1, 51, 'OTHER')";
    sql << "INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, S_TYPENAME) VALUES (1, 201, 1, 50, NULL)";
    // Values of 1:100 (one UPID twice) and pins of 1:100 (number 2 twice).
    int pid = 500;
    for (const char *upid : {"MAßE", "vce", "VCE", "Uf  "})
        sql << QStringLiteral("INSERT INTO T_PARAM (DBID, ID, ELEMENTTYPEDBID, ELEMENTTYPEID, UPID) VALUES "
                              "(1, %1, 1, 100, '%2')")
                   .arg(pid++)
                   .arg(upid);
    for (const char *pin : {"1, 'A', 'Anode', 1", "2, 'K', NULL, NULL", "2, 'K2', 'second', 5", "NULL, 'X', '', 3"})
        sql << QStringLiteral("INSERT INTO T_PIN (DBID, ID, ELEMENTTYPEDBID, ELEMENTTYPEID, V_NUM, S_NAME, "
                              "S_DESCRIPTION, V_ASSIGN) VALUES (1, %1, 1, 100, %2)")
                   .arg(pid++)
                   .arg(pin);
    return sql;
}

class ImportLookupsTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString file = GetParam() ? testdb::makeKeysOnlyCatalogue(dir.path(), "keys.fdb", false, catalogueRows())
                                        : testdb::makeCatalogue(dir.path(), "ours.fdb", false, catalogueRows());
        db.open(file, "SYSDBA");
        tr.start();
    }
    void TearDown() override
    {
        tr.rollback();
        db.close();
    }
    // The first row of a statement as "DBID:ID", empty when there is none
    // or when the engine refuses the value.
    QString first(const QString &sql, const QList<std::pair<QString, fb::Value>> &params, const QString &extra = {})
    {
        fb::Query q(db, tr);
        q.setSql(sql);
        for (const auto &[name, v] : params)
            q.paramByName(name).setValue(v);
        try {
            q.open();
        } catch (const fb::FirebirdError &) {
            return {};
        }
        QString out;
        if (!q.eof()) {
            out = q.fieldByName("DBID").asString() + ":" + q.fieldByName("ID").asString();
            if (!extra.isEmpty())
                out += "|" + q.fieldByName(extra).asString();
        }
        q.close();
        return out;
    }
    QTemporaryDir dir;
    fb::Database db;
    fb::Transaction tr{db};
};

} // namespace

TEST_P(ImportLookupsTest, ElementTypeNamesFindWhatTheExistenceCheckFinds)
{
    const QStringList probes = {"straße", "STRASSE", "ЩУКА", "Щука", "bc547", "dup", "Dup", "trail", "TRAIL",
                                "ﬁLTER", "FILTER", "other", kLong, kLong + "ж", "", "nothing"};
    // All names of the class, and only those a run's sheet names: the
    // answers for the sheet's names are the same.
    ClassTypeNames all, sheetOnly;
    all.load(db, tr, 1, 50);
    sheetOnly.keepOnly(probes);
    sheetOnly.load(db, tr, 1, 50);
    // Our catalogue's index serves the sheet's names; a keys-only one is
    // read whole.
    EXPECT_EQ(sheetOnly.byNameIndex(), !GetParam());
    EXPECT_FALSE(all.byNameIndex());
    for (const QString &p : probes) {
        SCOPED_TRACE(p.left(20).toStdString());
        const QString statement =
            first("SELECT FIRST 1 SKIP 0 DBID, ID, S_TYPENAME FROM T_ELEMENT_TYPE WHERE UPCASE(S_TYPENAME) = "
                  ":VAR_S_TYPENAME AND CLASSDBID = :VAR_CLASSDBID AND CLASSID = :VAR_CLASSID;",
                  {{"VAR_S_TYPENAME", catalogueUpcase(p)}, {"VAR_CLASSDBID", std::int64_t(1)},
                   {"VAR_CLASSID", std::int64_t(50)}},
                  "S_TYPENAME");
        for (const ClassTypeNames *names : {&all, &sheetOnly}) {
            const ClassTypeNames::Type *t = names->find(p);
            EXPECT_EQ(t ? QStringLiteral("%1:%2|%3").arg(t->key.dbid).arg(t->key.id).arg(t->name) : QString(),
                      statement);
        }
    }
    // The ones the table must find, so that the comparison above is not
    // between two lookups that find nothing.
    ClassTypeNames &names = sheetOnly;
    ASSERT_TRUE(names.find("straße") && names.find("dup") && names.find("trail") && names.find(kLong));
    EXPECT_EQ(names.find("dup")->key.id, 103u);
    EXPECT_EQ(names.find("STRASSE"), nullptr);
    // Names the sheet does not have are not held.
    ClassTypeNames two;
    two.keepOnly({"BC547", "nothing"});
    two.load(db, tr, 1, 50);
    EXPECT_EQ(two.size(), 1);
    EXPECT_NE(two.find("bc547"), nullptr);
}

TEST_P(ImportLookupsTest, RunChangesAreFoundAndTakenBackWithTheirRow)
{
    ClassTypeNames names;
    names.load(db, tr, 1, 50);
    names.added({1, 900}, "Neu");
    names.commit();
    const std::size_t row = names.mark();
    names.added({1, 901}, "Later");
    names.added({1, 902}, "dup"); // a name that is there keeps its first row
    names.undoTo(row);
    EXPECT_EQ(names.find("NEU")->key.id, 900u);
    EXPECT_EQ(names.find("later"), nullptr);
    EXPECT_EQ(names.find("DUP")->key.id, 103u);

    // Rows another connection commits are found after a refresh, by key,
    // also when only the sheet's names are kept.
    ClassTypeNames kept;
    kept.keepOnly({"FREMD", "straße"});
    kept.load(db, tr, 1, 50);
    fb::Database other;
    other.open(db.fileName(), "SYSDBA");
    fb::Transaction otr(other);
    otr.start();
    other.executeImmediate(otr, "INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, S_TYPENAME) VALUES "
                                "(1, 950, 1, 50, 'Fremd')");
    // The generator past every key, as imports that made the rows leave it.
    other.executeImmediate(otr, "EXECUTE BLOCK AS DECLARE I BIGINT; BEGIN I = GEN_ID(GEN_T_ELEMENT_TYPE, 1000); END");
    other.executeImmediate(otr, "INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, S_TYPENAME) VALUES "
                                "(1, 951, 1, 51, 'Elsewhere')");
    otr.commit();
    other.close();
    tr.commit();
    tr.start();
    EXPECT_EQ(names.find("fremd"), nullptr);
    names.refreshCommitted(db, tr);
    ASSERT_NE(names.find("fremd"), nullptr);
    EXPECT_EQ(names.find("fremd")->key.id, 950u);
    EXPECT_EQ(names.find("elsewhere"), nullptr);
    kept.refreshCommitted(db, tr);
    ASSERT_NE(kept.find("fremd"), nullptr);
    EXPECT_EQ(kept.find("fremd")->key.id, 950u);
    EXPECT_EQ(kept.size(), 2);

    // Later refreshes read on from there: a row committed since, with its
    // key from the generator as every import makes it, is found; one in
    // another class or under a name the sheet lacks is not.
    kept.keepOnly({"FREMD", "straße", "spät"});
    kept.load(db, tr, 1, 50);
    kept.refreshCommitted(db, tr);
    other.open(db.fileName(), "SYSDBA");
    otr.start();
    for (const char *row : {"1, 50, 'Spät'", "1, 51, 'SPÄT'", "1, 50, 'Unasked'"})
        other.executeImmediate(otr, QStringLiteral("INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, "
                                                   "S_TYPENAME) VALUES (1, NEXT VALUE FOR GEN_T_ELEMENT_TYPE, %1)")
                                        .arg(row));
    otr.commit();
    other.close();
    tr.commit();
    tr.start();
    EXPECT_EQ(kept.find("SPÄT"), nullptr);
    kept.refreshCommitted(db, tr);
    ASSERT_NE(kept.find("SPÄT"), nullptr);
    EXPECT_EQ(kept.find("spät")->name, "Spät");
    EXPECT_EQ(kept.size(), 3);
}

TEST_P(ImportLookupsTest, ValuesAndPinsFindWhatTheirStatementsFind)
{
    StoredValues values;
    values.read(db, tr, {{1, 100}, {1, 101}});
    for (const char *upidText : {"MAßE", "MASSE", "VCE", "UF", "uf", "NONE"}) {
        const QString upid = QString::fromUtf8(upidText);
        SCOPED_TRACE(upid.toStdString());
        const bool statement =
            !first("SELECT FIRST 1 SKIP 0 DBID, ID FROM T_PARAM WHERE UPCASE(UPID) = :VAR_UPID AND ELEMENTTYPEDBID = "
                   ":VAR_ELEMENTTYPEDBID AND ELEMENTTYPEID = :VAR_ELEMENTTYPEID;",
                   {{"VAR_UPID", catalogueUpcase(upid)}, {"VAR_ELEMENTTYPEDBID", std::int64_t(1)},
                    {"VAR_ELEMENTTYPEID", std::int64_t(100)}})
                 .isEmpty();
        EXPECT_EQ(values.has({1, 100}, upid), statement);
        EXPECT_FALSE(values.has({1, 101}, upid));
    }
    EXPECT_TRUE(values.has({1, 100}, "maße"));

    StoredPins pins;
    pins.read(db, tr, {{1, 100}, {1, 105}});
    for (int num : {1, 2, 3}) {
        SCOPED_TRACE(num);
        const QString statement = first(
            "SELECT FIRST 1 SKIP 0 DBID, ID, S_NAME, S_DESCRIPTION, V_ASSIGN FROM T_PIN WHERE V_NUM = :VAR_V_NUM AND "
            "ELEMENTTYPEDBID = :VAR_ELEMENTTYPEDBID AND ELEMENTTYPEID = :VAR_ELEMENTTYPEID;",
            {{"VAR_V_NUM", std::int64_t(num)}, {"VAR_ELEMENTTYPEDBID", std::int64_t(1)},
             {"VAR_ELEMENTTYPEID", std::int64_t(100)}},
            "S_NAME");
        const StoredPins::Pin *p = pins.find({1, 100}, num);
        EXPECT_EQ(p ? QStringLiteral("%1:%2|%3").arg(p->key.dbid).arg(p->key.id).arg(p->name) : QString(), statement);
    }
    ASSERT_NE(pins.find({1, 100}, 2), nullptr);
    EXPECT_EQ(pins.find({1, 100}, 2)->description, "");
    EXPECT_EQ(pins.find({1, 100}, 2)->assign, 0);
}

INSTANTIATE_TEST_SUITE_P(Catalogues, ImportLookupsTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "KeysOnly" : "Ours"; });

// The keys-only catalogue has what the name says.
TEST(KeysOnlyCatalogueTest, HasNoIndexBeyondThePrimaryKeys)
{
    QTemporaryDir dir;
    const QString file = testdb::makeKeysOnlyCatalogue(dir.path(), "keys.fdb");
    EXPECT_EQ(testdb::queryValue(file, "SELECT COUNT(*) FROM RDB$INDICES I JOIN RDB$RELATIONS R ON "
                                       "R.RDB$RELATION_NAME = I.RDB$RELATION_NAME WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) "
                                       "= 0 AND NOT EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS C WHERE "
                                       "C.RDB$INDEX_NAME = I.RDB$INDEX_NAME AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY')"),
              "0");
    EXPECT_EQ(testdb::queryValue(file, "SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = "
                                       "'PRIMARY KEY' AND RDB$RELATION_NAME = 'T_ELEMENT_TYPE'"),
              "1");
}
