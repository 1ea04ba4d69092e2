#include "tree/key_maker.h"

#include <algorithm>

namespace tarvel::tree {

std::string_view KeyMaker::Make(std::span<const NodeRecord> records, NodeId id, char separator,
                                uint64_t keyChanges)
{
    if (changes_ != keyChanges) {
        chain_.clear();
        sizes_.clear();
        changes_ = keyChanges;
    }
    const uint32_t size = records[id].keySize;
    // Up from the node to the nearest one whose key the buffer holds, or to the stored key that
    // begins them all.
    // The key sizes shrink on the way up, so the place in the chain of the same size only moves
    // down the chain with them.
    up_.clear();
    size_t kept = sizes_.size();  // of the chain, the nodes whose keys stay in the buffer
    for (NodeId at = id;;) {
        const NodeRecord& record = records[at];
        while (kept > 0 && sizes_[kept - 1] > record.keySize) --kept;
        if (kept > 0 && sizes_[kept - 1] == record.keySize && chain_[kept - 1] == at) break;
        up_.push_back(at);
        // The texts are read on the way down: asked for now, they come in while the walk goes up.
        __builtin_prefetch(record.strings);
        if (!record.madeKey) {
            kept = 0;
            break;
        }
        at = record.parent;
    }
    chain_.resize(kept);
    sizes_.resize(kept);
    if (bytes_.size() < size) bytes_.resize(size);
    char* const key = bytes_.data();
    // Down again, writing each key's end after its parent's: a stored key whole, a made one as
    // its text and the separator.
    for (auto at = up_.rbegin(); at != up_.rend(); ++at) {
        const NodeRecord& record = records[*at];
        if (record.madeKey) {
            const size_t textAt = record.keySize - record.textSize - 1;
            std::copy_n(record.strings, record.textSize, key + textAt);  // no bytes from no text
            key[record.keySize - 1] = separator;
        } else {
            std::copy_n(record.StoredKey().data(), record.keySize, key);
        }
        chain_.push_back(*at);
        sizes_.push_back(record.keySize);
    }
    return {key, size};
}

}  // namespace tarvel::tree
