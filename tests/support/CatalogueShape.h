#pragma once
// A catalogue as another program may make it: names VARCHAR(255), UPCASE a
// PSQL function of VARCHAR(4000) CHARACTER SET UTF8 (too wide for an index
// on UPCASE(S_TYPENAME) itself), no index on the upper case of names, and a
// foreign key with its index from the element types to their class. UTF8,
// page size 8192, forced writes off. Header only, so that the benchmarks
// make the same catalogue as the tests.

#include "db/CatalogueSchema.h"
#include "db/FbClient.h"
#include "db/SqlScript.h"

#include <QFile>
#include <stdexcept>

namespace catalogueshape {

inline QString otherProgramScript()
{
    QString s = catalogue::schemaScript();
    auto replace = [&s](const QString &from, const QString &to) {
        if (!s.contains(from))
            throw std::runtime_error("the catalogue script no longer holds " + from.toStdString());
        s.replace(from, to);
    };
    replace(QStringLiteral("CREATE FUNCTION UPCASE (S VARCHAR(256)) RETURNS VARCHAR(256)"),
            QStringLiteral("CREATE FUNCTION UPCASE (S VARCHAR(4000) CHARACTER SET UTF8) RETURNS VARCHAR(4000) "
                           "CHARACTER SET UTF8"));
    replace(QStringLiteral("VARCHAR(256)"), QStringLiteral("VARCHAR(255)"));
    replace(QStringLiteral("CREATE INDEX IX_T_ELEMENT_TYPE_UPNAME ON T_ELEMENT_TYPE COMPUTED BY (UPCASE(S_TYPENAME));"),
            QString());
    replace(QStringLiteral("CREATE INDEX IX_T_CASE_UPNAME ON T_CASE COMPUTED BY (UPCASE(S_TYPENAME));"), QString());
    s += QStringLiteral("\nALTER TABLE T_ELEMENT_TYPE ADD CONSTRAINT FK_T_ELEMENT_TYPE_CLASS FOREIGN KEY (CLASSDBID, "
                        "CLASSID) REFERENCES T_CLASS (DBID, ID);\n");
    return s;
}

// Makes FILE (which must not exist) in that shape, with the demo rows when
// `demo`.
inline void createOtherProgramCatalogue(const QString &file, bool demo, int pageSize = 8192)
{
    fb::Database db;
    db.create(file, QStringLiteral("SYSDBA"), fb::CreateOptions{pageSize, false});
    fb::runScript(db, otherProgramScript());
    if (demo)
        fb::runScript(db, catalogue::demoScript());
    db.close();
}

} // namespace catalogueshape
