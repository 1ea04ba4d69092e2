// A small file system of a test's own: a tmpfs mounted in a private mount namespace, so that no
// other process sees it and it goes with the process. As root directly, otherwise as root of a new
// user namespace where the system allows one. For a child process of its own (child_process.h): a
// process with threads cannot enter a new user namespace.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace tarvel::testing {

// Moves the process into a private mount namespace where a tmpfs can be mounted; gives why not
// where it cannot.
inline bool EnterPrivateMounts(std::string& why)
{
    if (::geteuid() != 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            why = "not root, and no user namespace here";
            return false;
        }
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    } else if (::unshare(CLONE_NEWNS) != 0) {
        why = "no private mount namespace";
        return false;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = "mounts cannot be made private";
        return false;
    }
    return true;
}

// In a private mount namespace: mounts a tmpfs of that many bytes on the folder.
inline bool MountTmpfs(const std::string& folder, uint64_t bytes)
{
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// Both of the above.
inline bool MountPrivateTmpfs(const std::string& folder, uint64_t bytes, std::string& why)
{
    if (!EnterPrivateMounts(why)) return false;
    if (!MountTmpfs(folder, bytes)) {
        why = "no tmpfs can be mounted";
        return false;
    }
    return true;
}

inline uint64_t FreeBytes(const std::string& folder)
{
    struct statvfs st;
    if (::statvfs(folder.c_str(), &st) != 0) return 0;
    return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

// Fills the file system with a file of that name until nothing more fits, then shortens it until
// room bytes are free (a whole number of pages). Gives the bytes then free.
inline uint64_t LeaveRoom(const std::string& folder, uint64_t room)
{
    const std::string filler = folder + "/filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return FreeBytes(folder);
    const std::string page(4096, 'f');
    off_t size = 0;
    for (;;) {
        const ssize_t written = ::write(fd, page.data(), page.size());
        if (written <= 0) break;
        size += written;
    }
    size -= size % 4096;
    const uint64_t freeNow = FreeBytes(folder);
    const auto more = static_cast<off_t>(room > freeNow ? room - freeNow : 0);
    [[maybe_unused]] const int cut = ::ftruncate(fd, more < size ? size - more : 0);
    ::close(fd);
    return FreeBytes(folder);
}

inline uint64_t WholePages(uint64_t bytes) { return (bytes + 4095) / 4096 * 4096; }

}  // namespace tarvel::testing
