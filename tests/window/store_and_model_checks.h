// Whether the store holds together after commands ran into one another, and whether the window's
// model and view agree with it: each check gives the first fault it meets, or an empty text.
#pragma once

#include <QTreeView>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/qt/tree_model.h"
#include "tree/slot_view.h"
#include "tree/tree.h"

namespace tarvel::testing {

// Every node reached from the top-level nodes has its parent and row right, is live and has an
// index that names it again; the walk meets Count() nodes; no key is held twice; every index
// from 1 to Count() gives a node.
inline std::string StoreFault(tree::NodeCollection& nodes)
{
    using tree::kNoNodeId;
    const tree::SlotView store(nodes);
    std::vector<std::pair<tree::NodeId, tree::NodeId>> stack;  // node, its parent
    for (size_t row = store.ChildCount(kNoNodeId); row-- > 0;)
        stack.emplace_back(store.ChildAt(kNoNodeId, row), kNoNodeId);
    std::unordered_set<std::string> keys;
    int64_t walked = 0;
    while (!stack.empty()) {
        const auto [id, parent] = stack.back();
        stack.pop_back();
        if (id >= store.SlotCount() || !nodes.RecordOf(id).live)
            return "a child list names a dead slot";
        if (store.ParentOf(id) != parent) return "a node's parent is not the node it hangs under";
        if (store.ChildAt(parent, store.RowOf(id)) != id) return "a node's row does not name it";
        const int32_t index = store.IndexOf(id);
        if (index < 1 || index > nodes.Count() || nodes.IdAt(index) != id)
            return "a node's index does not name it";
        const std::string key(nodes.KeyOf(id));
        if (!key.empty() && !keys.insert(key).second) return "a key is held twice";
        if (!key.empty() && nodes.FindKey(key).Id() != id) return "a key finds another node";
        ++walked;
        for (size_t row = store.ChildCount(id); row-- > 0;)
            stack.emplace_back(store.ChildAt(id, row), id);
    }
    if (walked != nodes.Count()) return "the walk over the tree does not meet Count() nodes";
    for (int32_t i = 1; i <= nodes.Count(); ++i)
        if (!nodes.Item(i)) return "an index up to Count() gives no node";
    return {};
}

// Once the model has told the view everything: every node has an index that names it, with the
// node's row, its parent's index and its child count; every row the view shows names a live node.
inline std::string ModelFault(view::TreeModel& model, tree::NodeCollection& nodes, QTreeView& view)
{
    using tree::kNoNodeId;
    const tree::SlotView store(nodes);
    model.Flush();
    if (model.rowCount() != static_cast<int>(store.ChildCount(kNoNodeId)))
        return "the model's top-level row count differs from the store's";
    for (int32_t i = 1; i <= nodes.Count(); ++i) {
        const tree::NodeId id = nodes.IdAt(i);
        const QModelIndex index = model.IndexOf(id);
        if (!index.isValid() || model.IdOf(index) != id) return "a node has no index in the model";
        if (index.row() != static_cast<int>(store.RowOf(id)))
            return "an index's row differs from the node's";
        if (model.parent(index) != model.IndexOf(store.ParentOf(id)))
            return "an index's parent is not its node's parent";
        if (model.rowCount(index) != static_cast<int>(store.ChildCount(id)))
            return "a node's row count differs from its child count";
    }
    for (QModelIndex row = view.model()->index(0, 0); row.isValid(); row = view.indexBelow(row)) {
        const tree::NodeId id = model.IdOf(row);
        if (id >= store.SlotCount() || !nodes.RecordOf(id).live)
            return "the view shows a dead node";
        if (view.isExpanded(row) &&
            view.model()->rowCount(row) != static_cast<int>(store.ChildCount(id)))
            return "an expanded row shows another number of children than its node has";
    }
    return {};
}

}  // namespace tarvel::testing
