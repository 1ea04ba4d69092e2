#include "platform/catalogue_files/in_place_writing.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "platform/catalogue_files/file_locks.h"
#include "platform/catalogue_files/posix_file_calls.h"

namespace tarvel::platform {
namespace {

// A size limit on the process's files fails a write past it part way; the size is known, so the
// save fails before anything is written.
int32_t CheckSizeLimit(size_t size)
{
    rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return size > limit.rlim_cur ? EFBIG : 0;
}

// The file systems that keep no room aside for a file say so in one of these ways.
bool CannotReserve(int32_t error) { return error == EOPNOTSUPP || error == ENOSYS; }

// Sets room aside on the disk for size bytes of the file, without changing its size or content.
int32_t Reserve(int fd, size_t size)
{
    if (size == 0) return 0;
    while (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0) {
        if (errno != EINTR) return LastError();
    }
    return 0;
}

// Writes content from the start of the file and cuts the file to its length; touched tells whether
// the file was changed at all before a failure.
int32_t Overwrite(int fd, std::string_view content, bool& touched)
{
    for (size_t done = 0; done < content.size();) {
        const ssize_t written =
            ::pwrite(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return LastError();
        touched = true;
        done += static_cast<size_t>(written);
    }
    if (::ftruncate(fd, static_cast<off_t>(content.size())) != 0) return LastError();
    touched = true;
    return SyncFile(fd);
}

// A copy-on-write disk writes the new content to new blocks while the old still takes its own.
int32_t CheckRoom(const InPlaceRules& rules, int fd, size_t newSize, size_t oldSize)
{
    const OverwriteRoom room = rules.roomToOverwrite(fd);
    return room.needsNewRoom && room.freeBytes < uint64_t{newSize} + oldSize ? kNoRoomToOverwrite
                                                                             : 0;
}

}  // namespace

int32_t ReadWhole(int fd, std::string& content)
{
    try {
        struct stat st;
        if (::fstat(fd, &st) == 0 && st.st_size > 0)
            content.reserve(static_cast<size_t>(st.st_size));
        char block[1 << 16];
        for (;;) {
            const ssize_t got =
                ::pread(fd, block, sizeof block, static_cast<off_t>(content.size()));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return LastReadError();
            if (got == 0) return 0;
            content.append(block, static_cast<size_t>(got));
        }
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

int32_t WriteInPlace(int fd, std::string_view content, const InPlaceRules& rules,
                     PreviousFile& previous)
{
    previous = {};
    if (const int32_t error = LockWithin(fd, LockKind::Exclusive, rules.lockWait); error != 0)
        return error;
    if (const int32_t error = CheckSizeLimit(content.size()); error != 0) return error;
    std::string old;
    if (const int32_t error = ReadWhole(fd, old); error != 0) return error;
    if (const int32_t error = CheckRoom(rules, fd, content.size(), old.size()); error != 0)
        return error;
    if (const int32_t error = Reserve(fd, content.size()); error != 0 && !CannotReserve(error))
        return error;
    bool touched = false;
    const int32_t error = Overwrite(fd, content, touched);
    if (error == 0 || !touched) return error;
    bool ignored = false;
    previous.error = Overwrite(fd, old, ignored);
    previous.state = previous.error == 0 ? Previous::WrittenBack : Previous::NotWrittenBack;
    return error;
}

}  // namespace tarvel::platform
