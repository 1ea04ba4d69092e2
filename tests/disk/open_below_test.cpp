// The "*" key through the headless window over a made-up disk: every node with children below
// the node opened, down to the levels given; each folder below read once before the openings,
// and each opening setting the lister to its own folder, as an expansion does; nothing outside
// the node's subtree touched; and panel 2 telling what each opening found, as when the openings
// themselves read the folders.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/four_level_disk.h"
#include "support/headless_window.h"

namespace tarvel::testing {
namespace {

using tree::Tag;

class OpenBelowTest : public ::testing::Test, protected FourLevelWindow {
protected:
    // The keys of the open nodes, and of the explored ones, in index order.
    std::vector<std::string> Keys(bool (*which)(const Node&))
    {
        std::vector<std::string> keys;
        for (int32_t i = 1; i <= w.form.TV.Nodes.Count(); ++i)
            if (which(w.form.TV.Nodes.Item(i))) keys.emplace_back(w.form.TV.Nodes.Item(i).Key());
        return keys;
    }
    static bool Open(const Node& node) { return node.Expanded(); }
    static bool Explored(const Node& node) { return node.GetTag() == Tag::Explored; }

    void Star(const std::string& key, uint32_t levels)
    {
        w.form.OpenEveryNodeBelow(w.NodeWithKey(key), levels);
    }
};

TEST_F(OpenBelowTest, OpensEveryNodeWithChildrenAndReadsEachFolderOnceBeforeItsOpening)
{
    Star("C:\\", 100);
    const std::vector<std::string> opened = {
        "C:\\",        "C:\\A\\",     "C:\\B\\",          "C:\\A\\A1\\",
        "C:\\B\\B1\\", "C:\\B\\B2\\", "C:\\A\\A1\\A11\\", "C:\\B\\B2\\B21\\",
    };
    EXPECT_EQ(Keys(Open), opened);
    EXPECT_EQ(w.form.TV.Nodes.Count(), 13);
    EXPECT_EQ(Keys(Explored).size(), 13u);
    // Every folder below the root read once; an opened node's also by its opening's setting of
    // the lister, as an expansion sets it.
    std::map<std::string, int> reads;
    for (int32_t i = 2; i <= w.form.TV.Nodes.Count(); ++i)
        reads[std::string(w.form.TV.Nodes.Item(i).Key())] = 1;
    for (const std::string& key : opened) ++reads[key];
    EXPECT_EQ(w.disk.folderReads, reads);
    // Under the hourglass from the first read to the last opening, whose node was unexplored.
    EXPECT_EQ(w.toolkit.log.front(), "pointer 11");
    EXPECT_EQ(w.form.PanelText(2), "Read On Disk Mode");
    EXPECT_EQ(w.form.PanelText(1), "13 Folders");
}

TEST_F(OpenBelowTest, AfterExpandAllReadsNothingBelowAndTellsOffLineAsAnExpansionWould)
{
    w.form.Toolbar1_ButtonClick(kExpandButton);
    w.disk.folderReads.clear();
    Star("C:\\", 100);
    EXPECT_EQ(Keys(Open).size(), 8u);
    for (const auto& [key, count] : w.disk.folderReads)
        EXPECT_TRUE(w.NodeWithKey(key).Expanded()) << key << " read, not opened";
    EXPECT_EQ(w.disk.folderReads.size(), 8u);
    EXPECT_EQ(w.form.PanelText(2), "Off Line Mode");
}

// Two levels: the root and its children open; their children's folders read, as their openings
// would read them, and nothing deeper.
TEST_F(OpenBelowTest, OpensAndReadsNoDeeperThanTheLevelsGiven)
{
    Star("C:\\", 2);
    EXPECT_EQ(Keys(Open), (std::vector<std::string>{"C:\\", "C:\\A\\", "C:\\B\\"}));
    EXPECT_EQ(Keys(Explored), (std::vector<std::string>{"C:\\", "C:\\A\\", "C:\\B\\", "C:\\C\\"}));
    EXPECT_EQ(w.disk.folderReads.count("C:\\A\\A1\\"), 1u);
    EXPECT_EQ(w.disk.folderReads.count("C:\\A\\A1\\A11\\"), 0u);
    EXPECT_TRUE(w.NodeWithKey("C:\\A\\A1\\A11\\")) << "read with A1's folder";
    EXPECT_EQ(w.NodeWithKey("C:\\A\\A1\\").GetTag(), Tag::None);
}

TEST_F(OpenBelowTest, LeavesEverythingOutsideTheNodesSubtreeAlone)
{
    Star("C:\\B\\", 100);
    EXPECT_EQ(Keys(Open), (std::vector<std::string>{"C:\\B\\", "C:\\B\\B1\\", "C:\\B\\B2\\",
                                                    "C:\\B\\B2\\B21\\"}));
    for (const auto& [key, count] : w.disk.folderReads)
        EXPECT_TRUE(key.starts_with("C:\\B\\")) << key;
    EXPECT_EQ(w.NodeWithKey("C:\\A\\").GetTag(), Tag::None);
    EXPECT_FALSE(w.NodeWithKey("C:\\A\\A1\\"));
}

// "*" again on a tree it has read and opened reads and opens nothing, yet pumps now and then as it
// passes over the nodes, in its reads' pass and in its openings' pass; a command in one of those
// pumps may remove what the walk is passing over.
TEST(OpenBelowPassingOver, PumpsNowAndThenAndSurvivesACommandInThosePumps)
{
    constexpr int kFolders = 4 * Form1::kPassedBetweenPumps;
    std::vector<std::string> folders;
    for (int i = 0; i < kFolders; ++i) folders.push_back("C:\\D\\F" + std::to_string(i));
    const struct {
        const char* what;
        void (*command)(HeadlessWindow& w);
        int32_t nodesLeft;
    } cases[] = {
        {"no command", [](HeadlessWindow&) {}, kFolders + 2},
        {"Clear",
         [](HeadlessWindow& w) {
             w.toolkit.messageAnswers.push_back(platform::mb::AnswerYes);
             w.form.Toolbar1_ButtonClick(kClearButton);
         },
         0},
        {"Expand all", [](HeadlessWindow& w) { w.form.Toolbar1_ButtonClick(kExpandButton); },
         kFolders + 2},
        {"\"*\" on the folder passed over",
         [](HeadlessWindow& w) { w.form.OpenEveryNodeBelow(w.NodeWithKey("C:\\D\\"), 100); },
         kFolders + 2},
        {"Delete of the folder passed over",
         [](HeadlessWindow& w) {
             w.NodeWithKey("C:\\D\\").SetSelected(true);
             w.form.DeleteSelected();
         },
         1},
    };
    for (const auto& c : cases) {
        for (const int pump : {1, 3, 6}) {
            SCOPED_TRACE(std::string(c.what) + ", pump " + std::to_string(pump));
            HeadlessWindow w(platform::PathStyle::Windows, folders, {"c: [SYSTEM]"});
            w.Open("C:\\");
            w.form.ConnectDrive();
            w.form.OpenEveryNodeBelow(w.NodeWithKey("C:\\"), 100);
            ASSERT_EQ(w.form.TV.Nodes.Count(), kFolders + 2);
            w.toolkit.pumps = 0;
            bool ran = false;
            w.toolkit.DuringPump(pump, [&] {
                ran = true;
                c.command(w);
            });
            w.form.OpenEveryNodeBelow(w.NodeWithKey("C:\\"), 100);
            EXPECT_TRUE(ran) << "the walk pumped fewer times";
            EXPECT_EQ(w.form.TV.Nodes.Count(), c.nodesLeft);
            if (std::string(c.what) == "no command") {
                // Each pass pumps once for every so many nodes it passes over.
                EXPECT_GE(w.toolkit.pumps, 2 * (kFolders / Form1::kPassedBetweenPumps));
            }
        }
    }
}

}  // namespace
}  // namespace tarvel::testing
