// Reading ahead on worker threads: the engine on its own with a made-up reader (order, waiting,
// bounds, Forget, End), and the real listers over a folder tree (a listing read ahead is the one a
// direct read gives, as the folder was after it was named; nothing runs or stays open after the
// release; as many workers as the processors the process may use).
#include "platform/disk_reading/posix_listers.h"
#include "platform/disk_reading/read_ahead.h"

#include "support/as_ordinary_user.h"
#include "support/open_descriptors.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <dirent.h>
#include <functional>
#include <sched.h>
#include <string>
#include <system_error>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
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
            return path.starts_with("bad") ? FolderRead::Unreadable : FolderRead::Listed;
        };
    }
};

// A reader whose reads of paths that begin with "held" wait until the test lets them go, as a
// read of a stalled disk waits in the kernel; it lists the path itself and keeps the order read.
// The workers share it, as a lister's reader shares what it reads with: a worker let go after
// the test has ended still finds it.
struct HeldReader : std::enable_shared_from_this<HeldReader> {
    std::mutex mutex;
    std::condition_variable released;
    bool letGo = false;
    std::atomic<int> holding{0};
    std::vector<std::string> order;  // under mutex

    FolderReadAhead::Reader Reader()
    {
        return [self = shared_from_this()](FolderOpener&, std::string_view path, NameList& out) {
            HeldReader& held = *self;
            out.Clear();
            out.Add(path);
            std::unique_lock lock(held.mutex);
            held.order.emplace_back(path);
            if (path.starts_with("held")) {
                ++held.holding;
                held.released.wait(lock, [&] { return held.letGo; });
                --held.holding;
            }
            return FolderRead::Listed;
        };
    }
    void LetGo()
    {
        {
            std::lock_guard lock(mutex);
            letGo = true;
        }
        released.notify_all();
    }
    std::vector<std::string> Order()
    {
        std::lock_guard lock(mutex);
        return order;
    }
};

// --- The engine ---

TEST(FolderReadAhead, HandsOverWhatWasReadForEachNameAndReadsTheRestNot)
{
    MadeUpReader reader;
    FolderReadAhead ahead(reader.Reader(), 4);
    for (const char* path : {"a/", "b/", "bad/", "c/"}) EXPECT_TRUE(ahead.Request(path));
    EXPECT_TRUE(ahead.Request("b/")) << "a name given twice is taken";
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
    EXPECT_EQ(ahead.RequestCount(), 1u);
    ahead.End();
    EXPECT_EQ(ahead.RequestCount(), 0u);
    EXPECT_EQ(ahead.HeldBytes(), 0u);
    EXPECT_EQ(ahead.ThreadsRunning(), 0u);
    EXPECT_EQ(ahead.Take("c/", out), Taken::NotAhead) << "dropped at the end";
}

// A read a worker has begun, asleep in the kernel, is waited for; one not begun is left to the
// caller.
TEST(FolderReadAhead, TakeWaitsForAReadUnderWayAndLeavesOneNotBegun)
{
    const auto held = std::make_shared<HeldReader>();
    HeldReader& reader = *held;
    FolderReadAhead ahead(reader.Reader(), 1);
    ASSERT_TRUE(ahead.Request("held/"));
    ASSERT_TRUE(ahead.Request("next/"));
    ASSERT_TRUE(Eventually([&] { return reader.holding == 1; }));
    NameList out;
    EXPECT_EQ(ahead.Take("next/", out), Taken::NotAhead) << "the only worker is busy";
    std::thread finisher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        reader.LetGo();
    });
    EXPECT_EQ(ahead.Take("held/", out), Taken::Listed);
    EXPECT_EQ(Names(out), std::vector<std::string>{"held/"});
    finisher.join();
}

