// Small steps over the POSIX file calls that the text files share, each giving an error number.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/text_files.h"

namespace tarvel::platform {

inline int32_t LastError() { return errno != 0 ? errno : EIO; }

// The same for a read of a file that never waits for data: one that has none now says so.
inline int32_t LastReadError()
{
    return errno == EAGAIN || errno == EWOULDBLOCK ? kNoDataNow : LastError();
}

// The folder of a path ("." for a bare name) and its last name.
inline std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

inline std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Puts the file's data on the disk. A file that cannot be synced (one on a read-only file system,
// which was then never written) is no failure.
inline int32_t SyncFile(int fd)
{
    if (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS) return 0;
    return LastError();
}

}  // namespace tarvel::platform
