#include "platform/disk_reading/read_ahead.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>

namespace tarvel::platform {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<size_t> jobsInMemory{0};  // in the whole process

// The rules that bound the bytes held, each a share of the budget.
namespace budget {
// The requests' paths and bookkeeping: the rest is for the listings read.
constexpr size_t Requests(size_t budget) { return budget / 4; }
// Lists whose listings were taken, kept for the workers to read into again: more would hold
// memory the bytes held do not count.
constexpr size_t Spares(size_t budget) { return budget / 4; }
// Workers that stopped for a spent budget go on once the bytes held fall to this: a quarter free
// is room for batches, where the budget's edge would wake them for one listing each.
constexpr size_t Resume(size_t budget) { return budget / 4 * 3; }
}  // namespace budget

// The requests the window thread names at once after a refusal: an eighth of the bound.
constexpr size_t RoundOf(size_t bound) { return bound - FolderReadAhead::TakenAgainAt(bound); }

// What a job costs beside its path and listing: the job, its places in the queue and the map.
constexpr size_t kJobOverhead = 192;
// The bytes a request holds until its folder is taken or forgotten.
constexpr size_t RequestCost(std::string_view path) { return path.size() + kJobOverhead; }
// Requests are handed to the workers this many at a time, or at once while fewer than kFewAhead
// wait or every worker sleeps: a hand-over takes a lock the workers share and may wake one, which
// costs the window thread a system call, and one for each request would cost it more than the
// request saves.
constexpr size_t kHandEvery = 32;
constexpr size_t kFewAhead = 64;
// A worker claims up to this many requests at a time, fewer when few are queued: the window
// thread takes them in order, and waits for those a worker has not read yet.
constexpr size_t kMostClaimed = 16;
// How many a worker claims: half its share of what is queued, so that the workers woken after it
// find some too; one at a time from a slow disk, where the window thread waits for each in turn.
constexpr size_t ClaimSize(size_t queued, size_t workers, bool slow)
{
    return slow ? 1 : std::clamp<size_t>(queued / (2 * workers), 1, kMostClaimed);
}
// Jobs done with that are kept for the requests to come, so that the window thread allocates and
// frees none for each folder. The requests come in rounds: once an eighth of the bounds on
// requests is free, the window names as many again at once, and takes them one by one after. The
// spares are enough for such a round, a few dozen jobs whatever their paths, and no more than its
// bytes.
constexpr size_t kJobsKept = 64;
constexpr size_t JobBytesKept(size_t budget) { return RoundOf(budget::Requests(budget)); }
// The room a job's path is given, rounded up to a quarter of its power of two: a job used again
// for a longer path then seldom needs more, and the few sizes of room freed are those asked for
// next. Room of every size a path takes, each freed in turn, would stay scattered over the heap
// and over the thread's cache of freed blocks: on a busy machine, 4 B a node of a deep tree.
constexpr size_t PathRoom(size_t bytes)
{
    const size_t step = std::max<size_t>(64, std::bit_ceil(bytes) / 4);
    return (bytes + step - 1) / step * step;
}
// Taken lists are handed back to the workers this many at a time.
constexpr size_t kReturnEvery = 16;
// Requests and lists wait for a free moment of the workers' lock until this many are held back.
constexpr size_t kMostHeldBack = 4 * kHandEvery;
// The window thread's changes to the bytes held are made this many at a time.
constexpr int64_t kHeldSlack = 16 * 1024;
// A read a worker has begun takes a few microseconds when the folder is in the cache: it is
// waited for by spinning that long before sleeping, which would cost two system calls and a switch.
constexpr auto kSpinBeforeSleeping = std::chrono::microseconds(20);
// A read that waits this long on its device or link is worth more reads in flight.
constexpr auto kWaitingRead = std::chrono::milliseconds(2);
// The window thread's own reads that take less than this on average are of folders in the cache:
// it reads such a folder sooner than a sleep for a worker's read of it ends. A cold disk takes a
// millisecond or more a read, and the window thread would wait on the disk as the worker does.
constexpr auto kQuickRead = std::chrono::microseconds(200);
// A read that takes this long would keep the window from pumping, were it the window's own.
constexpr auto kSlowRead = std::chrono::milliseconds(25);
// How long End waits for the workers in a read to leave before leaving them to finish it, and the
// window thread for a worker to give back its descriptors.
constexpr auto kWaitForWorkers = std::chrono::milliseconds(20);
// How long the reads are watched between two changes to the reads in flight, and how many such
// stretches pass after a growth that did not read faster before another is tried.
constexpr auto kPaceStretch = std::chrono::milliseconds(100);
constexpr int kStretchesAfterFutileGrowth = 10;
// A growth of the reads in flight is kept when it raised the reads a second by a tenth: less is
// the noise of a shared machine, or a device that serves one read at a time.
constexpr double kGrowthKeptAt = 1.1;
// The reads in flight grow by doubling: a slow link wants tens, reached in a few stretches.
constexpr size_t Grown(size_t workers)
{
    return std::min(FolderReadAhead::kMostReadsInFlight, 2 * workers);
}
// The average read time follows the last few reads: one stalled read moves it an eighth of the way.
constexpr int64_t kReadsAveraged = 8;
// The window thread reads queued folders while it waits only where the workers are this few (a
// machine of a few processors): there its spin holds a processor they are short of. With more,
// they keep ahead of it, and every folder it reads is time taken from its own work: with 13 of 15
// processors busy with other programs, that made the walk slower.
constexpr size_t kMostWorkersHelped = 4;
// A spinning wait reads the clock once in so many turns: a clock read costs more than a turn.
constexpr unsigned kSpinsPerClockRead = 64;
// The bytes the processor fetches into its cache at a time.
constexpr size_t kCacheLine = 64;

// Tells the processor the thread is waiting in a loop, where it has a way to.
inline void RelaxProcessor()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// A worker that finds the workers' lock taken tries again a moment before it sleeps on it: the
// window thread holds the lock only for a hand-over, and a lock with a sleeper costs the thread
// that lets it go a system call to wake it.
constexpr unsigned kTriesBeforeSleepingOnTheLock = 64;

std::unique_lock<std::mutex> LockTryingFirst(std::mutex& mutex)
{
    std::unique_lock lock(mutex, std::try_to_lock);
    for (unsigned tries = 1; !lock.owns_lock() && tries < kTriesBeforeSleepingOnTheLock; ++tries) {
        RelaxProcessor();
        lock.try_lock();
    }
    if (!lock.owns_lock()) lock.lock();
    return lock;
}

int64_t Nanos(Clock::duration d)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
}

