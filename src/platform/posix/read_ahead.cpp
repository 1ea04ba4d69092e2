#include "platform/posix/read_ahead.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>

namespace tarvel::platform {
namespace {

// What a job costs beside its path and listing: the job, its places in the queue and the map.
constexpr size_t kJobOverhead = 192;
// Names are handed to the workers this many at a time, or at once while fewer than kFewAhead
// folders are named and not taken: a hand-over takes a lock the workers share and may wake one,
// which costs the window thread a system call, and one for each name would cost it more than
// the names save.
constexpr size_t kHandEvery = 16;
constexpr size_t kFewAhead = 64;
// About 20 microseconds of waiting for a read under way before the window thread sleeps.
constexpr int kSpinsBeforeSleep = 4000;

// Tells the processor the thread is waiting in a loop, where it has a way to.
inline void RelaxProcessor()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
// A worker claims up to this many names at a time, fewer when few are queued.
constexpr size_t kMostClaimed = 16;
// Taken lists are handed back to the workers this many at a time.
constexpr size_t kRecycleEvery = 16;
// How long the window thread waits for a worker to give back its descriptors.
constexpr auto kWaitForAWorkerToLeave = std::chrono::milliseconds(20);
// Jobs done with that are kept for the names to come: a take frees one as a name needs one, so a
// few cover the gaps between, and each keeps a path's room, which a deep tree makes long.
constexpr size_t kJobsKept = 64;

}  // namespace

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
      maxThreads_(std::max<size_t>(1, threads)), budget_(budgetBytes)
{
}

FolderReadAhead::~FolderReadAhead() { End(); }

bool FolderReadAhead::Name(std::string_view path)
{
    if (jobs_.contains(path)) return true;
    // With no worker to read it (none would start, or all have left), the window thread reads
    // every folder itself.
    if (working_.load() == 0 && (threadsRefused_ || !workers_.empty())) return false;
    const size_t cost = path.size() + kJobOverhead;
    if (refusing_ || held_.load(std::memory_order_relaxed) + cost > budget_ / 4) return false;
    if (jobs_.size() >= kMostAhead) {
        refusing_ = true;
        return false;
    }
    std::shared_ptr<Job> job;
    if (freeJobs_.empty()) {
        job = std::make_shared<Job>();
    } else {
        job = std::move(freeJobs_.back());
        freeJobs_.pop_back();
    }
    job->path.assign(path);
    job->cost = cost;
    held_.fetch_add(cost, std::memory_order_relaxed);
    jobs_.emplace(job->path, job);
    pending_.push_back(std::move(job));
    Hand();
    return true;
}

FolderReadAhead::Taken FolderReadAhead::Take(std::string_view path, NameList& out)
{
    Hand();
    const auto found = jobs_.find(path);
    if (found == jobs_.end()) return Taken::NotAhead;
    std::shared_ptr<Job> job = found->second;
    jobs_.erase(found);
    if (refusing_ && jobs_.size() <= kMostAhead / 2) refusing_ = false;
    int state = Named;
    if (job->state.compare_exchange_strong(state, Dropped, std::memory_order_acquire)) {
        Release(*job, false);
        return Taken::NotAhead;
    }
    // The window thread has caught up with the workers: one more is woken. A read takes a few
    // microseconds when the folder is in the cache: it is waited for by spinning a little
    // before sleeping, which would cost two system calls and a switch.
    if (state == Reading && sleepers_.load() > 0) wake_.notify_one();
    for (int spins = 0; state == Reading && spins < kSpinsBeforeSleep; ++spins) {
        RelaxProcessor();
        state = job->state.load(std::memory_order_acquire);
    }
    while (state == Reading) {
        job->state.wait(Reading, std::memory_order_acquire);
        state = job->state.load(std::memory_order_acquire);
    }
    Release(*job, true);
    const FolderRead result = job->result;
    if (result == FolderRead::Listed) out.Swap(job->names);  // the job then holds what the window's list held
    Recycle(std::move(job->names));
    // Kept for a name to come when the worker has handed it back already; else once it has.
    Reuse(std::move(job));
    switch (result) {
    case FolderRead::Listed: return Taken::Listed;
    case FolderRead::Unreadable: return Taken::Unreadable;
    case FolderRead::NotRead: break;  // the worker could not: the caller reads it
    }
    return Taken::NotAhead;
}

void FolderReadAhead::Recycle(NameList&& list)
{
    returned_.push_back(std::move(list));
    if (returned_.size() < kRecycleEvery) return;
    std::lock_guard lock(mutex_);
    // Spares beyond a quarter of the budget are let go: they would hold memory nothing counts.
    for (NameList& spare : returned_) {
        if (spareBytes_ + spare.Bytes() > budget_ / 4) continue;
        spareBytes_ += spare.Bytes();
        spares_.push_back(std::move(spare));
    }
    returned_.clear();
}

void FolderReadAhead::Forget(std::string_view key)
{
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        if (!it->first.starts_with(key)) {
            ++it;
            continue;
        }
        const std::shared_ptr<Job> job = it->second;
        it = jobs_.erase(it);
        int state = job->state.load(std::memory_order_acquire);
        for (;;) {
            if (state == Read) {
                Release(*job, true);
                job->names = NameList();
                break;
            }
            // A worker reading it drops its listing when it is done.
            const int next = state == Named ? Dropped : Forgotten;
            if (job->state.compare_exchange_weak(state, next, std::memory_order_acquire)) {
                Release(*job, false);
                break;
            }
        }
    }
    if (refusing_ && jobs_.size() <= kMostAhead / 2) refusing_ = false;
}

