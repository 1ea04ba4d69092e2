// The children of every node, each node's as one run of slots in a single shared array.
//
// A node with children holds the number of its list; a node without holds none and costs nothing
// here. A list grows in place while it is the last run of the array, which is how a catalogue or
// a folder reading adds nodes: all of one parent's children, then all of the next parent's.
// A list that must grow elsewhere moves to the end with room to double, and the run it leaves is
// given back once the runs left behind outweigh those in use, by packing the array again.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tarvel::tree {

class ChildLists {
public:
    using Entry = uint32_t;  // what a list holds: node slots
    using ListId = uint32_t;
    static constexpr ListId kNoList = UINT32_MAX;

    // The entries of the list, in order; empty for kNoList. Valid until the lists next change.
    std::span<const Entry> Of(ListId list) const;
    // Appends to the list, starting a list when it is kNoList.
    void Append(ListId& list, Entry entry);
    // Takes the entry at that position out, closing the gap.
    void Erase(ListId list, uint32_t position);
    // Forgets the list (kNoList is no list to forget); its number may be handed out again.
    void Release(ListId list);
    // Room for that many more entries in lists that grow in place.
    void Reserve(size_t entries);
    // Forgets every list and gives the memory back.
    void Clear();

    // The size of the shared array, runs left behind included.
    size_t ArraySize() const { return entries_.size(); }

private:
    struct Run {
        uint32_t start = 0;
        uint32_t size = 0;
        uint32_t capacity = 0;
    };

    // Makes room for one more entry in a full run that is not the last: moves it to the end with
    // room to double, unless packing the array first leaves it last.
    void GrowElsewhere(Run& run);
    void PackIfMostlyUnused();

    std::vector<Entry> entries_;
    std::vector<Run> runs_;        // by list number
    std::vector<ListId> freeIds_;  // numbers of forgotten lists
    size_t inUse_ = 0;             // the capacities of the live lists, summed
};

}  // namespace tarvel::tree
