#include "platform/catalogue_files/overwrite_room.h"

#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <cstring>
#include <vector>

namespace tarvel::platform {
namespace {

// The copy-on-write file systems, by the magic numbers their statfs gives.
constexpr long kBtrfs = 0x9123683E;
constexpr long kBcachefs = 0xca451a4e;
constexpr long kZfs = 0x2fc12fc1;

bool IsCopyOnWrite(const struct statfs& fs)
{
    const long type = static_cast<long>(fs.f_type);
    return type == kBtrfs || type == kBcachefs || type == kZfs;
}

}  // namespace

// The file's extents, a batch at a time, up to the last or the first shared one. A file of more
// extents than the batches reach is taken as shared: the careful rule then applies.
bool HasSharedBlocks(int fd)
{
    constexpr uint32_t kBatch = 256;
    constexpr int kBatches = 256;
    std::vector<uint64_t> buffer(
        (sizeof(fiemap) + kBatch * sizeof(fiemap_extent)) / sizeof(uint64_t) + 1);
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    uint64_t start = 0;
    for (int batch = 0; batch < kBatches; ++batch) {
        std::memset(buffer.data(), 0, buffer.size() * sizeof(uint64_t));
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = kBatch;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0) return false;
        for (uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& extent = map->fm_extents[i];
            if (extent.fe_flags & FIEMAP_EXTENT_SHARED) return true;
            if (extent.fe_flags & FIEMAP_EXTENT_LAST) return false;
        }
        const fiemap_extent& last = map->fm_extents[map->fm_mapped_extents - 1];
        start = last.fe_logical + last.fe_length;
    }
    return true;
}

OverwriteRoom RoomToOverwrite(int fd)
{
    OverwriteRoom room;
    struct statfs fs;
    room.needsNewRoom = (::fstatfs(fd, &fs) == 0 && IsCopyOnWrite(fs)) || HasSharedBlocks(fd);
    struct statvfs vfs;
    if (room.needsNewRoom && ::fstatvfs(fd, &vfs) == 0)
        room.freeBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return room;
}

}  // namespace tarvel::platform
