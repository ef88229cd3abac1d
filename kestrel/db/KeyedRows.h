#pragma once
// The lists of the selection dialogs: one row per catalogue record, with the
// record's key pair kept on the row.

#include <QModelIndex>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <utility>

class CatalogueSession;
class QString;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
namespace fb {
class Query;
}

namespace keyedrows {

// Sets the query's text and parameters.
using Prepare = std::function<void(fb::Query &)>;
// A new row with the texts of the current record; the key pair is added.
using MakeRow = std::function<std::unique_ptr<QTreeWidgetItem>(fb::Query &)>;

// Runs `query` in the session's main transaction and adds a row to `list`
// for each record (its fields DBID and ID are the key pair). Nothing when the
// session is not connected; a failure rolls back and shows its error box over
// `boxParent`, and the rows read until then stay. With `connectionLost`, a
// failure that lost the connection shows no box: its text goes there, for
// the caller to say what that means.
void load(CatalogueSession &session, fb::Query &query, QTreeWidget *list, const Prepare &prepare,
          const MakeRow &makeRow, QWidget *boxParent, QString *connectionLost = nullptr);

// The key pair of the row of `index` (any column); 0, 0 for none.
std::pair<quint32, quint32> keyOf(const QModelIndex &index);

} // namespace keyedrows
