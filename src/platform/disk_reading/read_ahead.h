// Folders read ahead of the window thread, by worker threads, for one lister.
//
// The window thread asks for the folders it will set next (Request), in the order it will set
// them; workers claim them in that order, a few at a time, read each through a folder opener of
// their own, and hold each listing until the window thread takes it at its SetPath (Take) or the
// operation ends (End). Every listing is read after it was asked for, so it is what the folder
// held at some moment of the operation that asked.
//
//   window thread: Request(a) Request(b) ... Await(a) Take(a) Await(b) Take(b) ... Forget(k) End()
//   workers:       claim a, b -> read a -> read b ...    (started by Request, gone after End)
//
// A job, one folder asked for, passes through these states, which the window thread and the one
// worker that claims it share (an atomic, which hands the listing over); each move is a
// compare-and-swap, so that of a window thread and a worker moving a job at once one wins:
//
//   Requested --worker begins its read--> Reading --worker's read ends--> Read --Take--> taken
//       |                                    |                              |
//       | Take, Forget, or Await             | Forget, or Take or Await     | Forget
//       | re-asking it first (window)        | taking the read over (window)| (window)
//       v                                    v                              v
//   Dropped: the worker that                Forgotten: the worker drops    its listing dropped
//   claimed it skips it                     its listing when its read ends
//
// Take of a job Requested leaves the folder to the window thread to read; of one Reading, waits
// for Read, but for a read of folders in the cache that outlasts a short spin while its worker is
// on a processor: that read the window thread takes over, and reads the folder itself. While it
// waits for a read of folders in the cache, with few workers, it reads the oldest folder queued,
// as a worker would. A job no thread holds any more is made Requested again for a request to
// come. Await waits a while and says whether the read is done, so that the window pumps between
// waits; on a disk whose reads are slow it has the workers read first what the window waits for,
// rather than leave it to the window thread. The workers of one operation are its crew: they
// touch nothing but the crew, their jobs and their openers, so that a worker stuck in a read of a
// stalled drive can be left to finish its call after End, and then leaves without touching
// anything freed.
//
// Bounded: requests are refused once kMostAhead wait or their paths take their share of the
// budget, until an eighth of either is free; workers begin no read once the budget is spent. The
// reads in flight follow what the reads do: more while they wait in the kernel (a slow link, a
// cold disk), up to kMostReadsInFlight; back to the processors while they run on them.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/disk_reading/folder_entries.h"
#include "platform/disk_reading/path_table.h"

namespace tarvel::platform {

// The processors this process may run on (its affinity mask), at least one.
size_t UsableProcessors();

class FolderReadAhead {
public:
    // Reads the folder at the path into the list with the worker's own opener. Called on the
    // workers, so it must read nothing the window changes while a read-ahead runs, and outlive
    // the lister in whatever it holds (a worker stuck in a read may return after the lister has
    // gone). A folder the worker could not read for want of descriptors or memory (NotRead) is
    // left to the window thread, and from then on the read-ahead holds a worker's descriptors
    // fewer.
    using Reader =
        std::function<FolderRead(FolderOpener& opener, std::string_view path, NameList& out)>;
    // Starts a worker running the function; throws std::system_error when the system refuses a
    // thread (a limit of processes or threads), as std::thread does.
    using ThreadStarter = std::function<std::thread(std::function<void()> work)>;

    // Enough requests ahead to keep every worker busy between two rounds of requests; more only
    // holds memory, and a deep tree names each folder by a long path.
    static constexpr size_t kDefaultBudget = 1u << 20;
    static constexpr size_t kMostAhead = 1024;
    // Reads in flight at most, however long they wait on the disk or the link.
    static constexpr size_t kMostReadsInFlight = 64;
    // Requests refused for reaching a bound are taken again once those held fall to this: a take
    // then makes room for a round of them, not for one, so that the window thread does not flip
    // between refusing and asking at every folder; and the workers keep most of the bound ahead
    // of it, which a deep tree's long paths make few, where half of it left them short.
    static constexpr size_t TakenAgainAt(size_t bound) { return bound - bound / 8; }

