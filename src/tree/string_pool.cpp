#include "tree/string_pool.h"

#include <cstring>

namespace tarvel::tree {

std::string_view StringPool::Store(std::string_view text)
{
    if (text.empty()) return {};
    if (text.size() > kBlockSize / 4) {  // a long text gets a block of its own
        auto block = std::make_unique<char[]>(text.size());
        std::memcpy(block.get(), text.data(), text.size());
        std::string_view stored(block.get(), text.size());
        blocks_.insert(blocks_.end() - (blocks_.empty() ? 0 : 1), std::move(block));
        return stored;
    }
    if (used_ + text.size() > kBlockSize) {
        blocks_.push_back(std::make_unique<char[]>(kBlockSize));
        used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    std::memcpy(at, text.data(), text.size());
    used_ += text.size();
    return {at, text.size()};
}

void StringPool::Reset()
{
    blocks_.clear();
    used_ = kBlockSize;
}

}  // namespace tarvel::tree