// Moves the average of the last few reads' times towards one more.
void Average(std::atomic<int64_t>& average, int64_t nanos)
{
    const int64_t was = average.load(std::memory_order_relaxed);
    average.store(was + (nanos - was) / kReadsAveraged, std::memory_order_relaxed);
}

// The processor time and the waits in the kernel of the calling thread so far.
struct ThreadTimes {
    int64_t cpuNanos = 0;
    long sleeps = 0;  // voluntary switches: the thread waited for the disk, the link, a lock
    static ThreadTimes Now()
    {
        rusage usage{};
        ::getrusage(RUSAGE_THREAD, &usage);
        const auto nanos = [](const timeval& t) {
            return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_usec * 1000;
        };
        return {nanos(usage.ru_utime) + nanos(usage.ru_stime), usage.ru_nvcsw};
    }
};

// ThreadSanitizer keeps one descriptor table for the process: the same number open in two tables
// looks to it like one descriptor raced over, so in its builds the workers share the table.
#if defined(__SANITIZE_THREAD__)
#define TARVEL_ONE_DESCRIPTOR_TABLE 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARVEL_ONE_DESCRIPTOR_TABLE 1
#endif
#endif

// A worker opens and closes a descriptor for every folder it reads. In the one table that every
// thread of the process shares, a dozen workers at it spend most of their time waiting for the
// table's lock in the kernel: each worker reads with a table of its own. It begins as a copy of
// the process's, whose descriptors are closed in it at once but for the standard three (where a
// sanitizer's report goes), so that it holds no file open for longer than the process does (a
// lock on a file lasts as long as any descriptor of it). Where the system cannot close a range
// of descriptors, or refuses a table of the thread's own (an old kernel, a sandbox), the worker
// shares the process's.
void ReadWithOwnDescriptorTable()
{
#ifndef TARVEL_ONE_DESCRIPTOR_TABLE
    constexpr unsigned kFirstToClose = 3;
    // Closing a range no descriptor is in tells whether ranges can be closed, and closes nothing.
    if (::close_range(~0u - 1, ~0u, 0) != 0) return;
    if (::unshare(CLONE_FILES) != 0) return;
    ::close_range(kFirstToClose, ~0u, 0);
#endif
}

// Whether the thread runs on a processor or is ready to and waits for one: false when it sleeps
// in the kernel (for its device, its link, a lock), or that cannot be told. Told by the state
// the kernel shows for it, after its name in parentheses, which may hold anything but not end
// the name.
bool OnAProcessor(pid_t thread)
{
    char path[48] = "/proc/self/task/";
    constexpr size_t kPrefix = sizeof "/proc/self/task/" - 1;
    constexpr char kFile[] = "/stat";
    char* const last = path + sizeof path - sizeof kFile;
    std::copy_n(kFile, sizeof kFile, std::to_chars(path + kPrefix, last, thread).ptr);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::array<char, 128> text{};
    const ssize_t got = ::read(fd, text.data(), text.size());
    ::close(fd);
    if (got <= 0) return false;
    const std::string_view stat(text.data(), static_cast<size_t>(got));
    const size_t name = stat.rfind(')');
    return name != std::string_view::npos && name + 2 < stat.size() && stat[name + 2] == 'R';
}

}  // namespace

enum JobState : int { Requested, Reading, Read, Dropped, Forgotten };

struct FolderReadAhead::Job {
    Job() { jobsInMemory.fetch_add(1, std::memory_order_relaxed); }
    ~Job() { jobsInMemory.fetch_sub(1, std::memory_order_relaxed); }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    std::string path;
    uint64_t number = 0;  // given by Request while in jobs_; 0: none
    std::atomic<int> state{Requested};
    std::atomic<bool> awaited{false};  // the window thread waits for the read: notify it
    std::atomic<pid_t> reader{0};      // the thread of the worker that began the read
    size_t cost = 0;                   // of its request, counted by the window thread
    // Written by the worker before it sets Read, read by the window thread after.
    FolderRead result = FolderRead::NotRead;
    NameList names;
    size_t listingBytes = 0;
    // The window thread's alone: the job is in jobs_; and jobs_ owns it, the crew having handed
    // it back while it was still asked for.
    bool asked = false;
    bool ownedByTable = false;

    // The memory it holds when kept for reuse: itself and its path's room.
    size_t KeptBytes() const { return sizeof *this + path.capacity(); }

    void Reset()
    {
        number = 0;
        state.store(Requested, std::memory_order_relaxed);
        awaited.store(false, std::memory_order_relaxed);
        reader.store(0, std::memory_order_relaxed);
        cost = 0;
        result = FolderRead::NotRead;
        names.Clear();
        listingBytes = 0;
        asked = false;
        ownedByTable = false;
    }
};

// The workers of one operation and what they share with the window thread; it lives as long as
// any of them, which may be after the read-ahead has ended it and gone.
struct FolderReadAhead::Crew {
    // The reads a worker did between two claims, and how.
    struct Pace {
        size_t reads = 0;
        int64_t wallNanos = 0;
        int64_t cpuNanos = 0;
        long sleeps = 0;
        // The reads waited on their device or link: they slept in the kernel about once a read,
        // and took more than twice their processor time and kWaitingRead or more a read.
        bool Waited() const
        {
            return sleeps * 2 >= static_cast<long>(reads) && wallNanos > 2 * cpuNanos &&
                   wallNanos >= static_cast<int64_t>(reads) * Nanos(kWaitingRead);
        }
    };
    // What a worker holds between two claims.
    struct Batch {
        std::vector<std::unique_ptr<Job>> jobs;
        size_t next = 0;              // the first not begun
        std::vector<NameList> lists;  // spares to read into, one a job
        Pace pace;
        bool leftOne = false;  // a read was left to the window thread, for want of resources
        size_t slot = 0;       // the worker's own in readingSince
        pid_t thread = 0;      // the worker's
    };

