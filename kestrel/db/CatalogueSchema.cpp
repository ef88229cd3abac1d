/*
 * Builds new catalogue files from the schema and demo SQL scripts that are embedded as Qt
 * resources, and strips a catalogue down to its primary-key indexes. createCatalogue reads both
 * scripts before it creates the file and builds with forced writes off. If any step fails, it
 * removes the database and rethrows. dropSecondaryIndexes reads each list of names in one
 * transaction and drops each object in a transaction of its own.
 */
#include "CatalogueSchema.h"

#include "SqlScript.h"

#include <QFile>
#include <QFileInfo>

// Resources of a static library must be registered by hand.
static void initCatalogueResources()
{
    // The static initializer runs once per process, even with several threads. Q_INIT_RESOURCE has
    // to be used outside any namespace, so this function sits outside catalogue.
    static const bool done = [] {
        Q_INIT_RESOURCE(catalogue);
        return true;
    }();
    (void)done;
}

namespace catalogue {

namespace {
QString readResource(const QString &name)
{
    initCatalogueResources();
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        throw KException(QStringLiteral("Built-in script %1 is missing").arg(name));
    return QString::fromUtf8(f.readAll());
}
} // namespace

QString schemaScript() { return readResource(QStringLiteral(":/catalogue/catalogue.sql")); }
QString demoScript() { return readResource(QStringLiteral(":/catalogue/demo.sql")); }

void createCatalogue(const QString &file, bool demo, const fb::CreateOptions &options)
{
    if (QFileInfo::exists(file))
        throw KException(QStringLiteral("File already exists: %1").arg(file));
    // Both scripts are read before the file is created, so a missing resource throws without
    // leaving a file behind.
    const QString schema = schemaScript();
    const QString rows = demo ? demoScript() : QString();
    // Built without synchronous writes (each DDL commit would wait for the
    // disk); the option asked for is set once the file is complete.
    fb::CreateOptions building = options;
    building.forcedWrites = false;
    fb::Database db;
    db.create(file, QStringLiteral("SYSDBA"), building);
    try {
        fb::runScript(db, schema);
        if (demo)
            fb::runScript(db, rows);
        // The connection is closed first, because setForcedWrites is given the file name rather
        // than this connection.
        db.close();
        if (options.forcedWrites)
            fb::Database::setForcedWrites(file, QStringLiteral("SYSDBA"), true);
    } catch (...) {
        try {
            // dropDatabase removes the file through the engine. If that throws too, the connection
            // is closed and the file deleted directly. The original exception is rethrown either
            // way.
            db.dropDatabase();
        } catch (...) {
            db.closeQuietly();
            QFile::remove(file);
        }
        throw;
    }
}

void dropSecondaryIndexes(const QString &file)
{
    fb::Database db;
    db.open(file, QStringLiteral("SYSDBA"));
    fb::Transaction tr(db);
    auto names = [&](const QString &select) {
        QStringList out;
        fb::Query q(db, tr);
        tr.start();
        q.setSql(select);
        for (q.open(); !q.eof(); q.next())
            out << q.fieldByName(q.fieldName(0)).asString();
        q.close();
        tr.commit();
        return out;
    };
    // Double quotes inside a name are doubled, so the name stays one quoted identifier.
    auto quoted = [](QString name) { return QLatin1Char('"') + name.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"'); };
    // Constraints first: their indexes go with them.
    const QStringList constraints =
        names(QStringLiteral("SELECT TRIM(C.RDB$RELATION_NAME) || '|' || TRIM(C.RDB$CONSTRAINT_NAME) FROM "
                             "RDB$RELATION_CONSTRAINTS C JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = "
                             "C.RDB$RELATION_NAME WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND "
                             "C.RDB$CONSTRAINT_TYPE IN ('FOREIGN KEY', 'UNIQUE') ORDER BY C.RDB$CONSTRAINT_TYPE"));
    // Each row is TABLE|CONSTRAINT, split at the first '|'. Ordering by type drops every FOREIGN
    // KEY before any UNIQUE constraint, so a unique key is never dropped while a foreign key still
    // refers to it.
    for (const QString &c : constraints) {
        tr.start();
        db.executeImmediate(tr, QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2")
                                    .arg(quoted(c.section(QLatin1Char('|'), 0, 0)),
                                         quoted(c.section(QLatin1Char('|'), 1))));
        tr.commit();
    }
    // Read after the constraints are gone, so only indexes no remaining constraint owns are
    // listed. Primary-key indexes stay because their constraints stay.
    const QStringList indexes = names(QStringLiteral(
        "SELECT TRIM(I.RDB$INDEX_NAME) FROM RDB$INDICES I JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = "
        "I.RDB$RELATION_NAME WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND NOT EXISTS "
        "(SELECT 1 FROM RDB$RELATION_CONSTRAINTS C WHERE C.RDB$INDEX_NAME = I.RDB$INDEX_NAME)"));
    for (const QString &i : indexes) {
        tr.start();
        db.executeImmediate(tr, QStringLiteral("DROP INDEX %1").arg(quoted(i)));
        tr.commit();
    }
    db.close();
}

} // namespace catalogue
