// Folder reading: the tree is filled from the disk one level ahead of what the user has opened.
// Every read goes through the window's directory lister, which the Expand handler, OnDisk and
// Expand all share; a read nested in another read's pump moves the lister under it, so each read
// takes all of its folder's entries before its first add.
#include <algorithm>
#include <chrono>
#include <string_view>
#include <vector>

#include "app/form1.h"
#include "disk/folders_ahead.h"

namespace tarvel {

using tree::Relative;
using tree::Tag;
using tree::tvwChild;

namespace {

// The text of an entry up to and including its last separator, into `prefix`: the key of the
// folder read.
void ParentPrefix(std::string_view entry, char separator, std::string& prefix)
{
    const size_t last = entry.rfind(separator);
    prefix.assign(entry, 0, last == std::string_view::npos ? 0 : last + 1);
}

// The entry with every occurrence of the prefix removed, into `name`: the subfolder's own name.
void WithoutPrefix(std::string_view entry, const std::string& prefix, std::string& name)
{
    if (prefix.empty()) {
        name.assign(entry);
        return;
    }
    name.clear();
    size_t from = 0;
    for (size_t at; (at = entry.find(prefix, from)) != std::string::npos; from = at + prefix.size())
        name.append(entry, from, at - from);
    name.append(entry, from, std::string::npos);
}

// Whether the key is the folder's at the path: the path with one separator after it (a root keeps
// its own).
bool IsKeyOf(std::string_view key, std::string_view path, char separator)
{
    if (path.empty() || path.back() == separator) return key == path;
    return key.size() == path.size() + 1 && key.back() == separator && key.starts_with(path);
}

}  // namespace

int32_t Form1::ReadListedFolder(Node folder, bool readNewUnderExplored)
{
    const char separator = TV.Nodes.PathSeparator();
    const int32_t count = Directory.ListCount();
    // The node whose key the caller has just set the lister to, when it has one: no look-up of a
    // key just made.
    if (count <= 0) {
        // Nothing below it: the folder's node, when there is one, is read all the same.
        if (!folder) {
            const std::string& path = Directory.Path();
            folder = TV.Nodes.FindKey(path.empty() || path.back() == separator ? path
                                                                               : path + separator);
        }
        if (folder) folder.MarkFolderRead();
        return 0;
    }
    // Buffers kept for their room; a read nested in this one (of a new folder) has its own.
    ListedKeys keys = std::move(listedKeys_);
    std::string prefix = std::move(prefix_);
    // Each entry and a separator: its subfolder's key, all of them one after another.
    keys.bytes.clear();
    keys.ends.clear();
    for (int32_t i = 0; i < count; ++i) {
        Directory.AppendList(i, keys.bytes);
        keys.bytes += separator;
        keys.ends.push_back(keys.bytes.size());
    }
    ParentPrefix(std::string_view(keys.bytes).substr(0, keys.ends[0] - 1), separator, prefix);
    // The entries begin with the path set, which is the key of the folder's node; the folder's own
    // node is made only when no node has its key yet (a drive's root).
    if (!folder || !IsKeyOf(prefix, Directory.Path(), separator)) folder = TV.Nodes.FindKey(prefix);
    if (!folder)
        folder = TV.Nodes
                     .Add(Relative::None(), 0, prefix, prefix, tree::kClosedFolderImage,
                          tree::kSelectedFolderImage)
                     .node;
    if (folder) {
        folder.MarkFolderRead();
        AddListedEntries(folder, prefix, keys, readNewUnderExplored);
    }
    listedKeys_ = std::move(keys);
    prefix_ = std::move(prefix);
    return count;
}

void Form1::AddListedEntries(Node folder, const std::string& prefix, const ListedKeys& listed,
                             bool readNewUnderExplored)
{
    // Under an explored node every child shows whether it can be opened: a folder that is new
    // there (created since the last read, or read again after a Delete) is read at once.
    const bool readNew = readNewUnderExplored && folder.GetTag() == Tag::Explored;
    std::vector<Node> added;
    // Each key is hashed once, for its look-up and its add: a long path is neither copied again
    // nor hashed again.
    std::vector<tree::ExpectedKey> keys = std::move(expectedKeys_);
    keys.clear();
    const std::string_view bytes = listed.bytes;
    for (size_t begin = 0; const size_t end : listed.ends) {
        keys.push_back(TV.Nodes.ExpectKey(bytes.substr(begin, end - begin)));
        begin = end;
    }
    for (const tree::ExpectedKey& key : keys) {
        const std::string_view entry = key.Key();
        WithoutPrefix(entry.substr(0, entry.size() - 1), prefix, name_);
        const tree::AddResult result =
            TV.Nodes.Add(Relative::Of(folder), tvwChild, key, name_, tree::kClosedFolderImage,
                         tree::kSelectedFolderImage);
        if (result && readNew) added.push_back(result.node);
    }
    expectedKeys_ = std::move(keys);
    if (added.empty()) return;
    for (const Node& node : added)
        if (Directory.SetPath(node.Key())) ReadListedFolder(node, false);
    Directory.SetPath(prefix);  // the lister is left where the caller pointed it
}

// A folder is read whole before any event runs, so a command nested in the pump never meets a
// folder half added; the pump comes after every folder, an empty one too, so that a walk over
// many empty folders still lets the window repaint and Stop arrive.
void Form1::AddSubfolders(Node folder)
{
    ReadListedFolder(folder, true);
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
    node.SetImage(tree::kOpenFolderImage);
    SetPanelText(2, node.GetTag() == Tag::None ? "Read On Disk Mode" : "Off Line Mode");
    if (OnDiskMode) ExploreNode(node);
}

void Form1::ExploreNode(Node node) { Explore(node, false); }

// Commands nested in the walk's pumps may explore, read, add and remove nodes of this very
// subtree, so the walk trusts nothing it saw before a pump: each child is read unless its folder
// has been read by now, and a child removed under the walk sends it back to the first child,
// where the read ones are passed over. It ends after the last child, or when the node has gone;
// under Expand all also at a Stop, so that a stalled disk keeps it no longer, unless the node has
// been expanded meanwhile: an expanded node shows its children read. A node so cut short is
// unexplored again, so that the next expansion or Expand all reads the children left.
void Form1::Explore(Node node, bool endsAtStop)
{
    try {
        if (node.GetTag() != Tag::None) {
            ShowNodeCount();
            return;
        }
        node.SetTag(Tag::Explored);  // before reading, so that a node is explored at most once
        const Node* cutWith = endsAtStop ? &node : nullptr;
        if (!ReadChildrenOf(node, cutWith)) Unexplore(node);
    } catch (const tree::NoNode&) {
    }
}

// The walk itself: false when a Stop cut it short, the node still there.
bool Form1::ReadChildrenOf(const Node& node, const Node* cutWith)
{
    // A node reached before its parent's exploration read its own folder has no children
    // yet: its folder comes first. The walk below reads the new children, with no pump
    // between.
    std::string_view key;  // of the node awaited, as long as the tree does not change
    if (FolderUnread(node)) {
        const Awaited own = AwaitFolder(node, false, cutWith, key);
        if (own == Awaited::Stopped) return false;
        if (!node) return true;
        if (own == Awaited::Ready && Directory.SetPath(key)) ReadListedFolder(node, false);
    }
    // The children's folders are read in their order: named ahead, the lister may read them
    // all at once. Under Expand all they are named already.
    if (walksNamingAhead_ == 0)
        for (Node child = node.Child(); child; child = child.Next())
            if (FolderUnread(child) && !Directory.ReadAhead(child.Key())) break;
    for (Node child = node.Child(); child;) {
        if (Cut(cutWith)) return false;
        // A child with no folder to read (a file node, an edited label, a vanished folder)
        // is passed over.
        if (FolderUnread(child)) {
            const Awaited awaited = AwaitFolder(child, false, cutWith, key);
            if (awaited == Awaited::Stopped) return false;
            if (awaited == Awaited::Ready && Directory.SetPath(key)) AddSubfolders(child);
        }
        if (!node) return true;
        child = child ? child.Next() : node.Child();
    }
    return true;
}

void Form1::Unexplore(const Node& node) { node.SetTag(Tag::None); }

bool Form1::Cut(const Node* walked) const
{
    return walked && !Running && *walked && !walked->Expanded();
}

// Pumps while a worker reads the node's folder ahead. After a pump the node may be gone, or its
// folder read by a command in the pump: it is passed over then; and the walk of the node given,
// when a Stop cuts it short, ends there. Ready gives the node's key, made for the last ask.
Form1::Awaited Form1::AwaitFolder(const Node& node, bool files, const Node* cutWith,
                                  std::string_view& key)
{
    FoldersAhead* const named = files ? filesNamed_ : foldersNamed_;
    for (;;) {
        // A key named ahead is had back rather than made again, from the node's ancestors.
        const std::string_view asked = named ? named->Asked(node) : std::string_view();
        key = asked.empty() ? node.Key() : TV.Nodes.HeldKeyOf(node.Id(), asked);
        if (files ? File1.AwaitReadAhead(key, kPumpWhileWaiting)
                  : Directory.AwaitReadAhead(key, kPumpWhileWaiting))
            return Awaited::Ready;
        Pump();
        if (Cut(cutWith)) return Awaited::Stopped;
        if (!node || !node.HasKey() || (!files && node.FolderRead())) return Awaited::Passed;
    }
}

bool Form1::FolderUnread(const Node& node) { return !node.FolderRead() && node.HasKey(); }

void Form1::TV_Collapse(Node node) { node.SetImage(tree::kClosedFolderImage); }

void Form1::Directory_Change() { File1.SetPath(Directory.Path()); }

}  // namespace tarvel
