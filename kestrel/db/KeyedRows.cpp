/*
 * Fills a tree widget from a query, one top-level row per record, and keeps each record's DBID and
 * ID on the row's first column under two user roles so keyOf can read them back from any column of
 * that row. load runs the query inside the session's main transaction and commits it, or rolls it
 * back on failure; keyOf only reads the roles.
 */
#include "db/KeyedRows.h"

#include "db/CatalogueSession.h"
#include "db/ExceptionBox.h"

#include <QTreeWidget>

namespace keyedrows {

namespace {
constexpr int DBIdRole = Qt::UserRole;
constexpr int IdRole = Qt::UserRole + 1;
} // namespace

void load(CatalogueSession &session, fb::Query &query, QTreeWidget *list, const Prepare &prepare,
          const MakeRow &makeRow, QWidget *boxParent, QString *connectionLost)
{
    if (!session.connected())
        return;
    // Painting is held off while rows are added, so the list repaints once at the end; rows
    // already in the list are not cleared.
    list->setUpdatesEnabled(false);
    try {
        session.MainIBTransaction.start();
        query.close();
        prepare(query);
        for (query.open(); !query.eof(); query.next()) {
            std::unique_ptr<QTreeWidgetItem> item = makeRow(query);
            // Keys are stored as quint32 and keyOf reads them with value<quint32>, which yields 0
            // for an index that carries none.
            item->setData(0, DBIdRole, QVariant::fromValue(quint32(query.fieldByName(QStringLiteral("DBID")).asInteger())));
            item->setData(0, IdRole, QVariant::fromValue(quint32(query.fieldByName(QStringLiteral("ID")).asInteger())));
            list->addTopLevelItem(item.release());
        }
        query.close();
        session.MainIBTransaction.commit();
    } catch (const std::exception &e) {
        query.close();
        session.MainIBTransaction.rollback();
        // Only a FirebirdError that reports a lost connection goes to the text; every other
        // failure, or any failure when no text pointer was given, shows the box.
        const auto *fe = dynamic_cast<const fb::FirebirdError *>(&e);
        if (connectionLost && fe && fe->connectionLost())
            *connectionLost = exceptionText(e);
        else
            showExceptionBox(boxParent, e);
    }
    list->setUpdatesEnabled(true);
}

std::pair<quint32, quint32> keyOf(const QModelIndex &index)
{
    const QModelIndex first = index.siblingAtColumn(0);
    return {first.data(DBIdRole).value<quint32>(), first.data(IdRole).value<quint32>()};
}

} // namespace keyedrows
