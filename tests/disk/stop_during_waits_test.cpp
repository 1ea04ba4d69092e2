// A Stop that arrives while the window waits for a listing that does not come, as on a stalled
// disk: Expand all ends in that wait, the node whose walk it cut left to be explored again, while
// an expansion the user asked for, or "*", goes on waiting, the window pumping, until the listing
// comes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/form1.h"
#include "support/fake_disk.h"
#include "support/held_back_listers.h"
#include "support/no_text_files.h"
#include "support/quiet_toolkit.h"
#include "support/temp_folder.h"
#include "support/tree_checks.h"

namespace tarvel::testing {
namespace {

struct WaitingWindow;

// Runs the action due in the n-th pump that comes while a listing is awaited.
class WaitingToolkit : public QuietToolkit {
public:
    explicit WaitingToolkit(WaitingWindow& window) : window_(window) {}
    void Pump() override;
    void During(long long n, std::function<void()> action)
    {
        actions_[waitPumps + n] = std::move(action);
    }

    long long waitPumps = 0;

private:
    WaitingWindow& window_;
    std::map<long long, std::function<void()>> actions_;
};

struct WaitingWindow {
    explicit WaitingWindow(const std::string& root)
        : drives(platform::PathStyle::Posix, {root}), files(&directory), heldDirectories(directory),
          heldFiles(files), toolkit(*this),
          form(toolkit, drives, heldDirectories, heldFiles, NoCatalogueFiles())
    {
        form.Form_Load();
    }

    FakeDriveLister drives;
    platform::PosixDirectoryLister directory;
    platform::PosixFileLister files;
    HeldBackDirectories heldDirectories;
    HeldBackFiles heldFiles;
    WaitingToolkit toolkit;
    Form1 form;
};

void WaitingToolkit::Pump()
{
    QuietToolkit::Pump();
    if (!window_.heldDirectories.held.waiting) return;
    window_.heldDirectories.held.waiting = false;  // one pump for each "not yet"
    ++waitPumps;
    const auto due = actions_.find(waitPumps);
    if (due == actions_.end()) return;
    const std::function<void()> action = std::move(due->second);
    actions_.erase(due);
    action();
}

// Every expanded node has its own folder read, and its children with a folder theirs.
std::vector<std::string> ExpandedNodesUnread(tree::Tree& tv)
{
    std::vector<std::string> unread;
    for (int32_t i = 1; i <= tv.Nodes.Count(); ++i) {
        const Node node = tv.Nodes.Item(i);
        if (!node.Expanded()) continue;
        if (node.HasKey() && !node.FolderRead()) unread.emplace_back(node.Key());
        for (Node child = node.Child(); child; child = child.Next())
            if (child.HasKey() && !child.FolderRead()) unread.emplace_back(child.Key());
    }
    return unread;
}

TEST(StopDuringAWait, EndsExpandAllThereButNotAnExpansion)
{
    TempFolder disk;
    for (const char* folder :
         {"disk", "disk/a", "disk/a/x", "disk/a/y", "disk/a/y/inner", "disk/a/z", "disk/b"})
        disk.Folder(folder);
    const std::string root = disk / "disk";
    for (const bool expansion : {false, true}) {
        WaitingWindow w(root);
        w.heldDirectories.held.holds = 0;
        w.form.Toolbar1_ButtonClick(kOnDiskButton);
        if (expansion) w.form.TV.Nodes.Item(1).SetExpanded(true);  // which reads a's folder
        w.heldDirectories.held.holdForever = root + "/a/y/";
        w.toolkit.During(3, [&] { w.form.Toolbar1_ButtonClick(kStopButton); });
        // The stalled folder comes back, late, should the wait not end.
        w.toolkit.During(50, [&] { w.heldDirectories.held.holdForever.clear(); });
        const Node a = w.form.TV.Nodes.FindKey(root + "/a/");
        ASSERT_TRUE(a);
        if (expansion) {
            a.SetExpanded(true);
            EXPECT_EQ(w.toolkit.waitPumps, 50) << "waited until the listing came";
            EXPECT_TRUE(w.form.TV.Nodes.FindKey(root + "/a/y/inner/"));
        } else {
            w.form.Toolbar1_ButtonClick(kExpandButton);
            EXPECT_EQ(w.toolkit.waitPumps, 3) << "ended in the wait the Stop came in";
            EXPECT_EQ(a.GetTag(), tree::Tag::None) << "to be explored again";
            EXPECT_FALSE(w.form.TV.Nodes.FindKey(root + "/a/y/inner/"));
            w.heldDirectories.held.holdForever.clear();
            a.SetExpanded(true);
            EXPECT_TRUE(w.form.TV.Nodes.FindKey(root + "/a/y/inner/"));
        }
        EXPECT_EQ(ExpandedNodesUnread(w.form.TV), std::vector<std::string>{}) << expansion;
    }
}

// "*" waits as an expansion does, pumping through a Stop until the listing comes: for a folder
// its reads wait for, and for the folder an opening sets the lister to (the root's, which no read
// before the openings awaits).
TEST(StopDuringAWait, EndsNoStarKeyWhetherAReadOrAnOpeningWaits)
{
    TempFolder disk;
    for (const char* folder : {"disk", "disk/a", "disk/a/y", "disk/a/y/inner", "disk/b"})
        disk.Folder(folder);
    const std::string root = disk / "disk";
    for (const std::string& stalled : {root + "/a/y/", root + "/"}) {
        WaitingWindow w(root);
        w.heldDirectories.held.holds = 0;
        w.form.Toolbar1_ButtonClick(kOnDiskButton);
        w.heldDirectories.held.holdForever = stalled;
        w.toolkit.During(3, [&] { w.form.Toolbar1_ButtonClick(kStopButton); });
        w.toolkit.During(50, [&] { w.heldDirectories.held.holdForever.clear(); });
        w.form.OpenEveryNodeBelow(w.form.TV.Nodes.Item(1), 4096);
        EXPECT_EQ(w.toolkit.waitPumps, 50) << stalled << ": waited until the listing came";
        const Node y = w.form.TV.Nodes.FindKey(root + "/a/y/");
        ASSERT_TRUE(y) << stalled;
        EXPECT_TRUE(y.Expanded()) << stalled;
        EXPECT_TRUE(w.form.TV.Nodes.FindKey(root + "/a/y/inner/")) << stalled;
        EXPECT_EQ(ExpandedNodesUnread(w.form.TV), std::vector<std::string>{}) << stalled;
    }
}

}  // namespace
}  // namespace tarvel::testing
