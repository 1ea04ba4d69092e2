// The mounted file systems of the machine, read once from the kernel's mount table.
//
// Two views of one read: the drive roots the window offers (the root file system and every other
// file system a person would call a disk), and the set of every mount point of any type, so that
// a folder read can leave out the subfolders where another file system begins.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tarvel::platform {

class MountTable {
public:
    struct Mount {
        std::string point;  // decoded: "\040" is back to a space
        std::string type;   // such as "ext4", "vfat", "fuse.sshfs"
    };

    static constexpr const char* kDefaultPath = "/proc/self/mountinfo";

    // Reads the machine's table.
    MountTable();
    // Reads the table in the mountinfo format at the path. A table that cannot be read gives no
    // mounts, and the root alone as the drive.
    explicit MountTable(const std::string& path);

    // The table from text already read, in the same format.
    static MountTable FromText(std::string_view text);

    // Every line of the table that could be parsed, in table order.
    const std::vector<Mount>& Mounts() const { return mounts_; }
    // "/" first, then each other disk-like mount point once, in table order.
    const std::vector<std::string>& DriveRoots() const { return driveRoots_; }
    // Every mount point, of every type.
    const std::unordered_set<std::string>& MountPoints() const { return mountPoints_; }

    // True for the kernel's own file systems and memory file systems, which are never drives.
    static bool IsPseudoFileSystem(std::string_view type);

    // One field of the table with its octal escapes ("\040", "\011", "\012", "\134") decoded.
    static std::string DecodeField(std::string_view field);

private:
    struct Unread {};
    explicit MountTable(Unread) {}
    void Parse(std::string_view text);

    std::vector<Mount> mounts_;
    std::vector<std::string> driveRoots_;
    std::unordered_set<std::string> mountPoints_;
};

}  // namespace tarvel::platform
