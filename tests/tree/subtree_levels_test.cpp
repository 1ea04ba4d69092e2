// The levels below a node: the node's own 0, its descendants' their depth below it, nothing for
// a node elsewhere (its ancestors, its siblings' subtrees, other top-level nodes), also for
// nodes added after a first question; and a slot freed by a removal and taken by a node outside
// the subtree is not taken for the node that held it.
#include "tree/subtree_levels.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarvel::tree {
namespace {

class SubtreeLevelsTest : public ::testing::Test {
protected:
    // A (B (C (D)), E), F (G)
    SubtreeLevelsTest()
    {
        a = Add(Node(), "A");
        b = Add(a, "B");
        c = Add(b, "C");
        d = Add(c, "D");
        e = Add(a, "E");
        f = Add(Node(), "F");
        g = Add(f, "G");
    }
    Node Add(Node parent, const std::string& text)
    {
        return parent ? nodes.Add(Relative::Of(parent), tvwChild, std::nullopt, text, 1).node
                      : nodes.Add(Relative::None(), 0, std::nullopt, text, 1).node;
    }
    NodeCollection nodes;
    Node a, b, c, d, e, f, g;
};

TEST_F(SubtreeLevelsTest, GivesEachNodesDepthBelowTheTopAndNothingOutsideIt)
{
    const std::optional<uint32_t> none;
    // Asked in an order that meets known and unknown nodes on the way up.
    SubtreeLevels belowB(nodes, b.Id());
    EXPECT_EQ(belowB.Of(d.Id()), 2u);
    EXPECT_EQ(belowB.Of(c.Id()), 1u);
    EXPECT_EQ(belowB.Of(b.Id()), 0u);
    EXPECT_EQ(belowB.Of(a.Id()), none);  // an ancestor
    EXPECT_EQ(belowB.Of(e.Id()), none);  // a sibling
    EXPECT_EQ(belowB.Of(g.Id()), none);  // below another top-level node
    EXPECT_EQ(belowB.Of(d.Id()), 2u);    // again, from what was kept

    SubtreeLevels belowA(nodes, a.Id());
    EXPECT_EQ(belowA.Of(e.Id()), 1u);
    EXPECT_EQ(belowA.Of(d.Id()), 3u);
    EXPECT_EQ(belowA.Of(f.Id()), none);

    // Nodes added after the first questions, as a walk's reads add them.
    const Node h = Add(d, "H");
    const Node i = Add(g, "I");
    EXPECT_EQ(belowB.Of(h.Id()), 3u);
    EXPECT_EQ(belowB.Of(i.Id()), none);
}

TEST_F(SubtreeLevelsTest, ASlotFreedAndTakenByANodeElsewhereIsNotBelowTheTop)
{
    SubtreeLevels belowA(nodes, a.Id());
    ASSERT_EQ(belowA.Of(e.Id()), 1u);
    const NodeId freed = e.Id();
    ASSERT_TRUE(nodes.Remove(e.Index()));
    const Node j = Add(g, "J");
    ASSERT_EQ(j.Id(), freed) << "the store gives the freed slot to the next node";
    EXPECT_EQ(belowA.Of(j.Id()), std::nullopt);
    EXPECT_EQ(belowA.Of(d.Id()), 3u);
}

}  // namespace
}  // namespace tarvel::tree