    Crew(Reader readFolder, size_t budgetBytes, size_t threads, std::shared_ptr<Totals> sums)
        : read(std::move(readFolder)), budget(budgetBytes), base(threads), totals(std::move(sums))
    {
        allowed.store(base);
    }

    // A worker's life: claims a batch, reads it, and again, until the operation ends.
    static void Work(const std::shared_ptr<Crew>& crew, size_t slot);
    bool ClaimBatch(Batch& batch, FolderOpener& opener);
    bool WaitForWork(std::unique_lock<std::mutex>& lock, FolderOpener& opener);
    void ParkUntilAllowed(std::unique_lock<std::mutex>& lock, FolderOpener& opener);
    void TakeOldest(Batch& batch, size_t count);
    void ReadBatch(Batch& batch, FolderOpener& opener);
    void GiveBackBatch(Batch& batch);
    void FollowPace(const Pace& pace);
    void Publish(Job& job);
    // The bytes held have reached the budget: no read is begun until the window takes some.
    bool BudgetSpent() const { return held.load(std::memory_order_relaxed) >= budget; }
    // Under mutex, after a change to sleepers or active: allAsleep is written only when it
    // changes, so that the window thread's copy of its line stays good while workers come and go.
    void NoteWhetherAllSleep()
    {
        const bool all = sleepers.load(std::memory_order_relaxed) == active.load();
        if (allAsleep.load(std::memory_order_relaxed) != all)
            allAsleep.store(all, std::memory_order_relaxed);
    }
    // Whether reads are slow: the last few took long, or one under way has for a while already
    // (a disk that has just stalled).
    bool ReadsAreSlow() const
    {
        if (totals->readNanos.load(std::memory_order_relaxed) > Nanos(kSlowRead)) return true;
        const int64_t longAgo = Nanos(Clock::now().time_since_epoch() - kSlowRead);
        for (const std::atomic<int64_t>& since : readingSince) {
            const int64_t began = since.load(std::memory_order_relaxed);
            if (began != 0 && began < longAgo) return true;
        }
        return false;
    }

    const Reader read;
    const size_t budget;
    const size_t base;  // workers while the reads run on the processor
    const std::shared_ptr<Totals> totals;

    std::mutex mutex;
    std::condition_variable wake;    // for the workers: requests queued, room made, the end
    std::condition_variable unpark;  // for the workers given up: more allowed, the end
    std::condition_variable done;    // for the window thread: a read it awaits, a worker gone
    // Under mutex.
    std::deque<std::unique_ptr<Job>> queue;  // requested, in order, not yet claimed
    // Lists whose listings were taken, which the workers read folders into again. Each listing
    // is allocated by the worker that reads it and freed by the window thread; lists used again
    // keep that memory in use instead of scattered, free, over every worker's heap.
    std::vector<NameList> spareLists;
    size_t spareBytes = 0;
    // The jobs the workers are done with, which the window thread lets go of. Freed on a worker,
    // a job's path would stay in that thread's cache of freed blocks, which keeps a few of each
    // size for the thread's own next allocations: a worker makes no paths, and with fifteen of
    // them waiting on a slow disk those caches held 3 MB on the deep bench tree.
    std::vector<std::unique_ptr<Job>> finished;
    bool ending = false;
    bool shortOfResources = false;  // a read was left for want of descriptors: no more workers
    // The reads of this stretch of time, summed, and what the last growth is judged by.
    Pace stretch;
    Clock::time_point stretchBegan = Clock::now();
    size_t readsAtStretch = 0;
    double rateBeforeGrowth = 0;  // reads a second before the last growth; 0: none to judge
    size_t workersBeforeGrowth = 0;
    int stretchesWithoutGrowth = 0;  // after a growth that did not read faster
    size_t threads = 0;              // running Work, parked or not
    // Changed under mutex, read without.
    std::atomic<size_t> active{0};    // workers not parked
    std::atomic<size_t> sleepers{0};  // active workers waiting for requests or room in the budget
    // Read by the window thread at nearly every request and take: on a cache line of their own,
    // which changes seldom, where the counters above and below change at every claim or read,
    // and each such change would cost it a fetch of the line from a worker's processor.
    alignas(kCacheLine) std::atomic<size_t> allowed{0};  // workers that may read now
    std::atomic<bool> allAsleep{true};                   // sleepers == active, changed with them
    // End: a worker leaves its batch at once.
    alignas(kCacheLine) std::atomic<bool> stopping{false};
    std::atomic<bool> stalled{false};  // a worker waits for a spent budget
    std::atomic<size_t> held{0};       // the requests' and the listings' bytes
    // When each worker began the read it is in, by the steady clock; 0 between reads.
    std::array<std::atomic<int64_t>, kMostReadsInFlight> readingSince{};
    std::atomic<size_t> inRead{0};         // workers in the reader's call
    std::atomic<size_t> readsFinished{0};  // counted as each ends: the pace of the reads
};

// --- The workers ------------------------------------------------------------------------------

void FolderReadAhead::Crew::Work(const std::shared_ptr<Crew>& crew, size_t slot)
{
    ReadWithOwnDescriptorTable();
    {
        FolderOpener opener;  // closes its folder before the worker counts itself gone
        Batch batch;
        batch.slot = slot;
        batch.thread = ::gettid();
        while (crew->ClaimBatch(batch, opener)) crew->ReadBatch(batch, opener);
    }
    std::lock_guard lock(crew->mutex);
    --crew->threads;
    crew->active.fetch_sub(1);
    crew->NoteWhetherAllSleep();
    crew->done.notify_all();
}

// Gives back the batch the worker read, waits for work and claims the next batch: the oldest
// requests, for siblings come one after another and one parent held open serves them. False once
// the operation has ended.
bool FolderReadAhead::Crew::ClaimBatch(Batch& batch, FolderOpener& opener)
{
    std::unique_lock lock = LockTryingFirst(mutex);
    GiveBackBatch(batch);
    if (!WaitForWork(lock, opener)) return false;
    const size_t count = ClaimSize(queue.size(), active.load(), ReadsAreSlow());
    TakeOldest(batch, count);
    const bool wakeAnother = queue.size() > count && sleepers.load() > 0;
    lock.unlock();
    if (wakeAnother) wake.notify_one();
    return true;
}

