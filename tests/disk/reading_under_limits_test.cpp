// Reading a real folder tree when the machine refuses what the read-ahead asks for: threads that
// will not start (on cue, and under a real limit of threads). Reading ahead only saves time: OnDisk,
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
#include "support/process_limits.h"
#include "support/real_disk_window.h"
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
            const std::string path = i < 6 ? name : folders[static_cast<size_t>(i * 7 % (i - 1))] + "/" + name;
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

// Whatever the window read that differs from the disk, one problem a line; empty when nothing.
std::string ReadAndCompare(const std::string& root,
                           const std::function<void(RealDiskWindow&)>& prepare = {})
{
    RealDiskWindow window({root});
    if (prepare) prepare(window);
    window.ReadEverything();
    Problems problems;
    CompareWithDisk(window.form.TV, root, problems);
    std::string out;
    for (const std::string& problem : problems.List()) out += problem + "\n";
    return out;
}

// Starts the given number of threads, then refuses every one, as the system does at its limit.
platform::FolderReadAhead::ThreadStarter RefusingAfter(int allowed)
{
    return [allowed, started = 0](std::function<void()> work) mutable {
        if (started >= allowed) throw std::system_error(EAGAIN, std::generic_category(), "thread refused");
        ++started;
        return std::thread(std::move(work));
    };
}

TEST(ReadingUnderLimits, ThreadsThatWillNotStartCostNoFolder)
{
    SmallDisk disk;
    for (const int allowed : {0, 1, 3}) {
        const std::string problems = ReadAndCompare(disk.tmp.Path(), [&](RealDiskWindow& window) {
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
            return ReadAndCompare(disk.tmp.Path());
        });
        EXPECT_EQ(result, std::optional<std::string>("")) << c.limit;
    }
    if (!cases[0].unavailable.empty() && !cases[1].unavailable.empty())
        GTEST_SKIP() << cases[0].unavailable << "; " << cases[1].unavailable;
}

}  // namespace
}  // namespace tarvel::testing
