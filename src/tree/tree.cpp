#include "tree/tree.h"

#include <algorithm>
#include <array>

#include "tree/key_hash.h"

namespace tarvel::tree {
namespace {

static_assert(KeyIndex::kNone == kNoNodeId, "the key index holds node slots");

uint32_t HashOf(std::string_view key) { return KeyHash(key); }

}  // namespace

// --- Node -------------------------------------------------------------------------------------

Node::operator bool() const { return nodes_ && nodes_->IsLive(id_, generation_, epoch_); }

void Node::ThrowIfNoNode() const
{
    if (!*this) throw NoNode();
}

NodeRecord& Node::Record() const
{
    ThrowIfNoNode();
    return nodes_->records_[id_];
}

int32_t Node::Index() const { return static_cast<int32_t>(Record().position + 1); }
std::string_view Node::Text() const { return Record().Text(); }
std::string_view Node::Key() const
{
    ThrowIfNoNode();
    return nodes_->KeyOf(id_);
}

bool Node::HasKey() const { return Record().HasKey(); }
Tag Node::GetTag() const { return Record().tag; }
void Node::SetTag(Tag tag) const { Record().tag = tag; }
bool Node::FolderRead() const { return Record().folderRead; }
void Node::MarkFolderRead() const { Record().folderRead = true; }
int Node::Image() const { return Record().image; }
bool Node::Expanded() const { return Record().expanded; }
bool Node::Selected() const
{
    ThrowIfNoNode();
    return nodes_->selected_ == id_;
}

std::optional<int> Node::SelectedImage() const
{
    const auto image = Record().selectedImage;
    return image ? std::optional<int>(image) : std::nullopt;
}

bool Node::SetKey(std::string_view key) const
{
    ThrowIfNoNode();
    NodeCollection& nodes = *nodes_;
    if (nodes.HasTheKey(id_, key)) return true;
    // The key may be a view of a made key, which the buffer of made keys holds only till the next.
    const std::string newKey(key);
    const uint32_t hash = HashOf(newKey);
    if (!newKey.empty() && nodes.Find(newKey, hash) != kNoNodeId) return false;
    nodes.ReplaceKey(id_, newKey, hash);
    return true;
}

bool Node::SetImage(int image) const
{
    NodeRecord& record = Record();
    if (!nodes_->ValidPicture(image)) return false;
    if (record.image == image) return true;
    record.image = static_cast<uint8_t>(image);
    nodes_->Changed(id_);
    return true;
}

void Node::SetExpanded(bool expanded) const
{
    NodeRecord& record = Record();
    if (record.expanded == expanded) return;
    // A node with no children has nothing to show: it stays closed and raises nothing.
    if (expanded && nodes_->children_.Of(record.children).empty()) return;
    record.expanded = expanded;
    NodeCollection& nodes = *nodes_;
    if (nodes.observer_) nodes.observer_->ExpandedChanged(id_, expanded);
    const auto& handler = expanded ? nodes.Events.Expand : nodes.Events.Collapse;
    if (handler) handler(*this);
}

void Node::SetSelected(bool selected) const
{
    ThrowIfNoNode();
    if (selected) {
        nodes_->SetSelection(id_);
    } else if (nodes_->selected_ == id_) {
        nodes_->SetSelection(kNoNodeId);
    }
}

std::string Node::FullPath() const
{
    std::vector<std::string_view> texts;
    ThrowIfNoNode();
    for (NodeId id = id_; id != kNoNodeId; id = nodes_->records_[id].parent)
        texts.push_back(nodes_->records_[id].Text());
    std::string path;
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
        if (it != texts.rbegin()) path += nodes_->separator_;
        path += *it;
    }
    return path;
}

Node Node::Parent() const
{
    const NodeId parent = Record().parent;
    return parent == kNoNodeId ? Node() : nodes_->Handle(parent);
}

Node Node::Child() const
{
    // The record first: through an empty handle there is no collection to look into.
    const ChildLists::ListId list = Record().children;
    const auto children = nodes_->children_.Of(list);
    return children.empty() ? Node() : nodes_->Handle(children.front());
}

Node Node::Next() const
{
    const NodeRecord& record = Record();
    const auto siblings = nodes_->ChildrenOf(record.parent);
    const size_t next = record.row + 1;
    return next < siblings.size() ? nodes_->Handle(siblings[next]) : Node();
}

void Node::EnsureVisible() const
{
    std::vector<Node> ancestors;
    for (Node up = Parent(); up; up = up.Parent()) ancestors.push_back(up);
    // Each expansion raises Expand, whose handler may pump events and remove nodes: stop as soon
    // as the node or the ancestor to open has gone.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        if (!*it || !*this) return;
        it->SetExpanded(true);
    }
    if (*this && nodes_->observer_) nodes_->observer_->ScrollTo(id_);
}

