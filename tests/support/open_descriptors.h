// The file descriptors the test process has open: how many, to show that nothing is left open, and
// how one on a given file was opened.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace tarvel::testing {

inline int OpenDescriptors()
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return -1;
    int n = 0;
    while (::readdir(dir)) ++n;
    ::closedir(dir);
    return n;
}

// The status flags (O_NONBLOCK, O_APPEND, ...) of a descriptor the process holds on the file at
// that path, as the kernel keeps them now; -1 when it holds none.
inline int OpenFlagsOn(const std::string& path)
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return -1;
    int flags = -1;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string fd = entry->d_name;
        char target[4096];
        const ssize_t size = ::readlink(("/proc/self/fd/" + fd).c_str(), target, sizeof target);
        if (size <= 0 || std::string(target, static_cast<size_t>(size)) != path) continue;
        std::ifstream info("/proc/self/fdinfo/" + fd);
        std::string key;
        while (info >> key)
            if (key == "flags:" && info >> std::oct >> flags) break;
        break;
    }
    ::closedir(dir);
    return flags;
}

}  // namespace tarvel::testing