// Under mutex: waits until there are requests to read, the budget allows and the worker is one of
// those allowed. False once the operation has ended.
bool FolderReadAhead::Crew::WaitForWork(std::unique_lock<std::mutex>& lock, FolderOpener& opener)
{
    for (;;) {
        if (ending) return false;
        if (active.load() > allowed.load()) {
            ParkUntilAllowed(lock, opener);
            continue;
        }
        if (!queue.empty()) {
            if (!BudgetSpent()) return true;
            stalled.store(true, std::memory_order_relaxed);
        }
        sleepers.fetch_add(1);
        NoteWhetherAllSleep();
        wake.wait(lock);
        sleepers.fetch_sub(1);
        NoteWhetherAllSleep();
    }
}

// Under mutex: a worker more than allowed gives back its descriptors and waits to be allowed again
// (or the end).
void FolderReadAhead::Crew::ParkUntilAllowed(std::unique_lock<std::mutex>& lock,
                                             FolderOpener& opener)
{
    active.fetch_sub(1);
    NoteWhetherAllSleep();
    done.notify_all();
    if (!queue.empty() && sleepers.load() > 0) wake.notify_one();  // for what it gave back
    lock.unlock();
    opener.Release();
    lock.lock();
    unpark.wait(lock, [&] { return ending || active.load() < allowed.load(); });
    active.fetch_add(1);
    NoteWhetherAllSleep();
}

// Under mutex: moves up to `count` requests from the front of the queue into the batch, with a
// spare list for each while there are spares.
void FolderReadAhead::Crew::TakeOldest(Batch& batch, size_t count)
{
    for (size_t i = 0; i < count && !queue.empty(); ++i) {
        batch.jobs.push_back(std::move(queue.front()));
        queue.pop_front();
    }
    while (batch.lists.size() < batch.jobs.size() && !spareLists.empty()) {
        spareBytes -= spareLists.back().Bytes();
        batch.lists.push_back(std::move(spareLists.back()));
        spareLists.pop_back();
    }
}

// Under mutex: the jobs read go to the window thread, those not begun back to the front of the
// queue, in their order; the pace of the reads sets how many may be in flight.
void FolderReadAhead::Crew::GiveBackBatch(Batch& batch)
{
    for (size_t i = batch.jobs.size(); i > batch.next; --i)
        queue.push_front(std::move(batch.jobs[i - 1]));
    batch.jobs.resize(batch.next);
    for (std::unique_ptr<Job>& job : batch.jobs) finished.push_back(std::move(job));
    batch.jobs.clear();
    batch.next = 0;
    if (batch.leftOne) {
        shortOfResources = true;
        if (allowed.load() > 0)
            allowed.fetch_sub(1);  // this worker parks, its descriptors given back
    } else {
        FollowPace(batch.pace);
    }
    batch.leftOne = false;
    batch.pace = {};
}

// Under mutex. Reads that wait on a slow device or link are served by more in flight; reads that
// run on the processor only contend with more. The workers' rounds of reads are summed over a
// stretch of time: they waited when they slept in the kernel about once a read, took more than
// twice their processor time and two milliseconds or more a read; they ran otherwise, even when
// the processor was shared. Waiting reads get more workers, as long as more read faster: a
// growth that did not raise the reads a second by a tenth is taken back, and none is tried for a
// while (a local disk read cold waits too, but more reads in flight only queue on it).
void FolderReadAhead::Crew::FollowPace(const Pace& pace)
{
    if (shortOfResources) return;
    stretch.reads += pace.reads;
    stretch.wallNanos += pace.wallNanos;
    stretch.cpuNanos += pace.cpuNanos;
    stretch.sleeps += pace.sleeps;
    const Clock::time_point now = Clock::now();
    if (stretch.reads == 0 || now - stretchBegan < kPaceStretch) return;
    const double rate = static_cast<double>(readsFinished.load() - readsAtStretch) /
                        std::chrono::duration<double>(now - stretchBegan).count();
    const bool waited = stretch.Waited();
    stretch = {};
    stretchBegan = now;
    readsAtStretch = readsFinished.load();
    const size_t workers = allowed.load();
    if (rateBeforeGrowth > 0) {  // the last growth is judged
        const bool faster = rate >= rateBeforeGrowth * kGrowthKeptAt;
        rateBeforeGrowth = 0;
        if (!faster) {
            allowed.store(workersBeforeGrowth);
            stretchesWithoutGrowth = kStretchesAfterFutileGrowth;
            return;
        }
    }
    if (stretchesWithoutGrowth > 0) --stretchesWithoutGrowth;
    if (waited && stretchesWithoutGrowth == 0 && workers < kMostReadsInFlight &&
        queue.size() > active.load()) {
        rateBeforeGrowth = rate;
        workersBeforeGrowth = workers;
        allowed.store(Grown(workers));
        unpark.notify_all();  // workers parked before go on
        done.notify_all();    // and the window thread, waiting for a read, starts more
    } else if (!waited && workers > base) {
        allowed.store(workers - 1);
    }
}

// Reads the claimed jobs in turn, each unless the window thread has taken or dropped it first.
void FolderReadAhead::Crew::ReadBatch(Batch& batch, FolderOpener& opener)
{
    const Clock::time_point start = Clock::now();
    const ThreadTimes before = ThreadTimes::Now();
    size_t reads = 0;
    for (; batch.next < batch.jobs.size() && !batch.leftOne; ++batch.next) {
        // The rest wait in the queue again for a spent budget.
        if (stopping.load(std::memory_order_relaxed) || BudgetSpent()) break;
        Job& job = *batch.jobs[batch.next];
        int state = Requested;
        job.reader.store(batch.thread, std::memory_order_relaxed);
        if (!job.state.compare_exchange_strong(state, Reading, std::memory_order_release,
                                               std::memory_order_relaxed))
            continue;
        std::atomic<int64_t>& since = readingSince[batch.slot];
        since.store(Nanos(Clock::now().time_since_epoch()), std::memory_order_relaxed);
        if (!batch.lists.empty()) {
            job.names.Swap(batch.lists.back());
            batch.lists.pop_back();
            job.names.Clear();  // a list used again holds another folder's names
        }
        inRead.fetch_add(1);
        try {
            job.result = read(opener, job.path, job.names);
        } catch (const std::bad_alloc&) {
            job.names.Clear();
            job.result = FolderRead::NotRead;
        }
        inRead.fetch_sub(1);
        readsFinished.fetch_add(1, std::memory_order_relaxed);
        since.store(0, std::memory_order_relaxed);
        ++reads;
        batch.leftOne = job.result == FolderRead::NotRead;
        if (batch.leftOne) totals->readsLeft.fetch_add(1, std::memory_order_relaxed);
        Publish(job);
    }
    if (reads == 0) return;
    const ThreadTimes after = ThreadTimes::Now();
    const int64_t wall = Nanos(Clock::now() - start);
    batch.pace = {reads, wall, after.cpuNanos - before.cpuNanos, after.sleeps - before.sleeps};
    totals->readsDone.fetch_add(reads, std::memory_order_relaxed);
    Average(totals->readNanos, wall / static_cast<int64_t>(reads));
}