// --- NodeCollection ---------------------------------------------------------------------------

NodeCollection::NodeCollection(int pictureCount, char pathSeparator)
    : pictureCount_(pictureCount), separator_(pathSeparator)
{
}

bool NodeCollection::IsLive(NodeId id, uint32_t generation, uint32_t epoch) const
{
    return epoch == epoch_ && id < records_.size() && records_[id].live &&
           records_[id].generation == generation;
}

Node NodeCollection::Handle(NodeId id)
{
    if (id >= records_.size() || !records_[id].live) return Node();
    return Node(this, id, records_[id].generation, epoch_);
}

std::span<const NodeId> NodeCollection::ChildrenOf(NodeId parent) const
{
    return children_.Of(parent == kNoNodeId ? roots_ : records_[parent].children);
}

ChildLists::ListId& NodeCollection::ListOf(NodeId parent)
{
    return parent == kNoNodeId ? roots_ : records_[parent].children;
}

NodeId NodeCollection::ChildAt(NodeId parent, size_t row) const
{
    const auto children = ChildrenOf(parent);
    return row < children.size() ? children[row] : kNoNodeId;
}

Node NodeCollection::Item(int64_t index)
{
    if (index < 1 || index > Count()) return Node();
    return Handle(order_[static_cast<size_t>(index - 1)]);
}

Node NodeCollection::SelectedItem() { return Handle(selected_); }

ExpectedKey NodeCollection::ExpectKey(std::string_view key) const
{
    const uint32_t hash = HashOf(key);
    keys_.Prefetch(hash);
    return {key, hash};
}

void NodeCollection::ExpectKeysOf(std::span<const NodeId> ids) const
{
    constexpr size_t kMostAtOnce = 64;
    std::array<NodeId, kMostAtOnce> at;
    for (size_t from = 0; from < ids.size(); from += kMostAtOnce) {
        const auto some = ids.subspan(from, std::min(kMostAtOnce, ids.size() - from));
        std::copy(some.begin(), some.end(), at.begin());
        // Up a step from each, as far as the stored key the made ones begin with. The nodes of
        // the walks stay in the store's order, where the walks that meet are side by side: from
        // there on one walk goes on for them all.
        for (size_t walking = some.size(); walking > 0;) {
            size_t kept = 0;
            for (size_t i = 0; i < walking; ++i) {
                const NodeRecord& record = records_[at[i]];
                __builtin_prefetch(record.strings);
                if (!record.madeKey) continue;
                if (kept > 0 && at[kept - 1] == record.parent) continue;
                __builtin_prefetch(&records_[record.parent]);
                at[kept++] = record.parent;
            }
            walking = kept;
        }
    }
}

Node NodeCollection::FindKey(std::string_view key)
{
    if (key.empty()) return Node();
    const NodeId found = Find(key, HashOf(key));
    return found == kNoNodeId ? Node() : Handle(found);
}

// Out of line, so that Resolve, which every Add calls, stays small enough to be inlined there.
[[gnu::noinline]] NodeId NodeCollection::Find(std::string_view key, uint32_t hash) const
{
    return keys_.Find(hash, [&](NodeId id) { return HasTheKey(id, key); });
}

bool NodeCollection::HasTheKey(NodeId id, std::string_view key) const
{
    const NodeRecord* record = &records_[id];
    if (record->keySize != key.size()) return false;
    if (const auto made = ownKeys_.Held(id, record->keySize, keyChanges_)) return key == *made;
    // Each made key ends in its node's text and the separator; what comes before is the parent's.
    for (; record->madeKey; record = &records_[record->parent]) {
        if (key.back() != separator_) return false;
        key.remove_suffix(1);
        if (!key.ends_with(record->Text())) return false;
        key.remove_suffix(record->textSize);
    }
    return record->StoredKey() == key;
}

std::string_view NodeCollection::HeldKeyOf(NodeId id, std::string_view copy) const
{
    const NodeRecord& record = records_[id];
    if (record.madeKey && copy.size() == record.keySize && copy.back() == separator_ &&
        copy.substr(0, copy.size() - 1).ends_with(record.Text()))
        ownKeys_.Hold(id, copy, keyChanges_);
    return KeyOf(id);
}

