// Expand all through the headless window over a made-up disk: the passes, Stop and a second run,
// off-line mode, and nodes removed or the window closed while a walk lets events run.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "support/four_level_disk.h"
#include "support/headless_window.h"

namespace tarvel::testing {
namespace {

using platform::PathStyle;
using tree::Tag;

// The drive's folders by their keys, in the order Expand all adds their nodes.
const std::vector<std::string> kFolderKeys = {
    "C:\\",
    "C:\\A\\",
    "C:\\B\\",
    "C:\\C\\",
    "C:\\A\\A1\\",
    "C:\\A\\A2\\",
    "C:\\B\\B1\\",
    "C:\\B\\B2\\",
    "C:\\A\\A1\\A11\\",
    "C:\\B\\B1\\B11\\",
    "C:\\B\\B2\\B21\\",
    "C:\\A\\A1\\A11\\A111\\",
    "C:\\B\\B2\\B21\\B211\\",
};

// Runs the action at every pump from the next one on.
void AtEveryPump(ScriptedToolkit& toolkit, std::function<void()> action)
{
    toolkit.DuringPump(1, [&toolkit, action] {
        action();
        AtEveryPump(toolkit, action);
    });
}

class ExpandAllTest : public ::testing::Test, protected FourLevelWindow {
protected:
    std::vector<std::string> Keys()
    {
        std::vector<std::string> keys;
        for (int32_t i = 1; i <= w.form.TV.Nodes.Count(); ++i)
            keys.emplace_back(w.form.TV.Nodes.Item(i).Key());
        return keys;
    }
    int Explored()
    {
        int explored = 0;
        for (int32_t i = 1; i <= w.form.TV.Nodes.Count(); ++i)
            explored += w.form.TV.Nodes.Item(i).GetTag() == Tag::Explored;
        return explored;
    }
    int Depth()  // levels below the root of the deepest node
    {
        int deepest = 0;
        for (int32_t i = 1; i <= w.form.TV.Nodes.Count(); ++i) {
            int depth = 0;
            for (Node up = w.form.TV.Nodes.Item(i).Parent(); up; up = up.Parent()) ++depth;
            deepest = std::max(deepest, depth);
        }
        return deepest;
    }
    // Keys of the folders read since the fixture connected, and how often each was read.
    std::map<std::string, int> Reads() const { return w.disk.folderReads; }
};

// The tree as it stands once the given number of nodes is explored, taken at every pump: the
// last sample for a number is the tree at the end of that node's visit.
struct Sample {
    int depth;
    int32_t count;
    bool operator==(const Sample&) const = default;
};

TEST_F(ExpandAllTest, PassesReadTwoLevelsDeeperEachUntilOneAddsNothing)
{
    std::map<int, Sample> afterExplored;
    AtEveryPump(w.toolkit, [&] { afterExplored[Explored()] = {Depth(), w.form.TV.Nodes.Count()}; });
    w.form.Toolbar1_ButtonClick(kExpandButton);

    // Pass 1 visits the root and the 3 top-level folders, pass 2 the 7 nodes pass 1 added, pass 3
    // the 2 that pass 2 added, which adds nothing.
    EXPECT_EQ(afterExplored.at(4), (Sample{3, 11}));
    EXPECT_EQ(afterExplored.at(11), (Sample{4, 13}));
    EXPECT_EQ(afterExplored.at(13), (Sample{4, 13}));
    EXPECT_EQ(Keys(), kFolderKeys);
    EXPECT_EQ(Explored(), 13);
    // Every folder below the root read once, and nothing else read.
    for (size_t i = 1; i < kFolderKeys.size(); ++i)
        EXPECT_EQ(Reads()[kFolderKeys[i]], 1) << kFolderKeys[i];
    EXPECT_EQ(Reads().size(), kFolderKeys.size() - 1);
    // A pump after each of the 13 nodes visited, and after each of the 12 folders read.
    EXPECT_EQ(w.toolkit.pumps, 25);
    EXPECT_EQ(w.toolkit.log.front(), "pointer 11");
    EXPECT_EQ(std::vector<std::string>(w.toolkit.log.end() - 2, w.toolkit.log.end()),
              (std::vector<std::string>{"pointer 0", "panel 1 13 Folders"}));
}

// The Stop arrives while A is being explored (its first read's pump): A is finished, nothing
// after it is visited, and the menu item, which sets Running itself, reads only the rest.
TEST_F(ExpandAllTest, StopEndsTheRunAfterTheNodeInHandAndTheMenuItemCompletesIt)
{
    w.toolkit.DuringPump(6, [&] { w.form.Toolbar1_ButtonClick(kStopButton); });
    w.form.Toolbar1_ButtonClick(kExpandButton);
    EXPECT_FALSE(w.form.Running);
    EXPECT_EQ(w.NodeWithKey("C:\\A\\").GetTag(), Tag::Explored);
    EXPECT_EQ(Reads()["C:\\A\\A2\\"], 1);  // A's last child, read after the Stop
    EXPECT_EQ(w.NodeWithKey("C:\\B\\").GetTag(), Tag::None);
    EXPECT_EQ(w.form.TV.Nodes.Count(), 9);
    EXPECT_EQ(w.toolkit.pumps, 7);
    EXPECT_EQ(std::vector<std::string>(w.toolkit.log.end() - 2, w.toolkit.log.end()),
              (std::vector<std::string>{"pointer 0", "panel 1 9 Folders"}));

    w.form.MNfichierDevelop_Click();
    EXPECT_TRUE(w.form.Running);
    EXPECT_EQ(Keys().size(), kFolderKeys.size());
    EXPECT_EQ(Explored(), 13);
    for (const auto& [key, reads] : Reads()) EXPECT_EQ(reads, 1) << key;
    EXPECT_EQ(w.form.PanelText(1), "13 Folders");
}

TEST_F(ExpandAllTest, OffLineOrOverAnEmptyTreeItOnlyRewritesPanelOne)
{
    w.form.OnDiskMode = false;
    w.form.Toolbar1_ButtonClick(kExpandButton);
    EXPECT_EQ(w.toolkit.log,
              (std::vector<std::string>{"pointer 11", "pointer 0", "panel 1 4 Folders"}));
    EXPECT_TRUE(Reads().empty());
    EXPECT_EQ(Explored(), 0);

    w.form.OnDiskMode = true;
    w.form.TV.Nodes.Clear();
    w.toolkit.log.clear();
    w.form.Toolbar1_ButtonClick(kExpandButton);
    EXPECT_EQ(w.toolkit.log,
              (std::vector<std::string>{"pointer 11", "pointer 0", "panel 1 0 Folders"}));
}

// B and the four nodes below it go in the pump after A2's visit. B stood before A2, so A2 and the
// nodes after it move down by one: the walk follows A2 to its new place and goes on with A11,
// which a walk by fixed index would pass over.
TEST_F(ExpandAllTest, DeleteDuringAPumpMovesTheWalkWithTheNodesAndItStillReadsTheRest)
{
    w.toolkit.DuringPump(14, [&] { w.form.TV.Nodes.Remove(w.NodeWithKey("C:\\B\\").Index()); });
    w.form.Toolbar1_ButtonClick(kExpandButton);
    const std::vector<std::string> withoutB = {"C:\\",
                                               "C:\\A\\",
                                               "C:\\C\\",
                                               "C:\\A\\A1\\",
                                               "C:\\A\\A2\\",
                                               "C:\\A\\A1\\A11\\",
                                               "C:\\A\\A1\\A11\\A111\\"};
    EXPECT_EQ(Keys(), withoutB);
    EXPECT_EQ(Explored(), 7);
    EXPECT_EQ(std::vector<std::string>(w.toolkit.log.end() - 2, w.toolkit.log.end()),
              (std::vector<std::string>{"pointer 0", "panel 1 7 Folders"}));

    const auto readsBefore = Reads();
    w.form.Toolbar1_ButtonClick(kExpandButton);
    EXPECT_EQ(Keys(), withoutB);
    EXPECT_EQ(Reads(), readsBefore);
}

TEST_F(ExpandAllTest, ClearDuringAPumpEndsTheRunAtOnce)
{
    w.toolkit.DuringPump(4, [&] { w.form.TV.Nodes.Clear(); });  // after the root's visit
    w.form.Toolbar1_ButtonClick(kExpandButton);
    EXPECT_EQ(w.toolkit.pumps, 4);
    EXPECT_EQ(w.form.TV.Nodes.Count(), 0);
    EXPECT_EQ(std::vector<std::string>(w.toolkit.log.end() - 3, w.toolkit.log.end()),
              (std::vector<std::string>{"pump", "pointer 0", "panel 1 0 Folders"}));
}

// Either walk, closed in its third pump, stops there and touches the window no more.
TEST_F(ExpandAllTest, ClosingTheWindowDuringEitherWalkEndsIt)
{
    for (const int button : {kExpandButton, kFilesButton}) {
        HeadlessWindow window(PathStyle::Windows, kFourLevelDisk, {"c: [SYSTEM]"});
        window.disk.AddFile("C:\\A\\a.exe");
        window.Open("C:\\");
        window.form.ConnectDrive();
        window.toolkit.log.clear();
        window.toolkit.pumps = 0;
        window.toolkit.DuringPump(3, [&] { window.form.MNfichierQuitter_Click(); });
        window.form.Toolbar1_ButtonClick(button);
        EXPECT_TRUE(window.form.Closed()) << button;
        EXPECT_EQ(window.toolkit.pumps, 3) << button;
        EXPECT_EQ(window.toolkit.log.back(), "close") << button;  // nothing shown after it
    }
}

}  // namespace
}  // namespace tarvel::testing
