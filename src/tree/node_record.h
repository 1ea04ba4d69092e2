// What the store keeps of a node: the slot that names it, and the record the slot holds.
#pragma once

#include <cstdint>
#include <string_view>

#include "tree/child_lists.h"

namespace tarvel::tree {

// The slot of a node, stable for its lifetime; what the view's model keeps in its indexes.
using NodeId = uint32_t;
constexpr NodeId kNoNodeId = UINT32_MAX;

// A node's tag: "" (its children's subfolders not read yet), "E" (read), "X" (a file node).
enum class Tag : uint8_t { None, Explored, File };

constexpr std::string_view TagText(Tag tag)
{
    switch (tag) {
    case Tag::Explored: return "E";
    case Tag::File: return "X";
    case Tag::None: break;
    }
    return "";
}

// A node's slot: 40 bytes, its texts in the string pool and its children in the child lists.
struct NodeRecord {
    std::string_view Text() const { return {strings, textSize}; }
    bool HasKey() const { return keySize != 0; }
    // The key as stored after the text; empty when it is made (see KeyMaker).
    std::string_view StoredKey() const
    {
        return keySize && !madeKey ? std::string_view(strings + textSize, keySize)
                                   : std::string_view();
    }

    const char* strings = nullptr;  // the text, followed by the key when it is stored
    uint32_t textSize = 0;
    uint32_t keySize = 0;  // of the key, made or stored; 0: no key
    NodeId parent = kNoNodeId;
    uint32_t row = 0;       // position among the parent's children
    uint32_t position = 0;  // Index - 1
    uint32_t generation = 0;
    ChildLists::ListId children = ChildLists::kNoList;
    uint8_t image = 0;          // 0: none
    uint8_t selectedImage = 0;  // 0: none
    Tag tag = Tag::None;
    bool expanded : 1 = false;
    bool live : 1 = false;
    bool folderRead : 1 = false;
    // The key is the parent's key, the text and the separator, and is not stored.
    bool madeKey : 1 = false;
};
static_assert(sizeof(NodeRecord) <= 40, "a million nodes should take no more than 40 MB of slots");

}  // namespace tarvel::tree
