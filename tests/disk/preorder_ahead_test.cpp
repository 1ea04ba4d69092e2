// The folders "*" will open, named ahead in its order, a stretch of the subtree at each call: a
// subtree open already is not stepped over whole between two of the walk's pumps.
#include "disk/preorder_ahead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvel {
namespace {

using tree::Node;
using tree::NodeCollection;
using tree::Relative;
using tree::tvwChild;

// An open root whose children open nothing, but for the last, which has a child of its own.
TEST(PreorderAhead, StepsOverAStretchOfTheSubtreeAtEachCall)
{
    constexpr int kLeaves = PreorderAhead::kMostStepped + 10;
    NodeCollection nodes{5, '/'};
    const Node root = nodes.Add(Relative::None(), 0, "/", "/", 1, 3).node;
    for (int i = 0; i < kLeaves; ++i) {
        const std::string name = "n" + std::to_string(i);
        nodes.Add(Relative::Of(root), tvwChild, "/" + name + "/", name, 1, 3);
    }
    const Node last = nodes.Add(Relative::Of(root), tvwChild, "/last/", "last", 1, 3).node;
    nodes.Add(Relative::Of(last), tvwChild, "/last/x/", "x", 1, 3);
    root.SetExpanded(true);
    ASSERT_TRUE(root.Expanded());

    std::vector<std::string> named;
    PreorderAhead ahead(nodes, root, 100, [&](std::string_view key) {
        named.emplace_back(key);
        return true;
    });
    ahead.Next();
    EXPECT_TRUE(named.empty()) << "stepped over the whole subtree in one call";
    ahead.Next();
    EXPECT_EQ(named, std::vector<std::string>{"/last/"});
    ahead.Next();
    EXPECT_EQ(named.size(), 1u) << "named once";
}

}  // namespace
}  // namespace tarvel
