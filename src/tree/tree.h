// The catalogue tree: an ordered forest of nodes with 1-based indexes in order of addition.
//
// Who talks to it, and how:
//
//   the window's procedures  --Add / Remove / Clear, node fields-->  NodeCollection
//   NodeCollection  --TreeEvents (Expand, Collapse, AfterLabelEdit)-->  the window's handlers
//   NodeCollection  --TreeObserver (added, removing, reset, changed)-->  the view's model
//   the view's model, the search, the writer  --SlotView (ChildAt, ParentOf, texts)-->  the slots
//
// Nodes live in slots; a Node is a checked handle (slot and generation), so a handle to a node
// that was removed, or to no node at all, fails on every read instead of dangling. Every failure
// of an operation changes nothing and is reported to the caller: Add and Item give a null Node,
// Remove and the setters give false, and a read through a null or removed Node throws NoNode.
//
// A folder's key is its parent's key, its own text and the separator. Such a key is not stored:
// Add sees that the bytes given are made so and marks the node, and Key() makes the bytes again
// from the parent's key and the text. Every other key is stored as given. Before a node's text or
// key changes, the keys made from them (its own, its children's) are stored as they stand, so
// that no other node's key changes. Keys are found by a hash of the whole key, checked against
// the node's key a level at a time (or whole, when Key() has it made), never built for a
// search.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tree/child_lists.h"
#include "tree/image_numbers.h"
#include "tree/key_index.h"
#include "tree/key_maker.h"
#include "tree/large_arrays.h"
#include "tree/node_record.h"
#include "tree/string_pool.h"

namespace tarvel::tree {

class NodeCollection;

// Reading a member through no node, or through a node that has been removed.
class NoNode : public std::runtime_error {
public:
    NoNode() : std::runtime_error("no node") {}
};

class Node {
public:
    Node() = default;

    // True while the handle names a node of the tree.
    explicit operator bool() const;
    bool operator==(const Node& other) const = default;

    int32_t Index() const;
    std::string_view Text() const;  // valid until the tree next changes
    // Empty: no key. A key made from the parent's is built in a buffer of the tree, so the view
    // lives until the next Key() or KeyOf() of any node of this tree, or until the tree next
    // changes; copy it to keep it longer. FindKey, Add and SetKey take such a view.
    std::string_view Key() const;
    bool HasKey() const;  // without building the key
    // False when another node has the key already; "" removes the key. The children's keys
    // made from the old one are stored first, unchanged.
    bool SetKey(std::string_view key) const;
    Tag GetTag() const;
    void SetTag(Tag tag) const;
    // Whether the node's own folder has been read, its subfolders added below it: a mark kept in
    // memory only, never saved. Set by every read of the folder, also one that found nothing.
    bool FolderRead() const;
    void MarkFolderRead() const;
    int Image() const;
    // False when the number names no picture of the tree's picture list.
    bool SetImage(int image) const;
    std::optional<int> SelectedImage() const;
    bool Expanded() const;
    // Expanding or collapsing raises Expand or Collapse, once per change. A node without
    // children is not expanded: it stays collapsed and raises nothing.
    void SetExpanded(bool expanded) const;
    bool Selected() const;
    void SetSelected(bool selected) const;
    // The texts from the top-level node down to this one, joined by the path separator.
    std::string FullPath() const;
    // The parent, the first child or the next sibling; a null Node when there is none.
    Node Parent() const;
    Node Child() const;
    Node Next() const;
    // Expands every closed ancestor, top-level first, and asks the view to scroll to the node.
    void EnsureVisible() const;

    NodeId Id() const { return id_; }

private:
    friend class NodeCollection;
    Node(NodeCollection* nodes, NodeId id, uint32_t generation, uint32_t epoch)
        : nodes_(nodes), id_(id), generation_(generation), epoch_(epoch)
    {
    }
    // Throws NoNode unless the handle names a node of the tree.
    void ThrowIfNoNode() const;
    // A node handle is like a pointer: a const handle still changes the node it names.
    NodeRecord& Record() const;

