// A drive that stalls: every call takes half a second. What a user sees of the window during
// Expand all over it: the longest time between two pumps (the window repaints and takes clicks
// only in a pump), and how long Expand all goes on after Stop is pressed in a pump.
#pragma once

#include <string>

namespace tarvel::bench {

struct StalledDrive {
    int rounds = 0;
    double longestGap = 0;         // seconds, from Expand all's start, pump to pump, until Stop
    double endAfterStop = 0;       // seconds, from the pump that pressed Stop to Expand all's end
    bool endedBeforeStop = false;  // then endAfterStop means nothing
};

// Runs OnDisk and Expand all of the tree headless, Stop pressed in the first pump a second into
// Expand all, `rounds` times; gives the worst of each figure.
StalledDrive MeasureStalledDrive(const std::string& tree, int rounds);

}  // namespace tarvel::bench
