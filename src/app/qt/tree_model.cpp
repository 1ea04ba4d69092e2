#include "app/qt/tree_model.h"

#include <QTimer>

#include "app/qt/display_text.h"
#include "app/qt/pictures.h"

namespace tarvel::view {

using tree::kNoNodeId;
using tree::NodeId;

TreeModel::TreeModel(tree::NodeCollection& nodes, const Pictures& pictures, QObject* parent)
    : QAbstractItemModel(parent), nodes_(nodes), pictures_(pictures)
{
    nodes_.SetObserver(this);
}

TreeModel::~TreeModel() { nodes_.SetObserver(nullptr); }

// --- Reading ----------------------------------------------------------------------------------

NodeId TreeModel::IdOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<NodeId>(index.internalId()) : kNoNodeId;
}

QModelIndex TreeModel::IndexOf(NodeId id) const
{
    if (id == kNoNodeId || !IsShown(id)) return {};
    return createIndex(static_cast<int>(Slots().RowOf(id)), 0, static_cast<quintptr>(id));
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const NodeId parentId = IdOf(parent);
    if (column != 0 || row < 0 || static_cast<uint32_t>(row) >= Shown(parentId)) return {};
    const NodeId id = Slots().ChildAt(parentId, static_cast<size_t>(row));
    return createIndex(row, 0, static_cast<quintptr>(id));
}

QModelIndex TreeModel::parent(const QModelIndex& child) const
{
    // The view knows the child, so it knows the parent: no need to check that it was told of it.
    const NodeId id = IdOf(child);
    const NodeId parent = id == kNoNodeId ? kNoNodeId : Slots().ParentOf(id);
    if (parent == kNoNodeId) return {};
    return createIndex(static_cast<int>(Slots().RowOf(parent)), 0, static_cast<quintptr>(parent));
}

int TreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0) return 0;
    return static_cast<int>(Shown(IdOf(parent)));
}

int TreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TreeModel::data(const QModelIndex& index, int role) const
{
    const NodeId id = IdOf(index);
    if (id == kNoNodeId) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return DisplayText(Slots().TextOf(id));
    case Qt::DecorationRole: {
        const int image = Slots().ImageOf(id);
        const int selectedImage = Slots().SelectedImageOf(id);
        const bool selected = nodes_.SelectedItem().Id() == id;
        return pictures_.Tree(selected && selectedImage ? selectedImage : image);
    }
    default: return {};
    }
}

bool TreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const tree::Node node = nodes_.Handle(IdOf(index));
    if (role != Qt::EditRole || !node) return false;
    nodes_.EditLabel(node.Id(), StoredText(value.toString(), node.Text()));
    return true;
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// --- What the view was told -------------------------------------------------------------------

uint32_t& TreeModel::Shown(NodeId id) { return id == kNoNodeId ? shownRoots_ : shown_[id]; }

uint32_t TreeModel::Shown(NodeId id) const
{
    if (id == kNoNodeId) return shownRoots_;
    return id < shown_.size() ? shown_[id] : 0;
}

uint8_t& TreeModel::Queued(NodeId id) { return id == kNoNodeId ? rootQueued_ : queued_[id]; }

// A flush tells the view of a parent before any of its children, so a row the view was told of
// lies under rows it was told of all the way up: the node's own row says it all.
bool TreeModel::IsShown(NodeId id) const { return Slots().RowOf(id) < Shown(Slots().ParentOf(id)); }

uint32_t TreeModel::LevelOf(NodeId id) const
{
    const NodeId parent = Slots().ParentOf(id);
    uint32_t level = 0;
    if (id == leveled_) {
        level = level_;
    } else if (leveled_ != kNoNodeId && parent == leveled_) {
        level = level_ + 1;
    } else if (leveled_ != kNoNodeId && Slots().ParentOf(leveled_) == id) {
        level = level_ - 1;
    } else if (leveled_ != kNoNodeId && parent == Slots().ParentOf(leveled_)) {
        level = level_;
    } else {
        for (NodeId at = parent; at != kNoNodeId; at = Slots().ParentOf(at)) ++level;
    }
    leveled_ = id;
    level_ = level;
    return level;
}

