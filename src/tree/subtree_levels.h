// How far below one node each node of the store is, for a walk in index order over that node's
// subtree: the store's order mixes the subtree's nodes with every other node's. A node's level is
// its parent's and one more, and is kept by slot, so that a walk over every node walks each one's
// ancestors once in all: a chain a million deep costs a million steps, not a million squared.
// A removal frees slots that later nodes take, and empties what is kept.
//
//   SubtreeLevels below(nodes, top.Id());
//   if (const auto level = below.Of(node.Id()); level && *level < 3) ...
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tree/slot_view.h"

namespace tarvel::tree {

class SubtreeLevels {
public:
    SubtreeLevels(const NodeCollection& nodes, NodeId top)
        : nodes_(nodes), slots_(nodes), top_(top), removals_(nodes.RemovedSoFar())
    {
    }

    // Levels below the top of the node in the live slot: 0 for the top itself, 1 for its
    // children; nothing for a node outside the top's subtree. The top must still be there.
    std::optional<uint32_t> Of(NodeId id)
    {
        if (nodes_.RemovedSoFar() != removals_) {
            levels_.clear();
            removals_ = nodes_.RemovedSoFar();
        }
        if (levels_.size() < slots_.SlotCount()) levels_.resize(slots_.SlotCount(), kUnknown);
        up_.clear();
        uint32_t level = kOutside;
        for (NodeId at = id;; at = slots_.ParentOf(at)) {
            if (at == top_) {
                level = 0;
                break;
            }
            if (at == kNoNodeId) break;
            if (levels_[at] != kUnknown) {
                level = levels_[at];
                break;
            }
            up_.push_back(at);
        }
        // Down again, each node one level below the one before.
        for (auto at = up_.rbegin(); at != up_.rend(); ++at) {
            if (level != kOutside) ++level;
            levels_[*at] = level;
        }
        if (level == kOutside) return std::nullopt;
        return level;
    }

private:
    static constexpr uint32_t kUnknown = UINT32_MAX;
    static constexpr uint32_t kOutside = UINT32_MAX - 1;

    const NodeCollection& nodes_;
    SlotView slots_;
    NodeId top_;
    uint64_t removals_;
    std::vector<uint32_t> levels_;  // by slot: a level, kOutside or kUnknown
    std::vector<NodeId> up_;        // the nodes passed on the way up, from the one asked
};

}  // namespace tarvel::tree
