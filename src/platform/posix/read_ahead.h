// Folders read ahead of the window thread, by worker threads, for one lister.
//
// The window thread names the folders it will set next (Name), in the order it will set them;
// workers read them in that order, each through a folder opener of its own, and hold each
// listing until the window thread takes it at its SetPath (Take) or the read-ahead ends (End).
// A folder named but not yet begun is read by the window thread itself when it gets there; one a
// worker is reading is waited for. Every listing is read after it was named, so it is what the
// folder held at some moment of the operation that named it.
//
//   window thread:  Name(a) Name(b) ... Take(a) Take(b) ... Forget(key) ... End()
//   workers:        read a, read b, ...        (started by Name, joined by End)
//
// Bounded: at most kMostAhead folders are named and not taken, and the names and listings held
// stay under a budget of bytes (names past a quarter of it are refused; workers begin no read once
// it is spent). Names are taken in bursts: once the most are named, none is taken until half of
// them have been taken, so that the workers are woken once for many folders, not for each.
//
// The window thread alone touches the jobs by their path; the workers share with it only the
// queue of names (under a mutex) and each job's state (an atomic, which hands a listing over).
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/posix/folder_entries.h"

namespace tarvel::platform {

// The processors this process may run on (its affinity mask), at least one.
size_t UsableProcessors();

class FolderReadAhead {
public:
    // Reads the folder at the path into the list with the worker's own opener. Called on the
    // workers, so it must read nothing the window changes while a read-ahead runs. A folder the
    // worker could not read for want of descriptors or memory (NotRead) is left to the window
    // thread, and the worker leaves, so that the read-ahead holds fewer from then on.
    using Reader = std::function<FolderRead(FolderOpener& opener, std::string_view path, NameList& out)>;
    // Starts a worker running the function; throws std::system_error when the system refuses a
    // thread (a limit of processes or threads), as std::thread does.
    using ThreadStarter = std::function<std::thread(std::function<void()> work)>;

    // A few hundred folders ahead keep every worker busy; more only holds memory, and a deep
    // tree names each folder by a long path.
    static constexpr size_t kDefaultBudget = 1u << 20;
    static constexpr size_t kMostAhead = 1024;

    explicit FolderReadAhead(Reader read, size_t threads = UsableProcessors(),
                             size_t budgetBytes = kDefaultBudget);
    FolderReadAhead(const FolderReadAhead&) = delete;
    FolderReadAhead& operator=(const FolderReadAhead&) = delete;
    ~FolderReadAhead();

    // The window thread will set this path: read it ahead. False when no more names are taken
    // now (the name is not kept); a path named already is taken as named.
    bool Name(std::string_view path);

    enum class Taken { NotAhead, Listed, Unreadable };
    // The listing read ahead for the path, into `out` (Listed), or the failure to read it
    // (Unreadable); NotAhead, with `out` untouched, when the path was not named or no worker
    // has begun it: the caller reads it itself. Waits for a read a worker is doing.
    Taken Take(std::string_view path, NameList& out);

    // The window thread could not read a folder itself for want of descriptors: one worker
    // fewer from now on, and the call returns once it has gone (or after a few milliseconds).
    // False when no worker is left to give any back.
    bool HoldFewerDescriptors();

    // Drops what was named at or below the key (a folder's path ending in its separator).
    void Forget(std::string_view key);

    // Drops everything and joins the workers: no thread, and no folder they opened, is left.
    void End();

