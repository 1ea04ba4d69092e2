// The key index's hash: every byte of a key counts, wherever it lies (the 32-byte steps, the
// 16-byte step, the padded tail), the same bytes hash alike wherever they sit in memory, and
// paths that share long beginnings spread over the 32 bits as a random hash would.
#include "tree/key_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace tarvel::tree {
namespace {

TEST(KeyHash, EveryByteOfEveryLengthCounts)
{
    for (size_t length = 0; length <= 100; ++length) {
        std::string base;
        for (size_t i = 0; i < length; ++i) base += static_cast<char>('a' + i % 26);
        std::unordered_set<uint32_t> seen{KeyHash(base)};
        for (size_t at = 0; at < length; ++at)
            for (const char other : {'\0', 'A', '\xff'}) {
                std::string changed = base;
                changed[at] = other;
                EXPECT_TRUE(seen.insert(KeyHash(changed)).second)
                    << "length " << length << ", byte " << at;
            }
        // A zero byte more at the end is another key, not the same one padded.
        EXPECT_TRUE(seen.insert(KeyHash(base + '\0')).second) << "length " << length;
    }
}

TEST(KeyHash, TheSameBytesHashAlikeWhereverTheyLie)
{
    const std::string bytes = "/media/user/disk/" + std::string(300, 'x') + "/the end/";
    const uint32_t hash = KeyHash(bytes);
    for (size_t shift = 1; shift < 16; ++shift) {
        const std::string placed = std::string(shift, '#') + bytes;
        EXPECT_EQ(KeyHash(std::string_view(placed).substr(shift)), hash) << shift;
    }
}

TEST(KeyHash, PathsWithLongCommonBeginningsCollideNoMoreThanRandomHashes)
{
    // 200,000 keys of 40 to 1,100 bytes in a deep made-up tree: a random 32-bit hash would
    // give about five pairs alike.
    std::unordered_map<uint32_t, int> counts;
    std::string path = "/";
    int collisions = 0;
    for (int i = 0; i < 200'000; ++i) {
        if (path.size() > 1000) path = "/";
        path += "folder " + std::to_string(i % 97) + "/";
        const std::string key = path + "name " + std::to_string(i) + "/";
        collisions += counts[KeyHash(key)]++ > 0;
    }
    EXPECT_LE(collisions, 25);
}

}  // namespace
}  // namespace tarvel::tree