// Hands the listing over; the window thread, when it waits for it, is told. A job forgotten
// meanwhile drops its listing with it.
void FolderReadAhead::Crew::Publish(Job& job)
{
    job.listingBytes = job.names.Bytes();
    held.fetch_add(job.listingBytes, std::memory_order_relaxed);
    int state = Reading;
    if (!job.state.compare_exchange_strong(state, Read)) {
        held.fetch_sub(job.listingBytes, std::memory_order_relaxed);
        return;
    }
    // The window thread sets `awaited` before it looks at the state, under the mutex, and this
    // looks at `awaited` after setting the state: one of the two sees the other.
    if (job.awaited.load()) {
        std::lock_guard lock(mutex);
        done.notify_all();
    }
}

// --- The window thread ------------------------------------------------------------------------

size_t UsableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<size_t>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

FolderReadAhead::FolderReadAhead(Reader read, size_t threads, size_t budgetBytes)
    : reader_(std::move(read)),
      startThread_([](std::function<void()> work) { return std::thread(std::move(work)); }),
      baseThreads_(std::max<size_t>(1, threads)), budget_(budgetBytes),
      totals_(std::make_shared<Totals>())
{
    // Room for every spare kept, so that keeping one allocates nothing and cannot fail.
    spareJobs_.reserve(RoundOf(kMostAhead));
}

FolderReadAhead::~FolderReadAhead() { End(); }

size_t FolderReadAhead::HeldBytes() const
{
    return crew_ ? static_cast<size_t>(static_cast<int64_t>(crew_->held.load()) + heldOwed_) : 0;
}

size_t FolderReadAhead::JobsInMemory() { return jobsInMemory.load(); }

size_t FolderReadAhead::ThreadsWorking() const { return crew_ ? crew_->active.load() : 0; }

size_t FolderReadAhead::ThreadsAllowed() const { return crew_ ? crew_->allowed.load() : 0; }

FolderReadAhead::Crew& FolderReadAhead::CrewOfThisOperation()
{
    if (!crew_) crew_ = std::make_shared<Crew>(reader_, budget_, baseThreads_, totals_);
    return *crew_;
}

// With no worker to read them (none would start, or all gave back their descriptors), the window
// thread reads every folder itself.
bool FolderReadAhead::MayRequest() const
{
    if (threadsRefused_ && workers_.empty()) return false;
    return !crew_ || crew_->allowed.load() > 0;
}

bool FolderReadAhead::Request(std::string_view path, uint64_t* number)
{
    if (number) *number = 0;
    const size_t cost = RequestCost(path);
    if (refusing_ || !MayRequest() || jobs_.Size() >= kMostAhead ||
        requestBytes_ + cost > budget::Requests(budget_)) {
        if (jobs_.Find(path)) return true;
        if (MayRequest()) refusing_ = true;
        return false;
    }
    std::unique_ptr<Job> job = NewJob(path);
    if (!AddJob(*job, path)) {  // asked for already
        KeepJobForReuse(std::move(job));
        return true;
    }
    if (number) {
        job->number = *number = ++lastNumber_;
        numbered_[job->number % kNumbered] = job.get();
    }
    pending_.push_back(std::move(job));
    QueuePending(true);
    return true;
}

std::string_view FolderReadAhead::AskedPath(uint64_t number) const
{
    const Job* job = NumberedJob(number);
    if (!job) return {};
    // The window thread asks for the paths in the order it named them, a folder's read apart, and
    // each was written a round of requests before: the next two are fetched into the cache
    // meanwhile, the job after next, and the next one's path, whose place its job tells.
    if (const Job* next = numbered_[(number + 2) % kNumbered]) __builtin_prefetch(next);
    if (const Job* next = NumberedJob(number + 1))
        for (size_t at = 0; at < next->path.size(); at += kCacheLine)
            __builtin_prefetch(next->path.data() + at);
    return job->path;
}

const FolderReadAhead::Job* FolderReadAhead::NumberedJob(uint64_t number) const
{
    const Job* job = number ? numbered_[number % kNumbered] : nullptr;
    return job && job->number == number ? job : nullptr;
}

std::unique_ptr<FolderReadAhead::Job> FolderReadAhead::NewJob(std::string_view path)
{
    CrewOfThisOperation();
    std::unique_ptr<Job> job;
    if (spareJobs_.empty()) {
        job = std::make_unique<Job>();
    } else {
        job = std::move(spareJobs_.back());
        spareJobs_.pop_back();
        spareJobBytes_ -= job->KeptBytes();
    }
    if (job->path.capacity() < path.size()) job->path.reserve(PathRoom(path.size()));
    job->path.assign(path);
    job->cost = RequestCost(path);
    return job;
}

bool FolderReadAhead::AddJob(Job& job, std::string_view path)
{
    if (!jobs_.Insert(&job, path)) return false;
    job.asked = true;
    requestBytes_ += job.cost;
    ChangeHeld(static_cast<int64_t>(job.cost));
    return true;
}

