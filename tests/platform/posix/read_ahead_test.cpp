// Reading ahead on worker threads: the engine on its own with a made-up reader (order, waiting,
// bounds, Forget, End), and the real listers over a folder tree (a listing read ahead is the one a
// direct read gives, as the folder was after it was named; nothing runs or stays open after the
// release; as many workers as the processors the process may use).
#include "platform/posix/posix_listers.h"
#include "platform/posix/read_ahead.h"

#include "support/as_ordinary_user.h"
#include "support/open_descriptors.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <dirent.h>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace tarvel::platform {
namespace {

using tarvel::testing::AsOrdinaryUser;
using tarvel::testing::OpenDescriptors;
using tarvel::testing::TempFolder;
using Taken = FolderReadAhead::Taken;

// Polls for up to five seconds.
bool Eventually(const std::function<bool()>& done)
{
    for (int i = 0; i < 5000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

int ThreadsOfThisProcess()
{
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir) return -1;
    int n = 0;
    while (const dirent* entry = ::readdir(dir)) n += entry->d_name[0] != '.';
    ::closedir(dir);
    return n;
}

std::vector<std::string> Names(const NameList& list)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < list.Size(); ++i) names.emplace_back(list.At(i));
    return names;
}

// A reader that lists the path itself as the folder's one entry, counts its reads, and fails
// for paths that start with "bad".
struct MadeUpReader {
    std::atomic<int> reads{0};
    FolderReadAhead::Reader Reader()
    {
        return [this](FolderOpener&, std::string_view path, NameList& out) {
            out.Clear();
            out.Add(path);
            ++reads;
            return !path.starts_with("bad");
        };
    }
};

// --- The engine ---

TEST(FolderReadAhead, HandsOverWhatWasReadForEachNameAndReadsTheRestNot)
{
    MadeUpReader reader;
    FolderReadAhead ahead(reader.Reader(), 4);
    for (const char* path : {"a/", "b/", "bad/", "c/"}) EXPECT_TRUE(ahead.Name(path));
    EXPECT_TRUE(ahead.Name("b/")) << "a name given twice is taken";
    ASSERT_TRUE(Eventually([&] { return reader.reads == 4; }));
    NameList out;
    EXPECT_EQ(ahead.Take("b/", out), Taken::Listed);
    EXPECT_EQ(Names(out), std::vector<std::string>{"b/"});
    EXPECT_EQ(ahead.Take("b/", out), Taken::NotAhead) << "a listing is handed over once";
    EXPECT_EQ(ahead.Take("bad/", out), Taken::Unreadable);
    EXPECT_EQ(Names(out), std::vector<std::string>{"b/"}) << "left as it was";
    EXPECT_EQ(ahead.Take("never named/", out), Taken::NotAhead);
    EXPECT_EQ(ahead.Take("a/", out), Taken::Listed);
    EXPECT_EQ(Names(out), std::vector<std::string>{"a/"});
    EXPECT_EQ(ahead.NamedCount(), 1u);
    ahead.End();
    EXPECT_EQ(ahead.NamedCount(), 0u);
    EXPECT_EQ(ahead.HeldBytes(), 0u);
    EXPECT_EQ(ahead.ThreadsRunning(), 0u);
    EXPECT_EQ(ahead.Take("c/", out), Taken::NotAhead) << "dropped at the end";
}

// A read a worker has begun is waited for; one not begun is left to the caller.
TEST(FolderReadAhead, TakeWaitsForAReadUnderWayAndLeavesOneNotBegun)
{
    std::atomic<bool> begun{false};
    std::atomic<bool> finish{false};
    FolderReadAhead ahead(
        [&](FolderOpener&, std::string_view path, NameList& out) {
            out.Clear();
            out.Add(path);
            begun = true;
            while (!finish) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return true;
        },
        1);
    ASSERT_TRUE(ahead.Name("slow/"));
    ASSERT_TRUE(ahead.Name("next/"));
    ASSERT_TRUE(Eventually([&] { return begun.load(); }));
    NameList out;
    EXPECT_EQ(ahead.Take("next/", out), Taken::NotAhead) << "the only worker is busy";
    std::thread finisher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        finish = true;
    });
    EXPECT_EQ(ahead.Take("slow/", out), Taken::Listed);
    EXPECT_EQ(Names(out), std::vector<std::string>{"slow/"});
    finisher.join();
}

