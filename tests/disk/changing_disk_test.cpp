// Folder reading and file listing through the real listers while the folder tree changes under
// them: subtrees created, renamed, moved into one another and deleted, folders replaced by files,
// by a thread of its own and at the window's pumps, aimed at the folder being read.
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
        window.toolkit.onPump = [&] { churn.PumpStep(window.form.Directory.Path()); };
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

    RealDiskWindow calm({disk.Path()});
    calm.ReadEverything();
    Problems problems;
    CompareWithDisk(calm.form.TV, disk.Path(), problems);
    EXPECT_EQ(problems.List(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarvel::testing
