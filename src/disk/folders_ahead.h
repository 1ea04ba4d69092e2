// The folders a walk over the store will read, named to a lister ahead of the walk so that it can
// read them on threads of its own (platform/listers.h). A walk in index order reads the folders
// of the nodes past its place in the order the store holds them, so the names follow the store:
// the keys of the nodes past the walk's place that the walk will read, as many as the lister
// takes now, and the rest at a later step. Only a hint: nodes removed under it shift the place,
// and then a few are named twice or not at all, which costs a read of the window's own.
//
// A key is made from the node's ancestors, which on a deep tree means a long walk up it: the walk
// has the key it named back from the lister by its number, as long as no key has changed since
// (Asked), instead of making it again.
//
//   FoldersAhead ahead(nodes, name, asked, wanted);
//   while (const Node node = walk.Take()) {
//       ahead.From(walk.Index() + 1);
//       key = ahead.Asked(node); if (key.empty()) key = node.Key(); ...
//   }
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "tree/tree.h"

namespace tarvel {

class FoldersAhead {
public:
    // Names a key to the lister, and gives the number it can be had back by (or 0); false when
    // the lister takes no more names now.
    using Namer = std::function<bool(std::string_view key, uint64_t& number)>;
    // The key named with the number, while the lister holds it; else empty.
    using Asker = std::function<std::string_view(uint64_t number)>;
    using Wanted = std::function<bool(const tree::Node& node)>;

    FoldersAhead(tree::NodeCollection& nodes, Namer name, Asker asked, Wanted wanted)
        : nodes_(nodes), name_(std::move(name)), asked_(std::move(asked)),
          wanted_(std::move(wanted))
    {
    }

    // Nodes looked at by one call at most. The walk calls between two pumps: in a store whose
    // nodes it will not read (a catalogue read whole), one call would otherwise look at them all.
    static constexpr int32_t kMostLookedAt = 4096;

    // Names the wanted nodes from the index on (or from where the naming stopped, when further),
    // until the lister takes no more, the store ends or kMostLookedAt nodes have been looked at
    // (the next call goes on from there). The lister takes names in rounds: once it has taken
    // the first, the keys of the next are readied together (ExpectKeysOf).
    void From(int32_t index)
    {
        const int32_t count = nodes_.Count();
        if (next_ < index || next_ > count + 1) next_ = index;
        const auto last =
            static_cast<int32_t>(std::min<int64_t>(count, int64_t{next_} + kMostLookedAt - 1));
        // The first alone: asking a lister that takes no names now costs a single key.
        for (; next_ <= last; ++next_) {
            const tree::NodeId id = nodes_.IdAt(next_);
            if (!wanted_(nodes_.Handle(id))) continue;
            if (!Name(id)) return;
            ++next_;
            break;
        }
        while (next_ <= last) {
            const int32_t end = Gather(last);
            for (const tree::NodeId id : gathered_) {
                if (Name(id)) continue;
                next_ = nodes_.Handle(id).Index();
                return;
            }
            next_ = end;
        }
    }

    // The node's key as named, when the lister still holds it and no key has changed since (a
    // view of the lister's, until the next call to it); empty otherwise. Names passed over on the
    // way (of nodes the walk went past) go.
    std::string_view Asked(const tree::Node& node)
    {
        const int32_t index = node.Index();
        while (!named_.empty()) {
            const Named& name = named_.front();
            if (name.keyChanges != nodes_.KeyChanges()) {
                named_.clear();
                break;
            }
            if (name.node == node) {
                const std::string_view asked = asked_(name.number);
                named_.pop_front();
                return asked;
            }
            if (name.node && name.node.Index() > index) break;  // this node was not named
            named_.pop_front();
        }
        return {};
    }

private:
    // Gathers the wanted nodes from next_ on to the index `last`, up to kGathered of them,
    // readies their keys, and gives the index after the last one looked at.
    int32_t Gather(int32_t last)
    {
        gathered_.clear();
        int32_t at = next_;
        for (; at <= last && gathered_.size() < kGathered; ++at) {
            const tree::NodeId id = nodes_.IdAt(at);
            if (wanted_(nodes_.Handle(id))) gathered_.push_back(id);
        }
        nodes_.ExpectKeysOf(gathered_);
        return at;
    }

    // Names the node's key; false when the lister takes no more names now.
    bool Name(tree::NodeId id)
    {
        uint64_t number = 0;
        if (!name_(nodes_.KeyOf(id, keys_), number)) return false;
        if (number == 0) return true;
        named_.push_back({nodes_.Handle(id), nodes_.KeyChanges(), number});
        if (named_.size() > kMostKept) named_.pop_front();
        return true;
    }

    struct Named {
        tree::Node node;
        uint64_t keyChanges;
        uint64_t number;
    };
    // More names than a lister holds at once are of nodes the walk will not ask for.
    static constexpr size_t kMostKept = 4096;
    // Nodes whose keys are readied together: enough for the reads of memory to overlap, few
    // enough that a round the lister ends early wastes little.
    static constexpr size_t kGathered = 32;

    tree::NodeCollection& nodes_;
    Namer name_;
    Asker asked_;
    Wanted wanted_;
    // Keys made for the names, apart from Key()'s: the walk makes the keys of the nodes it
    // visits, far behind these.
    tree::KeyMaker keys_;
    int32_t next_ = 1;
    std::deque<Named> named_;  // in the order named, which is the store's
    std::vector<tree::NodeId> gathered_;
};

}  // namespace tarvel
