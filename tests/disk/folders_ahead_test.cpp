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

// A chain of folders forty deep, each holding a file and two folders, one of which goes on: the
// names cross many rounds of naming, and most keys are made from long ancestries.
struct DeepTree {
    NodeCollection nodes{5, '/'};
    std::vector<std::string> wantedKeys;  // of the folders, in the store's order

    DeepTree()
    {
        Node at = nodes.Add(Relative::None(), 0, "/", "/", 1, 3).node;
        for (int depth = 0; depth < 40; ++depth) {
            Node next;
            for (const std::string text : {"f", "d", "s"}) {
                const std::string key = std::string(at.Key()) + text + std::to_string(depth) + "/";
                const Node child =
                    nodes.Add(Relative::Of(at), tvwChild, key, text + std::to_string(depth), 1, 3)
                        .node;
                if (text == "d") next = child;
            }
            at = next;
        }
        for (int32_t index = 1; index <= nodes.Count(); ++index) {
            const Node node = nodes.Item(index);
            if (Folder(node)) wantedKeys.emplace_back(node.Key());
        }
    }
    static bool Folder(const Node& node) { return !node.Text().starts_with("f"); }
};

// However many names a lister takes at a time, a walk that stays in place names every wanted
// node once, in the store's order: none left out where a round ends, none named twice.
TEST(FoldersAhead, NamesEveryWantedNodeOnceWhereverTheListerStopsTakingNames)
{
    for (const int perRound : {1, 2, 31, 32, 33, 64, 1000}) {
        SCOPED_TRACE(perRound);
        DeepTree tree;
        std::vector<std::string> named;
        int room = 0;
        FoldersAhead ahead(
            tree.nodes,
            [&](std::string_view key, uint64_t& number) {
                if (room == 0) return false;
                --room;
                named.emplace_back(key);
                number = named.size();
                return true;
            },
            [&](uint64_t number) { return std::string_view(named.at(number - 1)); },
            DeepTree::Folder);
        // Until a round names nothing, or names enough to show some named again and again.
        for (size_t before = SIZE_MAX;
             before != named.size() && named.size() <= 2 * tree.wantedKeys.size();) {
            before = named.size();
            room = perRound;
            ahead.From(1);
        }
        EXPECT_EQ(named, tree.wantedKeys);
    }
}

// In a store of nodes the walk will not read (a catalogue opened whole), each call looks at a
// stretch of them, between two of the walk's pumps, and the next call goes on from there: the one
// wanted node, at the end, is named once, by the call whose stretch reaches it.
TEST(FoldersAhead, LooksAtAStretchOfTheStoreAtEachCall)
{
    constexpr int32_t kStretch = FoldersAhead::kMostLookedAt;
    NodeCollection nodes{5, '/'};
    const Node root = nodes.Add(Relative::None(), 0, "/", "/", 1, 3).node;
    for (int32_t i = 0; i < 3 * kStretch; ++i) {
        const std::string name = "n" + std::to_string(i);
        nodes.Add(Relative::Of(root), tvwChild, "/" + name + "/", name, 1, 3);
    }
    const Node last = nodes.Add(Relative::Of(root), tvwChild, "/last/", "last", 1, 3).node;
    HeldNames lister;
    int32_t looked = 0;
    FoldersAhead ahead(nodes, lister.Namer(), lister.Asker(), [&](const Node& node) {
        ++looked;
        return node == last;
    });
    for (const size_t namedAfter : {0u, 0u, 0u, 1u, 1u}) {
        looked = 0;
        ahead.From(2);  // the walk stays at the root's first child
        EXPECT_LE(looked, kStretch);
        EXPECT_EQ(lister.held.size(), namedAfter);
    }
    EXPECT_EQ(ahead.Asked(last), "/last/");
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
