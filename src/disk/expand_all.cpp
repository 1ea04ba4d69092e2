// Expand all: the whole folder tree of the connected drives, read without the user opening each
// folder. The store's order of addition is the work queue: exploring a node adds grandchildren of
// it, all at the end, so one walk in index order over a store that grows visits the nodes that
// stood when it began, then those they added, pass after pass, until a pass adds nothing and the
// walk runs off the end. No recursion and no list of pending nodes.
#include "app/form1.h"
#include "disk/naming_folders_ahead.h"
#include "tree/index_walk.h"

namespace tarvel {

void Form1::ExpandAll()
{
    {
        const BusyPointer busy(*this);
        if (OnDiskMode) ExploreEveryNode();
    }
    ShowNodeCount();
}

void Form1::ExploreEveryNode()
{
    // A Delete or Clear in a pump moves the walk's place with the nodes, so that it passes over
    // no node it has not explored yet.
    tree::IndexWalk walk(TV.Nodes);
    // The folders it reads are those of the nodes past its place, in the store's order.
    NamingFoldersAhead ahead(*this, FolderUnread);
    while (Running) {
        const Node node = walk.Take();
        if (!node) break;
        ahead.From(walk.Index() + 1);
        Explore(node, true);
        Pump();
        walk.Next();
    }
}

}  // namespace tarvel
