// The numbers of the tree's pictures, as nodes carry them in Image and SelectedImage: the
// picture list holds the pictures in this order, 1 to kPictureCount.
#pragma once

#include <cstdint>

namespace tarvel::tree {

constexpr int kClosedFolderImage = 1;    // a folder, not expanded
constexpr int kOpenFolderImage = 2;      // a folder, expanded
constexpr int kSelectedFolderImage = 3;  // the selected image of a folder read from disk
constexpr int kPathImage = 4;            // a node on the path to the clicked node
constexpr int kFileImage = 5;            // a file
constexpr int kPictureCount = 5;

// Whether a picture number names a picture of a list of that many: 1 to the count.
constexpr bool IsPictureNumber(int64_t number, int pictureCount)
{
    return number >= 1 && number <= pictureCount;
}

}  // namespace tarvel::tree