bool NodeCollection::IsMadeKey(NodeId parent, std::string_view key, std::string_view text) const
{
    if (parent == kNoNodeId) return false;
    const uint32_t parentSize = records_[parent].keySize;
    return parentSize != 0 && key.size() == size_t{parentSize} + text.size() + 1 &&
           key.back() == separator_ && key.substr(parentSize, text.size()) == text &&
           HasTheKey(parent, key.substr(0, parentSize));
}

void NodeCollection::StoreChildKeys(NodeId id)
{
    for (const NodeId child : children_.Of(records_[id].children)) {
        NodeRecord& record = records_[child];
        if (!record.madeKey) continue;
        record.strings = strings_.Store(record.Text(), KeyOf(child));
        record.madeKey = false;
    }
}

void NodeCollection::ForgetKey(NodeId id)
{
    if (records_[id].HasKey()) keys_.Erase(HashOf(KeyOf(id)), id);
}

void NodeCollection::ReplaceKey(NodeId id, std::string_view key, uint32_t hash)
{
    StoreChildKeys(id);
    ForgetKey(id);
    NodeRecord& record = records_[id];
    // The key follows the text in the pool: dropping it needs no copy, a new one copies both.
    if (!key.empty()) record.strings = strings_.Store(record.Text(), key);
    record.keySize = static_cast<uint32_t>(key.size());
    record.madeKey = false;
    if (!key.empty()) keys_.Insert(hash, id);
    KeysChanged();
}

std::optional<NodeId> NodeCollection::Resolve(const Relative& relative)
{
    // The order of addition and the key index name live slots only.
    if (const auto* index = std::get_if<int32_t>(&relative.value_)) {
        if (*index < 1 || *index > Count()) return std::nullopt;
        return order_[static_cast<size_t>(*index - 1)];
    }
    if (const auto* key = std::get_if<std::string_view>(&relative.value_)) {
        if (key->empty()) return std::nullopt;
        const NodeId found = Find(*key, HashOf(*key));
        if (found == kNoNodeId) return std::nullopt;
        return found;
    }
    if (const auto* given = std::get_if<Node>(&relative.value_)) {
        if (given->nodes_ != this || !*given) return std::nullopt;
        return given->id_;
    }
    return kNoNodeId;
}

NodeId NodeCollection::NewSlot()
{
    if (!freeSlots_.empty()) {
        const NodeId id = freeSlots_.back();
        freeSlots_.pop_back();
        return id;
    }
    records_.emplace_back();
    return static_cast<NodeId>(records_.size() - 1);
}

AddResult NodeCollection::Add(Relative relative, int relationship,
                              std::optional<std::string_view> key, std::string_view text,
                              std::optional<int> image, std::optional<int> selectedImage)
{
    const std::string_view newKey = key.value_or(std::string_view());
    return Add(relative, relationship, ExpectedKey(newKey, newKey.empty() ? 0 : HashOf(newKey)),
               text, image, selectedImage);
}

AddResult NodeCollection::Add(Relative relative, int relationship, ExpectedKey key,
                              std::string_view text, std::optional<int> image,
                              std::optional<int> selectedImage)
{
    const bool topLevel = std::holds_alternative<std::monostate>(relative.value_);
    if (topLevel ? relationship != 0 : relationship != tvwChild)
        return {{}, AddError::BadRelationship};
    const auto parent = Resolve(relative);
    if (!parent) return {{}, AddError::NoRelative};
    const std::string_view newKey = key.key_;
    const uint32_t hash = key.hash_;
    if (!newKey.empty() && Find(newKey, hash) != kNoNodeId) return {{}, AddError::KeyInUse};
    if ((image && !ValidPicture(*image)) || (selectedImage && !ValidPicture(*selectedImage)))
        return {{}, AddError::NoPicture};

    // A key made from the parent's is not stored.
    std::string_view storedKey = newKey;
    if (!newKey.empty() && IsMadeKey(*parent, newKey, text)) storedKey = {};
    const char* strings = strings_.Store(text, storedKey);
    const NodeId id = NewSlot();
    const uint32_t row = static_cast<uint32_t>(ChildrenOf(*parent).size());
    children_.Append(ListOf(*parent), id);
    order_.push_back(id);
    // A freed slot keeps its generation, already moved on by FreeSlot.
    NodeRecord& record = records_[id];
    record.strings = strings;
    record.textSize = static_cast<uint32_t>(text.size());
    record.keySize = static_cast<uint32_t>(newKey.size());
    record.parent = *parent;
    record.row = row;
    record.position = static_cast<uint32_t>(order_.size() - 1);
    record.image = static_cast<uint8_t>(image.value_or(0));
    record.selectedImage = static_cast<uint8_t>(selectedImage.value_or(0));
    record.live = true;
    const uint32_t generation = record.generation;
    // A slot comes cleared (a freed one by FreeSlot): only a key has its mark to set.
    if (!newKey.empty()) {
        record.madeKey = storedKey.empty();
        keys_.Insert(hash, id);
    }
    if (observer_) observer_->NodeAdded(id, *parent);
    return {Node(this, id, generation, epoch_), AddError::None};
}

