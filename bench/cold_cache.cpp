/*
 * Makes an ext4 image, mounts it and empties the caches in one of two ways. The constructor
 * chooses: loopDevice_ stays empty when drop_caches can be written, else it names a loop device
 * with direct I/O, and Mount, How and Empty go by that field. A step that fails leaves its reason
 * in unavailable_, so Unavailable() is to be asked before the mount point is used. The destructor
 * undoes the steps in reverse order.
 */
#include "bench/cold_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "bench/peer_command.h"

namespace tarvel::bench {
namespace {

constexpr const char* kDropCaches = "/proc/sys/vm/drop_caches";

// Opens the file without writing to it, so nothing is dropped yet. Being root is not enough to
// know: in a container /proc/sys is often read-only.
bool CanDropCaches()
{
    const int fd = ::open(kDropCaches, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

ColdCache::ColdCache(const std::string& folder, long long bytes, long inodes)
    : image_(folder + "/cold.img"), mountPoint_(folder + "/cold")
{
    if (::geteuid() != 0) {
        unavailable_ = "not root here: no image can be mounted";
        return;
    }
    ::mkdir(mountPoint_.c_str(), 0755);
    const int fd = ::open(image_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Gives the empty file its full size without writing the blocks, which take room on the disk
    // only once they are used.
    const bool sized = fd >= 0 && ::ftruncate(fd, bytes) == 0;
    if (fd >= 0) ::close(fd);
    // Inode tables written now, so that no initialisation runs behind the measurements.
    if (!sized || !RunQuietly("mkfs.ext4 -q -F -N " + std::to_string(inodes) +
                              " -E lazy_itable_init=0,lazy_journal_init=0 " + ShellQuote(image_))) {
        unavailable_ = "mkfs.ext4 could not make the image";
        return;
    }
    if (!CanDropCaches()) {
        loopDevice_ = FirstLineOf("losetup --find --show --direct-io=on " + ShellQuote(image_));
        if (loopDevice_.empty()) {
            unavailable_ = "neither /proc/sys/vm/drop_caches nor a loop device with direct I/O";
            return;
        }
    }
    mounted_ = Mount();
    if (!mounted_) unavailable_ = "the image could not be mounted";
}

ColdCache::~ColdCache()
{
    // A walk still in it (a command of someone else) keeps it busy: then it goes when that ends.
    if (mounted_ && !RunQuietly("umount " + ShellQuote(mountPoint_)))
        RunQuietly("umount --lazy " + ShellQuote(mountPoint_));
    if (!loopDevice_.empty()) RunQuietly("losetup -d " + ShellQuote(loopDevice_));
    std::remove(image_.c_str());
    ::rmdir(mountPoint_.c_str());
}

bool ColdCache::Mount() const
{
    // Without a device of our own, mount is left to find a loop device for the image itself.
    const std::string source =
        loopDevice_.empty() ? "-o loop " + ShellQuote(image_) : ShellQuote(loopDevice_);
    return RunQuietly("mount -t ext4 " + source + " " + ShellQuote(mountPoint_));
}

std::string ColdCache::How() const
{
    return loopDevice_.empty() ? "`sync` and `echo 3 > /proc/sys/vm/drop_caches`"
                               : "a loop device with direct I/O, the file system mounted again";
}

// The sync comes first because the kernel drops clean pages only; data not yet written would stay
// in memory.
void ColdCache::Empty() const
{
    ::sync();
    if (loopDevice_.empty()) {
        const int fd = ::open(kDropCaches, O_WRONLY | O_CLOEXEC);
        const bool dropped = fd >= 0 && ::write(fd, "3\n", 2) == 2;
        if (fd >= 0) ::close(fd);
        if (!dropped) throw std::runtime_error("the caches could not be dropped");
        return;
    }
    // Unmounting throws away what the file system itself had cached. It fails while something
    // still uses the mount, and then no new mount is tried.
    if (!RunQuietly("umount " + ShellQuote(mountPoint_)) || !Mount())
        throw std::runtime_error("the cold file system could not be mounted again");
}

}  // namespace tarvel::bench
