#pragma once
// Reads rows of the catalogue through a connected session, one text per row
// with the fields joined by "|" and NULL written as "<null>".

#include "db/CatalogueSession.h"

#include <QStringList>

inline QStringList catalogueRows(CatalogueSession &s, const QString &select)
{
    QStringList out;
    s.MainIBTransaction.start();
    fb::Query q(s.MainIBDatabase, s.MainIBTransaction);
    q.setSql(select);
    q.open();
    while (!q.eof()) {
        QStringList fields;
        for (int i = 0; i < q.fieldCount(); ++i) {
            const fb::Field f = q.fieldByName(q.fieldName(i));
            fields << (f.isNull() ? QStringLiteral("<null>") : f.asString());
        }
        out << fields.join(QLatin1Char('|'));
        q.next();
    }
    q.close();
    s.MainIBTransaction.commit();
    return out;
}

inline void runStatements(CatalogueSession &s, const QStringList &sql)
{
    for (const QString &st : sql) {
        s.MainIBTransaction.start();
        s.MainIBDatabase.executeImmediate(s.MainIBTransaction, st);
        s.MainIBTransaction.commit();
    }
}
