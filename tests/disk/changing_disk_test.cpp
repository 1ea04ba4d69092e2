// Folder reading and file listing through the real listers while the folder tree changes under
// them: subtrees created, renamed, swapped, moved into one another and deleted, folders replaced
// by files and links, by a thread of its own and at the window's pumps, aimed at the folder read.
#include <gtest/gtest.h>

#include "support/churning_tree.h"
#include "support/real_disk_window.h"
#include "support/temp_folder.h"

namespace tarvel::testing {
namespace {

constexpr int kRounds = 8;

// Each round reads the whole tree while it changes: every node is something that was at its
// place at some time, no key stands twice, and the part nobody touches is read complete. Once the
// changes stop, a fresh read gives exactly what is on disk.
TEST(ChangingDisk, EveryNodeHadItsPlaceAndTheStablePartIsCompleteWhateverChanged)
{
    TempFolder disk;
    ChurningTree churn(disk.Path(), ChurnSize{}, 1);
    ASSERT_EQ(churn.Failure(), "");
    long long duringWalks = 0;
    for (int round = 0; round < kRounds; ++round) {
        RealDiskWindow window({disk.Path()});
        window.toolkit.yieldOnPump = true;
        // The file lister follows the folder Expand all reads, and is the one Files reads.
        window.toolkit.onPump = [&] { churn.PumpStep(window.form.File1.Path()); };
        churn.Start();
        const long long before = churn.Mutations();
        window.ReadEverything();
        duringWalks += churn.Mutations() - before;
        churn.Stop();
        ASSERT_EQ(churn.Failure(), "");
        Problems problems;
        churn.CheckRead(window.form.TV, problems);
        EXPECT_EQ(problems.List(), std::vector<std::string>{}) << "round " << round;
        EXPECT_GT(window.form.TV.Nodes.Count(), static_cast<int32_t>(churn.StableFolderCount()));
    }
    EXPECT_GT(duringWalks, kRounds * 100LL);  // the pumped steps alone do one a pump
    EXPECT_GT(churn.AimedChanges(), 0);

    RealDiskWindow calm({disk.Path()});
    calm.ReadEverything();
    Problems problems;
    CompareWithDisk(calm.form.TV, disk.Path(), problems);
    EXPECT_EQ(problems.List(), std::vector<std::string>{});
}

// A folder listed as a folder and then replaced by a link, to the drive's root or to a folder with
// the same names inside, before the walk opens it or a folder in it: the link is not followed, so
// nothing of its target is read as the folder's, and the walk goes on with the rest.
TEST(ChangingDisk, AFolderReplacedByALinkAfterItWasListedIsNotFollowed)
{
    struct Case {
        const char* replaced;
        const char* target;
        bool rootExpanded;  // before the replacement, so that the folders in it are listed too
        std::vector<std::string> below;  // what may stand below it: what was listed before
    };
    const Case cases[] = {{"b", ".", false, {}},
                          {"b", ".", true, {"file"}},
                          {"a", "c", false, {}},
                          {"a", "c", true, {"inside/", "inside/file"}}};
    for (const Case& c : cases) {
        TempFolder disk;
        for (const char* folder :
             {"a", "a/inside", "a/inside/deep", "b", "c", "c/inside", "c/inside/other"})
            disk.Folder(folder);
        for (const char* file : {"top", "a/inside/file", "b/file", "c/inside/file"})
            disk.File(file);
        RealDiskWindow window({disk.Path()});
        window.form.Toolbar1_ButtonClick(kOnDiskButton);
        if (c.rootExpanded) {
            window.form.TV.Nodes.Item(1).SetExpanded(true);
            window.form.File1.SetPattern("*");
            window.form.Toolbar1_ButtonClick(kFilesButton);
        }
        const std::string moved = disk / c.replaced;
        ASSERT_EQ(::rename(moved.c_str(), (moved + ".gone").c_str()), 0);
        disk.Link(c.target, c.replaced);
        window.ReadEverything();

        const std::string linkKey = disk.Path() + "/" + c.replaced + "/";
        std::vector<std::string> below;
        for (int32_t i = 1; i <= window.form.TV.Nodes.Count(); ++i) {
            const Node node = window.form.TV.Nodes.Item(i);
            const std::string key(node.Key());
            const std::string parentKey(node.Parent() ? node.Parent().Key() : "");
            if (key.starts_with(linkKey) && key != linkKey)
                below.push_back(key.substr(linkKey.size()));
            if (key.empty() && parentKey.starts_with(linkKey))
                below.push_back(parentKey.substr(linkKey.size()) + std::string(node.Text()));
        }
        EXPECT_EQ(below, c.below) << c.replaced << " " << c.rootExpanded;
        EXPECT_TRUE(window.form.TV.Nodes.FindKey(linkKey)) << c.replaced << " " << c.rootExpanded;
        EXPECT_TRUE(window.form.TV.Nodes.FindKey(disk.Path() + "/c/inside/other/")) << c.replaced;
        EXPECT_TRUE(window.form.TV.Nodes.FindKey(disk.Path() + "/" + c.replaced + ".gone/"))
            << c.replaced;
    }
}

// A folder two levels above folders already listed, replaced by a link to a folder holding the
// same names: the listed folders' paths now lead through the link, which is not followed, so
// nothing of the link's target is read below them and the rest of the drive still is.
TEST(ChangingDisk, AFolderAboveListedOnesReplacedByALinkLeadsNowhere)
{
    TempFolder disk;
    for (const char* folder : {"a", "a/inside", "a/inside/deep", "c", "c/inside", "c/inside/deep",
                               "c/inside/deep/x", "d", "d/e"})
        disk.Folder(folder);
    disk.File("c/inside/deep/file");
    RealDiskWindow window({disk.Path()});
    window.form.Toolbar1_ButtonClick(kOnDiskButton);
    window.form.TV.Nodes.Item(1).SetExpanded(true);
    const Node a = window.form.TV.Nodes.FindKey(disk.Path() + "/a/");
    ASSERT_TRUE(a);
    a.SetExpanded(true);
    ASSERT_TRUE(window.form.TV.Nodes.FindKey(disk.Path() + "/a/inside/deep/"));

    ASSERT_EQ(::rename((disk / "a").c_str(), (disk / "a.gone").c_str()), 0);
    disk.Link("c", "a");
    window.form.Toolbar1_ButtonClick(kExpandButton);
    window.form.File1.SetPattern("*");
    window.form.Toolbar1_ButtonClick(kFilesButton);

    const Node deep = window.form.TV.Nodes.FindKey(disk.Path() + "/a/inside/deep/");
    ASSERT_TRUE(deep);
    EXPECT_FALSE(deep.Child()) << "read through the link: " << deep.Child().Text();
    EXPECT_TRUE(window.form.TV.Nodes.FindKey(disk.Path() + "/c/inside/deep/x/"));
    EXPECT_TRUE(window.form.TV.Nodes.FindKey(disk.Path() + "/d/e/"));
}

}  // namespace
}  // namespace tarvel::testing
