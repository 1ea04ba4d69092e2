// The tree's view. Qt makes a row current on its own: when the view takes the focus back, and
// when the current row is removed. Such a row is no choice of anybody's, so it is not selected;
// only the user (a click, a key) or the store (a search hit) selects a row. The store's selected
// node follows the view's selection, so that Delete removes only a node somebody chose.
#pragma once

#include <QTreeView>

namespace tarvel::view {

class TreeView : public QTreeView {
    Q_OBJECT

public:
    explicit TreeView(QWidget* parent = nullptr) : QTreeView(parent) {}

    // Selects the row the store selected; an invalid index takes the selection away. Nothing is
    // brought into view (EnsureVisible does that, through the store): scrolling here would open
    // the node's closed ancestors in the view alone.
    void SelectFromStore(const QModelIndex& index);
    // Has Qt lay its rows out at the next events, and not at each change until then.
    void LayOutLater() { scheduleDelayedItemsLayout(); }

signals:
    // The "*" key on the current row: open it and every row below it.
    void OpenEveryRowBelowAsked(const QModelIndex& index);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    // The "*" key is asked of the window, which opens the rows through the store.
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool storeSelecting_ = false;
};

}  // namespace tarvel::view
