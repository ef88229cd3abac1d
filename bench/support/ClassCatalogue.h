/*
 * Creates an empty catalogue file, then, in one transaction, inserts the class and package rows
 * and lets a single EXECUTE BLOCK generate every element type and pin inside the engine, so no
 * per-row statements go out from the client.
 */
#pragma once
// A catalogue with one class Bench (1:1) of `types` element types named
// PREFIX0, PREFIX1, ... (keys 1:1 on) with package QFN-16, each with `pins`
// pin rows.

#include "db/CatalogueSchema.h"
#include "db/FbClient.h"

#include <QTemporaryDir>

inline QString classCatalogue(QTemporaryDir &dir, const QString &name, int types, int pins, const QString &prefix)
{
    const QString file = dir.filePath(name);
    catalogue::createCatalogue(file, false, fb::CreateOptions{8192, false});
    fb::Database db;
    db.open(file, "SYSDBA");
    fb::Transaction tr(db);
    tr.start();
    db.executeImmediate(tr, "INSERT INTO T_CLASS (DBID, ID, S_NAME) VALUES (1, 1, 'Bench')");
    db.executeImmediate(tr, "INSERT INTO T_CASE (DBID, ID, S_TYPENAME, V_PINCOUNT) VALUES (1, 1, 'QFN-16', 16)");
    // Pin ids are e * pins + p, so with 16 pins, type e=0 takes ids 1..16 and e=1 takes 17..32,
    // with no clash; with pins 0 the inner loop never runs.
    db.executeImmediate(tr, QStringLiteral(
        "EXECUTE BLOCK AS DECLARE e INTEGER = 0; DECLARE p INTEGER; BEGIN "
        "WHILE (e < %1) DO BEGIN "
        "  INSERT INTO T_ELEMENT_TYPE (DBID, ID, CLASSDBID, CLASSID, CASEDBID, CASEID, S_TYPENAME) "
        "  VALUES (1, :e + 1, 1, 1, 1, 1, '%3' || :e); "
        "  p = 1; "
        "  WHILE (p <= %2) DO BEGIN "
        "    INSERT INTO T_PIN (DBID, ID, ELEMENTTYPEDBID, ELEMENTTYPEID, V_NUM, S_NAME) "
        "    VALUES (1, :e * %2 + :p, 1, :e + 1, :p, 'P' || :p); "
        "    p = p + 1; "
        "  END "
        "  e = e + 1; "
        "END END").arg(types).arg(pins).arg(prefix));
    tr.commit();
    db.close();
    return file;
}
