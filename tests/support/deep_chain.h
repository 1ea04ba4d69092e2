// A tree that is one chain, each node the only child of the one before: a disk nested very deep,
// as a catalogue of it opens (no keys, tag "E"). Made straight in the store, or written as the
// catalogue the Open command reads, so that a chain a million nodes deep takes a fraction of a
// second to make.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tree/slot_view.h"
#include "tree/tree.h"

namespace tarvel::testing {

// The texts of the chain's nodes: "d" but for the last one.
constexpr std::string_view kChainText = "d";
constexpr std::string_view kChainEnd = "bottom";

// Appends a chain of that many nodes below the parent (from the top level for a null one), as
// Open adds them: no key, pictures 1 and 3, tag "E". Gives the last node of the chain.
inline tree::Node AddChain(tree::NodeCollection& nodes, int32_t length, tree::Node parent = {})
{
    nodes.Reserve(static_cast<size_t>(nodes.Count()) + static_cast<size_t>(length));
    tree::Node last = parent;
    for (int32_t i = 1; i <= length; ++i) {
        const std::string_view text = i == length ? kChainEnd : kChainText;
        const tree::AddResult added =
            last ? nodes.Add(tree::Relative::Of(last), tree::tvwChild, std::nullopt, text, 1, 3)
                 : nodes.Add(tree::Relative::None(), 0, std::nullopt, text, 1, 3);
        if (!added) return {};
        added.node.SetTag(tree::Tag::Explored);
        last = added.node;
    }
    return last;
}

// The catalogue the chain saves as, byte for byte: line i names line i - 1 as its parent.
inline std::string ChainCatalogue(int32_t length)
{
    std::string catalogue;
    catalogue.reserve(static_cast<size_t>(length) * 16);
    for (int32_t i = 1; i <= length; ++i) {
        catalogue += i == length ? kChainEnd : kChainText;
        catalogue += '\t';
        if (i > 1) catalogue += std::to_string(i - 1);
        catalogue += "\t\t1\t3\r\n";
    }
    return catalogue;
}

// Whether the nodes from that index on are a chain of that many, each below the one before it:
// the first fault, or an empty text.
inline std::string ChainFault(tree::NodeCollection& nodes, int32_t first, int32_t length)
{
    if (nodes.Count() < first + length - 1)
        return "the chain has " + std::to_string(nodes.Count() - first + 1) + " nodes";
    const tree::SlotView store(nodes);
    for (int32_t i = first + 1; i < first + length; ++i)
        if (store.ParentOf(store.IdAt(i)) != store.IdAt(i - 1))
            return "node " + std::to_string(i) + " is not below the node before it";
    return {};
}

}  // namespace tarvel::testing