// Names stop once the most are named, or half the budget is held, and come again once half of
// the named have been taken; the bytes held never pass the budget by more than the reads under
// way.
TEST(FolderReadAhead, HoldsABoundedAmount)
{
    MadeUpReader reader;
    FolderReadAhead ahead(reader.Reader(), 2);
    size_t named = 0;
    while (named < FolderReadAhead::kMostAhead + 10 && ahead.Name("folder " + std::to_string(named) + "/")) ++named;
    EXPECT_EQ(named, FolderReadAhead::kMostAhead);
    NameList out;
    for (size_t i = 0; i < FolderReadAhead::kMostAhead / 2 - 1; ++i)
        ahead.Take("folder " + std::to_string(i) + "/", out);
    EXPECT_FALSE(ahead.Name("one more/")) << "not before half are taken";
    ahead.Take("folder " + std::to_string(FolderReadAhead::kMostAhead / 2 - 1) + "/", out);
    EXPECT_TRUE(ahead.Name("one more/"));
    ahead.End();

    const size_t budget = 64 * 1024;
    const std::string longName(1000, 'x');
    FolderReadAhead small(
        [&](FolderOpener&, std::string_view, NameList& list) {
            list.Clear();
            for (int i = 0; i < 20; ++i) list.Add(longName);  // some 20 kB a listing
            return true;
        },
        2, budget);
    size_t accepted = 0;
    for (size_t i = 0; i < 1000; ++i) accepted += small.Name(std::to_string(i) + "/");
    EXPECT_LT(accepted, 1000u);
    EXPECT_GT(accepted, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the workers fill what they may
    EXPECT_LE(small.HeldBytes(), budget + 2 * 64 * 1024);
}

TEST(FolderReadAhead, ListsTakenAreReadIntoAgainHoldingOnlyTheNewFolder)
{
    // A reader that appends without emptying its list first: whatever a used list still held
    // would show in the next listing.
    FolderReadAhead ahead(
        [](FolderOpener&, std::string_view path, NameList& out) {
            const size_t count = path.size() % 7 + 1;
            for (size_t i = 0; i < count; ++i) out.Add(std::string(path) + "#" + std::to_string(i));
            return true;
        },
        3);
    NameList out;
    for (int round = 0; round < 10; ++round) {
        std::vector<std::string> paths;
        for (int i = 0; i < 40; ++i) paths.push_back(std::to_string(round) + "/" + std::string(size_t(i), 'p') + "/");
        for (const std::string& path : paths) ASSERT_TRUE(ahead.Name(path));
        // Every one read by a worker, so that each is taken from the read-ahead.
        ASSERT_TRUE(Eventually([&] { return ahead.ReadsDone() == size_t(round + 1) * paths.size(); }));
        for (const std::string& path : paths) {
            ASSERT_EQ(ahead.Take(path, out), Taken::Listed) << path;
            std::vector<std::string> expected;
            for (size_t i = 0; i < path.size() % 7 + 1; ++i) expected.push_back(path + "#" + std::to_string(i));
            ASSERT_EQ(Names(out), expected) << path;
        }
    }
}

TEST(FolderReadAhead, ForgetDropsTheSubtreeOnly)
{
    MadeUpReader reader;
    FolderReadAhead ahead(reader.Reader(), 2);
    for (const char* path : {"/a/", "/a/b/", "/a/b/c/", "/ab/", "/c/"}) ASSERT_TRUE(ahead.Name(path));
    ASSERT_TRUE(Eventually([&] { return reader.reads == 5; }));
    ahead.Forget("/a/");
    NameList out;
    for (const char* gone : {"/a/", "/a/b/", "/a/b/c/"}) EXPECT_EQ(ahead.Take(gone, out), Taken::NotAhead) << gone;
    for (const char* kept : {"/ab/", "/c/"}) EXPECT_EQ(ahead.Take(kept, out), Taken::Listed) << kept;
    EXPECT_EQ(ahead.HeldBytes(), 0u);
}

// --- The listers ---

std::vector<std::string> Listed(DirectoryLister& lister)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < lister.ListCount(); ++i) out.push_back(lister.List(i));
    return out;
}