void NodeCollection::CollectSubtree(NodeId id, std::vector<NodeId>& out) const
{
    const size_t first = out.size();
    out.push_back(id);
    for (size_t i = first; i < out.size(); ++i) {
        const auto children = children_.Of(records_[out[i]].children);
        out.insert(out.end(), children.begin(), children.end());
    }
}

void NodeCollection::FreeSlot(NodeId id)
{
    NodeRecord& record = records_[id];
    children_.Release(record.children);
    const uint32_t generation = record.generation + 1;
    record = NodeRecord();
    record.generation = generation;
    freeSlots_.push_back(id);
    KeysChanged();
}

void NodeCollection::Reserve(size_t count)
{
    const size_t more = count > order_.size() ? count - order_.size() : 0;
    // Freed slots are used again before new ones are made.
    if (more > freeSlots_.size()) records_.reserve(records_.size() + more - freeSlots_.size());
    order_.reserve(order_.size() + more);
    children_.Reserve(more);
}

bool NodeCollection::Remove(int64_t index)
{
    const Node node = Item(index);
    if (!node) return false;
    const NodeId id = node.id_;
    if (observer_) observer_->NodeRemoving(id);

    std::vector<NodeId> removed;
    CollectSubtree(id, removed);
    const NodeId parent = records_[id].parent;
    const uint32_t row = records_[id].row;
    children_.Erase(ListOf(parent), row);
    const auto siblings = ChildrenOf(parent);
    for (size_t r = row; r < siblings.size(); ++r)
        records_[siblings[r]].row = static_cast<uint32_t>(r);

    for (NodeId gone : removed) records_[gone].live = false;
    removedSoFar_ += removed.size();
    // One pass over the order of addition closes the gaps and renumbers what is left.
    size_t kept = 0;
    for (NodeId slot : order_) {
        if (!records_[slot].live) continue;
        records_[slot].position = static_cast<uint32_t>(kept);
        order_[kept++] = slot;
    }
    order_.resize(kept);
    const bool selectionGone = selected_ != kNoNodeId && !records_[selected_].live;
    // Made keys are built from the parents' records: all of them go before any record.
    for (NodeId gone : removed) ForgetKey(gone);
    for (NodeId gone : removed) FreeSlot(gone);
    if (selectionGone) selected_ = kNoNodeId;
    if (observer_) observer_->NodeRemoved(id, parent, row);
    return true;
}

void NodeCollection::Clear()
{
    if (observer_) observer_->ClearStarting();
    // A new epoch: every handle given out so far names no node, so the slots can all go.
    ++epoch_;
    removedSoFar_ += order_.size();
    LargeArray<NodeRecord>().swap(records_);
    std::vector<NodeId>().swap(freeSlots_);
    std::vector<NodeId>().swap(order_);
    children_.Clear();
    roots_ = ChildLists::kNoList;
    keys_.Clear();
    ownKeys_ = KeyMaker();
    KeysChanged();
    strings_.Reset();
    selected_ = kNoNodeId;
    if (observer_) observer_->ClearDone();
}

void NodeCollection::SetSelection(NodeId id)
{
    if (selected_ == id) return;
    const NodeId previous = selected_;
    selected_ = id;
    if (observer_) observer_->SelectionChanged(previous, id);
}

void NodeCollection::FollowSelection(NodeId id)
{
    selected_ = (id < records_.size() && records_[id].live) ? id : kNoNodeId;
}

void NodeCollection::EditLabel(NodeId id, std::string_view text)
{
    Node node = Handle(id);
    if (!node) return;
    NodeRecord& record = records_[id];
    // An edit that leaves every byte of the text as it was is no change: the node keeps its key.
    if (text == record.Text()) return;
    // A key made from the old text is stored as it stands.
    record.strings = strings_.Store(text, KeyOf(id));
    record.textSize = static_cast<uint32_t>(text.size());
    record.madeKey = false;
    KeysChanged();  // the children's keys are made from a key that is now stored
    Changed(id);
    if (Events.AfterLabelEdit) Events.AfterLabelEdit(node);
}

void NodeCollection::Changed(NodeId id) const
{
    if (observer_) observer_->NodeChanged(id);
}

}  // namespace tarvel::tree
