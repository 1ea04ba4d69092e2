// Checks shared by the tests and stress programs that read a real folder tree: what is wrong
// with a tree or a catalogue, as a list of problems (empty when nothing is), so that a test can
// show them and a stress program count them.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tree/tree.h"

namespace tarvel::testing {

using tree::Node;

// The bytes of a name, with every byte outside printable ASCII (and the backslash) as \xNN.
inline std::string Printable(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
            out += escaped;
        }
    }
    return out;
}

// A list of problems that stops growing at a hundred, so that a run gone wrong stays readable.
class Problems {
public:
    void Add(std::string problem)
    {
        ++count_;
        if (list_.size() < 100) list_.push_back(std::move(problem));
    }
    size_t Count() const { return count_; }
    const std::vector<std::string>& List() const { return list_; }
    bool Empty() const { return count_ == 0; }

private:
    size_t count_ = 0;
    std::vector<std::string> list_;
};

// A text as the catalogue keeps it: tab, CR and LF become spaces.
inline std::string Catalogued(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return out;
}

inline std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The catalogue as opening and saving it again writes it: every line without its key, and the
// selected picture of a node without one written as its picture.
inline std::string WithoutKeys(const std::string& catalogue)
{
    std::string out;
    for (size_t from = 0; from < catalogue.size();) {
        size_t end = catalogue.find("\r\n", from);
        if (end == std::string::npos) end = catalogue.size();
        std::vector<std::string> fields;
        for (size_t at = from;;) {
            const size_t tab = catalogue.find('\t', at);
            if (tab == std::string::npos || tab >= end) {
                fields.emplace_back(catalogue, at, end - at);
                break;
            }
            fields.emplace_back(catalogue, at, tab - at);
            at = tab + 1;
        }
        if (fields.size() == 5) {
            fields[2].clear();
            if (fields[4].empty()) fields[4] = fields[3];
        }
        for (size_t i = 0; i < fields.size(); ++i) out += (i ? "\t" : "") + fields[i];
        out += "\r\n";
        from = end + 2;
    }
    return out;
}

// Each node's index, by its slot: parent numbers without a search per node.
inline std::unordered_map<tree::NodeId, int32_t> IndexesById(tree::Tree& tv)
{
    std::unordered_map<tree::NodeId, int32_t> indexes;
    for (int32_t i = 1; i <= tv.Nodes.Count(); ++i) indexes.emplace(tv.Nodes.Item(i).Id(), i);
    return indexes;
}

// What differs between a tree and the same tree saved and opened again: the opened one must
// have the same nodes in the same order, with the same parents and the catalogue's texts.
inline void CompareOpened(tree::Tree& read, tree::Tree& opened, Problems& problems)
{
    if (read.Nodes.Count() != opened.Nodes.Count()) {
        problems.Add("opened " + std::to_string(opened.Nodes.Count()) + " nodes of " +
                     std::to_string(read.Nodes.Count()));
        return;
    }
    const auto readIndexes = IndexesById(read);
    const auto openedIndexes = IndexesById(opened);
    const auto parentIndex = [](Node node,
                                const std::unordered_map<tree::NodeId, int32_t>& indexes) {
        const Node parent = node.Parent();
        return parent ? indexes.at(parent.Id()) : 0;
    };
    for (int32_t i = 1; i <= read.Nodes.Count(); ++i) {
        const Node before = read.Nodes.Item(i);
        const Node after = opened.Nodes.Item(i);
        if (after.Text() != Catalogued(before.Text()))
            problems.Add("node " + std::to_string(i) + " opened as " + Printable(after.Text()) +
                         ", read as " + Printable(before.Text()));
        if (parentIndex(after, openedIndexes) != parentIndex(before, readIndexes))
            problems.Add("node " + std::to_string(i) + " opened under another parent");
    }
}

// The folders (as keys: the path and a "/") and the files (folder key, name) of a tree on disk,
// read with the standard library, links not followed.
struct DiskContents {
    std::set<std::string> folders;
    std::set<std::pair<std::string, std::string>> files;
};

inline DiskContents ReadDisk(const std::string& root)
{
    namespace fs = std::filesystem;
    DiskContents disk;
    disk.folders.insert(root + "/");
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_symlink()) continue;
        if (entry.is_directory())
            disk.folders.insert(entry.path().string() + "/");
        else if (entry.is_regular_file())
            disk.files.emplace(entry.path().parent_path().string() + "/",
                               entry.path().filename().string());
    }
    return disk;
}

// The same folders and files in the tree, file nodes by their folder node's key.
inline DiskContents TreeContents(tree::Tree& tv)
{
    DiskContents contents;
    for (int32_t i = 1; i <= tv.Nodes.Count(); ++i) {
        const Node node = tv.Nodes.Item(i);
        if (node.GetTag() == tree::Tag::File) {
            const Node parent = node.Parent();
            contents.files.emplace(parent ? std::string(parent.Key()) : std::string(), node.Text());
        } else {
            contents.folders.emplace(node.Key());
        }
    }
    return contents;
}

// A node below the top level of a tree read from disk, as the checks of what it holds see it.
struct SeenNode {
    std::string parentKey;
    std::string text;
    bool file;
};

