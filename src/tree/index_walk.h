// A walk over the nodes in index order that lets events run between two nodes: commands nested
// there may add nodes (at the end, so the walk reaches them later) and remove nodes anywhere, so
// the index of the next node is worked out again after every visit.
//
//   IndexWalk walk(nodes);
//   while (const Node node = walk.Take()) { visit(node); pump(); walk.Next(); }
#pragma once

#include <algorithm>
#include <cstdint>

#include "tree/tree.h"

namespace tarvel::tree {

class IndexWalk {
public:
    explicit IndexWalk(NodeCollection& nodes, int32_t first = 1) : nodes_(nodes), index_(first) {}

    int32_t Index() const { return index_; }

    // The node at the walk's index; a null Node past the end of the store.
    Node Take()
    {
        taken_ = nodes_.Item(index_);
        removedBefore_ = nodes_.RemovedSoFar();
        return taken_;
    }

    // Past the node taken, wherever the removals meanwhile have moved it. When it has gone too,
    // the walk steps back by as many nodes as went before it at most, so that it passes over no
    // node it has not visited; it may meet a few again, which the visits take in their stride.
    void Next()
    {
        if (taken_) {
            index_ = taken_.Index() + 1;
            return;
        }
        const uint64_t removed = nodes_.RemovedSoFar() - removedBefore_;
        index_ = static_cast<int32_t>(
            std::max<int64_t>(1, int64_t{index_} + 1 - static_cast<int64_t>(removed)));
    }

private:
    NodeCollection& nodes_;
    int32_t index_;
    Node taken_;
    uint64_t removedBefore_ = 0;
};

}  // namespace tarvel::tree
