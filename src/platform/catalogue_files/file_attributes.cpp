#include "platform/catalogue_files/file_attributes.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/catalogue_files/posix_file_calls.h"

namespace tarvel::platform {
namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";

// A file system without ACLs, or a file without one, answers so.
bool NoAcl(int error) { return error == ENODATA || error == EOPNOTSUPP; }

// The access ACL of the file, empty when it has none; it may grow between the size and the read.
int32_t ReadAccessAcl(int fd, std::string& acl)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, kAccessAcl, nullptr, 0);
        if (size > 0) {
            acl.resize(static_cast<size_t>(size));
            const ssize_t got = ::fgetxattr(fd, kAccessAcl, acl.data(), acl.size());
            if (got >= 0) {
                acl.resize(static_cast<size_t>(got));
                return 0;
            }
            if (errno == ERANGE) continue;
        }
        acl.clear();
        return size == 0 || NoAcl(errno) ? 0 : LastError();
    }
    return ERANGE;
}

int32_t CopyAccessAcl(int from, int to)
{
    std::string acl;
    if (const int32_t error = ReadAccessAcl(from, acl); error != 0) return error;
    if (!acl.empty())
        return ::fsetxattr(to, kAccessAcl, acl.data(), acl.size(), 0) == 0 ? 0 : LastError();
    return ::fremovexattr(to, kAccessAcl) == 0 || NoAcl(errno) ? 0 : LastError();
}

// Each step is skipped where the file has the value already, so that a file system that keeps no
// owners (a FAT stick shows every file as its mounting user's) refuses nothing that is so anyway.
int32_t GiveOwner(int to, const struct stat& old)
{
    struct stat now;
    if (::fstat(to, &now) != 0) return LastError();
    if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return 0;
    return ::fchown(to, old.st_uid, old.st_gid) == 0 ? 0 : LastError();
}

int32_t GiveMode(int to, const struct stat& old)
{
    if (::fchmod(to, old.st_mode & 07777) == 0) return 0;
    const int32_t error = LastError();
    struct stat now;
    return ::fstat(to, &now) == 0 && (now.st_mode & 07777) == (old.st_mode & 07777) ? 0 : error;
}

}  // namespace

// The owner first: a change of owner clears the set-id bits, which the mode gives back last. The
// mode comes after the ACL, whose mask it equals in a file that has one (the group bits of such a
// file's mode are its mask), so that neither widens the other.
int32_t GiveAttributes(int from, const struct stat& old, int to)
{
    if (const int32_t error = GiveOwner(to, old); error != 0) return error;
    if (const int32_t error = CopyAccessAcl(from, to); error != 0) return error;
    return GiveMode(to, old);
}

}  // namespace tarvel::platform
