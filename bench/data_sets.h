// The data sets the figures run on: folder trees of a few shapes and sizes, and catalogues, made
// from a fixed seed under the bench's data folder, once when the folder is kept (--data).
#pragma once

#include <string>

#include "bench/cold_cache.h"
#include "bench/figures.h"

namespace tarvel::bench {

enum class Shape {
    Balanced,    // breadth first, 0 to 8 subfolders each
    DeepRandom,  // each folder's parent drawn among the last 2,000 made
    Random,      // each folder's parent drawn among all made before it: as deep as a real disk
};

struct TreeRecipe {
    Shape shape;
    long folders;
    int filesPerFolder;
};

constexpr TreeRecipe kBalancedTree{Shape::Balanced, 100'000, 3};
constexpr TreeRecipe kDeepTree{Shape::DeepRandom, 100'000, 3};
constexpr TreeRecipe kMillionTree{Shape::Random, 1'000'000, 1};
constexpr TreeRecipe kMillionTenthTree{Shape::Random, 100'000,
                                       1};  // the million's growth is over it
constexpr TreeRecipe kSlowLinkTree{Shape::Random, 5'000, 1};
constexpr TreeRecipe kStalledTree{Shape::Random, 100, 1};

// Makes the folder tree at `tree`, unless the data folder `root` has it already.
void MakeTreeOnce(const std::string& root, const std::string& name, const TreeRecipe& recipe,
                  const std::string& tree);

// A balanced folder tree of three files a folder, and a catalogue of `nodes` nodes: every figure.
DataSet MakeDataSet(const std::string& root, const std::string& name, long folders, long nodes);

// A folder tree for the walks alone; on a cold file system when `cold` is given.
DataSet MakeWalkSet(const std::string& root, const std::string& name, const TreeRecipe& recipe,
                    const ColdCache* cold);

}  // namespace tarvel::bench
