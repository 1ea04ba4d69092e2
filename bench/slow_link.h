// A folder behind a slow link: served by the benchmark's own FUSE file system (slow_fs.cpp), which
// waits a fixed time in every lookup, open and listing, mounted for as long as the object lives.
//
//   SlowLink(...)  --starts-->  tarvel_slow_fs DELAY_MS SOURCE MOUNTPOINT   (waits until mounted)
//   ~SlowLink()    --SIGTERM-->  the server unmounts and ends
//
// Where FUSE cannot be mounted (no /dev/fuse, no fusermount3, a bench built without libfuse3, a
// mount refused), Unavailable() says why and the rounds on it are left out.
#pragma once

#include <sys/types.h>

#include <string>

namespace tarvel::bench {

class SlowLink {
public:
    // server: the file system's program; empty when the bench was built without it.
    SlowLink(const std::string& server, const std::string& source, const std::string& mountPoint,
             double delayMilliseconds);
    ~SlowLink();
    SlowLink(const SlowLink&) = delete;
    SlowLink& operator=(const SlowLink&) = delete;

    // Empty when the folder is served; else why not.
    const std::string& Unavailable() const { return unavailable_; }
    const std::string& MountPoint() const { return mountPoint_; }

private:
    std::string Mount(const std::string& server, const std::string& source,
                      double delayMilliseconds);
    void Unmount();
    std::string mountPoint_;
    std::string unavailable_;
    pid_t server_ = -1;
};

}  // namespace tarvel::bench