    NodeCollection* nodes_ = nullptr;
    NodeId id_ = kNoNodeId;
    uint32_t generation_ = 0;  // of the slot: counts the nodes it held since the last Clear
    uint32_t epoch_ = 0;       // of the collection: counts its Clears
};

// Names an existing node for Add: by key, by index, or as the node itself.
class Relative {
public:
    static Relative None() { return Relative(std::monostate{}); }
    static Relative ByKey(std::string_view key) { return Relative(key); }
    static Relative ByIndex(int32_t index) { return Relative(index); }
    static Relative Of(Node node) { return Relative(node); }

private:
    friend class NodeCollection;
    using Value = std::variant<std::monostate, std::string_view, int32_t, Node>;
    explicit Relative(Value value) : value_(value) {}
    Value value_;
};

// The only relationship the system uses: the new node becomes the relative's last child.
constexpr int tvwChild = 4;

enum class AddError { None, KeyInUse, NoRelative, NoPicture, BadRelationship };

struct AddResult {
    Node node;  // null when the add failed
    AddError error = AddError::None;
    explicit operator bool() const { return error == AddError::None; }
};

// The events the tree raises to the window.
struct TreeEvents {
    std::function<void(Node)> Expand;
    std::function<void(Node)> Collapse;
    std::function<void(Node)> AfterLabelEdit;
};

// What the view's model is told. Additions always append a node as the last child of its
// parent (or the last top-level node), so that the model can batch runs of them.
class TreeObserver {
public:
    virtual ~TreeObserver() = default;
    virtual void NodeAdded(NodeId node, NodeId parent) = 0;
    virtual void NodeRemoving(NodeId node) = 0;  // with its descendants; the tree is unchanged yet
    virtual void NodeRemoved(NodeId node, NodeId parent, uint32_t row) = 0;
    virtual void ClearStarting() = 0;
    virtual void ClearDone() = 0;
    virtual void NodeChanged(NodeId node) = 0;  // text or pictures
    virtual void ExpandedChanged(NodeId node, bool expanded) = 0;
    virtual void SelectionChanged(NodeId previous, NodeId current) = 0;
    virtual void ScrollTo(NodeId node) = 0;
};

// A key and its hash, as ExpectKey made it, for the Add of that key: valid while the key's bytes
// stand unchanged.
class ExpectedKey {
public:
    std::string_view Key() const { return key_; }

private:
    friend class NodeCollection;
    ExpectedKey(std::string_view key, uint32_t hash) : key_(key), hash_(hash) {}
    std::string_view key_;
    uint32_t hash_;
};

class NodeCollection {
public:
    explicit NodeCollection(int pictureCount = kPictureCount, char pathSeparator = '\\');
    NodeCollection(const NodeCollection&) = delete;
    NodeCollection& operator=(const NodeCollection&) = delete;

    int32_t Count() const { return static_cast<int32_t>(order_.size()); }
    // The node with that index, 1 to Count(); a null Node otherwise.
    Node Item(int64_t index);
    // relationship is tvwChild, or 0 together with Relative::None() for a top-level node.
    AddResult Add(Relative relative = Relative::None(), int relationship = 0,
                  std::optional<std::string_view> key = std::nullopt, std::string_view text = {},
                  std::optional<int> image = std::nullopt,
                  std::optional<int> selectedImage = std::nullopt);
    // Add with a key ExpectKey readied, which is not hashed again.
    AddResult Add(Relative relative, int relationship, ExpectedKey key, std::string_view text,
                  std::optional<int> image = std::nullopt,
                  std::optional<int> selectedImage = std::nullopt);
    // Makes room for that many nodes in all: adding up to that many then moves no slot and
    // allocates nothing for the order of addition, nor for the lists of children while each
    // parent's children come one after another. Changes no node, Count() or the number of
    // slots. Throws std::bad_alloc or std::length_error, the tree unchanged, when the memory
    // cannot be had.
    void Reserve(size_t count);
    // Removes the node and its descendants; false when the index names no node.
    bool Remove(int64_t index);
    void Clear();
    // How many nodes Remove and Clear have taken away in all: a walk by index that lets events
    // run learns from it how far removals may have moved its place.
    uint64_t RemovedSoFar() const { return removedSoFar_; }
    // How many keys the key index holds: one for each node that has a key, and no more.
    size_t KeyCount() const { return keys_.Size(); }
    // Grows with every change that can change the bytes of a key (a text or key edited, a node
    // removed, Clear): a key copied while it stood is the node's key for as long as it does.
    uint64_t KeyChanges() const { return keyChanges_; }

    // Readies the look-up of a key soon to be added or found: a caller with many keys at hand
    // asks for the places of the next ones while it adds the first, so that the key index,
    // larger than the caches in a big tree, is read from memory for many at a time. The key
    // comes back with its hash, for its Add.
    ExpectedKey ExpectKey(std::string_view key) const;
    // Readies the making of the keys of the nodes in the slots, soon asked for in that order
    // (KeyOf). Each key is made from the node's ancestors, and a walk up a deep tree for one node
    // waits on memory at every step; this walks up from all of them at once, a step at a time,
    // so that the reads of each step are waited for together.
    void ExpectKeysOf(std::span<const NodeId> ids) const;

    // The tree's selected node, or a null Node.
    Node SelectedItem();
    // The node that has the key, or a null Node.
    Node FindKey(std::string_view key);

