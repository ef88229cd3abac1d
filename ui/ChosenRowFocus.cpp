/*
 * Watches the view's selection model so that, whenever the current index or the selection changes,
 * a queued check clears the current index if its row is not selected. A selection model set on the
 * view after this call is not watched, since the connections are made only to the one present now.
 */
#include "ui/ChosenRowFocus.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QPointer>

void keepCurrentRowOnChosenRow(QAbstractItemView *view)
{
    QItemSelectionModel *selection = view->selectionModel();
    if (!selection)
        return;
    // The queued check may run after the view is gone; QPointer then reads null and the check
    // returns.
    const QPointer<QAbstractItemView> guard(view);
    // Checked after the view has finished the change that caused it.
    const auto check = [guard] {
        // Queued, so the check runs once the view has finished handling the change. The view and
        // its model may have changed meanwhile, so the model is read again inside.
        QMetaObject::invokeMethod(
            guard.data(),
            [guard] {
                if (!guard || !guard->selectionModel())
                    return;
                QItemSelectionModel *s = guard->selectionModel();
                const QModelIndex current = s->currentIndex();
                if (current.isValid() && !s->isRowSelected(current.row(), current.parent()))
                    s->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
            },
            Qt::QueuedConnection);
    };
    QObject::connect(selection, &QItemSelectionModel::currentChanged, view, check);
    QObject::connect(selection, &QItemSelectionModel::selectionChanged, view, check);
}
