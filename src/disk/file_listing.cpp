// File listing: under every folder node, one file node per file of its folder whose name matches
// the file lister's pattern; and the File filter command, which changes that pattern. Files reach
// the tree only through the window's file lister.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "app/form1.h"
#include "disk/folders_ahead.h"
#include "text/upper_case.h"
#include "tree/image_numbers.h"
#include "tree/index_walk.h"

namespace tarvel {

using tree::kFileImage;
using tree::Relative;
using tree::Tag;
using tree::tvwChild;

namespace {

// Three lines joined by a carriage return alone; the input box shows them as three lines.
constexpr const char* kFilterPrompt =
    "Entrer les nouveaus filtres\rséparé par des ;\rExample: *.exe;*.txt";

// The texts of the folder node's file nodes: the files earlier listings added under it. Empty,
// and never allocated, for the usual folder node that has none.
std::unordered_set<std::string> ListedFileNames(Node folder)
{
    std::unordered_set<std::string> names;
    for (Node child = folder.Child(); child; child = child.Next())
        if (child.GetTag() == Tag::File) names.emplace(child.Text());
    return names;
}

}  // namespace

// The first failure ends the listing of this node; the caller goes on with the next one.
void Form1::ListFiles(Node node) { ListFiles(node, node.Key()); }

void Form1::ListFiles(Node node, std::string_view key)
{
    if (!File1.SetPath(key)) return;  // no key (a file node, an edited label) or no folder
    const int32_t count = File1.ListCount();
    // A file stands once under its folder, so that listing again (after reading deeper, or with
    // a wider pattern) adds only the files that are new to the node.
    const std::unordered_set<std::string> listed = ListedFileNames(node);
    for (int32_t i = 0; i < count; ++i) {
        const std::string name = File1.List(i);
        if (listed.contains(name)) continue;
        const tree::AddResult added =
            TV.Nodes.Add(Relative::Of(node), tvwChild, std::nullopt, name, kFileImage);
        if (!added) return;
        added.node.SetTag(Tag::File);
    }
    ShowNodeCount();
}

void Form1::ListAllFiles()
{
    const BusyPointer busy(*this);
    if (OnDiskMode) {
        // The walk follows the store as it grows (the file nodes it adds are visited too, and
        // list nothing) and as a Delete or Clear shrinks it, passing over no folder node.
        tree::IndexWalk walk(TV.Nodes);
        // Every node past its place with a key is a folder it lists, in the store's order.
        FoldersAhead ahead(
            TV.Nodes,
            [this](std::string_view key, uint64_t& number) {
                return File1.ReadAheadNumbered(key, number);
            },
            [this](uint64_t number) { return File1.AskedPath(number); },
            [](const Node& node) { return node.HasKey(); });
        FoldersAhead* const outer = filesNamed_;
        filesNamed_ = &ahead;
        struct Done {
            FoldersAhead*& named;
            FoldersAhead* outer;
            ~Done() { named = outer; }
        } done{filesNamed_, outer};  // also when a closed window unwinds the walk
        while (Running) {
            const Node node = walk.Take();
            if (!node) break;
            ahead.From(walk.Index() + 1);
            // A node without a key has no folder to list; one whose listing a slow disk keeps is
            // waited for with pumps, and passed over when it goes meanwhile.
            std::string_view key;
            if (node.HasKey() && AwaitFolder(node, true, &node, key) == Awaited::Ready)
                ListFiles(node, key);
            Pump();
            walk.Next();
        }
    }
}

void Form1::FileFilter()
{
    const std::optional<std::string> reply =
        toolkit_.InputBox(kFilterPrompt, "Ancien filtre : " + File1.Pattern());
    // A cancel keeps the pattern; a confirmed empty reply sets the empty one, which lists every
    // file. Stored in upper case; the lister matches in any letter case.
    if (reply) File1.SetPattern(text::UpperCase(*reply));
}

}  // namespace tarvel
