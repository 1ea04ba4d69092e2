// The limits a user's machine puts on a process, for a child process of its own to take on
// (child_process.h): no thread beyond the first (a shell's `ulimit -u 1` for an ordinary user, a
// pids control group holding one task, as a service manager sets), few descriptors (`ulimit -n`).
#pragma once

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <system_error>
#include <thread>

namespace tarvel::testing {

// Whether the process can start a thread now.
inline bool ThreadsStart()
{
    try {
        std::thread([] {}).join();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// Gives up root for the "nobody" user and holds that user to one process or thread, which it is
// already: no thread starts from then on. Root is not held to the limit, so only root, which can
// become another user, can set it for a user it knows to run nothing else here.
inline bool LimitThreadsAsOrdinaryUser()
{
    if (::geteuid() != 0) return false;
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) return false;
    const rlimit one{1, 1};
    return ::setrlimit(RLIMIT_NPROC, &one) == 0;
}

// Allows the process that many open descriptors, the ones it has open included.
inline bool LimitDescriptors(rlim_t count)
{
    const rlimit limit{count, count};
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// A pids control group of the test's own that holds at most one task, removed when it goes; a
// child process moves itself in with Enter(), and then starts no thread, root or not. Made under
// the pids hierarchy of cgroup v1, or under cgroup v2's root where that hands the pids
// controller down; Unavailable() says why not where neither can be written.
class OneTaskGroup {
public:
    OneTaskGroup()
    {
        const std::string name = "/tarvel-test-" + std::to_string(::getpid());
        for (const char* hierarchy : {"/sys/fs/cgroup/pids", "/sys/fs/cgroup"}) {
            const std::string base = hierarchy;
            if (base == "/sys/fs/cgroup" && !HandsDownPids(base)) continue;
            if (::mkdir((base + name).c_str(), 0755) != 0) continue;
            path_ = base + name;
            if (std::ofstream(path_ + "/pids.max") << "1" << std::flush) return;
            ::rmdir(path_.c_str());
            path_.clear();
        }
        why_ = ::geteuid() == 0 ? "no pids control group can be made here"
                                : "only root makes control groups";
    }
    ~OneTaskGroup()
    {
        if (!path_.empty()) ::rmdir(path_.c_str());
    }
    OneTaskGroup(const OneTaskGroup&) = delete;
    OneTaskGroup& operator=(const OneTaskGroup&) = delete;

    const std::string& Unavailable() const { return why_; }
    // Moves the calling process into the group.
    bool Enter() const
    {
        return !path_.empty() && static_cast<bool>(std::ofstream(path_ + "/cgroup.procs")
                                                   << ::getpid() << std::flush);
    }

private:
    static bool HandsDownPids(const std::string& base)
    {
        std::ifstream control(base + "/cgroup.subtree_control");
        std::string word;
        while (control >> word)
            if (word == "pids") return true;
        return false;
    }

    std::string path_;
    std::string why_;
};

}  // namespace tarvel::testing
