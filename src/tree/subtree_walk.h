// A walk over a node and its descendants, parents before children and siblings in order, that
// needs no stack: a catalogue may be a chain a million nodes deep. The place is the node itself:
// down to its first child, else on to its next sibling, else up to the nearest ancestor that has
// one, and the store gives each of these in constant time.
//
//   WalkSubtree(store, id, [&](NodeId node) { ...; return goBelow; });
//
// The visit must not change the tree.
#pragma once

#include "tree/slot_view.h"

namespace tarvel::tree {

// Visits the node in the slot and its descendants in preorder; below a node only when its visit
// returns true.
template <class Visit> void WalkSubtree(SlotView store, NodeId top, Visit visit)
{
    NodeId at = top;
    for (;;) {
        if (visit(at) && store.ChildCount(at) > 0) {
            at = store.ChildAt(at, 0);
            continue;
        }
        for (; at != top; at = store.ParentOf(at)) {
            const NodeId next = store.ChildAt(store.ParentOf(at), size_t{store.RowOf(at)} + 1);
            if (next != kNoNodeId) {
                at = next;
                break;
            }
        }
        if (at == top) return;
    }
}

}  // namespace tarvel::tree
