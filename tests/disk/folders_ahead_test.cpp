// The keys a walk names ahead, had back by their numbers instead of made again: each node's own
// key, in the store's order, passing over nodes the walk went past; never a key the lister no
// longer holds, nor one named before a key changed.
#include "disk/folders_ahead.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tarvel {
namespace {

using tree::Node;
using tree::NodeCollection;
using tree::Relative;
using tree::tvwChild;

// A lister's side of the naming: numbers from 1, paths held until taken.
struct HeldNames {
    std::map<uint64_t, std::string> held;
    uint64_t last = 0;
    bool numbers = true;  // false: a lister that numbers nothing

    FoldersAhead::Namer Namer()
    {
        return [this](std::string_view key, uint64_t& number) {
            number = numbers ? ++last : 0;
            if (number) held[number] = std::string(key);
            return true;
        };
    }
    FoldersAhead::Asker Asker()
    {
        return [this](uint64_t number) {
            const auto found = held.find(number);
            return found == held.end() ? std::string_view() : std::string_view(found->second);
        };
    }
};

// A root with three folders, the first with two of its own.
struct SmallTree {
    NodeCollection nodes{5, '/'};
    Node root = nodes.Add(Relative::None(), 0, "/", "/", 1, 3).node;
    Node a = Child(root, "/a/", "a");
    Node b = Child(root, "/b/", "b");
    Node c = Child(root, "/c/", "c");
    Node a1 = Child(a, "/a/1/", "1");
    Node a2 = Child(a, "/a/2/", "2");

    Node Child(const Node& parent, std::string_view key, std::string_view text)
    {
        return nodes.Add(Relative::Of(parent), tvwChild, key, text, 1, 3).node;
    }
};

bool AnyNode(const Node&) { return true; }

TEST(FoldersAhead, GivesEachNodeItsNamedKeyPassingOverTheNodesLeftBehind)
{
    SmallTree tree;
    HeldNames lister;
    FoldersAhead ahead(tree.nodes, lister.Namer(), lister.Asker(), AnyNode);
    ahead.From(2);
    EXPECT_EQ(lister.held.size(), 5u);
    EXPECT_EQ(ahead.Asked(tree.a), "/a/");
    // b is passed over: the walk asks for c next, then for b, whose name has gone.
    EXPECT_EQ(ahead.Asked(tree.c), "/c/");
    EXPECT_EQ(ahead.Asked(tree.b), "");
    EXPECT_EQ(ahead.Asked(tree.a1), "/a/1/");
    // The root was never named: asked for, it leaves the names after it in place.
    EXPECT_EQ(ahead.Asked(tree.root), "");
    EXPECT_EQ(ahead.Asked(tree.a2), "/a/2/");
    EXPECT_EQ(ahead.Asked(tree.a2), "") << "a name is had back once";
}

TEST(FoldersAhead, GivesNoKeyTheListerNoLongerHoldsNorOneNamedBeforeAKeyChanged)
{
    const struct {
        const char* what;
        void (*change)(SmallTree& tree, HeldNames& lister);
        bool aAsked;  // whether a's name is still had back after the change
    } cases[] = {
        {"nothing changed", [](SmallTree&, HeldNames&) {}, true},
        {"the lister took a's path", [](SmallTree&, HeldNames& lister) { lister.held.erase(1); },
         false},
        {"a lister that numbers nothing", [](SmallTree&, HeldNames&) {}, false},
        {"another node's key changed",
         [](SmallTree& tree, HeldNames&) { ASSERT_TRUE(tree.c.SetKey("/elsewhere/")); }, false},
        {"a's own key changed",
         [](SmallTree& tree, HeldNames&) { ASSERT_TRUE(tree.a.SetKey("/x/")); }, false},
        {"a node removed", [](SmallTree& tree, HeldNames&) { tree.nodes.Remove(tree.b.Index()); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmallTree tree;
        HeldNames lister;
        lister.numbers = std::string(c.what) != "a lister that numbers nothing";
        FoldersAhead ahead(tree.nodes, lister.Namer(), lister.Asker(), AnyNode);
        ahead.From(2);
        c.change(tree, lister);
        EXPECT_EQ(ahead.Asked(tree.a), c.aAsked ? "/a/" : "");
    }
}

// A key had back and held gives the node's descendants their keys as made from the ancestors; a
// copy that cannot be the node's key is not taken.
TEST(FoldersAhead, AHeldKeyMakesTheSameKeysAsTheAncestorsDo)
{
    SmallTree tree;
    const Node a11 = tree.Child(tree.a1, "/a/1/x/", "x");
    EXPECT_EQ(tree.nodes.HeldKeyOf(tree.a1.Id(), "/a/1/"), "/a/1/");
    EXPECT_EQ(a11.Key(), "/a/1/x/");
    for (const char* wrong : {"/a/11/", "/a/2/", "/a/1"}) {
        SCOPED_TRACE(wrong);
        EXPECT_EQ(tree.nodes.HeldKeyOf(tree.a1.Id(), wrong), "/a/1/");
        EXPECT_EQ(a11.Key(), "/a/1/x/");
    }
}

}  // namespace
}  // namespace tarvel
