// "*": a node and every node below it opened, down to the deepest level the view opens. The
// folders are read first, as Expand all reads them; then the nodes are opened in preorder, each
// opening setting the lister to its node's folder, which is named ahead of it.
#include <vector>

#include "app/form1.h"
#include "disk/naming_folders_ahead.h"
#include "disk/preorder_ahead.h"
#include "tree/index_walk.h"
#include "tree/subtree_levels.h"

namespace tarvel {

using tree::Tag;

// The nodes below the top come after it in the store's order, where the nodes the walk adds join
// them; the others are passed over, with a pump now and then. An explored node is passed over
// too: its children's folders are read, and its opening reads nothing.
void Form1::ExploreEveryNodeBelow(const Node& top, uint32_t levels, std::vector<bool>& explored)
{
    if (!OnDiskMode || !top) return;
    tree::SubtreeLevels below(TV.Nodes, top.Id());
    // Exploring a node reads its children's folders: a folder is read down to `levels` below.
    const auto within = [&below, &top](const Node& node, uint32_t most) {
        if (!top) return false;
        const auto level = below.Of(node.Id());
        return level && *level <= most;
    };
    tree::IndexWalk walk(TV.Nodes, top.Index());
    NamingFoldersAhead ahead(*this, [&within, levels](const Node& node) {
        return FolderUnread(node) && within(node, levels);
    });
    int passed = 0;
    while (top) {
        const Node node = walk.Take();
        if (!node) break;
        if (node.GetTag() == Tag::None && levels > 0 && within(node, levels - 1)) {
            ahead.From(walk.Index() + 1);
            Explore(node, false);
            if (node && node.GetTag() == Tag::Explored) {
                if (explored.size() <= node.Id()) explored.resize(node.Id() + 1);
                explored[node.Id()] = true;
            }
            Pump();
        } else if (++passed % kPassedBetweenPumps == 0) {
            Pump();
        }
        walk.Next();
    }
}

// Preorder, each node opened before its children are looked at; a child without children of its
// own stays closed. Every opening pumps, and so does passing over nodes that open nothing (leaves,
// open already) now and then; a command in the pump may remove any node; a node
// gone is passed over, and the children of a node that did not stay open are not opened. One
// operation from the first read to the last opening, under one busy pointer: the disk stays held,
// and its readers ahead with it, rather than be let go and taken again at every node.
//
// A node whose children the reads before the openings read is opened as though they were not
// read yet: its Expand then tells "Read On Disk Mode", as it did when the opening read them. The
// nodes are known by their slots, as long as no removal has freed one for another node.
void Form1::OpenInPreorder(const Node& top, uint32_t levels)
{
    const BusyPointer busy(*this);
    const uint64_t removedBefore = TV.Nodes.RemovedSoFar();
    std::vector<bool> explored;
    ExploreEveryNodeBelow(top, levels, explored);
    const auto exploredBefore = [&](const Node& node) {
        return TV.Nodes.RemovedSoFar() == removedBefore && node.Id() < explored.size() &&
               explored[node.Id()] && node.GetTag() == Tag::Explored;
    };
    PreorderAhead ahead(TV.Nodes, top, levels,
                        [this](std::string_view key) { return Directory.ReadAhead(key); });
    struct Below {
        Node node;
        uint32_t depth;
    };
    std::vector<Below> left{{top, 0}};
    std::vector<Below> children;
    int passed = 0;
    while (!left.empty()) {
        const Below next = left.back();
        left.pop_back();
        if (!next.node || next.depth >= levels) continue;
        if (PreorderAhead::Opens(next.node)) {
            ahead.Next();
            if (!AwaitOpening(next.node)) continue;
            if (exploredBefore(next.node)) next.node.SetTag(Tag::None);
            next.node.SetExpanded(true);
            Pump();
        } else if (++passed % kPassedBetweenPumps == 0) {
            Pump();
        }
        if (!next.node || !next.node.Expanded()) continue;
        children.clear();
        for (Node child = next.node.Child(); child; child = child.Next())
            children.push_back({child, next.depth + 1});
        left.insert(left.end(), children.rbegin(), children.rend());
    }
}

bool Form1::AwaitOpening(const Node& node)
{
    while (node.HasKey() && !Directory.AwaitReadAhead(node.Key(), kPumpWhileWaiting)) {
        Pump();
        if (!node) return false;
    }
    return true;
}

}  // namespace tarvel
