#include "app/qt/tree_view.h"

#include <QKeyEvent>

#include "app/qt/tree_model.h"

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

void TreeView::ShowExpanded(const QModelIndex& index, bool expanded)
{
    setExpanded(index, expanded);
    if (expanded || !isExpanded(index)) return;
    // Qt closes a row it has laid out by the row's laid-out state. While "*" opens rows it marks
    // them open and lays them out later; a pump in between (a folder being read) lays them out
    // early, and a row marked after that looks closed to Qt, so it keeps the mark. With a layout
    // pending, Qt drops the mark and lays every row out at the next events.
    scheduleDelayedItemsLayout();
    collapse(index);
}

void TreeView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    if (event->key() != Qt::Key_Asterisk || !current.isValid()) {
        QTreeView::keyPressEvent(event);
        return;
    }
    int level = 0;
    for (QModelIndex up = current.parent(); up.isValid(); up = up.parent()) ++level;
    // Below the deepest open level the model would close every row again, one by one.
    const int below = static_cast<int>(TreeModel::kOpenLevels) - 1 - level;
    if (below < 0) return;
    expandRecursively(current, below);
    // Qt lays the opened rows out once, at the next events. A folder read while they opened may
    // have pumped and laid them out early: rows opened after that would stay unshown.
    scheduleDelayedItemsLayout();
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
