// The catalogue tree store: additions and their failures, removal and renumbering, checked
// handles, navigation, full paths, expansion events, selection and reserving room.
#include "tree/tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tree/slot_view.h"

namespace tarvel::tree {
namespace {

class TreeTest : public ::testing::Test {
protected:
    // C:\ with Windows (System, Fonts) and Program Files, added in that order: indexes 1 to 5
    // are C:\, Windows, Program Files, System, Fonts.
    void AddSample()
    {
        nodes.Add(Relative::None(), 0, "C:\\", "C:\\", 1, 3);
        nodes.Add(Relative::ByKey("C:\\"), tvwChild, "C:\\Windows\\", "Windows", 1, 3);
        nodes.Add(Relative::ByKey("C:\\"), tvwChild, "C:\\Program Files\\", "Program Files", 1, 3);
        nodes.Add(Relative::ByKey("C:\\Windows\\"), tvwChild, "C:\\Windows\\System\\", "System", 1,
                  3);
        nodes.Add(Relative::ByKey("C:\\Windows\\"), tvwChild, "C:\\Windows\\Fonts\\", "Fonts", 1,
                  3);
    }

    std::vector<std::string> TextsInIndexOrder()
    {
        std::vector<std::string> texts;
        for (int32_t i = 1; i <= nodes.Count(); ++i) texts.emplace_back(nodes.Item(i).Text());
        return texts;
    }