    explicit FolderReadAhead(Reader read, size_t threads = UsableProcessors(),
                             size_t budgetBytes = kDefaultBudget);
    FolderReadAhead(const FolderReadAhead&) = delete;
    FolderReadAhead& operator=(const FolderReadAhead&) = delete;
    ~FolderReadAhead();

    // The window thread will set this path: read it ahead. False when no more requests are
    // taken now (the path is not kept); a path asked for already is taken as asked.
    bool Request(std::string_view path, uint64_t* number = nullptr);
    // The path asked for with the number Request gave, while it waits to be taken; else empty.
    // The view lives until the next call that may take or forget it.
    std::string_view AskedPath(uint64_t number) const;

    enum class Taken { NotAhead, Listed, Unreadable };
    // The listing read ahead for the path, into `out` (Listed), or the failure to read it
    // (Unreadable); NotAhead, with `out` untouched, when the path was not asked for or no worker
    // has begun it (or could read it): the caller reads it itself. Waits for a read under way.
    Taken Take(std::string_view path, NameList& out);

    // Whether Take(path) can hand over without waiting on the disk: true once the read ahead is
    // done, or when the folder is the caller's to read and reads are quick; false when a worker
    // is still reading it after waiting up to `wait`. On a disk whose reads are slow, a folder
    // not begun is read first of all, by a worker, so that the caller waits (and pumps) instead
    // of reading it itself.
    bool Await(std::string_view path, std::chrono::milliseconds wait);

    // The window thread could not read a folder itself for want of descriptors: one worker
    // fewer from now on, and the call returns once it has let go of its descriptors (or after a
    // few milliseconds). False when no worker is left to give any back.
    bool HoldFewerDescriptors();

    // Drops what was asked for at or below the key (a folder's path ending in its separator).
    void Forget(std::string_view key);

    // Drops everything and ends the workers: once it returns, no worker runs and no folder they
    // opened is open, but for a worker stuck in a read of a stalled disk, which is left to finish
    // its call (and closes its folders, and leaves, when it returns). Waits a few milliseconds at
    // most.
    void End();

    // The window thread's own read of a folder took so long: reads on this disk are slow or quick.
    void NoteReadTime(std::chrono::nanoseconds took);
    // The reader of the next operation on (the workers of the one under way keep theirs).
    void SetReader(Reader read) { reader_ = std::move(read); }
    // At most this many workers while reads run on the processor, from the next operation on
    // (the processors by default).
    void SetThreads(size_t threads) { baseThreads_ = std::max<size_t>(1, threads); }
    // How workers are started from the next operation on (std::thread by default).
    void SetThreadStarter(ThreadStarter start) { startThread_ = std::move(start); }

    // For the tests: the bytes held, the reads done since the read-ahead was made and those the
    // workers left to the window thread, the requests not taken, the workers of this operation
    // started, those reading (not given up) and those allowed to.
    size_t HeldBytes() const;
    size_t ReadsDone() const { return totals_->readsDone.load(); }
    size_t ReadsLeft() const { return totals_->readsLeft.load(); }
    size_t RequestCount() const { return jobs_.Size(); }
    size_t ThreadsRunning() const { return workers_.size(); }
    size_t ThreadsWorking() const;
    size_t ThreadsAllowed() const;
    // The jobs in memory in the whole process, in use or kept for reuse by any read-ahead.
    static size_t JobsInMemory();

private:
    struct Job;
    struct Crew;
    // What outlives each operation's crew.
    struct Totals {
        std::atomic<size_t> readsDone{0};
        std::atomic<size_t> readsLeft{0};
        std::atomic<int64_t> readNanos{0};  // a read's time, averaged over the last few
        // The same of the window thread's own reads (its own alone).
        std::atomic<int64_t> ownReadNanos{0};
    };