void FolderReadAhead::QueuePending(bool naming)
{
    if (pending_.empty()) return;
    Crew& crew = *crew_;
    // With few ahead the window thread may soon wait for these: they are handed at once; and so
    // at a take or a wait when every worker sleeps, with nothing else to read. Not at each of a
    // round of requests: the newest are the last the window thread takes, and waking a worker
    // for each would cost it a system call each.
    const bool idle = !naming && crew.allAsleep.load(std::memory_order_relaxed);
    const bool urgent = idle || jobs_.Size() < kFewAhead;
    if (!urgent && pending_.size() < kHandEvery) return;
    size_t queued = 0;
    bool wake = false;
    {
        // While the workers have plenty to read, a hand-over waits for a moment the lock is free
        // rather than put the window thread to sleep for it.
        std::unique_lock lock(crew.mutex, std::try_to_lock);
        if (!lock.owns_lock()) {
            if (!urgent && pending_.size() < kMostHeldBack) return;
            lock.lock();
        }
        for (std::unique_ptr<Job>& job : pending_) crew.queue.push_back(std::move(job));
        queued = crew.queue.size();
        handedBack_.swap(crew.finished);
        // A worker counts itself a sleeper, under the mutex, only after finding the queue empty,
        // so that the requests queued here are seen by it or woken for. One is woken when all
        // sleep; a worker that claims from many waiting wakes another.
        wake = crew.sleepers.load() > 0 && crew.sleepers.load() == crew.active.load();
    }
    pending_.clear();
    TakeBack(handedBack_);
    handedBack_.clear();
    StartWorkers(queued);
    if (wake) crew.wake.notify_one();
}

// Reading ahead only saves time: a worker the system will not start leaves the requests to those
// running, or to the window thread when none is, and none is asked for until the next operation.
void FolderReadAhead::StartWorkers(size_t queued)
{
    Crew& crew = *crew_;
    while (!threadsRefused_ && workers_.size() < crew.allowed.load() && workers_.size() < queued) {
        {
            std::lock_guard lock(crew.mutex);
            ++crew.threads;
            crew.active.fetch_add(1);
            crew.NoteWhetherAllSleep();
        }
        try {
            const size_t slot = workers_.size() % kMostReadsInFlight;
            workers_.push_back(startThread_([crew = crew_, slot] { Crew::Work(crew, slot); }));
            continue;
        } catch (const std::system_error&) {
            threadsRefused_ = true;
        } catch (const std::bad_alloc&) {
            threadsRefused_ = true;
        }
        std::lock_guard lock(crew.mutex);  // counted for a worker that never ran
        --crew.threads;
        crew.active.fetch_sub(1);
        crew.NoteWhetherAllSleep();
    }
}

FolderReadAhead::Taken FolderReadAhead::Take(std::string_view path, NameList& out)
{
    QueuePending();
    Job* const job = RemoveJob(path);
    if (!job) return Taken::NotAhead;
    EndRefusalWhenARoundIsFree();
    // Looked at before it is changed: a job read is the window thread's, and a compare-and-swap
    // that fails costs as much as one that succeeds.
    int state = job->state.load(std::memory_order_acquire);
    if (state == Requested &&
        job->state.compare_exchange_strong(state, Dropped, std::memory_order_acquire)) {
        GiveBackBytes(*job, false);
        LetGo(job);
        return Taken::NotAhead;
    }
    if (state == Reading && WaitUntilRead(*job, Clock::time_point::max()) == Waited::TakenOver) {
        GiveBackBytes(*job, false);
        LetGo(job);
        return Taken::NotAhead;
    }
    GiveBackBytes(*job, true);
    const FolderRead result = job->result;
    if (result == FolderRead::Listed)
        out.Swap(job->names);  // the job then holds what the window's list held
    KeepListForReuse(std::move(job->names));
    // Kept for a request to come when the worker has handed it back already; else once it has.
    LetGo(job);
    switch (result) {
    case FolderRead::Listed: return Taken::Listed;
    case FolderRead::Unreadable: return Taken::Unreadable;
    case FolderRead::NotRead: break;  // the worker could not: the caller reads it
    }
    return Taken::NotAhead;
}

FolderReadAhead::Job* FolderReadAhead::RemoveJob(std::string_view path)
{
    Job* const job =
        awaited_ && awaited_->path == path ? jobs_.Remove(awaited_) : jobs_.Remove(path);
    if (!job) return job;
    job->asked = false;
    requestBytes_ -= job->cost;
    if (job == awaited_) awaited_ = nullptr;
    if (job->number) {
        const Job*& slot = numbered_[job->number % kNumbered];
        if (slot == job) slot = nullptr;
        job->number = 0;
    }
    return job;
}

void FolderReadAhead::LetGo(Job* job)
{
    if (job->ownedByTable) KeepJobForReuse(std::unique_ptr<Job>(job));
}

void FolderReadAhead::TakeBack(std::vector<std::unique_ptr<Job>>& handedBack)
{
    for (std::unique_ptr<Job>& job : handedBack) TakeBack(std::move(job));
}

void FolderReadAhead::TakeBack(std::unique_ptr<Job>&& job)
{
    if (!job->asked) {
        KeepJobForReuse(std::move(job));
        return;
    }
    job->ownedByTable = true;  // until LetGo, once it leaves jobs_
    static_cast<void>(job.release());
}

// While it waits for a worker's read, the window thread reads the oldest folder queued for the
// workers rather than spin: with a few processors (kMostWorkersHelped) the spin holds one the
// workers are short of, and the folder has to be read anyway. Only while reads are quick, as its
// own reads are: on a slow disk or link it would wait on the read without pumping.
bool FolderReadAhead::ReadAQueuedFolder()
{
    if (!helping_ || crew_->base > kMostWorkersHelped ||
        totals_->ownReadNanos.load(std::memory_order_relaxed) > Nanos(kQuickRead) || ReadsAreSlow())
        return false;
    Crew& crew = *crew_;
    std::unique_ptr<Job> job;
    {
        std::unique_lock lock(crew.mutex, std::try_to_lock);
        if (!lock.owns_lock() || crew.queue.empty() || crew.BudgetSpent()) return false;
        job = std::move(crew.queue.front());
        crew.queue.pop_front();
    }
    int state = Requested;  // else dropped by the window thread since it was queued
    if (job->state.compare_exchange_strong(state, Reading, std::memory_order_acquire))
        ReadAsAWorker(*job);
    TakeBack(std::move(job));
    return true;
}