    Tree tree;
    NodeCollection& nodes = tree.Nodes;
};

TEST_F(TreeTest, NewNodeTakesNextIndexWithEmptyTagAndGivenFields)
{
    AddSample();
    const AddResult added = nodes.Add(Relative::ByIndex(2), tvwChild, std::nullopt, "setup.exe", 5);
    ASSERT_TRUE(added);
    const Node node = added.node;
    EXPECT_EQ(node.Index(), 6);
    EXPECT_EQ(nodes.Count(), 6);
    EXPECT_EQ(node.GetTag(), Tag::None);
    EXPECT_EQ(TagText(node.GetTag()), "");
    EXPECT_EQ(node.Key(), "");
    EXPECT_EQ(node.Image(), 5);
    EXPECT_EQ(node.SelectedImage(), std::nullopt);
    EXPECT_FALSE(node.Expanded());
    EXPECT_FALSE(node.Selected());
    EXPECT_EQ(node.Parent(), nodes.Item(2));
}

TEST_F(TreeTest, FailedAddsChangeNothingAndSayWhy)
{
    AddSample();
    struct Case {
        const char* what;
        AddResult result;
        AddError expected;
    };
    const Case cases[] = {
        {"top-level key twice", nodes.Add(Relative::None(), 0, "C:\\", "C:\\", 1, 3),
         AddError::KeyInUse},
        {"child key in use", nodes.Add(Relative::ByIndex(1), tvwChild, "C:\\Windows\\", "W", 1, 3),
         AddError::KeyInUse},
        {"relative key unknown",
         nodes.Add(Relative::ByKey("C:\\Nowhere\\"), tvwChild, "C:\\Nowhere\\x\\", "x", 1, 3),
         AddError::NoRelative},
        {"relative index 0", nodes.Add(Relative::ByIndex(0), tvwChild, std::nullopt, "x", 1),
         AddError::NoRelative},
        {"relative index past the end",
         nodes.Add(Relative::ByIndex(6), tvwChild, std::nullopt, "x", 1), AddError::NoRelative},
        {"relative node of no tree",
         nodes.Add(Relative::Of(Node()), tvwChild, std::nullopt, "x", 1), AddError::NoRelative},
        {"image 0", nodes.Add(Relative::None(), 0, std::nullopt, "x", 0), AddError::NoPicture},
        {"image 6", nodes.Add(Relative::None(), 0, std::nullopt, "x", 6), AddError::NoPicture},
        {"selected image 6", nodes.Add(Relative::None(), 0, std::nullopt, "x", 1, 6),
         AddError::NoPicture},
        {"relationship without relative",
         nodes.Add(Relative::None(), tvwChild, std::nullopt, "x", 1), AddError::BadRelationship},
        {"relationship other than child", nodes.Add(Relative::ByIndex(1), 2, std::nullopt, "x", 1),
         AddError::BadRelationship},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.result) << c.what;
        EXPECT_FALSE(c.result.node) << c.what;
        EXPECT_EQ(c.result.error, c.expected) << c.what;
    }
    EXPECT_EQ(nodes.Count(), 5);
    EXPECT_EQ(TextsInIndexOrder(),
              (std::vector<std::string>{"C:\\", "Windows", "Program Files", "System", "Fonts"}));
}

TEST_F(TreeTest, RelativeByKeyByIndexAndAsNodeAddToTheSameParent)
{
    AddSample();
    const Node windows = nodes.Item(2);
    ASSERT_TRUE(nodes.Add(Relative::ByKey("C:\\Windows\\"), tvwChild, std::nullopt, "a", 1));
    ASSERT_TRUE(nodes.Add(Relative::ByIndex(2), tvwChild, std::nullopt, "b", 1));
    ASSERT_TRUE(nodes.Add(Relative::Of(windows), tvwChild, std::nullopt, "c", 5));
    std::vector<std::string> children;
    for (Node child = windows.Child(); child; child = child.Next())
        children.emplace_back(child.Text());
    EXPECT_EQ(children, (std::vector<std::string>{"System", "Fonts", "a", "b", "c"}));
}

TEST_F(TreeTest, KeysAreUniqueAndManyNodesMayHaveNone)
{
    AddSample();
    EXPECT_FALSE(nodes.Item(3).SetKey("C:\\Windows\\"));
    EXPECT_EQ(nodes.Item(3).Key(), "C:\\Program Files\\");
    for (int32_t i = 1; i <= 3; ++i) EXPECT_TRUE(nodes.Item(i).SetKey(""));
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(nodes.Item(i).Key(), "");
    // A cleared key is free again, and no longer finds its old node.
    EXPECT_FALSE(nodes.FindKey("C:\\Windows\\"));
    EXPECT_TRUE(nodes.Add(Relative::None(), 0, "C:\\Windows\\", "again", 1));
    EXPECT_EQ(nodes.FindKey("C:\\Windows\\").Text(), "again");
}

TEST_F(TreeTest, TextAndKeyStayAsGivenThroughKeyChangesAndLabelEdits)
{
    AddSample();
    const Node windows = nodes.Item(2);
    const auto expect = [&](const char* step, std::string_view text, std::string_view key) {
        EXPECT_EQ(windows.Text(), text) << step;
        EXPECT_EQ(windows.Key(), key) << step;
        if (!key.empty()) {
            EXPECT_EQ(nodes.FindKey(key), windows) << step;
        }
        EXPECT_EQ(nodes.Item(3).Text(), "Program Files") << step;
        EXPECT_EQ(nodes.Item(3).Key(), "C:\\Program Files\\") << step;
    };
    ASSERT_TRUE(windows.SetKey("W2"));
    expect("new key", "Windows", "W2");
    EXPECT_FALSE(nodes.FindKey("C:\\Windows\\"));
    nodes.EditLabel(windows.Id(), "Win");
    expect("label edited", "Win", "W2");
    ASSERT_TRUE(windows.SetKey(""));
    expect("key dropped", "Win", "");
    EXPECT_FALSE(nodes.FindKey("W2"));
    ASSERT_TRUE(windows.SetKey("again"));
    expect("key again", "Win", "again");
    nodes.EditLabel(windows.Id(), "");
    expect("label emptied", "", "again");
    nodes.EditLabel(windows.Id(), "Windows");
    ASSERT_TRUE(windows.SetKey("again"));
    expect("same key", "Windows", "again");
}

TEST_F(TreeTest, RemoveTakesDescendantsAndRenumbersWhatIsLeft)
{
    AddSample();
    nodes.Add(Relative::ByIndex(3), tvwChild, "C:\\Program Files\\App\\", "App", 1, 3);  // 6
    const Node programFiles = nodes.Item(3);
    const Node app = nodes.Item(6);

    ASSERT_TRUE(nodes.Remove(2));  // Windows, with System and Fonts
    EXPECT_EQ(nodes.Count(), 3);
    EXPECT_EQ(TextsInIndexOrder(), (std::vector<std::string>{"C:\\", "Program Files", "App"}));
    EXPECT_EQ(programFiles.Index(), 2);  // handles follow their node to its new index
    EXPECT_EQ(app.Index(), 3);
    for (int32_t i = 1; i <= nodes.Count(); ++i) {
        const Node parent = nodes.Item(i).Parent();
        if (parent) {
            EXPECT_LT(parent.Index(), i);
        }
    }
    EXPECT_FALSE(nodes.FindKey("C:\\Windows\\Fonts\\"));
    EXPECT_EQ(nodes.Item(1).Child(), programFiles);
    // An add after a removal appends at Count + 1.
    EXPECT_EQ(nodes.Add(Relative::None(), 0, std::nullopt, "D:\\", 1).node.Index(), 4);
}

TEST_F(TreeTest, RemoveOutsideTheIndexesFailsAndChangesNothing)
{
    AddSample();
    EXPECT_FALSE(nodes.Remove(0));
    EXPECT_FALSE(nodes.Remove(6));
    EXPECT_FALSE(nodes.Remove(-1));
    EXPECT_EQ(nodes.Count(), 5);
    EXPECT_FALSE(nodes.Item(0));
    EXPECT_FALSE(nodes.Item(6));
}

TEST_F(TreeTest, ReadingThroughNoNodeOrARemovedNodeFails)
{
    AddSample();
    const Node root = nodes.Item(1);
    const Node fonts = nodes.Item(5);
    EXPECT_FALSE(root.Parent());
    EXPECT_FALSE(fonts.Child());
    EXPECT_FALSE(fonts.Next());
    EXPECT_THROW(root.Parent().Text(), NoNode);
    EXPECT_THROW(fonts.Child().Key(), NoNode);
    EXPECT_THROW(fonts.Next().Index(), NoNode);

    ASSERT_TRUE(nodes.Remove(2));
    EXPECT_FALSE(fonts);
    EXPECT_THROW(fonts.Text(), NoNode);
    EXPECT_THROW(fonts.Next(), NoNode);
    // The freed slot is used again, but the old handle does not name the new node.
    const Node newcomer = nodes.Add(Relative::None(), 0, std::nullopt, "new", 1).node;
    EXPECT_TRUE(newcomer);
    EXPECT_FALSE(fonts);
    EXPECT_THROW(fonts.SetTag(Tag::Explored), NoNode);
}

// Every member of a node fails the same way through a handle that names no node: one never
// given a node, one whose node was removed, and one from before a Clear.
TEST_F(TreeTest, EveryMemberFailsThroughAHandleThatNamesNoNode)
{
    using Member = std::function<void(const Node&)>;
    const std::vector<std::pair<const char*, Member>> members = {
        {"Index", [](const Node& n) { n.Index(); }},
        {"Text", [](const Node& n) { n.Text(); }},
        {"Key", [](const Node& n) { n.Key(); }},
        {"SetKey", [](const Node& n) { n.SetKey("K\\"); }},
        {"GetTag", [](const Node& n) { n.GetTag(); }},
        {"SetTag", [](const Node& n) { n.SetTag(Tag::Explored); }},
        {"Image", [](const Node& n) { n.Image(); }},
        {"SetImage", [](const Node& n) { n.SetImage(2); }},
        {"SelectedImage", [](const Node& n) { n.SelectedImage(); }},
        {"Expanded", [](const Node& n) { n.Expanded(); }},
        {"SetExpanded", [](const Node& n) { n.SetExpanded(true); }},
        {"Selected", [](const Node& n) { n.Selected(); }},
        {"SetSelected", [](const Node& n) { n.SetSelected(true); }},
        {"FullPath", [](const Node& n) { n.FullPath(); }},
        {"Parent", [](const Node& n) { n.Parent(); }},
        {"Child", [](const Node& n) { n.Child(); }},
        {"Next", [](const Node& n) { n.Next(); }},
        {"EnsureVisible", [](const Node& n) { n.EnsureVisible(); }},
    };
    AddSample();
    const Node removed = nodes.Item(2);
    ASSERT_TRUE(nodes.Remove(2));
    Tree cleared;
    cleared.Nodes.Add(Relative::None(), 0, "C:\\", "C:\\", 1, 3);
    const Node beforeClear = cleared.Nodes.Item(1);
    cleared.Nodes.Clear();
    cleared.Nodes.Add(Relative::None(), 0, "C:\\", "C:\\", 1, 3);  // the same slot, in use again

    const std::vector<std::pair<const char*, Node>> handles = {
        {"an empty handle", Node()},
        {"a removed node", removed},
        {"a node from before Clear", beforeClear}};
    for (const auto& [handleName, handle] : handles) {
        EXPECT_FALSE(handle) << handleName;
        for (const auto& [memberName, member] : members)
            EXPECT_THROW(member(handle), NoNode) << memberName << " through " << handleName;
    }
    EXPECT_EQ(TextsInIndexOrder(), (std::vector<std::string>{"C:\\", "Program Files"}));
    EXPECT_FALSE(nodes.FindKey("K\\"));
    EXPECT_EQ(std::string(cleared.Nodes.Item(1).Text()), "C:\\");
    EXPECT_FALSE(cleared.Nodes.Item(1).Expanded());
}

TEST_F(TreeTest, ClearEmptiesTheTreeAndForgetsEveryHandle)
{
    AddSample();
    const Node windows = nodes.Item(2);
    windows.SetSelected(true);
    nodes.Clear();
    EXPECT_EQ(nodes.Count(), 0);
    EXPECT_FALSE(windows);
    EXPECT_FALSE(tree.SelectedItem());
    EXPECT_FALSE(nodes.FindKey("C:\\"));
    const Node first = nodes.Add(Relative::None(), 0, "C:\\", "C:\\", 1, 3).node;
    EXPECT_EQ(first.Index(), 1);
    EXPECT_FALSE(windows);
}

TEST_F(TreeTest, FullPathJoinsTextsAsTheyAre)
{
    AddSample();
    EXPECT_EQ(nodes.Item(1).FullPath(), "C:\\");
    EXPECT_EQ(nodes.Item(2).FullPath(), "C:\\\\Windows");
    EXPECT_EQ(nodes.Item(4).FullPath(), "C:\\\\Windows\\System");
    Tree posix(5, '/');
    posix.Nodes.Add(Relative::None(), 0, "/", "/", 1, 3);
    posix.Nodes.Add(Relative::ByKey("/"), tvwChild, "/home/", "home", 1, 3);
    EXPECT_EQ(posix.Nodes.Item(2).FullPath(), "//home");
}

TEST_F(TreeTest, ReserveChangesNoNodeAndAddsGoOnAsBefore)
{
    AddSample();
    const Node windows = nodes.Item(2);
    nodes.Reserve(1000);
    EXPECT_EQ(nodes.Count(), 5);
    EXPECT_EQ(SlotView(nodes).SlotCount(), 5u);  // the view's model sizes its tables by the slots
    EXPECT_EQ(TextsInIndexOrder(),
              (std::vector<std::string>{"C:\\", "Windows", "Program Files", "System", "Fonts"}));
    EXPECT_EQ(windows.Index(), 2);
    EXPECT_EQ(nodes.FindKey("C:\\Windows\\Fonts\\").FullPath(), "C:\\\\Windows\\Fonts");
    for (int32_t i = 6; i <= 1000; ++i)
        ASSERT_TRUE(
            nodes.Add(Relative::ByIndex(i / 2), tvwChild, std::nullopt, std::to_string(i), 1));
    EXPECT_EQ(nodes.Count(), 1000);
    EXPECT_EQ(nodes.Item(1000).Parent(), nodes.Item(500));
    EXPECT_EQ(windows.Child().Text(), "System");

    ASSERT_TRUE(nodes.Remove(3));  // Program Files and the nodes under it
    const int32_t left = nodes.Count();
    const size_t slots = SlotView(nodes).SlotCount();
    nodes.Reserve(10);  // fewer than there are
    nodes.Reserve(5000);
    EXPECT_EQ(nodes.Count(), left);
    EXPECT_EQ(SlotView(nodes).SlotCount(), slots);
    EXPECT_EQ(windows.Index(), 2);
}

// Random additions under random nodes and removals of random subtrees, checked after each step
// against a plain model of the tree: the order of addition, each node's parent, and its children
// in order, read both through the handles and through the view's look-ups by slot.
TEST_F(TreeTest, AnyMixOfAddsAndRemovesKeepsOrderParentsAndChildrenAsAModelOfTheTree)
{
    std::mt19937 random(7);
    std::vector<std::string> order;                        // texts in index order
    std::map<std::string, std::string> parentOf;           // "" for a top-level node
    std::map<std::string, std::vector<std::string>> kids;  // "" for the top-level nodes
    int named = 0;
    const SlotView store(nodes);
    const auto check = [&](int step) {
        ASSERT_EQ(TextsInIndexOrder(), order) << step;
        for (int32_t i = 1; i <= nodes.Count(); ++i) {
            const Node node = nodes.Item(i);
            const std::string text(node.Text());
            ASSERT_EQ(node.Parent() ? std::string(node.Parent().Text()) : "", parentOf[text])
                << step;
            std::vector<std::string> children;
            for (Node child = node.Child(); child; child = child.Next())
                children.emplace_back(child.Text());
            ASSERT_EQ(children, kids[text]) << step;
            const NodeId id = node.Id();
            ASSERT_EQ(store.ChildAt(store.ParentOf(id), store.RowOf(id)), id) << step;
            ASSERT_EQ(store.ChildCount(id), children.size()) << step;
        }
        ASSERT_EQ(store.ChildCount(kNoNodeId), kids[""].size()) << step;
    };
    for (int step = 0; step < 10000; ++step) {
        if (order.empty() || random() % 100 < 85) {
            const int32_t count = nodes.Count();
            const int32_t parent = count == 0 || random() % 20 == 0 ? 0 : 1 + random() % count;
            const std::string text = "n" + std::to_string(named++);
            const AddResult added =
                parent == 0 ? nodes.Add(Relative::None(), 0, std::nullopt, text, 1)
                            : nodes.Add(Relative::ByIndex(parent), tvwChild, std::nullopt, text, 1);
            ASSERT_TRUE(added);
            const std::string parentText = parent == 0 ? "" : order[parent - 1];
            order.push_back(text);
            parentOf[text] = parentText;
            kids[parentText].push_back(text);
        } else {
            const auto index = static_cast<int32_t>(1 + random() % order.size());
            ASSERT_TRUE(nodes.Remove(index));
            std::vector<std::string> gone{order[index - 1]};
            for (size_t i = 0; i < gone.size(); ++i)
                gone.insert(gone.end(), kids[gone[i]].begin(), kids[gone[i]].end());
            auto& siblings = kids[parentOf[gone.front()]];
            siblings.erase(std::find(siblings.begin(), siblings.end(), gone.front()));
            for (const std::string& text : gone) {
                kids.erase(text);
                parentOf.erase(text);
                order.erase(std::find(order.begin(), order.end(), text));
            }
        }
        if (step % 250 == 0) check(step);
    }
    check(-1);
}

TEST_F(TreeTest, ExpandingRaisesOneEventPerChange)
{
    AddSample();
    std::vector<std::string> events;
    nodes.Events.Expand = [&](Node n) { events.push_back("expand " + std::string(n.Text())); };
    nodes.Events.Collapse = [&](Node n) { events.push_back("collapse " + std::string(n.Text())); };
    Node windows = nodes.Item(2);
    windows.SetExpanded(true);
    windows.SetExpanded(true);
    windows.SetExpanded(false);
    windows.SetExpanded(false);
    EXPECT_EQ(events, (std::vector<std::string>{"expand Windows", "collapse Windows"}));
}

TEST_F(TreeTest, ANodeWithoutChildrenStaysClosedAndRaisesNothing)
{
    AddSample();
    std::vector<std::string> events;
    nodes.Events.Expand = [&](Node n) { events.push_back("expand " + std::string(n.Text())); };
    const Node fonts = nodes.Item(5);
    fonts.SetExpanded(true);
    EXPECT_FALSE(fonts.Expanded());
    EXPECT_TRUE(events.empty());
    nodes.Add(Relative::Of(fonts), tvwChild, std::nullopt, "arial.ttf", 5);
    fonts.SetExpanded(true);
    EXPECT_TRUE(fonts.Expanded());
    EXPECT_EQ(events, (std::vector<std::string>{"expand Fonts"}));
}

TEST_F(TreeTest, EnsureVisibleOpensClosedAncestorsFromTheTop)
{
    AddSample();
    std::vector<std::string> expanded;
    nodes.Events.Expand = [&](Node n) { expanded.emplace_back(n.Text()); };
    nodes.Item(1).SetExpanded(true);
    expanded.clear();
    nodes.Add(Relative::ByIndex(4), tvwChild, std::nullopt, "deep", 1);  // 6, under System
    nodes.Item(6).EnsureVisible();
    EXPECT_EQ(expanded, (std::vector<std::string>{"Windows", "System"}));
    EXPECT_TRUE(nodes.Item(2).Expanded());
    EXPECT_TRUE(nodes.Item(4).Expanded());
    EXPECT_FALSE(nodes.Item(6).Expanded());
}

TEST_F(TreeTest, EnsureVisibleStopsWhenAnExpandHandlerRemovesTheNode)
{
    AddSample();
    nodes.Add(Relative::ByIndex(4), tvwChild, std::nullopt, "deep", 1);  // 6, under System
    std::vector<std::string> expanded;
    nodes.Events.Expand = [&](Node n) {
        expanded.emplace_back(n.Text());
        nodes.Remove(4);  // System, with the node being brought into view
    };
    Node deep = nodes.Item(6);
    EXPECT_NO_THROW(deep.EnsureVisible());
    EXPECT_EQ(expanded, (std::vector<std::string>{"C:\\"}));
    EXPECT_FALSE(deep);
}

TEST_F(TreeTest, OneSelectedNodeAtMost)
{
    AddSample();
    EXPECT_FALSE(tree.SelectedItem());
    nodes.Item(2).SetSelected(true);
    nodes.Item(4).SetSelected(true);
    EXPECT_EQ(tree.SelectedItem(), nodes.Item(4));
    EXPECT_FALSE(nodes.Item(2).Selected());
    nodes.Remove(2);  // the selected System goes with Windows
    EXPECT_FALSE(tree.SelectedItem());
}

TEST_F(TreeTest, ImagesMustNamePictures)
{
    AddSample();
    Node windows = nodes.Item(2);
    EXPECT_TRUE(windows.SetImage(4));
    EXPECT_FALSE(windows.SetImage(0));
    EXPECT_FALSE(windows.SetImage(6));
    EXPECT_EQ(windows.Image(), 4);
}

TEST_F(TreeTest, TextsAreBytesAsGiven)
{
    const std::string latin1("\xE9t\xE9", 3);  // not UTF-8
    const std::string tab("a\tb");
    nodes.Add(Relative::None(), 0, latin1 + "\\", latin1, 1, 3);
    nodes.Add(Relative::ByKey(latin1 + "\\"), tvwChild, std::nullopt, tab, 5);
    EXPECT_EQ(nodes.Item(1).Text(), latin1);
    EXPECT_EQ(nodes.Item(2).Text(), tab);
    EXPECT_EQ(nodes.FindKey(latin1 + "\\"), nodes.Item(1));
}

// A child's key is made from its parent's only when its bytes are the parent's key, its text and
// the separator; any other key is stored as given. Either way it keeps its bytes, and is found by
// them, when the labels and keys of the nodes above it change.
TEST(TreeKeys, AKeyIsMadeOnlyFromTheParentsKeyTheTextAndTheSeparatorAndKeepsItsBytes)
{
    struct Case {
        const char* what;
        std::string text;
        std::string key;
        bool made;
    };
    const Case cases[] = {
        {"made", "System", "C:\\Windows\\System\\", true},
        {"a text holding the separator", "a\\b", "C:\\Windows\\a\\b\\", true},
        {"an empty text", "", "C:\\Windows\\\\", true},
        {"another separator", "System", "C:\\Windows\\System/", false},
        {"no separator", "System", "C:\\Windows\\System", false},
        {"the separator twice", "System", "C:\\Windows\\System\\\\", false},
        {"the text in capitals", "System", "C:\\Windows\\SYSTEM\\", false},
        {"a byte short of the text", "System", "C:\\Windows\\Syste\\", false},
        {"another parent's key", "System", "C:\\Windowz\\System\\", false},
        {"the parent's key cut short", "System", "C:\\Window\\System\\", false},
        {"another drive", "System", "D:\\Windows\\System\\", false},
    };
    for (const Case& c : cases) {
        Tree tree;
        NodeCollection& nodes = tree.Nodes;
        const Node root = nodes.Add(Relative::None(), 0, "C:\\", "C:\\", 1, 3).node;
        const Node windows =
            nodes.Add(Relative::ByKey("C:\\"), tvwChild, "C:\\Windows\\", "Windows", 1, 3).node;
        const Node child =
            nodes.Add(Relative::ByKey("C:\\Windows\\"), tvwChild, c.key, c.text, 1, 3).node;
        ASSERT_TRUE(child) << c.what;
        const Node grandchild =
            nodes.Add(Relative::Of(child), tvwChild, c.key + "g\\", "g", 1, 3).node;
        EXPECT_EQ(nodes.RecordOf(child.Id()).madeKey, c.made) << c.what;
        EXPECT_TRUE(nodes.RecordOf(grandchild.Id()).madeKey) << c.what;
        const auto expect = [&](const char* step) {
            EXPECT_EQ(child.Key(), c.key) << c.what << ", " << step;
            EXPECT_EQ(nodes.FindKey(c.key), child) << c.what << ", " << step;
            EXPECT_EQ(grandchild.Key(), c.key + "g\\") << c.what << ", " << step;
            EXPECT_EQ(nodes.FindKey(c.key + "g\\"), grandchild) << c.what << ", " << step;
        };
        expect("added");
        nodes.EditLabel(windows.Id(), "Win");
        expect("parent's label edited");
        ASSERT_TRUE(windows.SetKey("W\\"));
        expect("parent's key changed");
        ASSERT_TRUE(root.SetKey(""));
        expect("grandparent's key dropped");
        nodes.EditLabel(child.Id(), "renamed");
        expect("own label edited");
        ASSERT_TRUE(child.SetKey(""));
        EXPECT_EQ(grandchild.Key(), c.key + "g\\") << c.what << ", own key dropped";
        EXPECT_FALSE(nodes.FindKey(c.key)) << c.what;
    }
}

// A node under no key, or at the top level, stores its key whatever its bytes.
TEST(TreeKeys, AKeyWithNoParentKeyToBeMadeFromIsStored)
{
    Tree tree;
    NodeCollection& nodes = tree.Nodes;
    const Node top = nodes.Add(Relative::None(), 0, "x\\", "x", 1, 3).node;
    const Node file = nodes.Add(Relative::Of(top), tvwChild, std::nullopt, "f", 5).node;
    const Node underFile = nodes.Add(Relative::Of(file), tvwChild, "y\\", "y", 1, 3).node;
    for (const Node node : {top, file, underFile}) EXPECT_FALSE(nodes.RecordOf(node.Id()).madeKey);
    EXPECT_EQ(nodes.FindKey("y\\"), underFile);
}

// The store keeps the last key it made, to compare the next look-ups with it and to begin the next
// key made from the same parent's: a node given another key, and a new node in the slot of one
// removed or cleared, after their keys were made, are found by their own keys alone, and a
// sibling's key made before the parent's changed begins no key made after.
TEST(TreeKeys, AKeyMadeBeforeItsNodeWentOrChangedFindsOnlyWhatIsThereNow)
{
    Tree tree;
    NodeCollection& nodes = tree.Nodes;
    nodes.Add(Relative::None(), 0, "C:\\", "C:\\", 1, 3);
    const Node a = nodes.Add(Relative::ByKey("C:\\"), tvwChild, "C:\\a\\", "a", 1, 3).node;
    ASSERT_EQ(a.Key(), "C:\\a\\");
    const NodeId slot = a.Id();
    ASSERT_TRUE(nodes.Remove(a.Index()));
    const Node b = nodes.Add(Relative::ByKey("C:\\"), tvwChild, "C:\\b\\", "b", 1, 3).node;
    ASSERT_EQ(b.Id(), slot);
    EXPECT_EQ(nodes.FindKey("C:\\b\\"), b);
    EXPECT_FALSE(nodes.FindKey("C:\\a\\"));
    const Node c = nodes.Add(Relative::ByKey("C:\\b\\"), tvwChild, "C:\\b\\c\\", "c", 1, 3).node;
    EXPECT_TRUE(c);

    ASSERT_EQ(b.Key(), "C:\\b\\");
    ASSERT_TRUE(b.SetKey("B:\\"));
    EXPECT_EQ(nodes.FindKey("B:\\"), b);
    EXPECT_FALSE(nodes.FindKey("C:\\b\\"));
    EXPECT_EQ(nodes.FindKey("C:\\b\\c\\"), c);

    // After a Clear the slots hold other nodes, with keys of the same sizes.
    const Node d = nodes.Add(Relative::Of(c), tvwChild, "C:\\b\\c\\d\\", "d", 1, 3).node;
    ASSERT_EQ(d.Key(), "C:\\b\\c\\d\\");
    const NodeId dSlot = d.Id();
    nodes.Clear();
    Node z = nodes.Add(Relative::None(), 0, "D:\\", "D:\\", 1, 3).node;
    // No key is made meanwhile: the keys are given whole.
    for (const auto& [key, text] :
         {std::pair{"D:\\x\\", "x"}, {"D:\\x\\y\\", "y"}, {"D:\\x\\y\\z\\", "z"}})
        z = nodes.Add(Relative::Of(z), tvwChild, key, text, 1, 3).node;
    ASSERT_EQ(z.Id(), dSlot);
    ASSERT_TRUE(nodes.RecordOf(z.Id()).madeKey);
    EXPECT_EQ(nodes.FindKey("D:\\x\\y\\z\\"), z);

    // A key made from the parent's key before that changed is no beginning for a sibling's.
    const Node p = nodes.Add(Relative::None(), 0, "P:\\", "P:\\", 1, 3).node;
    const Node first = nodes.Add(Relative::Of(p), tvwChild, "P:\\1\\", "1", 1, 3).node;
    ASSERT_EQ(first.Key(), "P:\\1\\");
    ASSERT_TRUE(p.SetKey("Q:\\"));
    const Node second = nodes.Add(Relative::Of(p), tvwChild, "Q:\\2\\", "2", 1, 3).node;
    ASSERT_TRUE(nodes.RecordOf(second.Id()).madeKey);
    EXPECT_EQ(second.Key(), "Q:\\2\\");
    EXPECT_EQ(first.Key(), "P:\\1\\");
}

// Key() and a walk's own maker make keys of nodes far apart in turn, while nodes are added,
// removed, relabelled and given other keys: each key made is the node's key as it stands, from
// either maker, and a key Key() has just made finds its node.
TEST(TreeKeys, TwoMakersOverNodesFarApartGiveEachNodesKeyThroughEveryChange)
{
    Tree tree(5, '/');
    NodeCollection& nodes = tree.Nodes;
    std::mt19937 random(20261222);
    std::map<NodeId, std::string> keys;  // of the live nodes that have one
    const auto pick = [&](int32_t from = 1) {
        return nodes.Item(std::uniform_int_distribution<int32_t>(from, nodes.Count())(random));
    };
    const auto addUnder = [&](const Node& parent) {
        const std::string text = "n" + std::to_string(random() % 1000);
        const std::string key = keys[parent.Id()] + text + "/";
        if (const Node added = nodes.Add(Relative::Of(parent), tvwChild, key, text, 1, 3).node)
            keys[added.Id()] = key;
    };
    keys[nodes.Add(Relative::None(), 0, "/top/", "top", 1, 3).node.Id()] = "/top/";
    // Deep chains: each new node most often under one of the last ones added.
    while (nodes.Count() < 3000) addUnder(pick(std::max(1, nodes.Count() - 20)));
    KeyMaker walk;
    int wrong = 0;
    int32_t walked = 1;
    for (int step = 0; step < 20000; ++step) {
        const Node node = pick();
        if (!keys.contains(node.Id())) continue;
        const std::string& key = keys.at(node.Id());
        switch (random() % 8) {
        case 0: {  // a walk in index order on its own maker, a little further on
            walked = walked % nodes.Count() + 1;
            const NodeId id = nodes.IdAt(walked);
            if (keys.contains(id)) wrong += nodes.KeyOf(id, walk) != keys.at(id);
            break;
        }
        case 1: wrong += nodes.KeyOf(node.Id(), walk) != key; break;
        case 2: wrong += node.Key() != key || nodes.FindKey(node.Key()) != node; break;
        case 3: addUnder(node); break;
        case 4:
            if (step % 5 == 0) nodes.EditLabel(node.Id(), "edited " + std::to_string(step));
            break;
        case 5:
            if (step % 7 == 0 && node.SetKey("/other " + std::to_string(step) + "/"))
                keys[node.Id()] = node.Key();
            break;
        case 6:
            if (step % 11 == 0 && node.Index() > 1 && nodes.Count() > 500) {
                ASSERT_TRUE(nodes.Remove(node.Index()));
                // The node and everything below it are gone from their slots.
                for (auto it = keys.begin(); it != keys.end();)
                    it = nodes.RecordOf(it->first).live ? std::next(it) : keys.erase(it);
            }
            break;
        default: wrong += node.Key() != key; break;
        }
    }
    EXPECT_EQ(wrong, 0);
    for (const auto& [id, key] : keys) {
        EXPECT_EQ(nodes.KeyOf(id, walk), key);
        EXPECT_EQ(nodes.KeyOf(id), key);
    }
}

// A million folder nodes as Expand all adds them, ten under each, with keys made from their
// parents': every key is its path and finds its node, none is stored but the top-level node's; a
// removal leaves the other keys found and those it took finding nothing, and a Clear none found.
TEST(TreeKeys, AMillionFolderNodesFindEveryKeyAndStoreOnlyTheTopLevelOne)
{
    constexpr int32_t kNodes = 1'000'000;
    const std::string top = "/media/disk/";
    std::vector<std::string> texts;
    for (int c = 0; c < 10; ++c) texts.push_back("folder " + std::to_string(c));
    // The path of the node with that index, from the shape alone: index 2 + 10 (p - 1) + c is
    // the child c of the node with index p.
    const auto path = [&](int32_t index) {
        std::vector<int32_t> children;
        for (; index > 1; index = (index - 2) / 10 + 1) children.push_back((index - 2) % 10);
        std::string key = top;
        for (auto c = children.rbegin(); c != children.rend(); ++c) key += texts[*c] + "/";
        return key;
    };
    Tree tree(5, '/');
    NodeCollection& nodes = tree.Nodes;
    nodes.Add(Relative::None(), 0, top, top, 1, 3);
    int failed = 0;
    for (int32_t parent = 1; nodes.Count() < kNodes; ++parent) {
        const Node folder = nodes.Item(parent);
        const std::string key(folder.Key());
        for (int c = 0; c < 10 && nodes.Count() < kNodes; ++c)
            failed +=
                !nodes.Add(Relative::Of(folder), tvwChild, key + texts[c] + "/", texts[c], 1, 3);
    }
    ASSERT_EQ(failed, 0);
    // Each key against its parent's, checked before it, so that by induction each is its path;
    // against the path from the shape alone at every 97th node while the shape holds; and found
    // again by FindKey at every `found`th node.
    std::string expected;
    const auto wrongKeys = [&](bool shapeHolds, int32_t found) {
        int wrong = 0;
        for (int32_t i = 1; i <= nodes.Count(); ++i) {
            const Node node = nodes.Item(i);
            const Node parent = node.Parent();
            expected.assign(parent ? parent.Key() : std::string_view(top));
            if (parent) (expected += node.Text()) += '/';
            wrong += node.Key() != expected ||
                     nodes.RecordOf(node.Id()).madeKey != static_cast<bool>(parent) ||
                     (i % found == 0 && nodes.FindKey(expected) != node) ||
                     (shapeHolds && i % 97 == 0 && expected != path(i));
        }
        return wrong;
    };
    EXPECT_EQ(wrongKeys(true, 1), 0)
        << "nodes whose key is not their path, is not found or is stored";

    ASSERT_TRUE(nodes.Remove(2));  // "folder 0" under the top, with a tenth of the tree
    EXPECT_EQ(nodes.Count(), kNodes - 111'111);
    for (int32_t i = 2; i <= kNodes; i += 97)
        failed += path(i).starts_with(top + "folder 0/") && nodes.FindKey(path(i));
    EXPECT_EQ(failed, 0) << "keys removed that find a node";
    EXPECT_EQ(wrongKeys(false, 5), 0) << "keys left that changed or find no node";

    nodes.Clear();
    EXPECT_FALSE(nodes.FindKey(top));
    EXPECT_FALSE(nodes.FindKey(path(kNodes)));
}

// Folders read, removed and read again, keys taken away and given: the key index keeps one entry
// for each node that has a key, and none for a node gone or a key taken away, so that it does not
// grow over 400,000 adds and removes.
TEST(TreeKeys, TheKeyIndexHoldsTheKeysOfTheNodesThereAndNoOther)
{
    Tree tree(5, '/');
    NodeCollection& nodes = tree.Nodes;
    nodes.Add(Relative::None(), 0, "/", "/", 1, 3);
    const Node root = nodes.Item(1);
    for (int round = 0; round < 100'000; ++round) {
        const std::string name = "f" + std::to_string(round % 7);
        // A folder with a key made from its parent's, and one below it with a key of its own.
        const Node folder =
            nodes.Add(Relative::Of(root), tvwChild, "/" + name + "/", name, 1, 3).node;
        const Node below =
            nodes.Add(Relative::Of(folder), tvwChild, "/elsewhere/" + name + "/", "x", 1, 3).node;
        ASSERT_TRUE(folder && below) << round;
        ASSERT_EQ(nodes.KeyCount(), 3u) << round;
        switch (round % 3) {
        case 0: ASSERT_TRUE(nodes.Remove(folder.Index())); break;  // both go
        case 1:
            ASSERT_TRUE(below.SetKey(""));  // a label edited
            ASSERT_TRUE(nodes.Remove(folder.Index()));
            break;
        case 2:
            ASSERT_TRUE(folder.SetKey("/moved/"));  // a key given in place of another
            ASSERT_TRUE(folder.SetKey(""));
            ASSERT_TRUE(nodes.Remove(below.Index()));
            ASSERT_TRUE(nodes.Remove(folder.Index()));
            break;
        }
        ASSERT_EQ(nodes.KeyCount(), 1u) << round;
    }
    EXPECT_FALSE(nodes.FindKey("/f0/"));
    EXPECT_EQ(nodes.FindKey("/"), root);
    nodes.Clear();
    EXPECT_EQ(nodes.KeyCount(), 0u);
}

}  // namespace
}  // namespace tarvel::tree
