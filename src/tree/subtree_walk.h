// A walk over a node and its descendants, parents before children and siblings in order, that
// needs no stack: a catalogue may be a chain a million nodes deep. The place is the node itself:
// down to its first child, else on to its next sibling, else up to the nearest ancestor that has
// one, and the store gives each of these in constant time.
//
//   WalkSubtree(store, id, [&](NodeId node) { ...; return goBelow; });
//
// The visit must not change the tree.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tree/slot_view.h"

namespace tarvel::tree {

// The node after the one in the slot in the preorder of the top's subtree: its first child when
// the walk goes below it and it has one, else the next sibling of it or of its nearest ancestor
// below the top; kNoNodeId after the last. The depth, the node's below the top, follows the step.
inline NodeId NextInPreorder(SlotView store, NodeId top, NodeId at, bool goBelow, uint32_t& depth)
{
    if (goBelow && store.ChildCount(at) > 0) {
        ++depth;
        return store.ChildAt(at, 0);
    }
    for (; at != top; at = store.ParentOf(at), --depth) {
        const NodeId next = store.ChildAt(store.ParentOf(at), size_t{store.RowOf(at)} + 1);
        if (next != kNoNodeId) return next;
    }
    return kNoNodeId;
}

// Visits the node in the slot and its descendants in preorder; below a node only when its visit
// returns true.
template <class Visit> void WalkSubtree(SlotView store, NodeId top, Visit visit)
{
    uint32_t depth = 0;
    for (NodeId at = top; at != kNoNodeId;) at = NextInPreorder(store, top, at, visit(at), depth);
}

}  // namespace tarvel::tree
