#include "tree/child_lists.h"

#include <algorithm>
#include <stdexcept>

namespace tarvel::tree {
namespace {

// Packing pays only once the runs left behind are worth a new array.
constexpr size_t kLeastUnusedToPack = 4096;

}  // namespace

std::span<const ChildLists::Entry> ChildLists::Of(ListId list) const
{
    if (list == kNoList) return {};
    const Run& run = runs_[list];
    if (run.size == 0) return {};
    return {entries_.data() + run.start, run.size};
}

void ChildLists::Append(ListId& list, Entry entry)
{
    if (list == kNoList) {
        if (!freeIds_.empty()) {
            list = freeIds_.back();
            freeIds_.pop_back();
        } else {
            if (runs_.size() >= kNoList) throw std::length_error("too many child lists");
            list = static_cast<ListId>(runs_.size());
            runs_.emplace_back();
        }
        // An empty run at the end of the array: the list grows in place from there.
        runs_[list] = Run{static_cast<uint32_t>(entries_.size()), 0, 0};
    }
    Run& run = runs_[list];
    if (run.size < run.capacity) {
        entries_[run.start + run.size] = entry;
    } else if (run.start + run.capacity == entries_.size()) {  // the last run grows in place
        if (entries_.size() >= UINT32_MAX) throw std::length_error("too many children");
        entries_.push_back(entry);
        ++run.capacity;
        ++inUse_;
    } else {
        GrowElsewhere(run);
        entries_[run.start + run.size] = entry;
    }
    ++run.size;
}

void ChildLists::GrowElsewhere(Run& run)
{
    PackIfMostlyUnused();
    if (run.start + run.capacity == entries_.size()) {  // packing left the run last
        entries_.emplace_back();
        ++run.capacity;
        ++inUse_;
        return;
    }
    const size_t capacity = std::max<size_t>(4, 2 * size_t{run.size});
    const size_t start = entries_.size();
    if (start + capacity > UINT32_MAX) throw std::length_error("too many children");
    entries_.resize(start + capacity);
    // An emptied run may start past the array's end, which shrank below it: no entry to name.
    if (run.size > 0)
        std::copy_n(entries_.begin() + run.start, run.size,
                    entries_.begin() + static_cast<ptrdiff_t>(start));
    inUse_ += capacity - run.capacity;
    run.start = static_cast<uint32_t>(start);
    run.capacity = static_cast<uint32_t>(capacity);
}

void ChildLists::PackIfMostlyUnused()
{
    const size_t unused = entries_.size() - inUse_;
    if (unused < kLeastUnusedToPack || unused <= inUse_) return;
    size_t used = 0;
    for (const Run& run : runs_) used += run.size;
    std::vector<Entry> packed;
    packed.reserve(used);
    // Each list keeps just its entries; the next to grow moves to the end again.
    for (Run& run : runs_) {
        const auto start = static_cast<uint32_t>(packed.size());
        if (run.size > 0) {
            const auto from = entries_.begin() + run.start;
            packed.insert(packed.end(), from, from + run.size);
        }
        run.start = start;
        run.capacity = run.size;
    }
    entries_.swap(packed);
    inUse_ = used;
}

void ChildLists::Erase(ListId list, uint32_t position)
{
    Run& run = runs_[list];
    const auto first = entries_.begin() + run.start;
    std::copy(first + position + 1, first + run.size, first + position);
    --run.size;
}

void ChildLists::Release(ListId list)
{
    if (list == kNoList) return;
    Run& run = runs_[list];
    inUse_ -= run.capacity;
    if (run.capacity > 0 && run.start + run.capacity == entries_.size()) entries_.resize(run.start);
    run = Run{};
    freeIds_.push_back(list);
    PackIfMostlyUnused();
}

void ChildLists::Reserve(size_t entries) { entries_.reserve(entries_.size() + entries); }

void ChildLists::Clear()
{
    std::vector<Entry>().swap(entries_);
    std::vector<Run>().swap(runs_);
    std::vector<ListId>().swap(freeIds_);
    inUse_ = 0;
}

}  // namespace tarvel::tree
