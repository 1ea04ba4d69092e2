// The nodes that have a key, found by a hash of the whole key: the index holds no key, only each
// node's slot beside its key's hash, so that a key the store does not keep as a string (one made
// from the parent's key) is found as fast as one it keeps. The caller tells whether a node found
// by its hash has the key looked for.
//
// An open-addressing table with linear probing: 8 bytes an entry, filled to four fifths at
// most; an entry that goes shifts the ones after it back, so that no probe meets a gap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tree/large_arrays.h"

namespace tarvel::tree {

class KeyIndex {
public:
    using Entry = uint32_t;  // what the index holds: node slots
    static constexpr Entry kNone = UINT32_MAX;

    // The entry of that hash for which hasKey(entry) is true, or kNone.
    template <class HasKey> Entry Find(uint32_t hash, HasKey hasKey) const
    {
        if (slots_.empty()) return kNone;
        for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
            const Slot& slot = slots_[at];
            if (slot.entry == kNone) return kNone;
            if (slot.hash == hash && hasKey(slot.entry)) return slot.entry;
        }
    }
    // Asks for the place where a look-up of that hash begins, to be read soon.
    void Prefetch(uint32_t hash) const
    {
        if (!slots_.empty()) __builtin_prefetch(&slots_[hash & mask_]);
    }
    // Adds an entry that the index does not hold yet.
    void Insert(uint32_t hash, Entry entry);
    // Takes out the entry, which the index holds with that hash.
    void Erase(uint32_t hash, Entry entry);
    // Forgets every entry and gives the memory back.
    void Clear();
    size_t Size() const { return size_; }

private:
    struct Slot {
        uint32_t hash = 0;
        Entry entry = kNone;
    };

    void Grow();

    LargeArray<Slot> slots_;  // a power of two of them, or none
    size_t mask_ = 0;
    size_t size_ = 0;
};

}  // namespace tarvel::tree