// What every tree read from one drive must hold, whatever happened to the disk meanwhile: one
// top-level node, the drive's root; no node under a file node; no file node with a key; each
// folder node's key its parent's key, its text and the separator; no key twice, no file twice in
// a folder. Gives the folders (by key, the root's included) and the files (folder key, name) the
// tree holds, and shows the caller each node below the top level for checks of its own.
inline DiskContents CheckReadTree(tree::Tree& tv, const std::string& rootKey, Problems& problems,
                                  const std::function<void(const SeenNode&)>& eachNode = {})
{
    DiskContents held;
    const char separator = tv.Nodes.PathSeparator();
    int32_t topLevel = 0;
    for (int32_t i = 1; i <= tv.Nodes.Count(); ++i) {
        const Node node = tv.Nodes.Item(i);
        const std::string text(node.Text());
        const std::string key(node.Key());
        const Node parent = node.Parent();
        if (!parent) {
            ++topLevel;
            if (key != rootKey || text != rootKey) problems.Add("top-level node " + Printable(key));
            held.folders.insert(key);
            continue;
        }
        const std::string parentKey(parent.Key());
        if (parent.GetTag() == tree::Tag::File || parentKey.empty()) {
            problems.Add("node " + Printable(text) + " under a file node");
            continue;
        }
        const bool file = node.GetTag() == tree::Tag::File;
        if (eachNode) eachNode({parentKey, text, file});
        if (file) {
            if (!key.empty()) problems.Add("file node with a key: " + Printable(key));
            if (!held.files.emplace(parentKey, text).second)
                problems.Add("file twice: " + Printable(parentKey + text));
            continue;
        }
        if (key != parentKey + text + separator)
            problems.Add("key not the path: " + Printable(key));
        if (!held.folders.insert(key).second) problems.Add("key twice: " + Printable(key));
    }
    if (topLevel != 1) problems.Add(std::to_string(topLevel) + " top-level nodes");
    return held;
}

// Whether every node of a tree read from disk, and never edited since, has its path as its key:
// the top-level node's key, then the texts from below it down to the node, each followed by a
// "/", and FindKey of that path finds the node; file nodes have no key.
inline void CheckKeysArePaths(tree::Tree& tv, Problems& problems)
{
    std::unordered_map<tree::NodeId, std::string> paths;  // of the folder nodes, by slot
    for (int32_t i = 1; i <= tv.Nodes.Count(); ++i) {
        const Node node = tv.Nodes.Item(i);
        if (node.GetTag() == tree::Tag::File) {
            if (node.HasKey()) problems.Add("a file node with a key: " + Printable(node.Key()));
            continue;
        }
        const Node parent = node.Parent();
        std::string path = parent ? paths.at(parent.Id()) + std::string(node.Text()) + "/"
                                  : std::string(node.Text());
        if (node.Key() != path)
            problems.Add("key " + Printable(node.Key()) + " of " + Printable(path));
        if (tv.Nodes.FindKey(path) != node) problems.Add("FindKey misses " + Printable(path));
        paths.emplace(node.Id(), std::move(path));
    }
}

// The keys of a tree's nodes taken at one time, to check later that every node still there has
// kept its key but the nodes whose labels were edited, which have none, and that the keys of the
// nodes gone or edited find no node.
class KeysTaken {
public:
    explicit KeysTaken(tree::Tree& tv)
    {
        for (int32_t i = 1; i <= tv.Nodes.Count(); ++i)
            if (const Node node = tv.Nodes.Item(i); node.HasKey())
                keys_.emplace_back(node, node.Key());
    }

    void Check(tree::Tree& tv, const std::set<tree::NodeId>& edited, Problems& problems) const
    {
        for (const auto& [node, key] : keys_) {
            const bool kept = node && !edited.contains(node.Id());
            const Node found = tv.Nodes.FindKey(key);
            if (kept && node.Key() != key)
                problems.Add("key " + Printable(node.Key()) + " was " + Printable(key));
            if (kept && found != node) problems.Add("FindKey misses " + Printable(key));
            if (node && !kept && node.HasKey())
                problems.Add("an edited label kept " + Printable(node.Key()));
            if (!kept && found) problems.Add("a key gone finds a node: " + Printable(key));
        }
    }

private:
    std::vector<std::pair<Node, std::string>> keys_;
};

// What the tree has that the disk (as read before) has not, and the other way round.
inline void CompareWithDisk(tree::Tree& tv, const DiskContents& disk, Problems& problems)
{
    const DiskContents read = TreeContents(tv);
    for (const auto& key : read.folders)
        if (!disk.folders.contains(key)) problems.Add("folder not on disk: " + Printable(key));
    for (const auto& key : disk.folders)
        if (!read.folders.contains(key)) problems.Add("folder not read: " + Printable(key));
    for (const auto& [folder, name] : read.files)
        if (!disk.files.contains({folder, name}))
            problems.Add("file not on disk: " + Printable(folder + name));
    for (const auto& [folder, name] : disk.files)
        if (!read.files.contains({folder, name}))
            problems.Add("file not read: " + Printable(folder + name));
    if (static_cast<size_t>(tv.Nodes.Count()) != read.folders.size() + read.files.size())
        problems.Add("nodes read twice");
}

inline void CompareWithDisk(tree::Tree& tv, const std::string& root, Problems& problems)
{
    CompareWithDisk(tv, ReadDisk(root), problems);
}

}  // namespace tarvel::testing
