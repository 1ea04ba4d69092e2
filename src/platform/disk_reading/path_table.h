// Items found by the path they hold, for a table of at most some thousand that changes at every
// folder read: slots in one array, probed one after another, each with the hash of its item's
// path, so that a look-up reads a cache line of hashes and compares a path only where the hash is
// the one looked for. A removal moves the items after it back into the gap (nothing is ever marked
// as removed), and nothing is allocated while the table keeps under half full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/disk_reading/folder_entries.h"

namespace tarvel::platform {

// Item has a `path` member that stays as it is while the item is in the table. The table holds
// the items' addresses and owns none: it changes no count of their owners as they come and go.
template <class Item> class PathTable {
public:
    using Pointer = Item*;

    // The item with the path, or null.
    Pointer Find(std::string_view path) const
    {
        if (size_ == 0) return nullptr;
        const uint64_t hash = HashOf(path);
        for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
            const Slot& slot = slots_[at];
            if (!slot.item) return nullptr;
            if (slot.hash == hash && slot.item->path == path) return slot.item;
        }
    }

    // False, and the table as it was, when an item with the same path is in it.
    bool Insert(Pointer item) { return Insert(item, item->path); }
    // The same, with the item's path read from a copy of it: one the caller has just used is in
    // its cache, where the item's own may have been written a moment ago or last read elsewhere.
    bool Insert(Pointer item, std::string_view path)
    {
        if ((size_ + 1) * 2 > slots_.size()) Grow();
        const uint64_t hash = HashOf(path);
        size_t at = hash & mask_;
        for (; slots_[at].item; at = (at + 1) & mask_)
            if (slots_[at].hash == hash && slots_[at].item->path == path) return false;
        slots_[at] = {hash, item};
        ++size_;
        return true;
    }

    // Takes the item with the path out of the table; null when there is none.
    Pointer Remove(std::string_view path)
    {
        if (size_ == 0) return nullptr;
        const uint64_t hash = HashOf(path);
        size_t at = hash & mask_;
        for (; slots_[at].item; at = (at + 1) & mask_)
            if (slots_[at].hash == hash && slots_[at].item->path == path) break;
        return RemoveAt(at);
    }

    // Takes out the item itself: found by its address, no path compared; null when it is not in.
    Pointer Remove(const Item* item)
    {
        if (size_ == 0) return nullptr;
        size_t at = HashOf(item->path) & mask_;
        for (; slots_[at].item; at = (at + 1) & mask_)
            if (slots_[at].item == item) break;
        return RemoveAt(at);
    }

    // The items whose paths the test accepts.
    template <class Test> std::vector<Pointer> Select(Test accepts) const
    {
        std::vector<Pointer> selected;
        for (const Slot& slot : slots_)
            if (slot.item && accepts(std::string_view(slot.item->path)))
                selected.push_back(slot.item);
        return selected;
    }

    size_t Size() const { return size_; }
    void Clear()
    {
        slots_.clear();
        mask_ = 0;
        size_ = 0;
    }

private:
    struct Slot {
        uint64_t hash = 0;
        Pointer item = nullptr;
    };

    static uint64_t HashOf(std::string_view path) { return PathTailHash()(path); }

    Pointer RemoveAt(size_t at)
    {
        const Pointer removed = std::exchange(slots_[at].item, nullptr);
        if (!removed) return nullptr;
        --size_;
        // Each item after the gap that may not be passed over moves into it: one whose home slot
        // lies, going round, no later than the gap.
        for (size_t gap = at, next = (at + 1) & mask_; slots_[next].item;
             next = (next + 1) & mask_) {
            const size_t home = slots_[next].hash & mask_;
            if (((next - home) & mask_) >= ((next - gap) & mask_)) {
                slots_[gap] = std::exchange(slots_[next], Slot{});
                gap = next;
            }
        }
        return removed;
    }

    void Grow()
    {
        std::vector<Slot> old = std::move(slots_);
        slots_ = std::vector<Slot>(old.empty() ? 2048 : old.size() * 2);
        mask_ = slots_.size() - 1;
        for (Slot& slot : old) {
            if (!slot.item) continue;
            size_t at = slot.hash & mask_;
            while (slots_[at].item) at = (at + 1) & mask_;
            slots_[at] = slot;
        }
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t size_ = 0;
};

}  // namespace tarvel::platform
