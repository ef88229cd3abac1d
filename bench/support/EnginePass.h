#pragma once
// A writable copy of a template catalogue, and the time the engine alone
// takes for one counting statement on a copy: what reading a table once
// costs before any row is sent back; and the time of one statement whose
// rows are all fetched and dropped: what reading them out costs on top.

#include "db/FbClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

inline QString freshCopy(const QString &templateFile, QTemporaryDir &dir, const QString &name)
{
    const QString file = dir.filePath(name);
    QFile::remove(file);
    QFile::copy(templateFile, file);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    return file;
}

// Seconds of `sql` on a fresh copy of `templateFile`; with `fetchAll`, every
// row is fetched and dropped, otherwise only the statement runs.
inline double statementSeconds(const QString &templateFile, QTemporaryDir &dir, const QString &sql, bool fetchAll)
{
    const QString file = freshCopy(templateFile, dir, QStringLiteral("pass.fdb"));
    fb::Database db;
    db.open(file, "SYSDBA");
    fb::Transaction tr(db);
    tr.start();
    fb::Query q(db, tr);
    q.setSql(sql);
    QElapsedTimer t;
    t.start();
    q.open();
    while (fetchAll && !q.eof())
        q.next();
    const double s = t.nsecsElapsed() / 1e9;
    q.close();
    tr.commit();
    db.close();
    return s;
}

// Seconds of `countSql` (one row back).
inline double passSeconds(const QString &templateFile, QTemporaryDir &dir, const QString &countSql)
{
    return statementSeconds(templateFile, dir, countSql, false);
}

// Seconds of `sql` with every row fetched and nothing done with it.
inline double fetchSeconds(const QString &templateFile, QTemporaryDir &dir, const QString &sql)
{
    return statementSeconds(templateFile, dir, sql, true);
}
