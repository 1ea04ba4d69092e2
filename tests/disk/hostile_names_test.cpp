// Folder reading, file listing and the catalogue over names the file system allows and programs
// trip over, and over folder chains deeper than PATH_MAX, through the real listers.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "support/file_bytes.h"
#include "support/hostile_names.h"
#include "support/real_disk_window.h"
#include "support/temp_folder.h"

namespace tarvel::testing {
namespace {

class HostileNames : public ::testing::Test {
protected:
    HostileNames() : fixture(disk.Path(), HostileSize{}), window({disk.Path()})
    {
        window.ReadEverything();
    }

    size_t LongestKey()
    {
        size_t longest = 0;
        for (int32_t i = 1; i <= window.form.TV.Nodes.Count(); ++i)
            longest = std::max(longest, window.form.TV.Nodes.Item(i).Key().size());
        return longest;
    }

    TempFolder disk;
    HostileTree fixture;
    RealDiskWindow window;
};

// Every node is a folder or file of the fixture at its place, named byte for byte as on disk,
// and nothing of the fixture that a path shorter than PATH_MAX reaches is missing.
TEST_F(HostileNames, EveryNameIsReadByteForByteAtItsPlace)
{
    ASSERT_EQ(fixture.Failure(), "");
    Problems problems;
    fixture.CheckRead(window.form.TV, problems);
    EXPECT_EQ(problems.List(), std::vector<std::string>{});
    EXPECT_GT(fixture.FolderCount() + fixture.FileCount(), 600u);
    // The chain is read a level past PATH_MAX: a folder's children are listed from the folder
    // itself, opened relative to its parent, whose path is the one that must fit.
    EXPECT_GT(LongestKey(), static_cast<size_t>(PATH_MAX));
}

// The catalogue keeps every byte but tab, CR and LF, which it writes as spaces, also in keys
// longer than PATH_MAX; saving what was opened writes the same lines without their keys.
TEST_F(HostileNames, TheCatalogueSavedOpenedAndSavedAgainKeepsEveryTextAndParent)
{
    ASSERT_EQ(fixture.Failure(), "");
    TempFolder saves;
    Problems problems;
    CheckCatalogueRoundTrip(window, saves.Path(), problems);
    EXPECT_EQ(problems.List(), std::vector<std::string>{});
    const std::string first = ReadBytes(saves / "first.TV");
    EXPECT_NE(first.find("a b\t"), std::string::npos);  // the folder "a\tb"
    EXPECT_EQ(first.find("a\tb"), std::string::npos);
}

TEST(HostileNamesRemoval, TheFixtureRemovesItsChainsPastPathMax)
{
    TempFolder disk;
    {
        HostileTree fixture(disk.Path(), HostileSize{.chains = 2, .chainLevels = 25});
        ASSERT_EQ(fixture.Failure(), "");
        ASSERT_FALSE(FolderEntries(disk.Path()).empty());
    }
    EXPECT_EQ(FolderEntries(disk.Path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarvel::testing
