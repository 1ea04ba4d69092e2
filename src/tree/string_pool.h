// Node texts and keys, kept in large blocks rather than one allocation per string: a tree of a
// million nodes would otherwise spend more on allocator overhead than on the names.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

namespace tarvel::tree {

class StringPool {
public:
    // A copy of the text followed by the key, that lives until Reset(); blocks never move.
    // Null when both are empty; std::length_error for a text or key of 4 GiB or more.
    const char* Store(std::string_view text, std::string_view key = {});
    // Forgets every stored text.
    void Reset();

private:
    static constexpr size_t kBlockSize = 256 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = kBlockSize;  // bytes used in the last block
};

}  // namespace tarvel::tree