std::vector<std::string> Listed(FileLister& lister)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < lister.ListCount(); ++i) out.push_back(lister.List(i));
    return out;
}

// Folders with subfolders, files of every kind, a link to a folder and one to a file, a mount
// point (as given to the lister), a folder that cannot be read and one that is missing.
struct Tree {
    Tree()
    {
        ::chmod(tmp.Path().c_str(), 0755);  // open to the ordinary user the check runs as
        for (const char* folder : {"top", "top/a", "top/a/x", "top/a/y", "top/b", "top/mnt", "top/mnt/in",
                                   "top/closed", "top/closed/in", "top/c", "top/c/deep"})
            tmp.Folder(folder);
        for (const char* file : {"top/a/one.exe", "top/a/two.txt", "top/b/three.EXE", "top/closed/four.exe"})
            tmp.File(file);
        tmp.Link(tmp / "top/a", "top/link");
        tmp.Link(tmp / "top/a/one.exe", "top/a/link.exe");
        ::mkfifo((tmp / "top/a/pipe.exe").c_str(), 0644);
        ::chmod((tmp / "top/closed").c_str(), 0);
        for (const char* folder : {"top", "top/a", "top/a/x", "top/b", "top/closed", "top/c", "top/c/deep", "top/gone"})
            folders.push_back(tmp / folder + "/");
        mountPoints = {tmp / "top/mnt"};
    }
    ~Tree() { ::chmod((tmp / "top/closed").c_str(), 0755); }

    TempFolder tmp;
    std::vector<std::string> folders;
    std::unordered_set<std::string> mountPoints;
};

struct Reading {
    bool set = false;
    std::vector<std::string> entries;
    bool operator==(const Reading&) const = default;
};

template <class Lister>
std::vector<Reading> ReadAll(Lister& lister, const std::vector<std::string>& folders, bool nameFirst)
{
    if (nameFirst)
        for (const std::string& folder : folders) lister.ReadAhead(folder);
    std::vector<Reading> readings;
    for (const std::string& folder : folders) {
        const bool set = lister.SetPath(folder);
        readings.push_back({set, set ? Listed(lister) : std::vector<std::string>{}});
    }
    lister.ReleaseHeldFolder();
    return readings;
}

// Links, mount points and folders that cannot be read are treated alike read ahead or not.
TEST(ReadAheadListers, ListAsADirectReadDoes)
{
    Tree tree;
    const bool same = AsOrdinaryUser([&] {
        PosixDirectoryLister ahead(tree.mountPoints);
        PosixDirectoryLister direct(tree.mountPoints);
        PosixFileLister filesAhead;
        PosixFileLister filesDirect;
        const std::vector<Reading> folders = ReadAll(ahead, tree.folders, true);
        const std::vector<Reading> files = ReadAll(filesAhead, tree.folders, true);
        return folders == ReadAll(direct, tree.folders, false) &&
               files == ReadAll(filesDirect, tree.folders, false) &&
               folders[0].entries == std::vector<std::string>{tree.tmp / "top/a", tree.tmp / "top/b",
                                                                tree.tmp / "top/c", tree.tmp / "top/closed"} &&
               files[1].entries == std::vector<std::string>{"one.exe"} && !folders[4].set && !files[4].set &&
               !folders[7].set;
    });
    EXPECT_TRUE(same);
}