void FolderReadAhead::End()
{
    threadsRefused_ = false;  // the next operation tries again
    if (workers_.empty() && jobs_.empty()) return;
    stopping_.store(true);
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    allowed_ = 0;
    working_.store(0);
    descriptorsShort_ = false;
    jobs_.clear();
    queue_.clear();
    finished_.clear();
    freeJobs_.clear();
    returned_.clear();
    spares_.clear();
    spareBytes_ = 0;
    held_.store(0);
    ending_ = false;
    stopping_.store(false);
    stalled_.store(false);
    refusing_ = false;
    pending_.clear();
}

void FolderReadAhead::Hand()
{
    if (pending_.empty() || (pending_.size() < kHandEvery && jobs_.size() >= kFewAhead)) return;
    size_t queued = 0;
    std::vector<std::shared_ptr<Job>> finished;  // let go here, once the lock is
    {
        std::lock_guard lock(mutex_);
        for (std::shared_ptr<Job>& job : pending_) queue_.push_back(std::move(job));
        queued = queue_.size();
        finished.swap(finished_);
    }
    const size_t handed = pending_.size();
    pending_.clear();
    for (std::shared_ptr<Job>& job : finished) Reuse(std::move(job));
    StartWorkers(queued);
    // A worker counts itself a sleeper, under the mutex, only after finding the queue empty, so
    // that the names queued under it are seen either by the worker or here. The window thread
    // wakes one worker when all sleep; a worker that finds many names waiting wakes another.
    if (handed > 0 && sleepers_.load() == working_.load()) wake_.notify_one();
}

// Reading ahead only saves time: a worker the system will not start leaves the names to those
// running, or to the window thread when none is, and no more are asked for until the next
// operation.
void FolderReadAhead::StartWorkers(size_t queued)
{
    while (!threadsRefused_ && !descriptorsShort_ && workers_.size() < maxThreads_ && workers_.size() < queued) {
        try {
            {
                std::lock_guard lock(mutex_);
                ++allowed_;
                working_.fetch_add(1);
            }
            workers_.push_back(startThread_([this] { Work(); }));
            continue;
        } catch (const std::system_error&) {
            threadsRefused_ = true;
        } catch (const std::bad_alloc&) {
            threadsRefused_ = true;
        }
        std::lock_guard lock(mutex_);  // counted for a worker that never ran
        --allowed_;
        working_.fetch_sub(1);
    }
}

bool FolderReadAhead::HoldFewerDescriptors()
{
    std::unique_lock lock(mutex_);
    const size_t working = working_.load();
    if (working == 0) return false;
    descriptorsShort_ = true;
    allowed_ = std::min(allowed_, working - 1);
    wake_.notify_all();  // a sleeping worker leaves too
    left_.wait_for(lock, kWaitForAWorkerToLeave, [&] { return working_.load() < working; });
    return true;
}

// A job no thread but this one holds any more is kept for a name to come, with its path's room:
// the window thread then allocates and frees no job for each folder, and no worker frees one.
void FolderReadAhead::Reuse(std::shared_ptr<Job>&& job)
{
    if (job.use_count() != 1 || freeJobs_.size() >= kJobsKept) return;
    job->state.store(Named, std::memory_order_relaxed);
    job->cost = 0;
    job->result = FolderRead::NotRead;
    job->names.Clear();
    job->listingBytes = 0;
    freeJobs_.push_back(std::move(job));
}

