// The hash the key index files keys by. A folder's key is its whole path, a thousand bytes and
// more deep in a tree, and every node added and every key looked up hashes one: the bytes are
// taken sixteen at a time in two independent lanes, each step one 64 × 64 → 128-bit multiply
// folded to 64 bits, instead of the standard library's eight bytes a step in one chain.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvel::tree {

uint32_t KeyHash(std::string_view key);

}  // namespace tarvel::tree
