// What the user does to single nodes or to the whole tree: a click marks the path to a node, a
// label edit removes the node's key, Delete removes a node with everything below it, Clear
// empties the tree. None of them reads the disk, and none touches the panels, the path text or
// the search state beyond what is said here.
#include "app/form1.h"
#include "tree/image_numbers.h"

namespace tarvel {

// PathNodes holds the marked nodes themselves, not their indexes: a node removed since, by
// Delete, Clear or Open, no longer answers, and the node that took its index is left alone.
void Form1::MarkPath(Node clicked)
{
    if (PathNodes)
        for (const Node& marked : *PathNodes)
            if (marked)
                marked.SetImage(marked.Expanded() ? tree::kOpenFolderImage
                                                  : tree::kClosedFolderImage);
    PathNodes.emplace();
    for (Node up = clicked.Parent(); up; up = up.Parent()) {
        up.SetImage(tree::kPathImage);
        PathNodes->push_back(up);
    }
    SetPathText(clicked.FullPath());
}

// The node that was edited keeps the text the user typed, its tag, pictures and children.
void Form1::TV_AfterLabelEdit(Node node) { node.SetKey(""); }

void Form1::DeleteSelected()
{
    if (const Node selected = TV.SelectedItem()) {
        ForgetReadAhead(selected);
        TV.Nodes.Remove(selected.Index());
    }
}

void Form1::Clear()
{
    const int style = platform::mb::YesNo + platform::mb::Question;
    if (toolkit_.MessageBox("Delete all nodes ?", style) != platform::mb::AnswerYes) return;
    TV.Nodes.Clear();
    ReleaseDisk();  // nothing read ahead has a node left to go to
}

}  // namespace tarvel
