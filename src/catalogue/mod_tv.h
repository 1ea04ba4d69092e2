// MOD_tv: the catalogue file, one line per node in index order, each line five fields separated
// by tabs and ended by carriage return and line feed:
//
//   text <tab> parent index <tab> key <tab> image <tab> selected image
//
// The parent index is empty for a top-level node, the selected image empty when the node has
// none. A parent's line always comes before its children's, so the reader adds the nodes in file
// order and the node of line k gets index k. Texts are bytes, written and read as they are.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text_files.h"
#include "tree/tree.h"

namespace tarvel::catalogue {

// The error number of a line that is no catalogue line.
constexpr int32_t kMalformedLine = -1;

// The fields of one line, as the reader takes them.
struct CatalogueLine {
    std::string_view text;
    int32_t parent = 0;  // 0: a top-level node
    int32_t image = 0;
    int32_t selectedImage = 0;
};

// Number fields are plain decimal digits within 32 bits; anything else is no catalogue line.
std::optional<CatalogueLine> ParseCatalogueLine(std::string_view line);

// How far a load got.
struct LoadReport {
    int64_t linesRead = 0;      // the lines that became nodes
    int64_t malformedLine = 0;  // the line that stopped the load; 0 when none did
    int32_t readError = 0;      // a read that failed after the file was opened, or ENOMEM
};

// What a failed save left of the file it was to replace.
struct SaveReport {
    platform::PreviousFile previous;
};

// Writes every node. A tab, carriage return or line feed in a text or key is written as a space,
// so that each node stays one line, and no line is longer than the reader takes. Returns the error
// number of the first step that failed: the create, a write (which ends the save: a file missing
// lines never replaces the old one) or the close.
int32_t SaveTree(tree::Tree& tree, const std::string& path, platform::TextFiles& files,
                 SaveReport* report = nullptr);

// Empties the tree, then adds a keyless node tagged "E" for each line, up to the first line that
// is no catalogue line (one longer than platform::kLongestLine included). An empty line at the
// very end of the file is passed over. Memory that runs out ends the load with ENOMEM; the nodes
// made until then stay.
int32_t LoadTree(tree::Tree& tree, const std::string& path, platform::TextFiles& files,
                 LoadReport* report = nullptr);

// A catalogue file opened and its first line read and checked, to be loaded through that same
// open: what was checked is what is loaded, whatever happens to the path in between.
struct CheckedCatalogue {
    std::unique_ptr<platform::TextStream> stream;
    std::string firstLine;
    bool empty = false;     // the file holds no line
    uint64_t sizeHint = 0;  // the file's size, as the stream saw it when opened
};

// Opens the file and reads its first line, touching no tree. 0 when a load can start from it (an
// empty file, the catalogue of an empty tree, included); kMalformedLine when no node could come
// from its first line; otherwise the failed step's error number.
int32_t CheckCatalogue(const std::string& path, platform::TextFiles& files, int pictureCount,
                       CheckedCatalogue& checked);

// LoadTree over a checked catalogue, from its first line on; the stream is closed at the end.
int32_t LoadTree(tree::Tree& tree, CheckedCatalogue& checked, LoadReport* report = nullptr);

}  // namespace tarvel::catalogue
