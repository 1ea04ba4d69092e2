// One run of the bench at a time in a data folder: its cold images lie at fixed paths there, and
// a second run would truncate the image the first has mounted while the first still reads it.
// The lock is the system's (flock), so a run that is killed lets go of it.
#pragma once

#include <string>

namespace tarvel::bench {

class DataFolderLock {
public:
    // Takes the lock of the folder, which must exist, or fails to (Held).
    explicit DataFolderLock(const std::string& folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    bool Held() const { return fd_ >= 0; }
    // Why the lock is not held: another run holds it, or the system's error.
    const std::string& Refusal() const { return refusal_; }

private:
    int fd_ = -1;
    std::string refusal_;
};

}  // namespace tarvel::bench
