// A catalogue made by another program (support/CatalogueShape.h): the name
// index offered can be made there and serves the lookups.
#include "common/CatalogueCase.h"
#include "db/NameIndexes.h"
#include "import/ImportLookups.h"
#include "support/CatalogueShape.h"
#include "support/QtPrinters.h"
#include "support/TestCatalogue.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(OtherCatalogueTest, NameIndexIsMadeAndFindsEveryNameAsTheStatementDoes)
{
    // Long names that share their first 254 characters: on small pages the
    // index keeps fewer characters than the column holds.
    const QString stem(254, QChar(u'ж'));
    const QStringList stored = {"Straße", "bc547", "Trail  ", stem + "A", stem + "B", QString(253, QChar(u'ж'))};
    const QStringList probes = {"STRAßE", "BC547", "trail", stem + "a", stem + "b", stem + "c",
                                QString(253, QChar(u'Ж')), "nothing"};
    for (const int pageSize : {8192, 4096}) {
        SCOPED_TRACE(pageSize);
        QTemporaryDir dir;
        const QString file = dir.filePath("other.fdb");
        catalogueshape::createOtherProgramCatalogue(file, false, pageSize);
        QStringList sql = {"INSERT INTO T_CLASS (DBID, ID, S_NAME) VALUES (1, 50, 'Probe')"};
        for (int i = 0; i < stored.size(); ++i)
            sql << QStringLiteral("INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, S_TYPENAME) VALUES (1, "
                                  "%1, 1, 50, '%2')")
                       .arg(100 + i)
                       .arg(stored[i]);
        testdb::runSql(file, sql);

        fb::Database db;
        db.open(file, "SYSDBA");
        EXPECT_EQ(nameindex::missing(db), QStringList({"T_ELEMENT_TYPE", "T_CASE"}));
        ASSERT_NO_THROW(nameindex::create(db));
        EXPECT_EQ(nameindex::missing(db), QStringList());
        fb::Transaction tr(db);
        tr.start();
        const nameindex::NameKey key = nameindex::find(db, tr, "T_ELEMENT_TYPE");
        EXPECT_EQ(key.width > 0 && key.width <= 255, true) << key.width;
        if (pageSize == 4096) {
            EXPECT_LT(key.width, 254);
        }

        ClassTypeNames names;
        names.keepOnly(probes);
        names.load(db, tr, 1, 50);
        EXPECT_TRUE(names.byNameIndex());
        for (const QString &p : probes) {
            SCOPED_TRACE(p.right(20).toStdString());
            fb::Query q(db, tr);
            q.setSql("SELECT FIRST 1 ID FROM T_ELEMENT_TYPE WHERE UPCASE(S_TYPENAME) = :N AND CLASSID = 50");
            q.paramByName("N").setString(catalogueUpcase(p));
            q.open();
            const QString statement = q.eof() ? QString() : q.fieldByName("ID").asString();
            q.close();
            const ClassTypeNames::Type *t = names.find(p);
            EXPECT_EQ(t ? QString::number(t->key.id) : QString(), statement);
        }
        // The ones that must be found, so the comparison is not of two misses.
        ASSERT_TRUE(names.find("straße") && names.find(stem + "b"));
        EXPECT_EQ(names.find(stem + "b")->key.id, 104u);
        tr.commit();
        // The indexed expression takes every name the column can hold.
        EXPECT_NO_THROW(testdb::runSql(
            file, {QStringLiteral("INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, S_TYPENAME) VALUES (1, "
                                  "200, 1, 50, '%1')")
                       .arg(QString(255, QChar(u'ж')))}));
        db.close();
    }
}