    // At most this many workers from the next operation on (the processors by default).
    void SetThreads(size_t threads) { maxThreads_ = std::max<size_t>(1, threads); }
    // How workers are started from the next operation on (std::thread by default).
    void SetThreadStarter(ThreadStarter start) { startThread_ = std::move(start); }
    // For the tests: the bytes held, the reads done, the folders named and not taken, the
    // workers running.
    size_t HeldBytes() const { return held_.load(); }
    size_t ReadsDone() const { return readsDone_.load(); }
    size_t NamedCount() const { return jobs_.size(); }
    size_t ThreadsRunning() const { return workers_.size(); }
    // The workers still reading, and the reads they left to the window thread for want of
    // descriptors or memory.
    size_t ThreadsWorking() const { return working_.load(); }
    size_t ReadsLeft() const { return readsLeft_.load(); }

private:
    enum State : int { Named, Reading, Read, Dropped, Forgotten };
    struct Job {
        std::string path;
        std::atomic<int> state{Named};
        size_t cost = 0;  // of its name, counted in held_ by the window thread
        // Written by the worker before it sets Read, read by the window thread after.
        FolderRead result = FolderRead::NotRead;
        NameList names;
        size_t listingBytes = 0;
    };

    void Work();
    // A worker that leaves, under mutex_: its jobs not begun go back to the front of the queue, its spare lists
    // to the spares; with a read it could not do, the read-ahead keeps one worker fewer.
    void Leave(std::vector<std::shared_ptr<Job>>& claimed, size_t begun, std::vector<NameList>& lists,
               bool shortOfResources);
    // Hands the names given since the last time to the workers, when they are enough: queues
    // them, starts workers and wakes sleeping ones.
    void Hand();
    // Starts workers while fewer run than the names queued and the most allowed.
    void StartWorkers(size_t queued);
    // Gives back the job's bytes once it has left jobs_, and wakes workers the budget stopped.
    void Release(Job& job, bool withListing);
    // Keeps a list whose listing has been taken, for a worker to read another folder into.
    void Recycle(NameList&& list);
    // Keeps a job that nothing holds any more for the next name.
    void Reuse(std::shared_ptr<Job>&& job);

    Reader reader_;
    ThreadStarter startThread_;
    size_t maxThreads_;
    size_t budget_;

    // The window thread's own.
    std::unordered_map<std::string_view, std::shared_ptr<Job>, PathTailHash> jobs_;  // by the job's own path
    bool refusing_ = false;    // the most were named: no names until half are taken
    bool threadsRefused_ = false;  // the system started no more workers: none is asked for
    bool descriptorsShort_ = false;  // workers were given up for descriptors: none is started
    std::vector<std::shared_ptr<Job>> pending_;  // named, not handed to the workers yet
    std::vector<std::shared_ptr<Job>> freeJobs_;  // done with, kept for the next names
    std::vector<NameList> returned_;             // taken lists, not handed back to the workers yet
    std::vector<std::thread> workers_;

    // Shared with the workers.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> queue_;  // under mutex_: named, in order, not yet claimed
    // Under mutex_: lists whose listings were taken, which the workers read folders into again.
    // Each listing is allocated by the worker that reads it and freed by the window thread; lists
    // used again keep that memory in use instead of scattered, free, over every worker's heap.
    std::vector<NameList> spares_;
    size_t spareBytes_ = 0;                   // under mutex_
    // Under mutex_: the jobs a worker is done with, which the window thread lets go of. Freed on
    // a worker, a job's path would stay in that thread's cache of freed blocks, which keeps a few
    // of each size for the thread's own next allocations: a worker makes no paths, and with
    // fifteen of them waiting on a slow disk those caches held 3 MB on the deep bench tree.
    std::vector<std::shared_ptr<Job>> finished_;
    bool ending_ = false;                     // under mutex_
    size_t allowed_ = 0;                      // under mutex_: workers that may go on reading
    std::condition_variable left_;            // a worker has left
    std::atomic<size_t> working_{0};          // changed under mutex_
    std::atomic<size_t> readsLeft_{0};
    std::atomic<size_t> sleepers_{0};         // changed under mutex_
    std::atomic<bool> stopping_{false};       // End: a worker leaves its batch at once
    std::atomic<bool> stalled_{false};        // a worker sleeps for a spent budget
    std::atomic<size_t> held_{0};
    std::atomic<size_t> readsDone_{0};
};

}  // namespace tarvel::platform
