// Locks on whole files between processes, so that two saves written over the same file in place
// never interleave and an open never reads a file half written over. A lock is the open file's
// (flock), goes with its last descriptor, and is kept by NFS and SMB mounts as well.
#pragma once

#include <chrono>
#include <cstdint>

namespace tarvel::platform {

enum class LockKind { Shared, Exclusive };

// Takes the lock on the file open on fd, waiting at most `wait` for other processes to let go of
// theirs. 0 once it is held; kFileLocked when another process held the file all that time; 0
// without a lock on a file system that keeps none, where waiting could never end in one.
int32_t LockWithin(int fd, LockKind kind, std::chrono::milliseconds wait);

}  // namespace tarvel::platform
