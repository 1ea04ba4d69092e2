#include "tree/key_index.h"

#include <stdexcept>

namespace tarvel::tree {
namespace {

constexpr size_t kFirstSize = 64;

}  // namespace

void KeyIndex::Insert(uint32_t hash, Entry entry)
{
    if ((size_ + 1) * 5 > slots_.size() * 4) Grow();
    size_t at = hash & mask_;
    while (slots_[at].entry != kNone) at = (at + 1) & mask_;
    slots_[at] = Slot{hash, entry};
    ++size_;
}

void KeyIndex::Erase(uint32_t hash, Entry entry)
{
    size_t hole = hash & mask_;
    while (slots_[hole].entry != entry) {
        if (slots_[hole].entry == kNone) throw std::logic_error("no such entry in the key index");
        hole = (hole + 1) & mask_;
    }
    // An entry after the hole moves into it when the hole lies between the entry's own place
    // and where it stands: otherwise a probe from its own place would stop at the hole.
    for (size_t next = (hole + 1) & mask_; slots_[next].entry != kNone; next = (next + 1) & mask_) {
        const size_t home = slots_[next].hash & mask_;
        if (((next - home) & mask_) >= ((next - hole) & mask_)) {
            slots_[hole] = slots_[next];
            hole = next;
        }
    }
    slots_[hole] = Slot{};
    --size_;
}

void KeyIndex::Clear()
{
    LargeArray<Slot>().swap(slots_);
    mask_ = 0;
    size_ = 0;
}

void KeyIndex::Grow()
{
    const size_t size = slots_.empty() ? kFirstSize : 2 * slots_.size();
    if (size - 1 > UINT32_MAX) throw std::length_error("too many keys");
    LargeArray<Slot> old(size);
    old.swap(slots_);
    mask_ = size - 1;
    for (const Slot& slot : old) {
        if (slot.entry == kNone) continue;
        size_t at = slot.hash & mask_;
        while (slots_[at].entry != kNone) at = (at + 1) & mask_;
        slots_[at] = slot;
    }
}

}  // namespace tarvel::tree
