// Folder reading: the tree is filled from the disk one level ahead of what the user has opened.
// Every read goes through the window's directory lister, which the Expand handler, OnDisk and
// Expand all share; a read nested in another read's pump moves the lister under it, so each read
// takes all of its folder's entries before its first add.
#include <algorithm>
#include <vector>

#include "app/form1.h"

namespace tarvel {

using tree::Relative;
using tree::Tag;
using tree::tvwChild;

namespace {

// The text of an entry up to and including its last separator: the key of the folder read.
std::string ParentPrefix(const std::string& entry, char separator)
{
    const size_t last = entry.rfind(separator);
    return last == std::string::npos ? std::string() : entry.substr(0, last + 1);
}

// The entry with every occurrence of the prefix removed: the subfolder's own name.
std::string WithoutPrefix(const std::string& entry, const std::string& prefix)
{
    if (prefix.empty()) return entry;
    std::string name;
    size_t from = 0;
    for (size_t at; (at = entry.find(prefix, from)) != std::string::npos; from = at + prefix.size())
        name.append(entry, from, at - from);
    name.append(entry, from, std::string::npos);
    return name;
}

// The folder's key: its path with one separator after it (a root keeps its own).
std::string FolderKey(const std::string& path, char separator)
{
    return path.empty() || path.back() == separator ? path : path + separator;
}

}  // namespace

int32_t Form1::ReadListedFolder(bool readNewUnderExplored)
{
    const char separator = TV.Nodes.PathSeparator();
    const int32_t count = Directory.ListCount();
    if (count <= 0) {
        // Nothing below it: the folder's node, when there is one, is read all the same.
        if (const Node folder = TV.Nodes.FindKey(FolderKey(Directory.Path(), separator)))
            folder.MarkFolderRead();
        return 0;
    }
    std::vector<std::string> entries;
    entries.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) entries.push_back(Directory.List(i));
    const std::string prefix = ParentPrefix(entries[0], separator);
    // Creates the folder's own node only when no node has its key yet (a drive's root).
    Node folder = TV.Nodes.FindKey(prefix);
    if (!folder) {
        TV.Nodes.Add(Relative::None(), 0, prefix, prefix, 1, 3);
        folder = TV.Nodes.FindKey(prefix);
    }
    if (!folder) return count;
    folder.MarkFolderRead();
    // Under an explored node every child shows whether it can be opened: a folder that is new
    // there (created since the last read, or read again after a Delete) is read at once.
    const bool readNew = readNewUnderExplored && folder.GetTag() == Tag::Explored;
    std::vector<Node> added;
    for (std::string& entry : entries) {
        const std::string name = WithoutPrefix(entry, prefix);
        entry += separator;  // the entry becomes the key: a long path is not copied again
        const tree::AddResult result = TV.Nodes.Add(Relative::Of(folder), tvwChild, entry, name, 1, 3);
        if (result && readNew) added.push_back(result.node);
    }
    if (!added.empty()) {
        for (const Node& node : added)
            if (Directory.SetPath(node.Key())) ReadListedFolder(false);
        Directory.SetPath(prefix);  // the lister is left where the caller pointed it
    }
    return count;
}

// A folder is read whole before any event runs, so a command nested in the pump never meets a
// folder half added; the pump comes after every folder, an empty one too, so that a walk over
// many empty folders still lets the window repaint and Stop arrive.
void Form1::AddSubfolders()
{
    ReadListedFolder(true);
    Pump();
    ShowNodeCount();
}

void Form1::ConnectDrive()
{
    const BusyPointer busy(*this);
    OnDiskMode = true;
    // A root that cannot be read adds nothing: the lister's previous folder is not this drive.
    if (Directory.SetPath(CBdrive.Text())) AddSubfolders();
    Pump();
    SetPanelText(2, "On disk");
}

void Form1::TV_Expand(Node node)
{
    const BusyPointer busy(*this);
    const std::string key(node.Key());
    Directory.SetPath(key);
    File1.SetPath(key);
    node.SetImage(2);
    SetPanelText(2, node.GetTag() == Tag::None ? "Read On Disk Mode" : "Off Line Mode");
    if (OnDiskMode) ExploreNode(node);
}

// Commands nested in the walk's pumps may explore, read, add and remove nodes of this very
// subtree, so the walk trusts nothing it saw before a pump: each child is read unless its folder
// has been read by now, and a child removed under the walk sends it back to the first child,
// where the read ones are passed over. It ends after the last child, or when the node has gone.
void Form1::ExploreNode(Node node)
{
    try {
        if (node.GetTag() != Tag::None) {
            ShowNodeCount();
            return;
        }
        node.SetTag(Tag::Explored);  // before reading, so that a node is explored at most once
        // A node reached before its parent's exploration read its own folder has no children
        // yet: its folder comes first. The walk below reads the new children, with no pump
        // between.
        if (FolderUnread(node) && Directory.SetPath(node.Key())) ReadListedFolder(false);
        // The children's folders are read in their order: named ahead, the lister may read them
        // all at once. Under Expand all they are named already.
        if (walksNamingAhead_ == 0)
            for (Node child = node.Child(); child; child = child.Next())
                if (FolderUnread(child) && !Directory.ReadAhead(child.Key())) break;
        for (Node child = node.Child(); child;) {
            // A child with no folder to read (a file node, an edited label, a vanished folder)
            // is passed over.
            if (FolderUnread(child) && Directory.SetPath(child.Key())) AddSubfolders();
            if (!node) return;
            child = child ? child.Next() : node.Child();
        }
    } catch (const tree::NoNode&) {
    }
}

bool Form1::FolderUnread(const Node& node) { return !node.FolderRead() && node.HasKey(); }

void Form1::TV_Collapse(Node node) { node.SetImage(1); }

void Form1::Directory_Change() { File1.SetPath(Directory.Path()); }

}  // namespace tarvel