void FolderReadAhead::Release(Job& job, bool withListing)
{
    const size_t bytes = job.cost + (withListing ? job.listingBytes : 0);
    const size_t left = held_.fetch_sub(bytes, std::memory_order_relaxed) - bytes;
    if (!stalled_.load(std::memory_order_relaxed) || left > budget_ / 4 * 3) return;
    stalled_.store(false, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    wake_.notify_all();
}

// Each worker claims the oldest names not begun, a few at a time, and reads them in turn; its
// opener keeps the parent of its last folder open, so that siblings read one after another cost
// one look-up each, and closes it when the worker ends.
void FolderReadAhead::Work()
{
    FolderOpener opener;
    std::vector<std::shared_ptr<Job>> claimed;
    std::vector<NameList> lists;  // spares claimed with the names, one for each
    bool wakeAnother = false;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            for (std::shared_ptr<Job>& job : claimed) finished_.push_back(std::move(job));
            claimed.clear();
            for (;;) {
                if (ending_) return;
                if (working_.load() > allowed_) {  // one worker fewer is wanted
                    Leave(claimed, 0, lists, false);
                    return;
                }
                if (!queue_.empty()) {
                    if (held_.load(std::memory_order_relaxed) < budget_) break;
                    stalled_.store(true, std::memory_order_relaxed);
                }
                sleepers_.fetch_add(1);
                wake_.wait(lock);
                sleepers_.fetch_sub(1);
            }
            const size_t count = std::clamp<size_t>(queue_.size() / 64, 1, kMostClaimed);
            for (size_t i = 0; i < count && !queue_.empty(); ++i) {
                claimed.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
            while (lists.size() < claimed.size() && !spares_.empty()) {
                spareBytes_ -= spares_.back().Bytes();
                lists.push_back(std::move(spares_.back()));
                spares_.pop_back();
            }
            wakeAnother = queue_.size() > kMostClaimed / 4 && sleepers_.load() > 0;
        }
        if (wakeAnother) wake_.notify_one();
        for (size_t i = 0; i < claimed.size(); ++i) {
            const std::shared_ptr<Job>& job = claimed[i];
            if (stopping_.load(std::memory_order_relaxed)) break;
            int state = Named;
            if (!job->state.compare_exchange_strong(state, Reading, std::memory_order_relaxed))
                continue;  // the window thread read it, or it was forgotten
            if (!lists.empty()) {
                job->names.Swap(lists.back());
                lists.pop_back();
                job->names.Clear();  // a list used again holds another folder's names
            }
            try {
                job->result = reader_(opener, job->path, job->names);
            } catch (const std::bad_alloc&) {
                job->names.Clear();
                job->result = FolderRead::NotRead;
            }
            job->listingBytes = job->names.Bytes();
            held_.fetch_add(job->listingBytes, std::memory_order_relaxed);
            readsDone_.fetch_add(1, std::memory_order_relaxed);
            const bool notRead = job->result == FolderRead::NotRead;
            if (notRead) readsLeft_.fetch_add(1, std::memory_order_relaxed);
            state = Reading;
            if (job->state.compare_exchange_strong(state, Read, std::memory_order_release)) {
                job->state.notify_one();
            } else {  // forgotten while it was read: the listing goes with the job
                held_.fetch_sub(job->listingBytes, std::memory_order_relaxed);
            }
            if (notRead) {
                std::lock_guard lock(mutex_);
                Leave(claimed, i + 1, lists, true);
                return;
            }
        }
    }
}

void FolderReadAhead::Leave(std::vector<std::shared_ptr<Job>>& claimed, size_t begun,
                            std::vector<NameList>& lists, bool shortOfResources)
{
    for (size_t i = claimed.size(); i > begun; --i) queue_.push_front(std::move(claimed[i - 1]));
    claimed.resize(begun);
    for (std::shared_ptr<Job>& job : claimed) finished_.push_back(std::move(job));
    for (NameList& list : lists) {
        spareBytes_ += list.Bytes();
        spares_.push_back(std::move(list));
    }
    if (shortOfResources && allowed_ > 0) --allowed_;
    working_.fetch_sub(1);
    left_.notify_all();
    if (!queue_.empty() && sleepers_.load() > 0) wake_.notify_one();  // the jobs given back
}

}  // namespace tarvel::platform
