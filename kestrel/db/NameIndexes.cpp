#include "NameIndexes.h"

#include <iterator>

namespace nameindex {

namespace {

const NameIndex kIndexes[] = {{"T_ELEMENT_TYPE", "IX_T_ELEMENT_TYPE_UPNAME"}, {"T_CASE", "IX_T_CASE_UPNAME"}};

// The expression without blanks, brackets and quotes: "(UPCASE( S_TYPENAME ))"
// and "UPCASE(\"S_TYPENAME\")" are the same index.
QString bare(const QString &expression)
{
    QString out;
    for (const QChar c : expression)
        if (!c.isSpace() && c != u'(' && c != u')' && c != u'"')
            out += c.toUpper();
    return out;
}

} // namespace

const NameIndex *begin() { return std::begin(kIndexes); }
const NameIndex *end() { return std::end(kIndexes); }

bool has(fb::Database &db, fb::Transaction &tr, const QString &table)
{
    fb::Query q(db, tr);
    q.setSql(QStringLiteral("SELECT RDB$EXPRESSION_SOURCE AS E FROM RDB$INDICES WHERE RDB$RELATION_NAME = :VAR_TABLE "
                            "AND RDB$EXPRESSION_SOURCE IS NOT NULL AND COALESCE(RDB$INDEX_INACTIVE, 0) = 0"));
    q.paramByName("VAR_TABLE").setString(table);
    bool found = false;
    for (q.open(); !q.eof() && !found; q.next())
        found = bare(q.fieldByName("E").asString()) == QLatin1String("UPCASES_TYPENAME");
    q.close();
    return found;
}

QStringList missing(fb::Database &db)
{
    fb::Transaction tr(db);
    tr.start();
    QStringList out;
    try {
        for (const NameIndex &i : kIndexes)
            if (!has(db, tr, QString::fromLatin1(i.table)))
                out << QString::fromLatin1(i.table);
    } catch (...) {
        tr.rollback();
        throw;
    }
    tr.commit();
    return out;
}

void create(fb::Database &db)
{
    for (const QString &table : missing(db)) {
        QString name;
        for (const NameIndex &i : kIndexes)
            if (table == QLatin1String(i.table))
                name = QString::fromLatin1(i.index);
        fb::Transaction tr(db);
        tr.start();
        try {
            db.executeImmediate(tr, QStringLiteral("CREATE INDEX %1 ON %2 COMPUTED BY (UPCASE(S_TYPENAME))").arg(name, table));
            tr.commit();
        } catch (...) {
            tr.rollback();
            throw;
        }
    }
}

} // namespace nameindex
