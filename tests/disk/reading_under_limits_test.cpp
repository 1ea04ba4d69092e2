// Reading a real folder tree when the machine refuses what the read-ahead asks for: threads that
// will not start, descriptors that run out (on cue, and under the system's real limits). Reading ahead only saves time: OnDisk,
// Expand all and Files still give every folder and every file, and nothing ends the program.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/system_call_faults.h"
#include "support/process_limits.h"
#include "support/real_disk_window.h"
#include "support/refusing_threads.h"
#include "support/temp_folder.h"

namespace tarvel::testing {
namespace {

// A few hundred folders, a few levels deep, with two files in every third: more folders than
// any read-ahead holds open, in runs of siblings and alone. Open to the ordinary user.
struct SmallDisk {
    SmallDisk()
    {
        ::chmod(tmp.Path().c_str(), 0755);
        std::vector<std::string> folders;
        for (int i = 0; i < 300; ++i) {
            const std::string name = "f" + std::to_string(i);
            const std::string path =
                i < 6 ? name : folders[static_cast<size_t>(i * 7 % (i - 1))] + "/" + name;
            tmp.Folder(path);
            folders.push_back(path);
            if (i % 3 == 0) {
                tmp.File(path + "/a.txt");
                tmp.File(path + "/b.bin");
            }
        }
    }
    TempFolder tmp;
};

// Whatever the window read that differs from the disk, one problem a line, and what `check`
// finds wrong with the window afterwards; empty when nothing.
std::string ReadAndCompare(const DiskContents& disk, const std::string& root,
                           const std::function<void(RealDiskWindow&)>& prepare = {},
                           const std::function<std::string(RealDiskWindow&)>& check = {})
{
    RealDiskWindow window({root});
    if (prepare) prepare(window);
    window.ReadEverything();
    Problems problems;
    CompareWithDisk(window.form.TV, disk, problems);
    std::string out;
    for (const std::string& problem : problems.List()) out += problem + "\n";
    if (check) out += check(window);
    return out;
}

// What the read-ahead of either lister left to the window thread for want of descriptors.
size_t ReadsLeft(RealDiskWindow& window)
{
    return window.directory.ReadAheadOfFolders().ReadsLeft() +
           window.files.ReadAheadOfFiles().ReadsLeft();
}

void UseWorkers(RealDiskWindow& window, size_t threads)
{
    window.directory.ReadAheadOfFolders().SetThreads(threads);
    window.files.ReadAheadOfFiles().SetThreads(threads);
}

TEST(ReadingUnderLimits, ThreadsThatWillNotStartCostNoFolder)
{
    SmallDisk disk;
    for (const int allowed : {0, 1, 3}) {
        const std::string problems =
            ReadAndCompare(ReadDisk(disk.tmp.Path()), disk.tmp.Path(), [&](RealDiskWindow& window) {
                window.directory.ReadAheadOfFolders().SetThreadStarter(RefusingAfter(allowed));
                window.files.ReadAheadOfFiles().SetThreadStarter(RefusingAfter(allowed));
            });
        EXPECT_EQ(problems, "") << allowed << " threads started";
    }
}

// The same under the system's own limits, in a child process that takes them on: no thread
// starts there at all.
TEST(ReadingUnderLimits, NoThreadToBeHadUnderTheSystemsLimits)
{
    SmallDisk disk;
    const DiskContents contents = ReadDisk(disk.tmp.Path());
    OneTaskGroup group;
    const struct {
        const char* limit;
        std::string unavailable;
        std::function<bool()> take;
    } cases[] = {
        {"one process or thread for the user (ulimit -u 1)",
         ::geteuid() == 0 ? "" : "only root can hold another user to a limit it is not held to",
         [] { return LimitThreadsAsOrdinaryUser(); }},
        {"a pids control group of one task", group.Unavailable(), [&] { return group.Enter(); }},
    };
    for (const auto& c : cases) {
        if (!c.unavailable.empty()) {
            std::printf("skipped: %s: %s\n", c.limit, c.unavailable.c_str());
            continue;
        }
        const std::optional<std::string> result = InChildProcess([&] {
            if (!c.take()) return std::string("the limit could not be taken on");
            if (ThreadsStart()) return std::string("a thread started under the limit");
            return ReadAndCompare(contents, disk.tmp.Path());
        });
        EXPECT_EQ(result, std::optional<std::string>("")) << c.limit;
    }
    if (!cases[0].unavailable.empty() && !cases[1].unavailable.empty())
        GTEST_SKIP() << cases[0].unavailable << "; " << cases[1].unavailable;
}

// Workers whose every opening fails as when no descriptor is left (the window thread's own
// work): each folder they could not read is read by the window thread, none counts as
// unreadable, and the workers leave one after another.
TEST(ReadingUnderLimits, WorkersOutOfDescriptorsLeaveTheirFoldersToTheWindow)
{
    SmallDisk disk;
    const DiskContents contents = ReadDisk(disk.tmp.Path());
    const std::optional<std::string> result = InChildProcess([&] {
        if (!FailSystemCalls({})) return std::string("skip");
        return ReadAndCompare(
            contents, disk.tmp.Path(),
            [](RealDiskWindow& window) {
                UseWorkers(window, 4);
                window.directory.ReadAheadOfFolders().SetThreadStarter(WorkersWithoutDescriptors());
                window.files.ReadAheadOfFiles().SetThreadStarter(WorkersWithoutDescriptors());
            },
            [](RealDiskWindow& window) {
                return ReadsLeft(window) > 0 ? std::string()
                                             : std::string("no read was left to the window");
            });
    });
    if (result == "skip") GTEST_SKIP() << "no system call can be made to fail here";
    EXPECT_EQ(result, std::optional<std::string>(""));
}

// The process allowed few descriptors (ulimit -n) and more workers than they would serve were
// they the program's: every folder and file is read all the same. (Each worker reads with a
// descriptor table of its own, so these limits no longer leave reads to the window thread; where
// one does, the workers out of descriptors show that path.)
TEST(ReadingUnderLimits, FewDescriptorsCostNoFolder)
{
    SmallDisk disk;
    const DiskContents contents = ReadDisk(disk.tmp.Path());
    for (const rlim_t limit : {16, 24}) {
        const std::optional<std::string> result = InChildProcess([&] {
            if (!LimitDescriptors(limit)) return std::string("the limit could not be taken on");
            return ReadAndCompare(contents, disk.tmp.Path(),
                                  [](RealDiskWindow& window) { UseWorkers(window, 32); });
        });
        EXPECT_EQ(result, std::optional<std::string>("")) << "ulimit -n " << limit;
    }
}

}  // namespace
}  // namespace tarvel::testing
