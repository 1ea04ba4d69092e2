// The folders a walk that opens a node and the nodes below it, in preorder, will point the
// directory lister at (each opening sets the lister to the node's folder), named to the lister
// ahead of the walk so that it reads them on threads of its own. The names follow the store's
// subtree in the walk's order, down to the same depth, as far ahead as the lister takes them.
// Only a hint: the naming ends when a command in a pump removes the node it has reached, and the
// walk then reads the rest itself.
//
//   PreorderAhead ahead(nodes, top, levels, name);
//   for (each node the walk reaches)
//       if (PreorderAhead::Opens(node)) { ahead.Next(); node.SetExpanded(true); ... }
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "tree/key_maker.h"
#include "tree/slot_view.h"
#include "tree/subtree_walk.h"
#include "tree/tree.h"

namespace tarvel {

class PreorderAhead {
public:
    // Names a key to the lister; false when it takes no more names now.
    using Namer = std::function<bool(std::string_view key)>;

    // The walk opens the top and the nodes below it down to `levels` levels, the top's included.
    PreorderAhead(tree::NodeCollection& nodes, const tree::Node& top, uint32_t levels, Namer name)
        : nodes_(nodes), slots_(nodes), top_(top), at_(top), levels_(levels),
          name_(std::move(name)), ended_(levels == 0)
    {
    }

    // Nodes stepped over by one call at most: the walk calls between two pumps, and a subtree
    // open already would otherwise be stepped over whole before its first closed node.
    static constexpr int kMostStepped = 4096;

    // Before each opening: names the nodes still to open, as many as the lister takes now and
    // within kMostStepped nodes (the next call goes on from there).
    void Next()
    {
        for (int stepped = 0; !ended_ && stepped < kMostStepped; ++stepped) {
            if (!top_ || !at_) {
                ended_ = true;
                return;
            }
            if (Opens(at_) && at_.HasKey() && !name_(nodes_.KeyOf(at_.Id(), keys_)))
                return;  // the same node again at the next opening
            ended_ = !Step();
        }
    }

    // Whether opening the node sets the lister to its folder: it raises Expand only when it has
    // children and is closed.
    static bool Opens(const tree::Node& node) { return node.Child() && !node.Expanded(); }

private:
    // On to the next node the walk opens, going below no node at the deepest level.
    bool Step()
    {
        const tree::NodeId next =
            tree::NextInPreorder(slots_, top_.Id(), at_.Id(), depth_ + 1 < levels_, depth_);
        if (next == tree::kNoNodeId) return false;
        at_ = nodes_.Handle(next);
        return true;
    }

    tree::NodeCollection& nodes_;
    tree::SlotView slots_;
    tree::Node top_;
    tree::Node at_;       // the next node to name
    uint32_t depth_ = 0;  // of at_ below the top
    uint32_t levels_;
    Namer name_;
    // Keys made for the names, apart from Key()'s, which the openings make far behind.
    tree::KeyMaker keys_;
    bool ended_;
};

}  // namespace tarvel
