/*
 * Checks that a data folder admits one holder at a time, that a refusal carries a usable reason,
 * and that the hold ends with the lock object. The locks are all taken within this one process, so
 * a second object must be refused even there.
 */
#include "bench/data_folder_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace tarvel::bench {
namespace {

std::string NewFolder()
{
    // mkdtemp writes the unique name over the X's in place; an empty result tells the caller that
    // no folder was made.
    std::string folder = ::testing::TempDir() + "/data-folder-lock-XXXXXX";
    if (!::mkdtemp(folder.data())) return {};
    return folder;
}

// A second run in the same folder is refused while the first holds it, and runs once it has gone.
TEST(DataFolderLock, OneRunAtATimeInAFolder)
{
    const std::string folder = NewFolder();
    ASSERT_FALSE(folder.empty());
    // Held by pointer so that it can be released in the middle of the test.
    auto first = std::make_unique<DataFolderLock>(folder);
    ASSERT_TRUE(first->Held()) << first->Refusal();
    const DataFolderLock second(folder);
    EXPECT_FALSE(second.Held());
    EXPECT_EQ(second.Refusal(), "another run of the bench is using " + folder +
                                    ": wait for it to end, or give another --data");
    // The hold is per folder: another one is free while the first is still taken.
    const std::string other = NewFolder();
    ASSERT_FALSE(other.empty());
    EXPECT_TRUE(DataFolderLock(other).Held());
    first.reset();
    const DataFolderLock third(folder);
    EXPECT_TRUE(third.Held()) << third.Refusal();
}

TEST(DataFolderLock, AFolderThatIsNotThereIsRefusedWithTheSystemsReason)
{
    const DataFolderLock lock(::testing::TempDir() + "/no-such-folder-of-the-bench/x");
    EXPECT_FALSE(lock.Held());
    EXPECT_NE(lock.Refusal().find("No such file or directory"), std::string::npos)
        << lock.Refusal();
}

}  // namespace
}  // namespace tarvel::bench
