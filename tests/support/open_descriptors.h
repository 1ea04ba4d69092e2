// How many file descriptors the test process has open, to show that nothing is left open.
#pragma once

#include <dirent.h>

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

}  // namespace tarvel::testing
