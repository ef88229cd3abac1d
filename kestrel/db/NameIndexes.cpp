/*
 * Detects and creates the expression indexes on UPCASE(S_TYPENAME) for the tables in kIndexes.
 * find reads a table's active expression indexes and accepts either UPCASE(S_TYPENAME) itself or
 * the shortened cast that indexExpression writes, comparing both after bare() strips layout.
 * indexExpression derives the shortened form from the column's length, the character set UPCASE
 * returns and the page size. missing checks each table in one read transaction, and create builds
 * each missing index in a transaction of its own.
 */
#include "NameIndexes.h"

#include <QRegularExpression>
#include <algorithm>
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

// The form create() makes; the two lengths are the same.
const QRegularExpression kShortenedForm(QStringLiteral("^CASTSUBSTRINGUPCASES_TYPENAMEFROM1FOR([0-9]+)ASVARCHAR([0-9]+)"
                                                       "(CHARACTERSET[A-Z0-9_$]+)?$"));

// The longest index key the engine takes on pages of this size, in bytes,
// with room to spare for its own bytes per key.
int maxKeyBytes(int pageSize) { return pageSize / 4 - 16; }

// A NULL field takes `otherwise`, so a catalogue value that is not set falls back to a default
// instead of failing.
std::int64_t integerValue(fb::Query &q, const char *field, std::int64_t otherwise)
{
    const fb::Field f = q.fieldByName(QLatin1String(field));
    return f.isNull() ? otherwise : f.asInteger();
}

} // namespace

QString NameKey::keyOf(const QString &upcased) const
{
    if (width <= 0)
        return upcased;
    // The engine counts characters, not UTF-16 units.
    int chars = 0;
    qsizetype at = 0;
    while (at < upcased.size() && chars < width) {
        // A surrogate pair counts as one character and a lone surrogate as one. Example: width 3
        // on "AB", an emoji and "C" stops after 4 UTF-16 units.
        at += upcased.at(at).isHighSurrogate() && at + 1 < upcased.size() && upcased.at(at + 1).isLowSurrogate() ? 2 : 1;
        ++chars;
    }
    return upcased.left(at);
}

const NameIndex *begin() { return std::begin(kIndexes); }
const NameIndex *end() { return std::end(kIndexes); }

NameKey find(fb::Database &db, fb::Transaction &tr, const QString &table)
{
    fb::Query q(db, tr);
    q.setSql(QStringLiteral("SELECT RDB$EXPRESSION_SOURCE AS E FROM RDB$INDICES WHERE RDB$RELATION_NAME = :VAR_TABLE "
                            "AND RDB$EXPRESSION_SOURCE IS NOT NULL AND COALESCE(RDB$INDEX_INACTIVE, 0) = 0"));
    q.paramByName("VAR_TABLE").setString(table);
    NameKey key;
    // Stops at the first index that matches either form; later rows are not read.
    for (q.open(); !q.eof() && !key.found(); q.next()) {
        const QString source = q.fieldByName("E").asString().trimmed();
        const QString b = bare(source);
        if (b == QLatin1String("UPCASES_TYPENAME")) {
            key.expression = source;
        } else if (const auto m = kShortenedForm.match(b); m.hasMatch() && m.captured(1) == m.captured(2)) {
            key.expression = source;
            key.width = m.captured(1).toInt();
        }
    }
    q.close();
    return key;
}

