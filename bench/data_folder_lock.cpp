/*
 * Takes an exclusive lock on a file in the data folder and holds it through an open descriptor for
 * the object's life; a failure leaves fd_ at -1 and the reason in refusal_.
 */
#include "bench/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarvel::bench {

DataFolderLock::DataFolderLock(const std::string& folder)
{
    const std::string path = folder + "/.bench-lock";
    // Close-on-exec, so that a command started by the bench does not inherit the descriptor and
    // keep the lock after it.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        refusal_ = path + ": " + std::strerror(errno);
        return;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        refusal_ = errno == EWOULDBLOCK ? "another run of the bench is using " + folder +
                                              ": wait for it to end, or give another --data"
                                        : path + ": " + std::strerror(errno);
        ::close(fd);
        return;
    }
    fd_ = fd;
}

DataFolderLock::~DataFolderLock()
{
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace tarvel::bench