// Reads the job's folder here as a worker would, into a spare list, and hands the listing over.
// A read that fails for want of descriptors or memory is left to the window thread's own read,
// and none is read here again in this operation.
void FolderReadAhead::ReadAsAWorker(Job& job)
{
    Crew& crew = *crew_;
    if (!spareLists_.empty()) {
        job.names.Swap(spareLists_.back());
        spareLists_.pop_back();
        job.names.Clear();
    }
    const Clock::time_point start = Clock::now();
    try {
        job.result = crew.read(helperOpener_, job.path, job.names);
    } catch (const std::bad_alloc&) {
        job.names.Clear();
        job.result = FolderRead::NotRead;
    }
    NoteReadTime(Clock::now() - start);
    if (job.result == FolderRead::NotRead) helping_ = false;
    totals_->readsDone.fetch_add(1, std::memory_order_relaxed);
    crew.Publish(job);
}

bool FolderReadAhead::Await(std::string_view path, std::chrono::milliseconds wait)
{
    QueuePending();
    Job* job = jobs_.Find(path);
    if (!job) {
        if (!ReadsAreSlow() || !RequestFirst(path)) return true;
        job = jobs_.Find(path);
    }
    awaited_ = job;
    const int state = job->state.load(std::memory_order_acquire);
    if (state == Read) return true;
    if (state == Requested) {
        if (!ReadsAreSlow()) return true;  // the caller reads it sooner than a worker would
        if (!PutFirst(job)) {
            // Claimed by a worker busy with another read: asked for again, first of all.
            int requested = Requested;
            if (job->state.compare_exchange_strong(requested, Dropped)) {
                RemoveJob(path);
                GiveBackBytes(*job, false);
                LetGo(job);
                return RequestFirst(path) ? Await(path, wait) : true;
            }
        }
    }
    StartWorkers(jobs_.Size());
    switch (WaitUntilRead(*job, Clock::now() + wait)) {
    case Waited::Done: return true;
    case Waited::NotDone: return false;
    case Waited::TakenOver: break;
    }
    RemoveJob(path);
    GiveBackBytes(*job, false);
    LetGo(job);
    EndRefusalWhenARoundIsFree();
    return true;  // the caller's to read
}

bool FolderReadAhead::RequestFirst(std::string_view path)
{
    if (!MayRequest()) return false;
    std::unique_ptr<Job> job = NewJob(path);
    if (!AddJob(*job, job->path)) {
        KeepJobForReuse(std::move(job));
        return false;
    }
    Crew& crew = *crew_;
    size_t queued = 0;
    {
        std::lock_guard lock(crew.mutex);
        crew.queue.push_front(std::move(job));
        queued = crew.queue.size();
    }
    StartWorkers(queued);
    crew.wake.notify_one();
    return true;
}

bool FolderReadAhead::PutFirst(const Job* job)
{
    Crew& crew = *crew_;
    const auto isTheJob = [job](const std::unique_ptr<Job>& held) { return held.get() == job; };
    const auto waiting = std::find_if(pending_.begin(), pending_.end(), isTheJob);
    bool first = false;
    {
        std::lock_guard lock(crew.mutex);
        if (waiting != pending_.end()) {
            crew.queue.push_front(std::move(*waiting));
            first = true;
        } else if (const auto queued = std::find_if(crew.queue.begin(), crew.queue.end(), isTheJob);
                   queued != crew.queue.end()) {
            std::unique_ptr<Job> moved = std::move(*queued);
            crew.queue.erase(queued);
            crew.queue.push_front(std::move(moved));
            first = true;
        }
    }
    if (waiting != pending_.end()) pending_.erase(waiting);
    if (first) crew.wake.notify_one();
    return first;
}

