// The walks of a whole disk on both shapes of folder tree, warm and cold: Expand all and Files
// against the parallel walker, Expand all against the one-thread floor, the window against
// headless. One row a shape and cache, printed after the main table.
#pragma once

#include <string>
#include <vector>

#include "bench/results_table.h"

namespace tarvel::bench {

struct WalkRow {
    std::string shape;    // as the table names it
    std::string cache;    // "warm" or "cold"
    std::string setName;  // of the data set its figures were measured on
};

// Prints the table in Markdown, with the note on the cold figures under it (why they are left
// out, or how the caches were emptied); false when a figure misses its bar.
bool PrintWalkTable(const RunCollector& runs, const std::vector<WalkRow>& rows,
                    const std::string& coldNote);

}  // namespace tarvel::bench