    // Fixed for the tree's life: the keys made from their parents' hold it.
    char PathSeparator() const { return separator_; }
    int PictureCount() const { return pictureCount_; }

    TreeEvents Events;
    void SetObserver(TreeObserver* observer) { observer_ = observer; }

    // Unchecked look-ups by slot, for a walk that takes handles of the nodes it visits (a walk
    // that reads the slots alone has SlotView): the slot of the node with that index, 1 to
    // Count(), and the key of the node in a slot, as Node::Key() gives it and for as long.
    NodeId IdAt(int32_t index) const { return order_[static_cast<size_t>(index - 1)]; }
    std::string_view KeyOf(NodeId id) const { return KeyOf(id, ownKeys_); }
    // Key() of the node, made from a copy of its key taken while KeyChanges() stood as it stands
    // now, which the caller vouches for: no walk up the tree to make it again. A copy that cannot
    // be the key (of another size, or not ending in the node's text) is not used.
    std::string_view HeldKeyOf(NodeId id, std::string_view copy) const;
    // The same bytes made in the maker's buffer: the view lives until the maker's next key or
    // the tree's next change.
    std::string_view KeyOf(NodeId id, KeyMaker& maker) const
    {
        const NodeRecord& record = records_[id];
        if (!record.madeKey) return record.StoredKey();
        return maker.Make(records_, id, separator_, keyChanges_);
    }
    // The record in a slot as the store keeps it, for checks of the store's own bookkeeping.
    const NodeRecord& RecordOf(NodeId id) const { return records_[id]; }
    // The node in a slot; a null Node for a free slot or none.
    Node Handle(NodeId id);
    // The text the user typed in place; raises AfterLabelEdit. Text that is the node's own, byte
    // for byte, changes nothing and raises nothing, as a cancelled edit does.
    void EditLabel(NodeId id, std::string_view text);
    // The view's own selection, followed without any event.
    void FollowSelection(NodeId id);

private:
    friend class Node;
    friend class SlotView;

    std::span<const NodeId> ChildrenOf(NodeId parent) const;
    NodeId ChildAt(NodeId parent, size_t row) const;
    ChildLists::ListId& ListOf(NodeId parent);
    bool IsLive(NodeId id, uint32_t generation, uint32_t epoch) const;
    // Something that can change a key's bytes happened: every maker starts again.
    void KeysChanged() { ++keyChanges_; }
    // The slot of the node whose key it is, or kNoNodeId.
    NodeId Find(std::string_view key, uint32_t hash) const;
    // Whether the node's key is those bytes, compared a level at a time, or whole when the buffer
    // of made keys holds it; "" for no key.
    bool HasTheKey(NodeId id, std::string_view key) const;
    // Whether the key given for a new child of the parent, with that text, is the one made from
    // the parent's.
    bool IsMadeKey(NodeId parent, std::string_view key, std::string_view text) const;
    // Stores the keys the node's children make from its own, as they stand.
    void StoreChildKeys(NodeId id);
    void ForgetKey(NodeId id);
    void ReplaceKey(NodeId id, std::string_view key, uint32_t hash);
    bool ValidPicture(int number) const { return IsPictureNumber(number, pictureCount_); }
    std::optional<NodeId> Resolve(const Relative& relative);
    NodeId NewSlot();
    void CollectSubtree(NodeId id, std::vector<NodeId>& out) const;
    void FreeSlot(NodeId id);
    void SetSelection(NodeId id);
    void Changed(NodeId id) const;

    LargeArray<NodeRecord> records_;
    std::vector<NodeId> freeSlots_;
    std::vector<NodeId> order_;  // index - 1 -> slot
    ChildLists children_;
    ChildLists::ListId roots_ = ChildLists::kNoList;
    KeyIndex keys_;
    StringPool strings_;
    // Key()'s maker. A folder read looks its folder's key up again and again, just after the
    // key was made to point the lister at the folder: a key it holds is compared whole.
    mutable KeyMaker ownKeys_;
    uint64_t keyChanges_ = 1;  // makers begin at 0: none holds a key at first
    NodeId selected_ = kNoNodeId;
    uint32_t epoch_ = 0;
    uint64_t removedSoFar_ = 0;
    int pictureCount_;
    const char separator_;
    TreeObserver* observer_ = nullptr;
};

// The tree-view control: its node collection and its selected node.
struct Tree {
    explicit Tree(int pictureCount = kPictureCount, char pathSeparator = '\\')
        : Nodes(pictureCount, pathSeparator)
    {
    }
    NodeCollection Nodes;
    Node SelectedItem() { return Nodes.SelectedItem(); }
};

}  // namespace tarvel::tree