NodeId TreeModel::ShownInPlaceOf(NodeId id) const
{
    uint32_t level = LevelOf(id);
    for (; level > kOpenLevels; --level) id = Slots().ParentOf(id);
    return id;
}

void TreeModel::Flush()
{
    if (viewEmpty_ && !pending_.empty()) {
        TellEverything();
        return;
    }
    // A parent is queued before any of its children, so each insert names a parent the view
    // already knows.
    for (size_t i = 0; i < pending_.size(); ++i) {
        const NodeId parent = pending_[i];
        Queued(parent) = 0;
        const auto count = static_cast<uint32_t>(Slots().ChildCount(parent));
        const uint32_t shown = Shown(parent);
        if (count <= shown) continue;
        beginInsertRows(IndexOf(parent), static_cast<int>(shown), static_cast<int>(count - 1));
        Shown(parent) = count;
        endInsertRows();
    }
    pending_.clear();
}

void TreeModel::TellEverything()
{
    // The view holds no row, so there is nothing in it to keep: one reset tells it of every node
    // at once, where a catalogue just opened would cost an insert for each of its parents.
    beginResetModel();
    for (const NodeId parent : pending_) {
        Queued(parent) = 0;
        Shown(parent) = static_cast<uint32_t>(Slots().ChildCount(parent));
    }
    pending_.clear();
    viewEmpty_ = false;
    endResetModel();
}

void TreeModel::ScheduleFlush()
{
    if (flushScheduled_) return;
    flushScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        flushScheduled_ = false;
        Flush();
    });
}

// --- What the store tells -----------------------------------------------------------------

void TreeModel::NodeAdded(NodeId node, NodeId parent)
{
    if (shown_.size() <= node) {
        shown_.resize(Slots().SlotCount());
        queued_.resize(Slots().SlotCount());
    }
    shown_[node] = 0;
    queued_[node] = 0;
    if (!Queued(parent)) {
        Queued(parent) = 1;
        pending_.push_back(parent);
    }
    ScheduleFlush();
}

void TreeModel::NodeRemoving(NodeId node)
{
    Flush();
    leveled_ = kNoNodeId;  // the slots below the node go free
    beginRemoveRows(IndexOf(Slots().ParentOf(node)), static_cast<int>(Slots().RowOf(node)),
                    static_cast<int>(Slots().RowOf(node)));
}

void TreeModel::NodeRemoved(NodeId, NodeId parent, uint32_t)
{
    leveled_ = kNoNodeId;
    --Shown(parent);
    endRemoveRows();
}

void TreeModel::ClearStarting()
{
    leveled_ = kNoNodeId;
    beginResetModel();
    pending_.clear();
}

void TreeModel::ClearDone()
{
    std::vector<uint32_t>().swap(shown_);
    std::vector<uint8_t>().swap(queued_);
    shownRoots_ = 0;
    rootQueued_ = 0;
    endResetModel();
    viewEmpty_ = true;
}

void TreeModel::NodeChanged(NodeId node)
{
    // A row below the deepest open level is never on screen, and the view would look for it
    // among every row it shows.
    if (node == kNoNodeId || LevelOf(node) > kOpenLevels) return;
    const QModelIndex index = IndexOf(node);
    if (index.isValid()) emit dataChanged(index, index);
}

void TreeModel::ExpandedChanged(NodeId node, bool expanded)
{
    Flush();
    if (expanded && !Openable(node)) return;  // its row stays closed
    emit ExpandRequested(IndexOf(node), expanded);
}

void TreeModel::SelectionChanged(NodeId previous, NodeId current)
{
    Flush();
    NodeChanged(previous);
    NodeChanged(current);
    emit SelectRequested(IndexOf(current));
}

void TreeModel::ScrollTo(NodeId node)
{
    Flush();
    emit ScrollRequested(IndexOf(ShownInPlaceOf(node)));
}

}  // namespace tarvel::view
