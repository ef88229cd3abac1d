/*
 * Checks a catalogue's version and its table list against the constants of the header.
 * CheckDBTables only answers yes or no, while DBTableProblems walks a list the same way and says
 * what is wrong with it.
 */
#include "uDBCh.h"

#include <QSet>

QString SupportedVersionText()
{
    return QStringLiteral("%1.%2.%3").arg(SupportedMajorVersion).arg(SupportedMinorVersion).arg(SupportedBuildVersion);
}

bool CheckDBVersion(int major, int minor, int build)
{
    return major == SupportedMajorVersion && minor == SupportedMinorVersion && build == SupportedBuildVersion;
}

bool CheckDBTables(const QStringList *list)
{
    // With the count equal to the required count, every name being a distinct required one means
    // none is missing. Example: "t_case" and "T_CASE" in one list fail on the second.
    if (!list || list->size() != int(RequiredTableNames.size()))
        return false;
    // Each required name must be matched once: two names that differ only
    // in case would otherwise hide a missing table.
    QSet<QString> seen;
    for (const QString &name : *list) {
        const QString upper = name.toUpper();
        bool known = false;
        for (const char *required : RequiredTableNames)
            if (upper == QLatin1String(required)) {
                known = true;
                break;
            }
        if (!known || seen.contains(upper))
            return false;
        seen.insert(upper);
    }
    return true;
}

QStringList DBTableProblems(const QStringList &list)
{
    QStringList problems;
    QSet<QString> seen;
    for (const QString &name : list) {
        const QString upper = name.toUpper();
        bool known = false;
        for (const char *required : RequiredTableNames)
            known = known || upper == QLatin1String(required);
        // Unknown names are reported as given and duplicates in upper case; missing tables are
        // found only after the whole list has been seen.
        if (!known)
            problems << QStringLiteral("Table \"%1\" is not one of the catalogue's tables").arg(name);
        else if (seen.contains(upper))
            problems << QStringLiteral("Table \"%1\" is there twice").arg(upper);
        seen.insert(upper);
    }
    for (const char *required : RequiredTableNames)
        if (!seen.contains(QLatin1String(required)))
            problems << QStringLiteral("Table \"%1\" is missing").arg(QLatin1String(required));
    return problems;
}
