// Workers of the read-ahead that the system treats as it does at its limits: threads that will
// not start, and threads whose every opening of a folder fails as when the process has no
// descriptor left. Set with FolderReadAhead::SetThreadStarter.
#pragma once

#include <sys/syscall.h>

#include <cerrno>
#include <functional>
#include <system_error>
#include <thread>

#include "platform/disk_reading/read_ahead.h"
#include "support/system_call_faults.h"

namespace tarvel::testing {

// Starts that many threads, then refuses every one, as the system does at a limit of threads.
inline platform::FolderReadAhead::ThreadStarter RefusingAfter(int allowed)
{
    return [allowed, started = 0](std::function<void()> work) mutable {
        if (started >= allowed)
            throw std::system_error(EAGAIN, std::generic_category(), "thread refused");
        ++started;
        return std::thread(std::move(work));
    };
}

// Starts workers whose openings fail with EMFILE, the window thread's own still working. The
// filter is the thread's own and goes with it; for a child process of its own all the same
// (system_call_faults.h).
inline platform::FolderReadAhead::ThreadStarter WorkersWithoutDescriptors()
{
    return [](std::function<void()> work) {
        return std::thread([work = std::move(work)] {
            FailSystemCalls({{SYS_openat, EMFILE}, {SYS_openat2, EMFILE}});
            work();
        });
    };
}

}  // namespace tarvel::testing
