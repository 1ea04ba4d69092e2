// The rounds of the disks users catalogue that take long, each behind a flag: the million-folder
// tree (warm, and cold on a file system of its own), a folder behind a slow link, and a drive
// that stalls. Each registers its figures or notes in RealDiskRounds why it was left out; the
// objects keep the data sets, file systems and mounts the figures run on, for the whole run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bench/cold_cache.h"
#include "bench/figures.h"
#include "bench/real_disks_table.h"
#include "bench/slow_link.h"

namespace tarvel::bench {

struct MillionRound {
    std::vector<DataSet> warm;  // a tenth of the million, then the million
    std::unique_ptr<ColdCache> coldCache;
    std::vector<DataSet> cold;
};

void RegisterMillion(MillionRound& million, const std::string& root, bool wanted, int rounds,
                     int coldRounds, RealDiskRounds& notes);

// Expand all beside fd at its default threads and at 64.
struct SlowLinkRound {
    std::unique_ptr<SlowLink> link;
    std::vector<DataSet> sets;
};

void RegisterSlowLink(SlowLinkRound& slow, const std::string& root, bool wanted, int rounds,
                      RealDiskRounds& notes);

// The stalled drive, measured at once, on a link of its own.
void MeasureStalled(const std::string& root, RealDiskRounds& notes);

}  // namespace tarvel::bench
