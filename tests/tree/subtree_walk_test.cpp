// The walk over a subtree without a stack: every node of the subtree once, parents before
// children and siblings in order, nothing outside it, nothing below a node whose visit says no;
// and a chain a million nodes deep, which a walk that recursed per level could not finish.
#include "tree/subtree_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/deep_chain.h"

namespace tarvel::tree {
namespace {

// Before: A (B (C, D), E (F)), G; and nodes added to B and A after the others, as a folder read
// again adds them at the end of the store.
class SubtreeWalk : public ::testing::Test {
protected:
    SubtreeWalk()
    {
        const Node a = Add(Node(), "A");
        const Node b = Add(a, "B");
        Add(b, "C");
        Add(b, "D");
        Add(Add(a, "E"), "F");
        Add(Node(), "G");
        Add(b, "H");
        Add(a, "I");
    }
    Node Add(Node parent, const std::string& text)
    {
        return parent ? nodes.Add(Relative::Of(parent), tvwChild, std::nullopt, text, 1).node
                      : nodes.Add(Relative::None(), 0, std::nullopt, text, 1).node;
    }
    std::string Walked(int32_t index, const std::string& notBelow = {})
    {
        std::string texts;
        const SlotView store(nodes);
        WalkSubtree(store, store.IdAt(index), [&](NodeId id) {
            texts += store.TextOf(id);
            return store.TextOf(id) != notBelow;
        });
        return texts;
    }
    NodeCollection nodes;
};

TEST_F(SubtreeWalk, VisitsTheSubtreeInPreorderAndNothingOutsideIt)
{
    EXPECT_EQ(Walked(1), "ABCDHEFI");
    EXPECT_EQ(Walked(2), "BCDH");
    EXPECT_EQ(Walked(3), "C");  // a leaf with a sibling after it
    EXPECT_EQ(Walked(4), "D");  // with one added after it
    EXPECT_EQ(Walked(5), "EF");
    EXPECT_EQ(Walked(7), "G");  // the last top-level node
}

TEST_F(SubtreeWalk, GoesBelowNoNodeWhoseVisitSaysNo)
{
    EXPECT_EQ(Walked(1, "B"), "ABEFI");
    EXPECT_EQ(Walked(1, "A"), "A");
    EXPECT_EQ(Walked(1, "F"), "ABCDHEFI");
}

TEST(SubtreeWalkDeep, WalksAChainAMillionNodesDeep)
{
    NodeCollection nodes;
    constexpr int32_t kDepth = 1'000'000;
    testing::AddChain(nodes, kDepth);
    int32_t visited = 0;
    NodeId last = kNoNodeId;
    WalkSubtree(SlotView(nodes), nodes.IdAt(1), [&](NodeId id) {
        ++visited;
        last = id;
        return true;
    });
    EXPECT_EQ(visited, kDepth);
    EXPECT_EQ(last, nodes.IdAt(kDepth));
}

}  // namespace
}  // namespace tarvel::tree
