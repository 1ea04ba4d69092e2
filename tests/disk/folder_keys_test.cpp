// The keys of folder trees read from disk through the real listers: each the folder's path, found
// again by FindKey, and kept by every other node through label edits of a parent and of a
// grandparent (which take the edited node's key away), removals and a Clear.
#include <gtest/gtest.h>

#include <set>

#include "support/churning_tree.h"
#include "support/hostile_names.h"
#include "support/real_disk_window.h"
#include "support/temp_folder.h"

namespace tarvel::testing {
namespace {

Node KeyedChild(Node node)
{
    for (Node child = node.Child(); child; child = child.Next())
        if (child.HasKey()) return child;
    return {};
}

// The first node from that index on, below the top level and not among those passed over, with a
// child that has a key and a grandchild under it that has one: a grandparent of keyed nodes.
Node Grandparent(tree::Tree& tv, int32_t from, const std::set<tree::NodeId>& passedOver)
{
    for (int32_t i = from; i <= tv.Nodes.Count(); ++i) {
        const Node node = tv.Nodes.Item(i);
        if (!node.Parent() || passedOver.contains(node.Id())) continue;
        for (Node child = node.Child(); child; child = child.Next())
            if (child.HasKey() && KeyedChild(child)) return node;
    }
    return {};
}

// The label edit the user makes in place: the window's handler takes the key away.
void EditLabel(RealDiskWindow& window, Node node, std::set<tree::NodeId>& edited)
{
    window.form.TV.Nodes.EditLabel(node.Id(), "edited");
    edited.insert(node.Id());
}

// After a read: a parent's label edited, then its parent's; a grandparent's, then its child's;
// a node with two levels of keyed nodes below it removed; the tree cleared and read again.
void CheckKeysThroughEditsRemovalAndClear(RealDiskWindow& window, Problems& problems)
{
    tree::Tree& tv = window.form.TV;
    CheckKeysArePaths(tv, problems);
    const KeysTaken taken(tv);
    std::set<tree::NodeId> edited;

    const Node first = Grandparent(tv, 1, edited);
    const Node firstChild = KeyedChild(first);
    EditLabel(window, firstChild, edited);
    EditLabel(window, first, edited);
    const Node second = Grandparent(tv, firstChild.Index() + 1, edited);
    const Node secondChild = KeyedChild(second);
    EditLabel(window, second, edited);
    EditLabel(window, secondChild, edited);
    taken.Check(tv, edited, problems);

    const Node removed = Grandparent(tv, second.Index() + 1, edited);
    if (!removed) {
        problems.Add("no grandparent left to remove");
        return;
    }
    tv.Nodes.Remove(removed.Index());
    taken.Check(tv, edited, problems);

    tv.Nodes.Clear();
    taken.Check(tv, edited, problems);
    window.ReadEverything();
    CheckKeysArePaths(tv, problems);
}

TEST(FolderKeys, APlainTreeKeepsItsPathsThroughEditsRemovalAndClear)
{
    TempFolder disk;
    const std::vector<std::string> names = {"a", "Bb", "c d", "\xC3\xA9t\xC3\xA9"};
    std::vector<std::string> level = {""};
    for (int depth = 0; depth < 4; ++depth) {
        std::vector<std::string> next;
        for (const std::string& parent : level)
            for (const std::string& name : names) next.push_back(parent + name + "/");
        for (const std::string& folder : next) {
            disk.Folder(folder);
            disk.File(folder + "setup.exe");
        }
        level = std::move(next);
    }
    RealDiskWindow window({disk.Path()});
    window.ReadEverything();
    Problems problems;
    CompareWithDisk(window.form.TV, disk.Path(), problems);
    CheckKeysThroughEditsRemovalAndClear(window, problems);
    EXPECT_EQ(problems.List(), std::vector<std::string>{});
}

TEST(FolderKeys, HostileNamesAndKeysPastPathMaxKeepTheirBytesThroughEditsRemovalAndClear)
{
    TempFolder disk;
    HostileTree fixture(disk.Path(), HostileSize{.chains = 2});
    ASSERT_EQ(fixture.Failure(), "");
    RealDiskWindow window({disk.Path()});
    window.ReadEverything();
    Problems problems;
    fixture.CheckRead(window.form.TV, problems);
    CheckKeysThroughEditsRemovalAndClear(window, problems);
    EXPECT_EQ(problems.List(), std::vector<std::string>{});
}

// A tree read while it changed: each key is the path the folder had when its parent was read.
TEST(FolderKeys, ATreeReadWhileItChangedKeepsItsKeysThroughEditsRemovalAndClear)
{
    TempFolder disk;
    ChurningTree churn(disk.Path(), ChurnSize{.depth = 4}, 1);
    ASSERT_EQ(churn.Failure(), "");
    RealDiskWindow window({disk.Path()});
    window.toolkit.onPump = [&] { churn.PumpStep(window.form.File1.Path()); };
    churn.Start();
    window.ReadEverything();
    churn.Stop();
    window.toolkit.onPump = nullptr;
    ASSERT_EQ(churn.Failure(), "");
    Problems problems;
    churn.CheckRead(window.form.TV, problems);
    CheckKeysThroughEditsRemovalAndClear(window, problems);
    EXPECT_EQ(problems.List(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarvel::testing