// A read of a quick disk that its worker is still running (or waiting for a processor) after a
// short spin is the caller's: Await says so at once and Take leaves it to the caller, rather
// than wait for the worker; the worker's listing, when it ends, is dropped, and nothing stays
// held. Asked for again, the folder is read again.
TEST(FolderReadAhead, AReadOfAQuickDiskStillRunningIsTheCallers)
{
    struct Running {
        std::atomic<bool> begun{false};
        std::atomic<bool> finish{false};
    };
    for (const bool awaited : {true, false}) {
        SCOPED_TRACE(awaited ? "awaited" : "taken");
        // Shared with the worker, which may outlive a failed assertion here.
        const auto running = std::make_shared<Running>();
        FolderReadAhead ahead(
            [running](FolderOpener&, std::string_view path, NameList& out) {
                out.Clear();
                out.Add(path);
                if (path == "running/" && !running->finish) {
                    running->begun = true;
                    while (!running->finish) {  // on the processor all along
                    }
                }
                return FolderRead::Listed;
            },
            1);
        ASSERT_TRUE(ahead.Request("running/"));
        ASSERT_TRUE(Eventually([&] { return running->begun.load(); }));
        // Ends the read after a while, so that a wait for it ends too, failing.
        std::thread ender([running] {
            for (int i = 0; i < 300 && !running->finish; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            running->finish = true;
        });
        NameList out;
        const auto start = std::chrono::steady_clock::now();
        if (awaited) {
            EXPECT_TRUE(ahead.Await("running/", std::chrono::seconds(5)));
        }
        EXPECT_EQ(ahead.Take("running/", out), Taken::NotAhead);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_EQ(out.Size(), 0u) << "the caller's list untouched";
        running->finish = true;
        ender.join();
        ASSERT_TRUE(Eventually([&] { return ahead.ReadsDone() == 1; }));
        EXPECT_EQ(ahead.Take("running/", out), Taken::NotAhead) << "its listing dropped";
        EXPECT_TRUE(Eventually([&] { return ahead.HeldBytes() == 0; })) << ahead.HeldBytes();
        ASSERT_TRUE(ahead.Request("running/"));
        ASSERT_TRUE(Eventually([&] { return ahead.ReadsDone() == 2; }));
        EXPECT_EQ(ahead.Take("running/", out), Taken::Listed);
        EXPECT_EQ(Names(out), std::vector<std::string>{"running/"});
    }
}

// While it waits for a read under way, the caller reads the folder queued for the workers rather
// than spin, where reads are quick and the workers few. Here one worker alone runs (the system
// starts no other), in a read that lasts until the folder queued behind it is read, or the test
// ends it. Where reads are slow, or the workers many (they keep ahead of the window thread), that
// folder is the workers'.
TEST(FolderReadAhead, WhileAwaitingAQuickReadTheCallerReadsWhatIsQueued)
{
    struct Reads {
        std::mutex mutex;
        std::vector<std::pair<std::string, std::thread::id>> by;  // under mutex
        std::atomic<bool> begun{false};
        std::atomic<bool> end{false};  // the next folder is read, or the test ends the read
    };
    const struct {
        size_t workers;
        bool slow;
        bool byCaller;
    } cases[] = {{1, false, true}, {4, false, true}, {5, false, false}, {1, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.workers) + (c.slow ? " workers, slow" : " workers, quick"));
        // Shared with the worker, which may outlive a failed assertion here.
        const auto reads = std::make_shared<Reads>();
        FolderReadAhead ahead(
            [reads](FolderOpener&, std::string_view path, NameList& out) {
                out.Clear();
                out.Add(path);
                {
                    std::lock_guard lock(reads->mutex);
                    reads->by.emplace_back(path, std::this_thread::get_id());
                }
                if (path != "busy/") {
                    reads->end = true;
                    return FolderRead::Listed;
                }
                reads->begun = true;
                while (!reads->end) {  // on the processor all along
                }
                return FolderRead::Listed;
            },
            c.workers);
        const auto started = std::make_shared<std::atomic<int>>(0);
        ahead.SetThreadStarter([started](std::function<void()> work) {
            if (started->fetch_add(1) > 0)
                throw std::system_error(EAGAIN, std::generic_category(), "no more threads");
            return std::thread(std::move(work));
        });
        if (c.slow) ahead.NoteReadTime(std::chrono::seconds(1));
        ASSERT_TRUE(ahead.Request("busy/"));
        ASSERT_TRUE(Eventually([&] { return reads->begun.load(); }));
        ASSERT_TRUE(ahead.Request("next/"));
        std::thread ender([reads] {
            for (int i = 0; i < 10 && !reads->end; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            reads->end = true;
        });
        EXPECT_TRUE(ahead.Await("busy/", std::chrono::seconds(5)));
        ender.join();
        ASSERT_TRUE(Eventually([&] { return ahead.ReadsDone() == 2; }));
        {
            std::lock_guard lock(reads->mutex);
            ASSERT_EQ(reads->by.size(), 2u);
            EXPECT_EQ(reads->by[1].first, "next/");
            EXPECT_EQ(reads->by[1].second == std::this_thread::get_id(), c.byCaller)
                << "who read it";
        }
        NameList out;
        EXPECT_EQ(ahead.Take("next/", out), Taken::Listed);
        EXPECT_EQ(Names(out), std::vector<std::string>{"next/"});
        ahead.Take("busy/", out);  // the caller's, had it taken the read over
        EXPECT_TRUE(Eventually([&] { return ahead.HeldBytes() == 0; })) << ahead.HeldBytes();
    }
}

// A name given again while the first is held is the same folder: read once, and once taken it
// holds nothing of the read-ahead's bytes.
TEST(FolderReadAhead, AFolderNamedTwiceIsReadOnceAndTakenWhole)
{
    MadeUpReader reader;
    FolderReadAhead ahead(reader.Reader(), 2);
    ASSERT_TRUE(ahead.Request("twice/"));
    ASSERT_TRUE(Eventually([&] { return reader.reads == 1; }));
    EXPECT_TRUE(ahead.Request("twice/"));
    ASSERT_TRUE(ahead.Request("other/"));
    ASSERT_TRUE(Eventually([&] { return reader.reads >= 2; }));
    NameList out;
    EXPECT_EQ(ahead.Take("other/", out), Taken::Listed);
    EXPECT_EQ(ahead.Take("twice/", out), Taken::Listed);
    EXPECT_EQ(Names(out), std::vector<std::string>{"twice/"});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // time for a second read
    EXPECT_EQ(reader.reads, 2);
    EXPECT_EQ(ahead.HeldBytes(), 0u);
    EXPECT_EQ(ahead.Take("twice/", out), Taken::NotAhead);
}

// End leaves the read-ahead as it was made: whatever the last operation left (names refused for
// the most named, a worker given up for descriptors, listings never taken), the next one is read
// ahead again, by workers of its own.
TEST(FolderReadAhead, AfterEndTheNextOperationIsReadAheadAgain)
{
    MadeUpReader reader;
    FolderReadAhead ahead(reader.Reader(), 2);
    for (int round = 0; round < 3; ++round) {
        const std::string tag = std::to_string(round);
        const int readsBefore = reader.reads;
        ASSERT_TRUE(ahead.Request(tag + "/first/")) << round;
        ASSERT_TRUE(Eventually([&] { return reader.reads == readsBefore + 1; })) << round;
        NameList out;
        ASSERT_EQ(ahead.Take(tag + "/first/", out), Taken::Listed) << round;
        // What this operation leaves behind.
        size_t named = 0;
        while (ahead.Request(tag + "/" + std::to_string(named) + "/")) ++named;
        EXPECT_GT(named, 0u);
        if (round == 1) ahead.HoldFewerDescriptors();
        ahead.End();
        EXPECT_EQ(ahead.HeldBytes(), 0u) << round;
        EXPECT_EQ(ahead.ThreadsRunning(), 0u) << round;
    }
}

// Threads the system refuses: the names go on with the workers that started, or to the caller
// when none did, never as unreadable; and the next operation asks for workers again.
TEST(FolderReadAhead, WorkersRefusedLeaveTheirFoldersToTheCaller)
{
    for (const int allowed : {0, 2}) {
        MadeUpReader reader;
        FolderReadAhead ahead(reader.Reader(), 4);
        int starts = 0;
        ahead.SetThreadStarter([&](std::function<void()> work) {
            if (starts++ >= allowed) throw std::system_error(EAGAIN, std::generic_category());
            return std::thread(std::move(work));
        });
        std::vector<std::string> paths;
        for (int i = 0; i < 200; ++i) paths.push_back("f" + std::to_string(i) + "/");
        for (const std::string& path : paths) ahead.Request(path);
        EXPECT_EQ(ahead.ThreadsRunning(), static_cast<size_t>(allowed));
        NameList out;
        for (const std::string& path : paths) {
            const Taken taken = ahead.Take(path, out);
            ASSERT_NE(taken, Taken::Unreadable) << path;
            if (taken == Taken::Listed) {
                EXPECT_EQ(Names(out), std::vector<std::string>{path});
            }
        }
        if (allowed == 0) {
            EXPECT_EQ(reader.reads, 0);
        }
        ahead.End();
        EXPECT_EQ(ahead.HeldBytes(), 0u);
        const int before = starts;
        ASSERT_TRUE(ahead.Request("again/"));
        EXPECT_GT(starts, before) << allowed << ": the next operation asks for a worker again";
        ahead.End();
    }
}

// A worker that cannot read a folder for want of descriptors or memory leaves it to the caller,
// never as unreadable, and leaves: the read-ahead goes on with one worker fewer, and with none
// takes no more names.
TEST(FolderReadAhead, ReadsAWorkerCouldNotDoAreTheCallersWithAWorkerFewer)
{
    for (const int failing : {3, 1000}) {
        std::atomic<int> failures{failing};
        std::atomic<bool> go{false};  // once every worker has started
        FolderReadAhead ahead(
            [&](FolderOpener&, std::string_view path, NameList& out) {
                while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                out.Clear();
                out.Add(path);
                return failures-- > 0 ? FolderRead::NotRead : FolderRead::Listed;
            },
            4);
        std::vector<std::string> paths;  // few enough to be handed to the workers at once
        for (int i = 0; i < 40; ++i) paths.push_back("f" + std::to_string(i) + "/");
        const size_t left = std::min(failing, 4);
        for (const std::string& path : paths) ASSERT_TRUE(ahead.Request(path));
        ASSERT_EQ(ahead.ThreadsWorking(), 4u);
        go = true;
        ASSERT_TRUE(Eventually([&] { return ahead.ThreadsWorking() == 4 - left; }));
        if (left < 4) {
            ASSERT_TRUE(Eventually([&] { return ahead.ReadsDone() == paths.size(); }));
        }
        EXPECT_EQ(ahead.ReadsLeft(), left);
        NameList out;
        size_t notAhead = 0;
        for (const std::string& path : paths) {
            const Taken taken = ahead.Take(path, out);
            ASSERT_NE(taken, Taken::Unreadable) << path;
            notAhead += taken == Taken::NotAhead;
            if (taken == Taken::Listed) {
                EXPECT_EQ(Names(out), std::vector<std::string>{path});
            }
        }
        EXPECT_EQ(notAhead, left < 4 ? left : paths.size()) << failing;
        EXPECT_EQ(ahead.HeldBytes(), 0u);
        EXPECT_EQ(ahead.Request("more/"), left < 4) << "no worker left: no more names";
        ahead.End();
    }
}

// Requests stop once the most wait, or once their paths take a quarter of the budget, and come
// again once an eighth of either is free; the bytes held never pass the budget by more than the
// reads under way.
TEST(FolderReadAhead, HoldsABoundedAmount)
{
    MadeUpReader reader;
    FolderReadAhead ahead(reader.Reader(), 2);
    size_t named = 0;
    while (named < FolderReadAhead::kMostAhead + 10 &&
           ahead.Request("folder " + std::to_string(named) + "/"))
        ++named;
    EXPECT_EQ(named, FolderReadAhead::kMostAhead);
    NameList out;
    const size_t round = FolderReadAhead::kMostAhead / 8;
    for (size_t i = 0; i < round - 1; ++i) ahead.Take("folder " + std::to_string(i) + "/", out);
    EXPECT_FALSE(ahead.Request("one more/")) << "not before an eighth are taken";
    ahead.Take("folder " + std::to_string(round - 1) + "/", out);
    EXPECT_TRUE(ahead.Request("one more/"));
    ahead.End();

    const size_t budget = 64 * 1024;
    const std::string longName(1000, 'x');
    FolderReadAhead small(
        [&](FolderOpener&, std::string_view, NameList& list) {
            list.Clear();
            for (int i = 0; i < 20; ++i) list.Add(longName);  // some 20 kB a listing
            return FolderRead::Listed;
        },
        2, budget);
    size_t accepted = 0;
    while (accepted < 1000 && small.Request(std::to_string(accepted) + "/")) ++accepted;
    EXPECT_LT(accepted, budget / 4 / 192) << "requests alone cost their share";
    EXPECT_GT(accepted, 8u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the workers fill what they may
    EXPECT_LE(small.HeldBytes(), budget + 2 * 64 * 1024);
    // Paths of one to two digits: an eighth of the requests' bytes is an eighth of them, give
    // or take one.
    size_t taken = 0;
    while (taken < accepted && !small.Request("one more/"))
        small.Take(std::to_string(taken++) + "/", out);
    EXPECT_GE(taken + 1, accepted / 8) << "not before an eighth are taken";
    EXPECT_LE(taken, accepted / 8 + 1) << "and then at once";
}

TEST(FolderReadAhead, ListsTakenAreReadIntoAgainHoldingOnlyTheNewFolder)
{
    // A reader that appends without emptying its list first: whatever a used list still held
    // would show in the next listing.
    FolderReadAhead ahead(
        [](FolderOpener&, std::string_view path, NameList& out) {
            const size_t count = path.size() % 7 + 1;
            for (size_t i = 0; i < count; ++i) out.Add(std::string(path) + "#" + std::to_string(i));
            return FolderRead::Listed;
        },
        3);
    NameList out;
    for (int round = 0; round < 10; ++round) {
        std::vector<std::string> paths;
        for (int i = 0; i < 40; ++i)
            paths.push_back(std::to_string(round) + "/" + std::string(size_t(i), 'p') + "/");
        for (const std::string& path : paths) ASSERT_TRUE(ahead.Request(path));
        // Every one read by a worker, so that each is taken from the read-ahead.
        ASSERT_TRUE(
            Eventually([&] { return ahead.ReadsDone() == size_t(round + 1) * paths.size(); }));
        for (const std::string& path : paths) {
            ASSERT_EQ(ahead.Take(path, out), Taken::Listed) << path;
            std::vector<std::string> expected;
            for (size_t i = 0; i < path.size() % 7 + 1; ++i)
                expected.push_back(path + "#" + std::to_string(i));
            ASSERT_EQ(Names(out), expected) << path;
        }
    }
}

TEST(FolderReadAhead, ForgetDropsTheSubtreeOnly)
{
    MadeUpReader reader;
    FolderReadAhead ahead(reader.Reader(), 2);
    for (const char* path : {"/a/", "/a/b/", "/a/b/c/", "/ab/", "/c/"})
        ASSERT_TRUE(ahead.Request(path));
    ASSERT_TRUE(Eventually([&] { return reader.reads == 5; }));
    ahead.Forget("/a/");
    NameList out;
    for (const char* gone : {"/a/", "/a/b/", "/a/b/c/"})
        EXPECT_EQ(ahead.Take(gone, out), Taken::NotAhead) << gone;
    for (const char* kept : {"/ab/", "/c/"})
        EXPECT_EQ(ahead.Take(kept, out), Taken::Listed) << kept;
    EXPECT_EQ(ahead.HeldBytes(), 0u);
}

// A round of requests is handed to the workers in batches, and the last few of it wait for the
// next batch; but once every worker sleeps, the next take or wait hands them over at once, so
// that they are read ahead rather than left to the caller.
TEST(FolderReadAhead, RequestsLeftOverFromARoundGoToSleepingWorkers)
{
    MadeUpReader reader;
    FolderReadAhead ahead(reader.Reader(), 1);
    constexpr int kRound = 100;
    const auto path = [](int i) { return "f" + std::to_string(i) + "/"; };
    for (int i = 0; i < kRound; ++i) ASSERT_TRUE(ahead.Request(path(i)));
    // The worker reads what it was handed, then sleeps.
    int before = -1;
    ASSERT_TRUE(Eventually([&] {
        const int reads = reader.reads;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::exchange(before, reads) == reads;
    }));
    ASSERT_LT(before, kRound) << "the round's last requests wait to be handed over together";
    const bool allRead = Eventually([&] {
        ahead.Await(path(kRound - 1), std::chrono::milliseconds(0));
        return reader.reads == kRound;
    });
    EXPECT_TRUE(allRead) << reader.reads << " read";
    // Not the one awaited, whose read the wait may have taken over from a worker on a processor.
    NameList out;
    EXPECT_EQ(ahead.Take(path(kRound - 2), out), Taken::Listed);
    EXPECT_EQ(Names(out), std::vector<std::string>{path(kRound - 2)});
}

// A job its worker has read and handed back while its folder is still asked for is freed or used
// again once, whichever way it leaves: taken, forgotten, or dropped at the end. Used again, it
// holds its new folder alone.
TEST(FolderReadAhead, AJobHandedBackBeforeItIsTakenIsLetGoOnce)
{
    enum class Leaves { ByTake, ByForget, ByEnd };
    for (const Leaves leaves : {Leaves::ByTake, Leaves::ByForget, Leaves::ByEnd}) {
        SCOPED_TRACE(static_cast<int>(leaves));
        const size_t before = FolderReadAhead::JobsInMemory();
        const auto held = std::make_shared<HeldReader>();
        {
            FolderReadAhead ahead(held->Reader(), 1);
            ASSERT_TRUE(ahead.Request("a/"));
            ASSERT_TRUE(ahead.Request("held/"));
            // The one worker hands "a/" back as it claims "held/", and the next request takes
            // back what it handed back.
            ASSERT_TRUE(Eventually([&] { return held->holding == 1; }));
            ASSERT_TRUE(ahead.Request("c/"));
            NameList out;
            if (leaves == Leaves::ByTake) {
                EXPECT_EQ(ahead.Take("a/", out), Taken::Listed);
                EXPECT_EQ(Names(out), std::vector<std::string>{"a/"});
            } else if (leaves == Leaves::ByForget) {
                ahead.Forget("a/");
                EXPECT_EQ(ahead.Take("a/", out), Taken::NotAhead);
            } else {
                ahead.End();
            }
            held->LetGo();
            if (leaves != Leaves::ByEnd) {
                ASSERT_TRUE(ahead.Request("d/"));
                ASSERT_TRUE(Eventually([&] { return ahead.ReadsDone() == 4; }));
                EXPECT_EQ(ahead.Take("d/", out), Taken::Listed);
                EXPECT_EQ(Names(out), std::vector<std::string>{"d/"});
            }
        }
        EXPECT_TRUE(Eventually([&] { return FolderReadAhead::JobsInMemory() == before; }))
            << FolderReadAhead::JobsInMemory() << " jobs, " << before << " before";
    }
}

// Await waits no longer than it is told for a read asleep in the kernel, and says whether it is
// done; once it is, the listing is handed over.
TEST(FolderReadAhead, AwaitWaitsAWhileForAReadUnderWay)
{
    const auto held = std::make_shared<HeldReader>();
    HeldReader& reader = *held;
    FolderReadAhead ahead(reader.Reader(), 2);
    ASSERT_TRUE(ahead.Request("held/"));
    ASSERT_TRUE(Eventually([&] { return reader.holding == 1; }));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ahead.Await("held/", std::chrono::milliseconds(30)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_TRUE(ahead.Await("never asked for/", std::chrono::milliseconds(30)))
        << "the caller's to read";
    reader.LetGo();
    EXPECT_TRUE(ahead.Await("held/", std::chrono::seconds(5)));
    NameList out;
    EXPECT_EQ(ahead.Take("held/", out), Taken::Listed);
    EXPECT_EQ(Names(out), std::vector<std::string>{"held/"});
}

// Where reads are slow, what the window waits for is read first, by a worker: asked for or not,
// it goes before everything else asked for.
TEST(FolderReadAhead, OnASlowDiskWhatIsAwaitedIsReadFirst)
{
    const auto held = std::make_shared<HeldReader>();
    HeldReader& reader = *held;
    FolderReadAhead ahead(reader.Reader(), 1);
    ahead.NoteReadTime(std::chrono::seconds(1));
    for (const char* path : {"held/", "a/", "b/"}) ASSERT_TRUE(ahead.Request(path));
    ASSERT_TRUE(Eventually([&] { return reader.holding == 1; }));
    EXPECT_FALSE(ahead.Await("b/", std::chrono::milliseconds(10)));
    EXPECT_FALSE(ahead.Await("c/", std::chrono::milliseconds(10))) << "asked for now, for a worker";
    reader.LetGo();
    ASSERT_TRUE(Eventually([&] { return reader.Order().size() == 4; }));
    EXPECT_EQ(reader.Order(), (std::vector<std::string>{"held/", "c/", "b/", "a/"}));
    NameList out;
    for (const char* path : {"c/", "b/", "a/", "held/"})
        EXPECT_EQ(ahead.Take(path, out), Taken::Listed) << path;
}

// A folder forgotten while a worker is in the middle of reading it, by its own key or by its
// parent's: the read runs to its end, its listing is dropped (taking it leaves the folder to the
// caller, before the read ends and after), and the bytes held come back to nothing; what is not
// below the key is kept, and the folder asked for again is read again.
TEST(FolderReadAhead, AFolderForgottenDuringItsReadLeavesNothingHeld)
{
    for (const char* key : {"held/gone/", "held/"}) {
        SCOPED_TRACE(key);
        const auto held = std::make_shared<HeldReader>();
        HeldReader& reader = *held;
        FolderReadAhead ahead(reader.Reader(), 2);
        ASSERT_TRUE(ahead.Request("kept/"));
        ASSERT_TRUE(Eventually([&] { return ahead.ReadsDone() == 1; }));
        ASSERT_TRUE(ahead.Request("held/gone/"));
        ASSERT_TRUE(Eventually([&] { return reader.holding == 1; }));
        ahead.Forget(key);
        NameList out;
        EXPECT_EQ(ahead.Take("held/gone/", out), Taken::NotAhead) << "during the read";
        reader.LetGo();
        ASSERT_TRUE(Eventually([&] { return ahead.ReadsDone() == 2; }));
        EXPECT_EQ(ahead.Take("held/gone/", out), Taken::NotAhead) << "after the read";
        EXPECT_EQ(out.Size(), 0u) << "the caller's list untouched";
        EXPECT_EQ(ahead.Take("kept/", out), Taken::Listed);
        EXPECT_EQ(Names(out), std::vector<std::string>{"kept/"});
        EXPECT_TRUE(Eventually([&] { return ahead.HeldBytes() == 0; })) << ahead.HeldBytes();

        ASSERT_TRUE(ahead.Request("held/gone/"));
        ASSERT_TRUE(Eventually([&] { return ahead.ReadsDone() == 3; }));
        EXPECT_EQ(ahead.Take("held/gone/", out), Taken::Listed);
        EXPECT_EQ(Names(out), std::vector<std::string>{"held/gone/"});
        EXPECT_EQ(ahead.HeldBytes(), 0u);
    }
}

// A numbered request gives its path back by its number while it waits to be taken; once taken,
// forgotten or ended, or for a request not taken as new, there is nothing to give.
TEST(FolderReadAhead, NumberedRequestsGiveTheirPathBackUntilTaken)
{
    MadeUpReader reader;
    FolderReadAhead ahead(reader.Reader(), 2);
    uint64_t a = 0, b = 0, c = 0, again = 7;
    ASSERT_TRUE(ahead.Request("a/", &a));
    ASSERT_TRUE(ahead.Request("b/", &b));
    ASSERT_TRUE(ahead.Request("c/x/", &c));
    ASSERT_TRUE(ahead.Request("a/", &again));
    EXPECT_EQ(again, 0u) << "asked for already";
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(ahead.AskedPath(a), "a/");
    EXPECT_EQ(ahead.AskedPath(b), "b/");
    EXPECT_EQ(ahead.AskedPath(c), "c/x/");
    EXPECT_EQ(ahead.AskedPath(0), "");
    NameList out;
    ahead.Await("a/", std::chrono::milliseconds(1000));
    ahead.Take("a/", out);
    EXPECT_EQ(ahead.AskedPath(a), "") << "taken";
    ahead.Forget("c/");
    EXPECT_EQ(ahead.AskedPath(c), "") << "forgotten";
    EXPECT_EQ(ahead.AskedPath(b), "b/");
    ahead.End();
    EXPECT_EQ(ahead.AskedPath(b), "") << "ended";
    uint64_t next = 0;
    ASSERT_TRUE(ahead.Request("a/", &next));
    EXPECT_GT(next, c) << "numbers are not given twice";
    EXPECT_EQ(ahead.AskedPath(next), "a/");
    EXPECT_EQ(ahead.AskedPath(a), "");
    ahead.End();
}

// A worker keeps no file of the program's open: a lock the program holds on a file ends when the
// program closes it, though a worker started while it was open is still in a read.
TEST(FolderReadAhead, AWorkerKeepsNoFileOfTheProgramOpen)
{
    TempFolder tmp;
    tmp.File("locked");
    const std::string locked = tmp / "locked";
    const int fd = ::open(locked.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const auto held = std::make_shared<HeldReader>();
    HeldReader& reader = *held;
    FolderReadAhead ahead(reader.Reader(), 2);
    ASSERT_TRUE(ahead.Request("held/"));
    ASSERT_TRUE(Eventually([&] { return reader.holding == 1; }));
    ::close(fd);
    const int other = ::open(locked.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "the lock outlived the program's close";
    ::close(other);
    reader.LetGo();
    ahead.End();
}

// End does not wait for a read stuck in the system: it returns at once, the next operation reads
// ahead with workers of its own, and the stuck worker, let go after the read-ahead itself has
// gone, touches nothing of it and leaves.
TEST(FolderReadAhead, EndLeavesAStuckReadToFinishItsCall)
{
    const auto held = std::make_shared<HeldReader>();
    HeldReader& reader = *held;
    const int threads = ThreadsOfThisProcess();
    auto ahead = std::make_unique<FolderReadAhead>(reader.Reader(), 2);
    ASSERT_TRUE(ahead->Request("held/"));
    ASSERT_TRUE(Eventually([&] { return reader.holding == 1; }));
    const auto start = std::chrono::steady_clock::now();
    ahead->End();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_EQ(ahead->ThreadsRunning(), 0u);
    EXPECT_EQ(ahead->HeldBytes(), 0u);
    NameList out;
    EXPECT_EQ(ahead->Take("held/", out), Taken::NotAhead) << "its listing is dropped";
    const size_t readsBefore = ahead->ReadsDone();
    ASSERT_TRUE(ahead->Request("next/"));
    ASSERT_TRUE(Eventually([&] { return ahead->ReadsDone() > readsBefore; }));
    EXPECT_EQ(ahead->Take("next/", out), Taken::Listed);
    ahead->End();
    ahead.reset();
    // The second operation's worker may take a moment more than End waits to leave, on a busy
    // machine; the stuck one stays for as long as its call.
    EXPECT_TRUE(Eventually([&] { return ThreadsOfThisProcess() <= threads + 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ThreadsOfThisProcess(), threads + 1) << "the stuck worker, still in its call";
    reader.LetGo();
    EXPECT_TRUE(Eventually([&] { return ThreadsOfThisProcess() == threads; }));
}

// Reads that wait in the kernel are read by more workers than the processors, up to the most in
// flight, as long as more read faster; reads that keep a processor busy are not, even where a busy
// machine makes them slow, nor reads of a device that serves one at a time.
TEST(FolderReadAhead, ReadsInFlightFollowWhatTheReadsDo)
{
    enum class Device { Waits, Runs, OneAtATime };
    std::mutex oneAtATime;
    const auto readOn = [&](Device device) {
        return [device, &oneAtATime](FolderOpener&, std::string_view path, NameList& out) {
            out.Clear();
            out.Add(path);
            const auto took = std::chrono::milliseconds(3);
            if (device == Device::OneAtATime) {
                const std::lock_guard served(oneAtATime);
                std::this_thread::sleep_for(took);
            } else if (device == Device::Waits) {
                std::this_thread::sleep_for(took);
            } else {
                for (const auto until = std::chrono::steady_clock::now() + took;
                     std::chrono::steady_clock::now() < until;) {
                }
            }
            return FolderRead::Listed;
        };
    };
    for (const Device device : {Device::Waits, Device::Runs, Device::OneAtATime}) {
        FolderReadAhead ahead(readOn(device), 2);
        const size_t count = device == Device::OneAtATime ? 400 : 600;
        for (size_t i = 0; i < count; ++i)
            ASSERT_TRUE(ahead.Request("f" + std::to_string(i) + "/"));
        size_t most = 0;
        size_t looks = 0;
        size_t grown = 0;  // looks that found more workers allowed than the processors
        ASSERT_TRUE(Eventually([&] {
            ahead.Await("f0/", std::chrono::milliseconds(0));  // the window asks again, as it does
            most = std::max(most, ahead.ThreadsAllowed());
            grown += ahead.ThreadsAllowed() > 2;
            ++looks;
            return ahead.ReadsDone() == count;
        })) << ahead.ReadsDone()
            << " read by " << ahead.ThreadsRunning() << ", " << ahead.ThreadsWorking();
        switch (device) {
        case Device::Waits:
            EXPECT_GT(most, 2u) << "reads that wait on the disk";
            EXPECT_LE(most, FolderReadAhead::kMostReadsInFlight);
            break;
        case Device::Runs: EXPECT_EQ(most, 2u) << "reads that run on the processor"; break;
        case Device::OneAtATime:
            EXPECT_GT(most, 2u) << "reads that wait: more workers tried";
            EXPECT_LT(grown * 2, looks) << "and taken back, reading no faster";
            break;
        }
    }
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
        for (const char* folder :
             {"top", "top/a", "top/a/x", "top/a/y", "top/b", "top/mnt", "top/mnt/in", "top/closed",
              "top/closed/in", "top/c", "top/c/deep"})
            tmp.Folder(folder);
        for (const char* file :
             {"top/a/one.exe", "top/a/two.txt", "top/b/three.EXE", "top/closed/four.exe"})
            tmp.File(file);
        tmp.Link(tmp / "top/a", "top/link");
        tmp.Link(tmp / "top/a/one.exe", "top/a/link.exe");
        ::mkfifo((tmp / "top/a/pipe.exe").c_str(), 0644);
        ::chmod((tmp / "top/closed").c_str(), 0);
        for (const char* folder :
             {"top", "top/a", "top/a/x", "top/b", "top/closed", "top/c", "top/c/deep", "top/gone"})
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

template <class Lister> std::vector<Reading>
ReadAll(Lister& lister, const std::vector<std::string>& folders, bool nameFirst)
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
               folders[0].entries ==
                   std::vector<std::string>{tree.tmp / "top/a", tree.tmp / "top/b",
                                            tree.tmp / "top/c", tree.tmp / "top/closed"} &&
               files[1].entries == std::vector<std::string>{"one.exe"} && !folders[4].set &&
               !files[4].set && !folders[7].set;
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
        return folders.ReadAheadOfFolders().ReadsDone() == 1 &&
               files.ReadAheadOfFiles().ReadsDone() == 1;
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

// The empty path of a node without a key is no folder of its own: it costs no worker, whatever
// error the last failed call left behind.
TEST(ReadAheadListers, TheEmptyPathGivesBackNoWorker)
{
    TempFolder tmp;
    std::vector<std::string> folders;
    for (int i = 0; i < 40; ++i) {
        tmp.Folder("f" + std::to_string(i));
        folders.push_back(tmp / ("f" + std::to_string(i) + "/"));
    }
    PosixDirectoryLister directory(std::unordered_set<std::string>{});
    PosixFileLister files;
    for (const std::string& folder : folders) {
        directory.ReadAhead(folder);
        files.ReadAhead(folder);
    }
    const size_t folderWorkers = directory.ReadAheadOfFolders().ThreadsWorking();
    const size_t fileWorkers = files.ReadAheadOfFiles().ThreadsWorking();
    ASSERT_GT(folderWorkers, 0u);
    for (int i = 0; i < 3; ++i) {
        errno = EMFILE;
        EXPECT_FALSE(directory.SetPath(""));
        errno = EMFILE;
        EXPECT_FALSE(files.SetPath(""));
    }
    EXPECT_EQ(directory.ReadAheadOfFolders().ThreadsWorking(), folderWorkers);
    EXPECT_EQ(files.ReadAheadOfFiles().ThreadsWorking(), fileWorkers);
    directory.ReleaseHeldFolder();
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
        // A joined thread is listed by the kernel for a moment more, while it finishes its exit.
        EXPECT_TRUE(Eventually([&] { return ThreadsOfThisProcess() == threads; })) << round;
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
