/*
 * Makes throw-away Firebird catalogues by copying template files. Each mix of demo rows and shape
 * gets its template built once per test program, in a temporary folder that lives until the
 * program exits; every catalogue asked for after that is a copy of it with the given statements
 * run on it. runSql and queryValue open a catalogue as SYSDBA for setting up and reading back.
 */
#include "support/TestCatalogue.h"

#include "db/CatalogueSchema.h"
#include "support/CatalogueShape.h"
#include "db/FbClient.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>

namespace testdb {

namespace {
// Ours comes from the schema as it is, KeysOnly drops its secondary indexes, and OtherProgram is
// built by catalogueshape.
enum class Shape { Ours, KeysOnly, OtherProgram };

QString templateFile(bool demo, Shape shape = Shape::Ours)
{
    // Static, so the folder and the templates in it are shared by every test of the program.
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        if (!dir->isValid())
            throw std::runtime_error("no temporary folder for the template catalogues");
    }
    // The name joins the demo flag and the shape: "demo-keys.fdb", "empty.fdb", "empty-other.fdb".
    const QString path = dir->filePath(QStringLiteral("%1%2.fdb")
                                           .arg(demo ? QStringLiteral("demo") : QStringLiteral("empty"),
                                                shape == Shape::KeysOnly       ? QStringLiteral("-keys")
                                                : shape == Shape::OtherProgram ? QStringLiteral("-other")
                                                                               : QString()));
    // The file's existence is the only sign that a template is built already.
    if (!QFile::exists(path)) {
        if (shape == Shape::OtherProgram) {
            catalogueshape::createOtherProgramCatalogue(path, demo);
        } else {
            catalogue::createCatalogue(path, demo, fb::CreateOptions{8192, false});
            if (shape == Shape::KeysOnly)
                catalogue::dropSecondaryIndexes(path);
        }
    }
    return path;
}

QString copyTemplate(const QString &dir, const QString &name, bool demo, Shape shape, const QStringList &sql)
{
    const QString path = QDir(dir).filePath(name);
    // Removed first because QFile::copy does not write over an existing file.
    QFile::remove(path);
    if (!QFile::copy(templateFile(demo, shape), path))
        throw std::runtime_error("cannot copy the template catalogue");
    // The copy gets read and write rights for its owner and group.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    if (!sql.isEmpty())
        runSql(path, sql);
    return path;
}
} // namespace

QString makeCatalogue(const QString &dir, const QString &name, bool demo, const QStringList &sql)
{
    return copyTemplate(dir, name, demo, Shape::Ours, sql);
}

QString makeKeysOnlyCatalogue(const QString &dir, const QString &name, bool demo, const QStringList &sql)
{
    return copyTemplate(dir, name, demo, Shape::KeysOnly, sql);
}

QString makeOtherProgramCatalogue(const QString &dir, const QString &name, bool demo, const QStringList &sql)
{
    return copyTemplate(dir, name, demo, Shape::OtherProgram, sql);
}

void runSql(const QString &file, const QStringList &sql, const QString &password)
{
    fb::Database db;
    db.open(file, QStringLiteral("SYSDBA"), password);
    fb::Transaction tr(db);
    for (const QString &s : sql) {
        // Each statement has its own transaction, committed before the next starts.
        tr.start();
        db.executeImmediate(tr, s);
        tr.commit();
    }
    db.close();
}

QString queryValue(const QString &file, const QString &select, const QString &password)
{
    fb::Database db;
    db.open(file, QStringLiteral("SYSDBA"), password);
    fb::Transaction tr(db);
    fb::Query q(db, tr);
    tr.start();
    q.setSql(select);
    q.open();
    // Reads the first column of the first row; a query with no rows gives a null text.
    const QString v = q.eof() ? QString() : q.fieldByName(q.fieldName(0)).asString();
    q.close();
    tr.commit();
    return v;
}

} // namespace testdb