FolderReadAhead::Waited FolderReadAhead::WaitUntilRead(Job& job, Clock::time_point deadline)
{
    const auto waiting = [&] {
        const int state = job.state.load(std::memory_order_acquire);
        return state == Requested || state == Reading;
    };
    const Clock::time_point began = Clock::now();
    // A read of folders in the cache that lasts longer than this may be stalled on its disk, and
    // so may the next: from then on no queued folder is read here.
    const Clock::time_point helpUntil = std::min(deadline, began + kQuickRead);
    Clock::time_point spinUntil = std::min(deadline, began + kSpinBeforeSleeping);
    for (unsigned spins = 1; waiting(); ++spins) {
        if (spins % kSpinsPerClockRead != 0) {
            RelaxProcessor();
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (now < helpUntil && ReadAQueuedFolder())
            spinUntil = std::min(deadline, Clock::now() + kSpinBeforeSleeping);
        else if (now >= spinUntil)
            break;
    }
    if (!waiting()) return Waited::Done;
    if (TakeOverRead(job)) return Waited::TakenOver;
    Crew& crew = *crew_;
    // Woken too when more workers are allowed: the window thread starts them, and waits on.
    const auto wanted = [&] { return !threadsRefused_ && workers_.size() < crew.allowed.load(); };
    std::unique_lock lock(crew.mutex);
    job.awaited.store(true);
    for (;;) {
        const auto woken = [&] { return !waiting() || wanted(); };
        if (deadline == Clock::time_point::max())
            crew.done.wait(lock, woken);
        else if (!crew.done.wait_until(lock, deadline, woken))
            break;
        if (!waiting()) break;
        lock.unlock();
        StartWorkers(jobs_.Size() + kMostReadsInFlight);
        lock.lock();
    }
    job.awaited.store(false);
    return waiting() ? Waited::NotDone : Waited::Done;
}

// A read of folders in the cache (the window thread's own reads are quick, kQuickRead) that a
// worker has begun and not ended after the spin runs on the worker's processor, or waits for one
// on a machine busy with other programs: the window thread reads the folder itself, a few
// microseconds, rather than sleep until the worker wakes it, which a busy machine does only when
// it runs the window thread again; the worker drops its listing. A worker asleep in the kernel is
// waited for: the window thread would wait on the same device or link, without pumping.
bool FolderReadAhead::TakeOverRead(Job& job)
{
    const int64_t ownRead = totals_->ownReadNanos.load(std::memory_order_relaxed);
    if (ownRead > Nanos(kQuickRead) || ReadsAreSlow()) return false;
    const pid_t reader = job.reader.load(std::memory_order_relaxed);
    if (reader == 0 || job.state.load(std::memory_order_relaxed) != Reading ||
        !OnAProcessor(reader))
        return false;
    int state = Reading;
    return job.state.compare_exchange_strong(state, Forgotten, std::memory_order_acquire);
}

bool FolderReadAhead::ReadsAreSlow() const
{
    return crew_ ? crew_->ReadsAreSlow()
                 : totals_->readNanos.load(std::memory_order_relaxed) > Nanos(kSlowRead);
}

void FolderReadAhead::NoteReadTime(std::chrono::nanoseconds took)
{
    Average(totals_->readNanos, took.count());
    Average(totals_->ownReadNanos, took.count());
}

bool FolderReadAhead::HoldFewerDescriptors()
{
    helperOpener_.Release();
    helping_ = false;
    if (!crew_) return false;
    Crew& crew = *crew_;
    std::unique_lock lock(crew.mutex);
    const size_t active = crew.active.load();
    if (active == 0) return false;
    crew.shortOfResources = true;
    crew.allowed.store(std::min(crew.allowed.load(), active - 1));
    crew.wake.notify_all();  // a sleeping worker parks too
    crew.done.wait_for(lock, kWaitForWorkers, [&] { return crew.active.load() < active; });
    return true;
}

void FolderReadAhead::Forget(std::string_view key)
{
    for (Job* const job :
         jobs_.Select([&](std::string_view path) { return path.starts_with(key); })) {
        RemoveJob(job->path);
        int state = job->state.load(std::memory_order_acquire);
        for (;;) {
            if (state == Read) {
                GiveBackBytes(*job, true);
                job->names = NameList();
                break;
            }
            // A worker reading it drops its listing when it is done.
            const int next = state == Requested ? Dropped : Forgotten;
            if (job->state.compare_exchange_weak(state, next, std::memory_order_acquire)) {
                GiveBackBytes(*job, false);
                break;
            }
        }
        LetGo(job);
    }
    EndRefusalWhenARoundIsFree();
}

void FolderReadAhead::End()
{
    threadsRefused_ = false;  // the next operation tries again
    // Before the crew goes, with the jobs it holds: the rest are this thread's.
    for (Job* const job : jobs_.Select([](std::string_view) { return true; })) LetGo(job);
    jobs_.Clear();
    if (crew_) {
        const std::shared_ptr<Crew> crew = std::move(crew_);
        crew->stopping.store(true);
        bool stuck = false;
        {
            std::unique_lock lock(crew->mutex);
            crew->ending = true;
            crew->wake.notify_all();
            crew->unpark.notify_all();
            // Workers in no read leave at once, however long the system takes to run them; only
            // those in a read all that while are left to finish it.
            crew->done.wait_for(lock, kWaitForWorkers, [&] { return crew->threads == 0; });
            while (crew->threads > crew->inRead.load())
                crew->done.wait_for(lock, std::chrono::milliseconds(1));
            stuck = crew->threads > 0;
        }
        // Those still reading hold the crew, and leave when their calls return.
        for (std::thread& worker : workers_) stuck ? worker.detach() : worker.join();
    }
    workers_.clear();
    helperOpener_.Release();
    helping_ = true;
    pending_.clear();
    spareJobs_.clear();
    spareJobBytes_ = 0;
    spareLists_.clear();
    awaited_ = nullptr;
    numbered_.fill(nullptr);
    requestBytes_ = 0;
    heldOwed_ = 0;
    refusing_ = false;
}

void FolderReadAhead::EndRefusalWhenARoundIsFree()
{
    if (refusing_ && jobs_.Size() <= TakenAgainAt(kMostAhead) &&
        requestBytes_ <= TakenAgainAt(budget::Requests(budget_)))
        refusing_ = false;
}

void FolderReadAhead::GiveBackBytes(Job& job, bool withListing)
{
    ChangeHeld(-static_cast<int64_t>(job.cost + (withListing ? job.listingBytes : 0)));
}

// The bytes held are shared with every worker, which adds each listing's: the window thread's own
// changes are made a few kilobytes at a time, not a folder at a time, so that it does not take the
// counter from the workers for each folder.
void FolderReadAhead::ChangeHeld(int64_t bytes)
{
    heldOwed_ += bytes;
    if (heldOwed_ > -kHeldSlack && heldOwed_ < kHeldSlack) return;
    Crew& crew = *crew_;
    const size_t owed = static_cast<size_t>(heldOwed_ < 0 ? -heldOwed_ : heldOwed_);
    size_t held = 0;
    if (heldOwed_ > 0) {
        held = crew.held.fetch_add(owed, std::memory_order_relaxed) + owed;
    } else {
        held = crew.held.fetch_sub(owed, std::memory_order_relaxed) - owed;
    }
    heldOwed_ = 0;
    if (!crew.stalled.load(std::memory_order_relaxed) || held > budget::Resume(budget_)) return;
    crew.stalled.store(false, std::memory_order_relaxed);
    std::lock_guard lock(crew.mutex);
    crew.wake.notify_all();
}

void FolderReadAhead::KeepListForReuse(NameList&& list)
{
    spareLists_.push_back(std::move(list));
    if (spareLists_.size() < kReturnEvery) return;
    Crew& crew = *crew_;
    std::unique_lock lock(crew.mutex, std::try_to_lock);  // as the requests' hand-over
    if (!lock.owns_lock()) {
        if (spareLists_.size() < kMostHeldBack) return;
        lock.lock();
    }
    // Spares beyond their share are let go: they would hold memory nothing counts.
    for (NameList& spare : spareLists_) {
        if (crew.spareBytes + spare.Bytes() > budget::Spares(budget_)) continue;
        crew.spareBytes += spare.Bytes();
        crew.spareLists.push_back(std::move(spare));
    }
    spareLists_.clear();
}

// A job no thread but this one holds any more is kept for a request to come, with its path's
// room: the window thread then allocates and frees no job for each folder, and no worker frees one.
void FolderReadAhead::KeepJobForReuse(std::unique_ptr<Job>&& job)
{
    if (spareJobs_.size() >= RoundOf(kMostAhead) ||
        (spareJobs_.size() >= kJobsKept &&
         spareJobBytes_ + job->KeptBytes() > JobBytesKept(budget_)))
        return;
    job->Reset();
    spareJobBytes_ += job->KeptBytes();
    spareJobs_.push_back(std::move(job));
}

}  // namespace tarvel::platform
