// The data the benchmarks run on, made afresh from a fixed seed: a folder tree on disk, and a
// catalogue file of the shape Expand all and Files give (every folder in breadth-first order,
// then the files of each folder), with names of many lengths and scripts.
#pragma once

#include <cstdint>
#include <string>

namespace tarvel::bench {

struct FolderTreeShape {
    long folders = 0;        // below the root
    int filesPerFolder = 0;  // empty regular files in each folder, the root included
};

// Makes the tree under root, which must not exist yet. Throws std::runtime_error on failure.
// Balanced: breadth first, 0 to 8 subfolders each.
void MakeFolderTree(const std::string& root, const FolderTreeShape& shape, uint32_t seed);
// Deep and random: each folder's parent is drawn among the last `window` folders made.
void MakeDeepFolderTree(const std::string& root, const FolderTreeShape& shape, uint32_t seed,
                        long window = 2000);

struct CatalogueFacts {
    long nodes = 0;
    long long bytes = 0;      // of the file
    long long textBytes = 0;  // of the node texts together
};

// Writes a catalogue of the given number of nodes. Throws std::runtime_error on failure.
CatalogueFacts MakeCatalogue(const std::string& path, long nodes, uint32_t seed);

// Removes the folder and everything below it; quiet when it is not there.
void RemoveTree(const std::string& root);

}  // namespace tarvel::bench
