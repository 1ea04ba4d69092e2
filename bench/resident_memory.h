// The process's peak resident size, which the memory figures compare before and after a command.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace tarvel::bench {

inline long long PeakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::atoll(line.c_str() + 6) * 1024;
    return 0;
}

}  // namespace tarvel::bench
