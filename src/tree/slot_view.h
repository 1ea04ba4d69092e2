// A read-only view of the store's slots, for the code that reads many nodes and checks no handle
// for each: the view's model, the search and the catalogue writer. It holds a pointer to the
// collection, so it costs what a pointer costs, is passed by value, and follows the store through
// every change. Nothing is checked: an id must name a live slot, and kNoNodeId stands for the
// invisible root above the top-level nodes where a look-up says so. Texts and keys live as the
// store's own views do, until the tree next changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tree/tree.h"

namespace tarvel::tree {

class SlotView {
public:
    explicit SlotView(const NodeCollection& nodes) : nodes_(&nodes) {}

    int32_t Count() const { return nodes_->Count(); }
    // The slot of the node with that index, 1 to Count(), and the index of the node in a slot.
    NodeId IdAt(int32_t index) const { return nodes_->IdAt(index); }
    int32_t IndexOf(NodeId id) const { return static_cast<int32_t>(Record(id).position + 1); }
    // Every slot, live or free, is below this number: tables by slot are this long.
    size_t SlotCount() const { return nodes_->records_.size(); }

    // The parent (kNoNodeId for a top-level node), the row among the parent's children, how many
    // children (of the root, for kNoNodeId) and the child in a row (kNoNodeId past the last).
    NodeId ParentOf(NodeId id) const { return Record(id).parent; }
    uint32_t RowOf(NodeId id) const { return Record(id).row; }
    size_t ChildCount(NodeId parent) const { return nodes_->ChildrenOf(parent).size(); }
    NodeId ChildAt(NodeId parent, size_t row) const { return nodes_->ChildAt(parent, row); }

    std::string_view TextOf(NodeId id) const { return Record(id).Text(); }
    bool HasKey(NodeId id) const { return Record(id).HasKey(); }
    // As Node::Key() gives it, and for as long.
    std::string_view KeyOf(NodeId id) const { return nodes_->KeyOf(id); }
    int ImageOf(NodeId id) const { return Record(id).image; }
    // 0 for a node that has none.
    int SelectedImageOf(NodeId id) const { return Record(id).selectedImage; }

private:
    const NodeRecord& Record(NodeId id) const { return nodes_->records_[id]; }

    const NodeCollection* nodes_;
};

}  // namespace tarvel::tree
