// Makes the keys that are not stored into a buffer of its own. The buffer holds the key made
// last, and with it the keys of that node's ancestors, which begin it: a key is made from the
// nearest ancestor the buffer holds, so that a walk over nodes near each other (siblings, a
// parent then its children, nodes in index order) writes each key's last names only. The tree
// has one for Key(); a walk that makes keys of nodes elsewhere in the tree keeps one of its own,
// so that the two do not undo each other's buffer. Any change that can change the bytes of a
// key (a text or key edited, a node removed, Clear) empties every maker when it is next used.
//
// A walk only owns a maker and hands it to the store's KeyOf; the store makes the keys in it,
// telling it how many such changes the tree has seen so far.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tree/node_record.h"

namespace tarvel::tree {

class KeyMaker {
public:
    // Builds the key of the node in the slot, whose key is made, from the records after that
    // many changes of key bytes. The view lives until the next key made here or the tree's
    // next change.
    std::string_view Make(std::span<const NodeRecord> records, NodeId id, char separator,
                          uint64_t keyChanges);
    // Holds the key of the node in the slot, made from the records after that many changes and
    // copied since: the keys of its descendants are then made from it.
    void Hold(NodeId id, std::string_view key, uint64_t keyChanges)
    {
        changes_ = keyChanges;
        bytes_.assign(key);
        chain_.assign(1, id);
        sizes_.assign(1, static_cast<uint32_t>(key.size()));
    }
    // The key of the node in the slot, of that size, when the buffer holds it after that many
    // changes; nothing otherwise.
    std::optional<std::string_view> Held(NodeId id, uint32_t keySize, uint64_t keyChanges) const
    {
        if (changes_ != keyChanges || !InChain(id, keySize)) return std::nullopt;
        return std::string_view(bytes_.data(), keySize);
    }

private:
    // Whether the buffer begins with the key of the node, of that size.
    bool InChain(NodeId id, uint32_t keySize) const
    {
        const auto at = std::lower_bound(sizes_.begin(), sizes_.end(), keySize);
        return at != sizes_.end() && *at == keySize && chain_[size_t(at - sizes_.begin())] == id;
    }

    std::string bytes_;
    std::vector<NodeId> chain_;    // the nodes whose keys begin the buffer, from the top down
    std::vector<uint32_t> sizes_;  // their key sizes, which grow from the top down
    std::vector<NodeId> up_;       // the nodes to write, from the one asked upwards
    uint64_t changes_ = 0;         // the tree's count of key changes the chain is valid for
};

}  // namespace tarvel::tree
