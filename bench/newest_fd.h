// The parallel walker the walks are compared with: the newest `fdfind` Debian has. On Debian 12,
// whose own is fd 8.6, Debian 13's fd-find is brought in once, with what it needs beyond the
// machine (its libc among them), and run through that libc's own loader:
//
//   apt-get update, apt-cache depends, apt-get download   (a sources list, package lists and
//        |                                                 cache of its own, under `cache`)
//   dpkg-deb -x of each package                     -->  cache/root/usr/bin/fdfind
//   cache/root/usr/lib/<arch>/ld-linux-*.so.* --library-path cache/root/usr/lib/<arch> fdfind
//
// The system's apt configuration is left as it is. Elsewhere, or where the packages cannot be
// fetched (no network), the system's `fdfind` is used, and the note says why.
#pragma once

#include <string>

namespace tarvel::bench {

struct FdPeer {
    std::string command;  // the start of its command line, for the shell
    std::string version;  // as `--version` prints it, e.g. "fdfind 10.2.0"
    std::string origin;   // where it comes from, for the table
};

constexpr const char* kDebianMirror = "http://deb.debian.org/debian";

// Finds or fetches the newest fd, keeping what it fetches in `cache` for the next runs. Throws
// std::runtime_error when no fdfind runs at all.
FdPeer NewestFd(const std::string& cache, const std::string& mirror = kDebianMirror);

}  // namespace tarvel::bench
