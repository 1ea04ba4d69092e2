// The slow link: the bench's FUSE file system must serve the folder as it is, wait in every call
// it stands for, keep nothing cached, stay read-only, go when the bench is done with it, and say
// why when it cannot be mounted.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "bench/peer_command.h"
#include "bench/slow_link.h"
#include "support/as_ordinary_user.h"
#include "support/temp_folder.h"

namespace tarvel::bench {
namespace {

using Clock = std::chrono::steady_clock;
using testing::TempFolder;

constexpr double kDelayMilliseconds = 40;

// Names and entry types of a folder, "." and ".." left out.
std::map<std::string, unsigned char> Listing(const std::string& folder)
{
    std::map<std::string, unsigned char> entries;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return entries;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") entries[name] = entry->d_type;
    }
    ::closedir(dir);
    return entries;
}

double MillisecondsOf(const auto& call)
{
    const auto start = Clock::now();
    call();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class SlowLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        source.Folder("a");
        source.Folder("a/b");
        source.File("a/empty");
        source.File("\xe9t\xe9 \xff");  // not UTF-8: bytes pass as they are
        source.Link("a", "link");
        const int fd = ::open((source / "a/text").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_EQ(::write(fd, "hello", 5), 5);
        ::close(fd);
        link = std::make_unique<SlowLink>(TARVEL_SLOW_FS_SERVER, source.Path(), scratch / "mounted",
                                          kDelayMilliseconds);
        if (!link->Unavailable().empty())
            GTEST_SKIP() << "FUSE cannot be mounted here: " << link->Unavailable();
    }
    void TearDown() override { link.reset(); }
    std::string Mounted(const std::string& relative) const
    {
        return link->MountPoint() + "/" + relative;
    }

    TempFolder source;
    TempFolder scratch;
    std::unique_ptr<SlowLink> link;
};

TEST_F(SlowLinkTest, ServesTheFolderAsItIs)
{
    for (const char* folder : {"", "a", "a/b"})
        EXPECT_EQ(Listing(Mounted(folder)), Listing(source / folder))
            << "folder '" << folder << "'";
    char target[16] = {};
    ASSERT_EQ(::readlink(Mounted("link").c_str(), target, sizeof target - 1), 1);
    EXPECT_STREQ(target, "a");
    const int fd = ::open(Mounted("a/text").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char text[16] = {};
    EXPECT_EQ(::read(fd, text, sizeof text), 5);
    EXPECT_STREQ(text, "hello");
    ::close(fd);
}

// Each call waits once per request it sends; the kernel keeps nothing, so the second time waits
// as long as the first.
TEST_F(SlowLinkTest, WaitsInEveryLookupOpenAndListingEveryTime)
{
    struct Case {
        const char* what;
        int leastWaits;
        std::function<void()> call;
    };
    DIR* opened = nullptr;
    const Case cases[] = {
        {"a stat: a lookup", 1,
         [&] {
             struct stat status;
             ::stat(Mounted("a").c_str(), &status);
         }},
        {"an open of a folder: its lookup and its open", 2,
         [&] { opened = ::opendir(Mounted("a/b").c_str()); }},
        {"a listing", 1,
         [&] {
             while (::readdir(opened)) {
             }
             ::closedir(opened);
         }},
        {"an open of a file: the lookups of its path and its open", 3,
         [&] { ::close(::open(Mounted("a/empty").c_str(), O_RDONLY | O_CLOEXEC)); }},
    };
    for (int time = 1; time <= 2; ++time) {
        for (const Case& c : cases)
            EXPECT_GE(MillisecondsOf(c.call), c.leastWaits * kDelayMilliseconds)
                << c.what << ", time " << time;
    }
}

TEST_F(SlowLinkTest, IsReadOnly)
{
    errno = 0;
    EXPECT_LT(::open(Mounted("a/text").c_str(), O_WRONLY | O_CLOEXEC), 0);
    EXPECT_EQ(errno, EROFS);
    errno = 0;
    EXPECT_NE(::mkdir(Mounted("new").c_str(), 0755), 0);
    EXPECT_EQ(errno, EROFS);
    EXPECT_FALSE(::access((source / "new").c_str(), F_OK) == 0);
}

TEST_F(SlowLinkTest, GoesWithTheObject)
{
    const std::string mountPoint = link->MountPoint();
    link.reset();
    EXPECT_NE(::access(mountPoint.c_str(), F_OK), 0) << "the mount point is still there";
    EXPECT_EQ(Listing(scratch.Path()), (std::map<std::string, unsigned char>{}));
}

// Where it cannot be mounted, the reason is given and nothing is left behind.
TEST(SlowLinkUnavailable, SaysWhy)
{
    TempFolder scratch;
    scratch.File("a file");
    struct Case {
        const char* what;
        std::string server;
        std::string source;
        const char* reason;
    };
    const Case cases[] = {
        {"built without libfuse3", "", scratch.Path(), "without libfuse3"},
        {"no such server", scratch / "no-server", scratch.Path(), "could not be started"},
        {"a source that is not there", TARVEL_SLOW_FS_SERVER, scratch / "gone",
         "could not be mounted here: "},
    };
    // Without these the server is never started, and the reason is theirs.
    const bool fuseHere = ::access("/dev/fuse", F_OK) == 0 && RunQuietly("command -v fusermount3");
    for (const Case& c : cases) {
        const SlowLink link(c.server, c.source, scratch / "mounted", 1);
        if (!c.server.empty() && !fuseHere) continue;
        EXPECT_NE(link.Unavailable().find(c.reason), std::string::npos)
            << c.what << ": " << link.Unavailable();
    }
    EXPECT_EQ(Listing(scratch.Path()), (std::map<std::string, unsigned char>{{"a file", DT_REG}}));
}

// A user may mount through fusermount3 where /dev/fuse lets everyone open it; where it does not,
// or where the user may not run the server (a build in a folder of root's own), the round says
// so. Either way the folder is served as it is or not at all, and nothing stays.
TEST(SlowLinkUnavailable, AsAnOrdinaryUserMountsOrSaysWhy)
{
    if (!testing::MayBecomeOrdinaryUser()) GTEST_SKIP() << testing::kNoOrdinaryUser;
    TempFolder scratch;
    ASSERT_EQ(::chmod(scratch.Path().c_str(), 0777), 0);
    scratch.Folder("source");
    scratch.File("source/f");
    const bool sound = testing::AsOrdinaryUser([&scratch] {
        const bool runnable = ::access(TARVEL_SLOW_FS_SERVER, X_OK) == 0;
        const SlowLink link(TARVEL_SLOW_FS_SERVER, scratch / "source", scratch / "mounted", 1);
        if (!link.Unavailable().empty())
            return link.Unavailable().find(runnable ? "could not be mounted here: "
                                                    : "could not be started") != std::string::npos;
        return Listing(link.MountPoint()) == Listing(scratch / "source");
    });
    EXPECT_TRUE(sound);
    EXPECT_EQ(Listing(scratch.Path()), (std::map<std::string, unsigned char>{{"source", DT_DIR}}));
}

}  // namespace
}  // namespace tarvel::bench
