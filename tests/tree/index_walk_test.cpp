// The walk by index that lets events run between two nodes: whatever is removed or added between
// two visits, every node that stands at the end has been visited.
#include "tree/index_walk.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

namespace tarvel::tree {
namespace {

// Between two visits: remove the node just visited, one before it, one after it, a whole subtree
// or everything, or add nodes, at random from a fixed seed.
TEST(IndexWalkTest, EveryNodeLeftStandingHasBeenVisitedWhateverWasRemovedMeanwhile)
{
    std::mt19937 random(20261222);
    for (int round = 0; round < 300; ++round) {
        NodeCollection nodes;
        int made = 0;
        const auto add = [&](Node parent) {
            const std::string text = "n" + std::to_string(++made);
            return parent ? nodes.Add(Relative::Of(parent), tvwChild, std::nullopt, text, 1).node
                          : nodes.Add(Relative::None(), 0, std::nullopt, text, 1).node;
        };
        for (int top = 0; top < 6; ++top) {
            const Node parent = add(Node());
            for (int child = 0; child < 3; ++child) add(parent);
        }
        std::set<std::string> visited;
        IndexWalk walk(nodes);
        while (const Node node = walk.Take()) {
            visited.emplace(node.Text());
            const auto pick = [&] {
                return std::uniform_int_distribution<int32_t>(1,
                                                              std::max(1, nodes.Count()))(random);
            };
            switch (std::uniform_int_distribution<int>(0, 9)(random)) {
            case 0: nodes.Remove(node.Index()); break;
            case 1: nodes.Remove(std::max(1, node.Index() - 1)); break;
            case 2: nodes.Remove(node.Index() + 1); break;
            case 3: nodes.Remove(pick()); break;
            case 4:
                if (random() % 8 == 0) nodes.Clear();
                break;
            case 5:
                if (made < 200) add(nodes.Item(pick()));
                break;
            default: break;
            }
            walk.Next();
        }
        for (int32_t i = 1; i <= nodes.Count(); ++i)
            EXPECT_TRUE(visited.contains(std::string(nodes.Item(i).Text())))
                << "round " << round << ": " << nodes.Item(i).Text() << " never visited";
    }
}

TEST(IndexWalkTest, WithNothingChangingItVisitsEachNodeOnceInIndexOrder)
{
    NodeCollection nodes;
    for (const char* text : {"a", "b", "c"}) nodes.Add(Relative::None(), 0, std::nullopt, text, 1);
    std::string order;
    IndexWalk walk(nodes);
    while (const Node node = walk.Take()) {
        order += node.Text();
        if (node.Text() == "a") nodes.Add(Relative::Of(node), tvwChild, std::nullopt, "d", 1);
        walk.Next();
    }
    EXPECT_EQ(order, "abcd");
}

}  // namespace
}  // namespace tarvel::tree
