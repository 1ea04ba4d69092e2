#include "app/qt/tree_view.h"

#include <QKeyEvent>

namespace tarvel::view {
namespace {

bool IsUsersInput(const QEvent* event)
{
    if (!event) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress: return true;
    default: return false;
    }
}

}  // namespace

void TreeView::SelectFromStore(const QModelIndex& index)
{
    if (!index.isValid()) {
        selectionModel()->clearSelection();
        return;
    }
    const bool autoScroll = hasAutoScroll();
    setAutoScroll(false);
    storeSelecting_ = true;
    setCurrentIndex(index);
    storeSelecting_ = false;
    setAutoScroll(autoScroll);
}

void TreeView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    if (event->key() != Qt::Key_Asterisk || !current.isValid()) {
        QTreeView::keyPressEvent(event);
        return;
    }
    emit OpenEveryRowBelowAsked(current);
}

// Qt asks here how to select a row it is making current: with the user's event when the user
// moved, with none when it moves by itself. A move of its own selects nothing.
QItemSelectionModel::SelectionFlags TreeView::selectionCommand(const QModelIndex& index,
                                                               const QEvent* event) const
{
    if (!storeSelecting_ && !IsUsersInput(event)) return QItemSelectionModel::NoUpdate;
    return QTreeView::selectionCommand(index, event);
}

}  // namespace tarvel::view
