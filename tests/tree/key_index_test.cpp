// The key index: every entry found by its hash and no other, through inserts and erases in any
// order, with hashes that collide, that share their low bits and that wrap round the table's end.
#include "tree/key_index.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace tarvel::tree {
namespace {

using Entry = KeyIndex::Entry;

Entry FindEntry(const KeyIndex& index, uint32_t hash, Entry wanted)
{
    return index.Find(hash, [wanted](Entry entry) { return entry == wanted; });
}

TEST(KeyIndex, EveryEntryIsFoundByItsHashThroughInsertsAndErasesInAnyOrder)
{
    std::mt19937 random(17);
    KeyIndex index;
    std::map<Entry, uint32_t> held;  // entry -> hash
    std::map<Entry, uint32_t> gone;  // entry -> the hash it had when it was erased
    constexpr Entry kEntries = 3000;
    // Few hashes, so that runs form: the low ones and the highest, whose probes wrap round.
    const auto someHash = [&] {
        const uint32_t low = random() % 300;
        return random() % 4 == 0 ? UINT32_MAX - low : low;
    };
    const auto check = [&](int step) {
        ASSERT_EQ(index.Size(), held.size()) << step;
        for (Entry entry = 0; entry < kEntries; ++entry) {
            if (const auto found = held.find(entry); found != held.end()) {
                ASSERT_EQ(FindEntry(index, found->second, entry), entry)
                    << step << " entry " << entry;
            } else if (const auto erased = gone.find(entry); erased != gone.end()) {
                ASSERT_EQ(FindEntry(index, erased->second, entry), KeyIndex::kNone)
                    << step << " entry " << entry;
            }
        }
    };
    for (int step = 0; step < 40000; ++step) {
        const Entry entry = random() % kEntries;
        // Mostly inserts early on, so that the table grows through several sizes, then both.
        const bool insert = !held.contains(entry) && (step < 10000 || random() % 2 == 0);
        if (insert) {
            const uint32_t hash = someHash();
            index.Insert(hash, entry);
            held.emplace(entry, hash);
            gone.erase(entry);
        } else if (const auto found = held.find(entry); found != held.end()) {
            index.Erase(found->second, entry);
            gone[entry] = found->second;
            held.erase(found);
        }
        if (step % 2000 == 0) check(step);
    }
    check(-1);
    for (const auto& [entry, hash] : held) index.Erase(hash, entry);
    EXPECT_EQ(index.Size(), 0u);
    EXPECT_EQ(FindEntry(index, 7, 7), KeyIndex::kNone);
}

TEST(KeyIndex, ClearForgetsEveryEntry)
{
    KeyIndex index;
    for (Entry entry = 0; entry < 100; ++entry) index.Insert(entry * 7, entry);
    index.Clear();
    EXPECT_EQ(index.Size(), 0u);
    for (Entry entry = 0; entry < 100; ++entry)
        EXPECT_EQ(FindEntry(index, entry * 7, entry), KeyIndex::kNone);
    index.Insert(14, 2);
    EXPECT_EQ(FindEntry(index, 14, 2), 2u);
}

}  // namespace
}  // namespace tarvel::tree
