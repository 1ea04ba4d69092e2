// The bars for the disks users catalogue, each beside its figure: the walks against the newest
// fd on every tree, warm and cold; the growth from 100,000 to 1,000,000 folders; the window
// against headless; the memory after Expand all; a slow link; a stalled drive. Printed last, with
// a line for each round that was left out and why.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bench/expand_all_memory.h"
#include "bench/newest_fd.h"
#include "bench/results_table.h"
#include "bench/stalled_drive.h"

namespace tarvel::bench {

struct RealDiskRounds {
    FdPeer fd;
    std::string millionLeftOut;   // empty when the million-folder tree was measured; else why not
    std::string slowLinkLeftOut;  // likewise for the slow link and the stalled drive
    double slowLinkMilliseconds = 0;
    double stalledMilliseconds = 0;
    std::optional<StalledDrive> stalled;
    std::vector<ExpandAllMemory> memory;  // after Expand all, warm and cold
};

// Prints the table in Markdown; false when a figure misses its bar.
bool PrintRealDisksTable(const RunCollector& runs, const RealDiskRounds& rounds);

}  // namespace tarvel::bench
