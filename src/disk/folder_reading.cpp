// Folder reading: the tree is filled from the disk one level ahead of what the user has opened.
// Every read goes through the window's directory lister, which the Expand handler, OnDisk and
// Expand all share; a read nested in another read's pump moves the lister under it, so each read
// takes all of its folder's entries before its first add.
#include <algorithm>
#include <vector>

#include "app/form1.h"

namespace tarvel {

using platform::Pointer;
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

}  // namespace

void Form1::AddSubfolders()
{
    const char separator = TV.Nodes.PathSeparator();
    const int32_t count = Directory.ListCount();
    std::vector<std::string> entries;
    entries.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i) entries.push_back(Directory.List(i));
    if (count > 0) {
        const std::string prefix = ParentPrefix(entries[0], separator);
        // Creates the folder's own node only when no node has its key yet (a drive's root).
        TV.Nodes.Add(Relative::None(), 0, prefix, prefix, 1, 3);
        for (const std::string& entry : entries) {
            TV.Nodes.Add(Relative::ByKey(prefix), tvwChild, entry + separator,
                         WithoutPrefix(entry, prefix), 1, 3);
            Pump();
        }
    }
    ShowNodeCount();
}

void Form1::ConnectDrive()
{
    SetPointer(Pointer::Hourglass);
    OnDiskMode = true;
    // A root that cannot be read adds nothing: the lister's previous folder is not this drive.
    if (Directory.SetPath(CBdrive.Text())) AddSubfolders();
    Pump();
    SetPanelText(2, "On disk");
    SetPointer(Pointer::Default);
}

void Form1::TV_Expand(Node node)
{
    SetPointer(Pointer::Hourglass);
    const std::string key(node.Key());
    Directory.SetPath(key);
    File1.SetPath(key);
    node.SetImage(2);
    SetPanelText(2, node.GetTag() == Tag::None ? "Read On Disk Mode" : "Off Line Mode");
    if (OnDiskMode) ExploreNode(node);
    SetPointer(Pointer::Default);
}

void Form1::ExploreNode(Node node)
{
    try {
        if (node.GetTag() != Tag::None) {
            ShowNodeCount();
            return;
        }
        node.SetTag(Tag::Explored);  // before reading, so that a node is explored at most once
        // A child with no folder to read (a file node, an edited label, a vanished folder) is
        // passed over; the walk ends after the last child, or when a pump removed the child.
        for (Node child = node.Child(); child; child = child.Next()) {
            const std::string key(child.Key());
            if (key.empty() || !Directory.SetPath(key)) continue;
            AddSubfolders();
        }
    } catch (const tree::NoNode&) {
    }
}

void Form1::TV_Collapse(Node node) { node.SetImage(1); }

void Form1::Directory_Change() { File1.SetPath(Directory.Path()); }

}  // namespace tarvel