QString indexExpression(fb::Database &db, fb::Transaction &tr, const QString &table)
{
    fb::Query q(db, tr);
    // The column's length; the character set of what UPCASE returns (the
    // column's when that is not declared), so that the cast converts nothing.
    q.setSql(QStringLiteral(
        "SELECT F.RDB$CHARACTER_LENGTH AS L, F.RDB$FIELD_LENGTH AS BYTES, "
        "(SELECT FIRST 1 COALESCE(RF.RDB$CHARACTER_SET_ID, A.RDB$CHARACTER_SET_ID) FROM RDB$FUNCTIONS FN "
        "JOIN RDB$FUNCTION_ARGUMENTS A ON A.RDB$FUNCTION_NAME = FN.RDB$FUNCTION_NAME AND A.RDB$ARGUMENT_POSITION = "
        "FN.RDB$RETURN_ARGUMENT AND A.RDB$PACKAGE_NAME IS NOT DISTINCT FROM FN.RDB$PACKAGE_NAME "
        "LEFT JOIN RDB$FIELDS RF ON RF.RDB$FIELD_NAME = A.RDB$FIELD_SOURCE "
        "WHERE FN.RDB$FUNCTION_NAME = 'UPCASE' AND FN.RDB$PACKAGE_NAME IS NULL) AS UPCASE_CS, "
        "F.RDB$CHARACTER_SET_ID AS COLUMN_CS, (SELECT MON$PAGE_SIZE FROM MON$DATABASE) AS PAGE_SIZE "
        "FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
        "WHERE R.RDB$RELATION_NAME = :VAR_TABLE AND R.RDB$FIELD_NAME = 'S_TYPENAME'"));
    q.paramByName("VAR_TABLE").setString(table);
    q.open();
    if (q.eof()) {
        q.close();
        throw fb::DatabaseError(QStringLiteral("Table %1 has no column S_TYPENAME").arg(table));
    }
    // Fallbacks for NULL values: 256 bytes, the byte length as the character length, the column's
    // character set when UPCASE's is unknown and then 0, and 4096-byte pages.
    const std::int64_t bytes = integerValue(q, "BYTES", 256);
    const std::int64_t length = integerValue(q, "L", bytes);
    const std::int64_t charset = integerValue(q, "UPCASE_CS", integerValue(q, "COLUMN_CS", 0));
    const int pageSize = int(integerValue(q, "PAGE_SIZE", 4096));
    q.close();
    q.setSql(QStringLiteral("SELECT TRIM(RDB$CHARACTER_SET_NAME) AS NAME, RDB$BYTES_PER_CHARACTER AS B FROM "
                            "RDB$CHARACTER_SETS WHERE RDB$CHARACTER_SET_ID = :VAR_ID"));
    q.paramByName("VAR_ID").setInteger(charset);
    q.open();
    const QString charsetName = q.eof() ? QString() : q.fieldByName("NAME").asString();
    // Without a character set row 4 bytes per character are assumed; the floor of 1 keeps the
    // division below defined.
    const std::int64_t perChar = q.eof() ? 4 : std::max<std::int64_t>(1, integerValue(q, "B", 4));
    q.close();
    // Example: 4096-byte pages give maxKeyBytes 1008; at 4 bytes per character that is 252, so a
    // 300-character column is cut to 252 while a 100-character one keeps 100. The result is never
    // below 1.
    const std::int64_t width = std::max<std::int64_t>(1, std::min<std::int64_t>(length, maxKeyBytes(pageSize) / perChar));
    // SUBSTRING first: a cast too short for its text fails, and with it
    // every insert of a long name.
    QString expression = QStringLiteral("CAST(SUBSTRING(UPCASE(S_TYPENAME) FROM 1 FOR %1) AS VARCHAR(%1)").arg(width);
    if (!charsetName.isEmpty())
        expression += QStringLiteral(" CHARACTER SET ") + charsetName;
    return expression + QLatin1Char(')');
}

QStringList missing(fb::Database &db)
{
    fb::Transaction tr(db);
    tr.start();
    QStringList out;
    // On any failure the read transaction is rolled back before the error goes on, so it is not
    // left open.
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
    // missing() returns only tables of kIndexes, so the loop below always finds an index name for
    // each.
    for (const QString &table : missing(db)) {
        QString name;
        for (const NameIndex &i : kIndexes)
            if (table == QLatin1String(i.table))
                name = QString::fromLatin1(i.index);
        fb::Transaction tr(db);
        tr.start();
        try {
            const QString expression = indexExpression(db, tr, table);
            // The width is written twice into the expression, which is what lets find() recognise
            // this index later, with its width.
            db.executeImmediate(tr, QStringLiteral("CREATE INDEX %1 ON %2 COMPUTED BY (%3)").arg(name, table, expression));
            tr.commit();
        } catch (...) {
            tr.rollback();
            throw;
        }
    }
}

} // namespace nameindex
