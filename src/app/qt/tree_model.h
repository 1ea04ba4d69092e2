// The catalogue tree as a Qt item model: a thin adapter over the store, which owns the data.
//
// An index carries the node's slot (NodeId); its row is the node's row among its siblings, kept
// by the store, so index() and parent() never scan. Additions are not reported one by one: the
// model remembers how many children of each node the view has been told of, and Flush() tells
// the view of the rest, one insert per run of new siblings, or one reset while the view holds no
// row yet (a catalogue just opened). Until then rowCount() answers what the view was told, so the
// view never meets a row it does not know. Removals, resets and every request that makes the view
// look at a node flush first.
#pragma once

#include <QAbstractItemModel>
#include <vector>

#include "tree/slot_view.h"
#include "tree/tree.h"

namespace tarvel::view {

class Pictures;

class TreeModel : public QAbstractItemModel, private tree::TreeObserver {
    Q_OBJECT

public:
    TreeModel(tree::NodeCollection& nodes, const Pictures& pictures, QObject* parent = nullptr);
    ~TreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QModelIndex IndexOf(tree::NodeId id) const;
    tree::NodeId IdOf(const QModelIndex& index) const;
    // How many levels of rows the view opens, from the top level down. The view lays its open rows
    // out by a recursion once per open level, and each opening costs it a step up through every
    // open ancestor: a catalogue's chain opened a hundred thousand levels deep overflows its stack
    // and takes minutes to open. No folder read from a disk lies this deep (a path the system
    // opens holds 4096 bytes, so 2048 levels at most). Below these levels the store opens its
    // nodes all the same, raising Expand and changing their pictures; the view shows them closed.
    static constexpr uint32_t kOpenLevels = 4096;
    // Whether the view may open the node's row: it lies above the deepest open level.
    bool Openable(tree::NodeId id) const { return LevelOf(id) < kOpenLevels; }
    // How many levels the view may open from the node down: the node's own, and those below it.
    uint32_t LevelsOpenableFrom(tree::NodeId id) const
    {
        const uint32_t level = LevelOf(id);
        return level < kOpenLevels ? kOpenLevels - level : 0;
    }
    // Tells the view of every node added since the last flush.
    void Flush();

signals:
    // The store changed a node's expansion, selection or view position: the view must follow.
    void ExpandRequested(const QModelIndex& index, bool expanded);
    void SelectRequested(const QModelIndex& index);
    void ScrollRequested(const QModelIndex& index);

private:
    void NodeAdded(tree::NodeId node, tree::NodeId parent) override;
    void NodeRemoving(tree::NodeId node) override;
    void NodeRemoved(tree::NodeId node, tree::NodeId parent, uint32_t row) override;
    void ClearStarting() override;
    void ClearDone() override;
    void NodeChanged(tree::NodeId node) override;
    void ExpandedChanged(tree::NodeId node, bool expanded) override;
    void SelectionChanged(tree::NodeId previous, tree::NodeId current) override;
    void ScrollTo(tree::NodeId node) override;

    // How many children of the node (or of the root, kNoNodeId) the view knows of.
    uint32_t& Shown(tree::NodeId id);
    uint32_t Shown(tree::NodeId id) const;
    uint8_t& Queued(tree::NodeId id);
    bool IsShown(tree::NodeId id) const;
    // The node's level, 0 for a top-level node. Walks that open, mark or scroll go a level at a
    // time, up or down: the level of the node asked last is kept, so that each step costs one.
    uint32_t LevelOf(tree::NodeId id) const;
    // The node's row, or the row of its ancestor the view shows in its place below the deepest
    // open level.
    tree::NodeId ShownInPlaceOf(tree::NodeId id) const;
    void ScheduleFlush();
    // Tells the view of every queued node with one reset; only while the view holds no row.
    void TellEverything();

    // What the view reads of the store.
    tree::SlotView Slots() const { return tree::SlotView(nodes_); }

    tree::NodeCollection& nodes_;
    const Pictures& pictures_;
    std::vector<uint32_t> shown_;  // by slot
    std::vector<uint8_t> queued_;  // by slot: has children the view was not told of
    uint32_t shownRoots_ = 0;
    uint8_t rootQueued_ = 0;
    std::vector<tree::NodeId> pending_;  // queued parents, each before its own children
    bool flushScheduled_ = false;
    // Since the tree was last emptied (or ever), the view has been told of no row.
    bool viewEmpty_ = true;
    // The node whose level was asked last, and its level; none once a slot may have changed hands.
    mutable tree::NodeId leveled_ = tree::kNoNodeId;
    mutable uint32_t level_ = 0;
};

}  // namespace tarvel::view
