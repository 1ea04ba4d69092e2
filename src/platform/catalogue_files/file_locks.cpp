/*
 * Polls with non-blocking flock calls, about 10 ms apart, because a blocking flock takes no time
 * limit.
 */
#include "platform/catalogue_files/file_locks.h"

#include <sys/file.h>

#include <cerrno>
#include <thread>

#include "platform/text_files.h"

namespace tarvel::platform {

int32_t LockWithin(int fd, LockKind kind, std::chrono::milliseconds wait)
{
    const int operation = (kind == LockKind::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, operation) == 0) return 0;
        if (errno == EINTR) continue;
        // Other errors also give 0, so 0 does not prove a lock is held.
        if (errno != EWOULDBLOCK) return 0;
        // Checked only after a try, so a zero wait still makes one.
        if (std::chrono::steady_clock::now() >= deadline) return kFileLocked;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace tarvel::platform
