// The folders a walk over the store will read, named to a lister ahead of the walk so that it can
// read them on threads of its own (platform/listers.h). A walk in index order reads the folders
// of the nodes past its place in the order the store holds them, so the names follow the store:
// the keys of the nodes past the walk's place that the walk will read, as many as the lister
// takes now, and the rest at a later step. Only a hint: nodes removed under it shift the place,
// and then a few are named twice or not at all, which costs a read of the window's own.
//
//   FoldersAhead ahead(nodes, name, wanted);
//   while (const Node node = walk.Take()) { ahead.From(walk.Index() + 1); visit(node); ... }
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "tree/tree.h"

namespace tarvel {

class FoldersAhead {
public:
    using Name = std::function<bool(std::string_view key)>;
    using Wanted = bool (*)(const tree::Node& node);

    FoldersAhead(tree::NodeCollection& nodes, Name name, Wanted wanted)
        : nodes_(nodes), name_(std::move(name)), wanted_(wanted)
    {
    }

    // Names the wanted nodes from the index on (or from where the naming stopped, when further),
    // until the lister takes no more or the store ends.
    void From(int32_t index)
    {
        const int32_t count = nodes_.Count();
        if (next_ < index || next_ > count + 1) next_ = index;
        for (; next_ <= count; ++next_) {
            const tree::NodeId id = nodes_.IdAt(next_);
            if (wanted_(nodes_.Handle(id)) && !name_(nodes_.KeyOf(id, keys_))) return;
        }
    }

private:
    tree::NodeCollection& nodes_;
    Name name_;
    Wanted wanted_;
    // Keys made for the names, apart from Key()'s: the walk makes the keys of the nodes it
    // visits, far behind these.
    tree::KeyMaker keys_;
    int32_t next_ = 1;
};

}  // namespace tarvel
