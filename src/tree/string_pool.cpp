#include "tree/string_pool.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace tarvel::tree {

const char* StringPool::Store(std::string_view text, std::string_view key)
{
    const size_t size = text.size() + key.size();
    if (size == 0) return nullptr;
    // A node keeps the sizes in 32 bits.
    if (text.size() > UINT32_MAX || key.size() > UINT32_MAX)
        throw std::length_error("text too long");
    char* at;
    if (size > kBlockSize / 4) {  // a long text gets a block of its own
        auto block = std::make_unique_for_overwrite<char[]>(size);
        at = block.get();
        blocks_.insert(blocks_.end() - (blocks_.empty() ? 0 : 1), std::move(block));
    } else {
        if (used_ + size > kBlockSize) {
            // Left unfilled: the bytes are written before they are read, so none is cleared.
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
            used_ = 0;
        }
        at = blocks_.back().get() + used_;
        used_ += size;
    }
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    if (!key.empty()) std::memcpy(at + text.size(), key.data(), key.size());
    return at;
}

void StringPool::Reset()
{
    blocks_.clear();
    used_ = kBlockSize;
}

}  // namespace tarvel::tree
