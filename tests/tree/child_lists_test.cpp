// The child lists: what each list holds through appends, erases and releases in any order, and
// how much of the shared array they take.
#include "tree/child_lists.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tarvel::tree {
namespace {

using Entries = std::vector<ChildLists::Entry>;

Entries Contents(const ChildLists& lists, ChildLists::ListId list)
{
    const auto entries = lists.Of(list);
    return Entries(entries.begin(), entries.end());
}

TEST(ChildLists, ListsFilledOneAfterTheOtherTakeNoMoreThanTheirEntries)
{
    ChildLists lists;
    std::vector<ChildLists::ListId> ids(1000, ChildLists::kNoList);
    uint32_t next = 0;
    for (size_t i = 0; i < ids.size(); ++i)
        for (size_t k = 0; k < 3 + i % 28; ++k) lists.Append(ids[i], next++);
    EXPECT_EQ(lists.ArraySize(), next);
    uint32_t expected = 0;
    for (size_t i = 0; i < ids.size(); ++i)
        for (const ChildLists::Entry entry : lists.Of(ids[i])) EXPECT_EQ(entry, expected++) << i;
    EXPECT_EQ(expected, next);
}

TEST(ChildLists, ListsGrowingInTurnStayWithinFourTimesTheirEntries)
{
    ChildLists lists;
    ChildLists::ListId a = ChildLists::kNoList, b = ChildLists::kNoList, c = ChildLists::kNoList;
    Entries expectedA, expectedB, expectedC;
    constexpr uint32_t kRounds = 50000;
    for (uint32_t i = 0; i < kRounds; ++i) {
        lists.Append(a, i);
        expectedA.push_back(i);
        lists.Append(b, i + kRounds);
        expectedB.push_back(i + kRounds);
        if (i % 7 == 0) {
            lists.Append(c, i);
            expectedC.push_back(i);
        }
    }
    EXPECT_EQ(Contents(lists, a), expectedA);
    EXPECT_EQ(Contents(lists, b), expectedB);
    EXPECT_EQ(Contents(lists, c), expectedC);
    const size_t entries = expectedA.size() + expectedB.size() + expectedC.size();
    EXPECT_LE(lists.ArraySize(), 4 * entries);
}

TEST(ChildLists, NoListIsEmptyAndAnErasedEntryClosesTheGap)
{
    ChildLists lists;
    EXPECT_TRUE(lists.Of(ChildLists::kNoList).empty());
    lists.Release(ChildLists::kNoList);  // nothing to forget
    ChildLists::ListId list = ChildLists::kNoList;
    for (uint32_t i = 1; i <= 5; ++i) lists.Append(list, i);
    lists.Erase(list, 0);
    lists.Erase(list, 3);
    lists.Erase(list, 1);
    EXPECT_EQ(Contents(lists, list), (Entries{2, 4}));
    lists.Erase(list, 1);
    lists.Erase(list, 0);
    EXPECT_TRUE(lists.Of(list).empty());
    lists.Append(list, 9);
    EXPECT_EQ(Contents(lists, list), Entries{9});
}

// Random appends, erases and releases over many lists, checked against plain vectors; the
// releases make the array pack itself again and again.
TEST(ChildLists, AnyMixOfChangesKeepsEveryListAsAPlainVectorWouldBe)
{
    std::mt19937 random(20240601);
    ChildLists lists;
    std::vector<ChildLists::ListId> ids(64, ChildLists::kNoList);
    std::vector<Entries> expected(ids.size());
    uint32_t next = 0;
    for (int step = 0; step < 200000; ++step) {
        const size_t i = random() % ids.size();
        const unsigned what = random() % 100;
        if (what < 80) {
            const unsigned run = 1 + random() % 8;
            for (unsigned k = 0; k < run; ++k, ++next) {
                lists.Append(ids[i], next);
                expected[i].push_back(next);
            }
        } else if (what < 95) {
            if (expected[i].empty()) continue;
            const auto at = static_cast<uint32_t>(random() % expected[i].size());
            lists.Erase(ids[i], at);
            expected[i].erase(expected[i].begin() + at);
        } else {
            lists.Release(ids[i]);
            ids[i] = ChildLists::kNoList;
            expected[i].clear();
        }
        if (step % 997 == 0) {
            for (size_t j = 0; j < ids.size(); ++j) {
                ASSERT_EQ(Contents(lists, ids[j]), expected[j]) << step;
            }
        }
    }
    for (size_t j = 0; j < ids.size(); ++j) EXPECT_EQ(Contents(lists, ids[j]), expected[j]);
}

TEST(ChildLists, ReleasedListsGiveTheirRoomBack)
{
    ChildLists lists;
    std::vector<ChildLists::ListId> ids(2000, ChildLists::kNoList);
    Entries rounds;
    // In turn, so that lists move and leave runs behind.
    for (uint32_t round = 0; round < 40; ++round) {
        for (auto& id : ids) lists.Append(id, round);
        rounds.push_back(round);
    }
    ASSERT_GE(lists.ArraySize(), 80000u);
    for (size_t i = 1; i < ids.size(); ++i) lists.Release(ids[i]);
    EXPECT_EQ(Contents(lists, ids[0]), rounds);
    EXPECT_LT(lists.ArraySize(), 8192u);
    lists.Clear();
    EXPECT_EQ(lists.ArraySize(), 0u);
}

// A list whose entries were all erased keeps an empty run. Packing puts it after the runs before
// it, and releasing the last of those shrinks the array below its start. Growing the emptied list
// then, or packing the array again, must name no entry past the array's end (the standard
// library's debug mode aborts on an iterator formed there).
class EmptiedList : public ::testing::Test {
protected:
    // The first list with one entry, a big list, then the emptied one, left beyond the end.
    EmptiedList()
    {
        lists.Append(first, 0);
        for (uint32_t i = 0; i < 20000; ++i) lists.Append(big, i);
        lists.Append(emptied, 1);
        lists.Erase(emptied, 0);
        ChildLists::ListId unused = ChildLists::kNoList, after = ChildLists::kNoList;
        for (uint32_t i = 0; i < 30000; ++i) lists.Append(unused, i);
        lists.Append(after, 2);
        lists.Release(unused);  // most of the array unused: it is packed
        lists.Release(after);
        lists.Release(big);  // the last run now: the array shrinks below the emptied one
        EXPECT_EQ(lists.ArraySize(), 1u);
    }
    ChildLists lists;
    ChildLists::ListId first = ChildLists::kNoList, big = ChildLists::kNoList,
                       emptied = ChildLists::kNoList;
};

TEST_F(EmptiedList, GrowsAgainFromBeyondTheEnd)
{
    lists.Append(emptied, 7);
    lists.Append(emptied, 8);
    EXPECT_EQ(Contents(lists, emptied), (Entries{7, 8}));
    EXPECT_EQ(Contents(lists, first), Entries{0});
}

TEST_F(EmptiedList, IsPackedAgainFromBeyondTheEnd)
{
    ChildLists::ListId moving = ChildLists::kNoList, last = ChildLists::kNoList;
    for (uint32_t i = 0; i < 10000; ++i) lists.Append(moving, i);
    lists.Append(last, 3);
    lists.Release(moving);  // packs, the array still shorter than where the emptied run starts
    lists.Append(emptied, 9);
    EXPECT_EQ(Contents(lists, emptied), Entries{9});
    EXPECT_EQ(Contents(lists, first), Entries{0});
    EXPECT_EQ(Contents(lists, last), Entries{3});
}

}  // namespace
}  // namespace tarvel::tree
