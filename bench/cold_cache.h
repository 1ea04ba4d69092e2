// A file system of the benchmark's own, on an image file mounted through a loop device, that can
// be emptied from every cache before each run: then a walk reads the disk as after plugging it in.
//
// Emptied by `sync` and writing 3 to /proc/sys/vm/drop_caches where that can be written; otherwise
// the loop device reads its image with direct I/O (no page cache of the image file) and the file
// system is mounted again before each run (no cache of its own). Where neither can be done (not
// root, no loop device), Unavailable() says why and the cold figures are left out.
#pragma once

#include <string>

namespace tarvel::bench {

class ColdCache {
public:
    // Makes an ext4 image of the given size and number of inodes in the folder and mounts it
    // there, at "cold".
    ColdCache(const std::string& folder, long long bytes, long inodes = 1'000'000);
    ~ColdCache();
    ColdCache(const ColdCache&) = delete;
    ColdCache& operator=(const ColdCache&) = delete;

    // Empty when the cold figures can be measured; else why not.
    const std::string& Unavailable() const { return unavailable_; }
    // Where the file system is mounted.
    const std::string& MountPoint() const { return mountPoint_; }
    // How the caches are emptied, for the table.
    std::string How() const;
    // Empties every cache of the file system; throws std::runtime_error when it cannot.
    void Empty() const;

private:
    bool Mount() const;
    std::string image_;
    std::string mountPoint_;
    std::string loopDevice_;  // with direct I/O; empty when the caches are dropped instead
    std::string unavailable_;
    bool mounted_ = false;
};

}  // namespace tarvel::bench