    Crew& CrewOfThisOperation();
    bool MayRequest() const;
    // Takes the job with the path out of jobs_, and its request's bytes out of requestBytes_;
    // the one Await found last without a look-up. The job lives on until LetGo.
    Job* RemoveJob(std::string_view path);
    // Done with a job out of jobs_: kept for reuse when the crew has handed it back, else left
    // to the crew, which hands it back later.
    void LetGo(Job* job);
    std::unique_ptr<Job> NewJob(std::string_view path);
    // The job in jobs_ with the number, or null.
    const Job* NumberedJob(uint64_t number) const;
    // Puts the job in jobs_, its request's bytes held; false when one with the path is there.
    bool AddJob(Job& job, std::string_view path);
    // Hands the requests made since the last time to the workers' queue, when they are enough,
    // few are ahead or every worker sleeps (but while the window names a round of requests);
    // starts workers and wakes one when all sleep.
    void QueuePending(bool naming = false);
    void StartWorkers(size_t queued);
    // Requests the path ahead of everything queued, past the bounds: the window waits for it.
    bool RequestFirst(std::string_view path);
    // Has the workers begin the job before any other; false when a worker has claimed it but
    // not begun it.
    bool PutFirst(const Job* job);
    enum class Waited { Done, NotDone, TakenOver };
    // Waits until the job's read is done or the deadline passes; TakenOver when its read is left
    // to the window thread instead (TakeOverRead).
    Waited WaitUntilRead(Job& job, std::chrono::steady_clock::time_point deadline);
    // Drops the worker's read of the job, when reads are quick and the worker is on a processor,
    // for the window thread to read the folder itself; whether it did.
    bool TakeOverRead(Job& job);
    bool ReadsAreSlow() const;
    // The job has left jobs_: its bytes (with or without its listing) go back to the budget.
    void GiveBackBytes(Job& job, bool withListing);
    void ChangeHeld(int64_t bytes);
    // Keeps a list whose listing has been taken, for a worker to read another folder into.
    void KeepListForReuse(NameList&& list);
    // Keeps a job no thread but this one holds any more, for the next request.
    void KeepJobForReuse(std::unique_ptr<Job>&& job);
    // The jobs the crew handed back: each still asked for is jobs_'s from now on, the rest kept.
    void TakeBack(std::vector<std::unique_ptr<Job>>& handedBack);
    void TakeBack(std::unique_ptr<Job>&& job);
    // Reads the oldest folder queued for the workers, while reads are quick; whether it did.
    bool ReadAQueuedFolder();
    void ReadAsAWorker(Job& job);
    // Takes requests again once a round of what refused them is free (TakenAgainAt).
    void EndRefusalWhenARoundIsFree();

    Reader reader_;
    ThreadStarter startThread_;
    size_t baseThreads_;
    size_t budget_;
    std::shared_ptr<Totals> totals_;

    // The window thread's own.
    std::shared_ptr<Crew> crew_;  // the operation's; none between operations
    // A job has one owner at a time and passes to the next by a move, with no count shared with
    // the workers to change: pending_, then the crew (its queue, a worker, the jobs it hands
    // back), then jobs_ while it is still asked for, or the spares.
    PathTable<Job> jobs_;                        // by the job's own path
    std::vector<std::unique_ptr<Job>> pending_;  // requested, not handed to the workers yet
    // The jobs the crew hands back, taken at each hand-over: it trades places with the crew's, so
    // that the room each has stays, and no worker allocates one for every hand-over, for this
    // thread to free.
    std::vector<std::unique_ptr<Job>> handedBack_;
    std::vector<std::unique_ptr<Job>> spareJobs_;  // done with, kept for the next requests
    size_t spareJobBytes_ = 0;                     // the memory they hold
    std::vector<NameList> spareLists_;  // taken lists, for the workers to read into again
    std::vector<std::thread> workers_;  // started for this operation
    FolderOpener helperOpener_;     // for the folders this thread reads as a worker while it waits
    bool helping_ = true;           // none of those reads failed for want of descriptors or memory
    const Job* awaited_ = nullptr;  // found by the last Await and still in jobs_, for Take
    // The jobs in jobs_ by their numbers: a slot holds the last one given a number of its own
    // modulo the size, and is emptied when that job leaves jobs_.
    static constexpr size_t kNumbered = 4096;
    std::array<const Job*, kNumbered> numbered_{};
    uint64_t lastNumber_ = 0;
    size_t requestBytes_ = 0;      // of the requests in jobs_, part of the crew's bytes held
    int64_t heldOwed_ = 0;         // changes to the crew's bytes held not made yet
    bool refusing_ = false;        // the most were requested: none until a round is taken
    bool threadsRefused_ = false;  // the system started no more workers: none is asked for
};

}  // namespace tarvel::platform
