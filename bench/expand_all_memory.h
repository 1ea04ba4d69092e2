// The memory of the window after OnDisk and Expand all of a folder tree: all the window holds
// for the nodes read, their texts and keys included, set beside the bytes of the texts alone.
// Measured in a process of its own, so that no earlier figure's memory counts:
//
//   ExpandAllMemoryOf(self, set)  --runs-->  self --expand-all-memory FOLDER
//                                               |  PrintExpandAllMemory(FOLDER)
//                                 <--reads--  one line of numbers
#pragma once

#include <string>

#include "bench/figures.h"

namespace tarvel::bench {

struct ExpandAllMemory {
    std::string tree;  // the data set's name
    long nodes = 0;
    long long textBytes = 0;  // of the node texts together
    long long keyBytes = 0;   // of the keys, as long as Key() gives them
    long long emptyWindowPeak = 0;
    long long readWindowPeak = 0;
    // Read with every cache emptied first: shown beside the figures with their bar, not held to it.
    bool cold = false;
    double BytesPerNode() const;
    double TextBytesPerNode() const;
};

// The flag that runs PrintExpandAllMemory.
constexpr const char* kExpandAllMemoryFlag = "--expand-all-memory";

// In the process of its own: reads the folder tree into a shown window and prints the figure.
int PrintExpandAllMemory(const std::string& folderTree);

// Runs this program with the flag on the set's folder tree and reads the figure back. Throws
// std::runtime_error when the probe fails or reads another number of folders than the set has.
ExpandAllMemory ExpandAllMemoryOf(const std::string& self, const DataSet& set);

}  // namespace tarvel::bench
