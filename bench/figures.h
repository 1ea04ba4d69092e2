// The benchmarks: each figure of Tarvel and of the commands it is compared with, registered
// round by round so that the runs of a figure alternate with its peers' in one run.
#pragma once

#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "bench/cold_cache.h"

namespace tarvel::bench {

// What is measured on a data set.
enum class Round {
    Everything,  // every figure, on a folder tree and a catalogue
    Walks,       // the walks of the folder tree
    SlowLink,    // Expand all headless and the parallel walker, over a folder behind a slow link
};

struct DataSet {
    std::string name;  // "large", "small", "deep", ...
    long folders = 0;  // of the folder tree, below its root
    int filesPerFolder = 0;
    std::string folderTree;  // its root
    std::string catalogue;
    CatalogueFacts catalogueFacts;
    std::string scratch;  // a folder for the files the benchmarks write
    Round round = Round::Everything;
    bool floor = true;                // the floor walk is measured beside the walks
    const ColdCache* cold = nullptr;  // given: every run starts with the caches emptied
};

// Where the floor walker is: next to this program.
void SetFloorWalker(std::string path);
// The command that starts the parallel walker, `fdfind` or the newest one's loader line.
void SetFdFind(std::string command);

// Registers `rounds` runs of every figure on every data set, alternated, after a round that warms
// the caches up (not counted) when asked.
void RegisterFigures(const std::vector<DataSet>& sets, int rounds, bool warmUp = true);

// The benchmark name of a figure on a data set.
std::string FigureName(const DataSet& set, const std::string& figure);

}  // namespace tarvel::bench
