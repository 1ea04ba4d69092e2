#include "tree/key_hash.h"

#include <cstring>

namespace tarvel::tree {
namespace {

// Odd constants with their bits spread about (from the binary expansion of pi).
constexpr uint64_t kFirst = 0x243f6a8885a308d3;
constexpr uint64_t kSecond = 0x13198a2e03707344;
constexpr uint64_t kThird = 0xa4093822299f31d1;
constexpr uint64_t kFourth = 0x082efa98ec4e6c89;

uint64_t Word(const char* at)
{
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// The high and low halves of the full product, folded: every bit of each factor reaches many
// bits of the result.
uint64_t Fold(uint64_t a, uint64_t b)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

}  // namespace

uint32_t KeyHash(std::string_view key)
{
    const char* at = key.data();
    size_t left = key.size();
    uint64_t one = kFirst ^ key.size();
    uint64_t two = kSecond;
    for (; left >= 32; at += 32, left -= 32) {
        one = Fold(Word(at) ^ kThird, Word(at + 8) ^ one);
        two = Fold(Word(at + 16) ^ kFourth, Word(at + 24) ^ two);
    }
    if (left >= 16) {
        one = Fold(Word(at) ^ kThird, Word(at + 8) ^ one);
        at += 16;
        left -= 16;
    }
    // The last 0 to 15 bytes, in two words padded with zeros.
    char tail[16] = {};
    std::memcpy(tail, at, left);
    two = Fold(Word(tail) ^ kFourth, Word(tail + 8) ^ two);
    const uint64_t hash = Fold(one ^ kSecond, two ^ kFirst);
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}

}  // namespace tarvel::tree
