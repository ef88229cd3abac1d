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

// Seconds of `countSql` (one row back) on a fresh copy of `templateFile`.
inline double passSeconds(const QString &templateFile, QTemporaryDir &dir, const QString &countSql)
{
    const QString file = freshCopy(templateFile, dir, QStringLiteral("pass.fdb"));
    fb::Database db;
    db.open(file, "SYSDBA");
    fb::Transaction tr(db);
    tr.start();
    fb::Query q(db, tr);
    q.setSql(countSql);
    QElapsedTimer t;
    t.start();
    q.open();
    const double s = t.nsecsElapsed() / 1e9;
    q.close();
    tr.commit();
    db.close();
    return s;
}

// Seconds of `sql` on a fresh copy of `templateFile`, every row fetched and
// nothing done with it.
inline double fetchSeconds(const QString &templateFile, QTemporaryDir &dir, const QString &sql)
{
    const QString file = freshCopy(templateFile, dir, QStringLiteral("fetch.fdb"));
    fb::Database db;
    db.open(file, "SYSDBA");
    fb::Transaction tr(db);
    tr.start();
    fb::Query q(db, tr);
    q.setSql(sql);
    QElapsedTimer t;
    t.start();
    q.open();
    while (!q.eof())
        q.next();
    const double s = t.nsecsElapsed() / 1e9;
    q.close();
    tr.commit();
    db.close();
    return s;
}