// The listing handed over was read after the name was given, by a worker: a folder that changes
// after it was read ahead is listed as it was then.
TEST(ReadAheadListers, AListingIsTheFolderAsReadAfterItWasNamed)
{
    TempFolder tmp;
    for (const char* folder : {"f", "f/early"}) tmp.Folder(folder);
    tmp.File("f/early.exe");
    PosixDirectoryLister folders(std::unordered_set<std::string>{});
    PosixFileLister files;
    ASSERT_TRUE(folders.ReadAhead(tmp / "f/"));
    ASSERT_TRUE(files.ReadAhead(tmp / "f/"));
    tmp.Folder("f/named");  // after the name: may or may not be seen, whichever the worker met
    ASSERT_TRUE(Eventually([&] {
        return folders.ReadAheadOfFolders().ReadsDone() == 1 && files.ReadAheadOfFiles().ReadsDone() == 1;
    }));
    tmp.Folder("f/late");
    tmp.File("f/late.exe");
    ASSERT_TRUE(folders.SetPath(tmp / "f/"));
    ASSERT_TRUE(files.SetPath(tmp / "f/"));
    const std::vector<std::string> listed = Listed(folders);
    EXPECT_EQ(listed.front(), tmp / "f/early");
    EXPECT_EQ(std::count(listed.begin(), listed.end(), tmp / "f/late"), 0);
    EXPECT_EQ(Listed(files), std::vector<std::string>{"early.exe"});
    // Read again, without a name, the folder is as it is now.
    ASSERT_TRUE(folders.SetPath(tmp / "f/"));
    EXPECT_EQ(Listed(folders).size(), 3u);
    folders.ReleaseHeldFolder();
    files.ReleaseHeldFolder();
}

// A new pattern drops what was read ahead with the old one.
TEST(ReadAheadListers, AChangedPatternListsByTheNewOne)
{
    TempFolder tmp;
    tmp.Folder("f");
    for (const char* file : {"f/a.exe", "f/b.txt"}) tmp.File(file);
    PosixFileLister files;
    ASSERT_TRUE(files.ReadAhead(tmp / "f/"));
    ASSERT_TRUE(Eventually([&] { return files.ReadAheadOfFiles().ReadsDone() == 1; }));
    files.SetPattern("*.TXT");
    ASSERT_TRUE(files.SetPath(tmp / "f/"));
    EXPECT_EQ(Listed(files), std::vector<std::string>{"b.txt"});
    files.ReleaseHeldFolder();
}

// However much was named, read and taken, the release leaves no worker and no open folder.
TEST(ReadAheadListers, NothingRunsOrStaysOpenOnceReleased)
{
    TempFolder tmp;
    std::vector<std::string> folders;
    for (int p = 0; p < 20; ++p) {
        tmp.Folder("p" + std::to_string(p));
        for (int c = 0; c < 20; ++c) {
            tmp.Folder("p" + std::to_string(p) + "/c" + std::to_string(c));
            folders.push_back(tmp / ("p" + std::to_string(p) + "/c" + std::to_string(c) + "/"));
        }
    }
    PosixDirectoryLister lister(std::unordered_set<std::string>{});
    PosixFileLister files(&lister);
    const int descriptors = OpenDescriptors();
    const int threads = ThreadsOfThisProcess();
    for (int round = 0; round < 3; ++round) {
        for (const std::string& folder : folders) {
            lister.ReadAhead(folder);
            files.ReadAhead(folder);
        }
        EXPECT_LE(lister.ReadAheadOfFolders().ThreadsRunning(), UsableProcessors());
        for (size_t i = 0; i < folders.size(); i += 1 + static_cast<size_t>(round)) {
            ASSERT_TRUE(lister.SetPath(folders[i]));
            ASSERT_TRUE(files.SetPath(folders[(i * 7) % folders.size()]));
        }
        lister.ReleaseHeldFolder();
        files.ReleaseHeldFolder();
        EXPECT_EQ(ThreadsOfThisProcess(), threads) << round;
        EXPECT_EQ(OpenDescriptors(), descriptors) << round;
    }
}

// The workers are as many as the processors the process may run on, which taskset narrows.
TEST(ReadAheadListers, AsManyWorkersAsTheProcessorsAllowed)
{
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(UsableProcessors(), static_cast<size_t>(CPU_COUNT(&all)));
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one processor";
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, chosen = 0; cpu < CPU_SETSIZE && chosen < 2; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            ++chosen;
        }
    ASSERT_EQ(::sched_setaffinity(0, sizeof two, &two), 0);
    TempFolder tmp;
    for (int i = 0; i < 40; ++i) tmp.Folder("f" + std::to_string(i));
    PosixDirectoryLister lister(std::unordered_set<std::string>{});
    for (int i = 0; i < 40; ++i) lister.ReadAhead(tmp / ("f" + std::to_string(i) + "/"));
    const size_t running = lister.ReadAheadOfFolders().ThreadsRunning();
    lister.ReleaseHeldFolder();
    ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(running, 2u);
}

}  // namespace
}  // namespace tarvel::platform
