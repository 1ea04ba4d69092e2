// A folder tree of names the file system allows and a program may trip over: every byte but '/'
// in a name, names of 255 bytes, invalid UTF-8, backslashes, leading dashes, dot runs, tabs and
// line ends, and folder chains deeper than PATH_MAX, made and removed through descriptors
// relative to each folder. It knows every folder and file it made, to check a tree read from it.
#pragma once

#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <map>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "support/remove_tree.h"
#include "support/tree_checks.h"
#include "tree/tree.h"

namespace tarvel::testing {

struct HostileSize {
    bool everyPosition = false;  // each byte at the start, middle and end of a name, and alone
    int randomLongNames = 0;     // 255-byte names of random bytes, from a fixed seed
    int chains = 1;              // folder chains deeper than PATH_MAX
    int chainLevels = 30;
};

// Every byte a name may hold: 1 to 255 but '/'.
inline std::string NameBytes()
{
    std::string bytes;
    for (int b = 1; b < 256; ++b)
        if (b != '/') bytes += static_cast<char>(b);
    return bytes;
}

inline std::string Repeated(std::string_view piece, size_t times)
{
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Names of exactly 255 bytes, in ASCII and in UTF-8 of two, three and four bytes a character.
inline std::vector<std::string> LongestNames()
{
    return {std::string(255, 'a'), Repeated("\xC3\xA9", 127) + "a", Repeated("\xE2\x82\xAC", 85),
            Repeated("\xF0\x9F\x98\x80", 63) + "abc"};
}

// Names that are no UTF-8, and names a shell, a path parser or a line reader misreads.
inline std::vector<std::string> OddNames()
{
    return {"\xC3(",
            "\xFF\xFE",
            "\xED\xA0\x80",
            "\xC0\xAF",
            "\xE2\x82",
            "raw\xE9t\xE9",
            "\x80",
            "a\\b",
            "\\",
            "\\\\server\\share",
            "-",
            "-rf",
            "--help",
            "- -",
            " ",
            "  lead",
            "trail  ",
            "in side",
            "...",
            "....",
            ".a.",
            "..x",
            "x..",
            ". .",
            "a\tb",
            "a\rb",
            "a\nb",
            "\r\n",
            "\t",
            "\n",
            "*",
            "?",
            "a;b",
            "*.exe",
            "%s%n",
            "$HOME",
            "~"};
}

class HostileTree {
public:
    // Makes the tree inside the existing, empty folder `root`.
    HostileTree(std::string root, HostileSize size) : root_(std::move(root))
    {
        rootFd_ = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (rootFd_ < 0) {
            Fail("the root cannot be opened");
            return;
        }
        const std::string bytes = NameBytes();

        const int byteFolder = Folder(rootFd_, "", "byte");
        for (const char b : bytes) NameBoth(byteFolder, "byte/", std::string("x") + b + "y");
        Close(byteFolder);
        if (size.everyPosition) {
            const std::pair<const char*, std::string (*)(char)> positions[] = {
                {"start", [](char b) { return std::string(1, b) + "y"; }},
                {"end", [](char b) { return std::string("x") + b; }},
                {"alone", [](char b) { return std::string(1, b); }},
                {"twice", [](char b) { return std::string("x") + b + b + "y"; }}};
            for (const auto& [folder, name] : positions) {
                const int fd = Folder(rootFd_, "", folder);
                for (const char b : bytes)
                    if (!(b == '.' && std::string_view(folder) == "alone"))
                        NameBoth(fd, std::string(folder) + "/", name(b));
                Close(fd);
            }
        }
        NameBoth(rootFd_, "", bytes);
        for (const std::string& name : LongestNames()) NameBoth(rootFd_, "", name);
        for (const std::string& name : OddNames()) NameBoth(rootFd_, "", name);
        if (size.randomLongNames > 0) {
            const int fd = Folder(rootFd_, "", "random");
            std::mt19937 random(20261222);
            std::uniform_int_distribution<size_t> pick(0, bytes.size() - 1);
            for (int i = 0; i < size.randomLongNames; ++i) {
                std::string name(255, 'r');
                for (char& c : name) c = bytes[pick(random)];
                NameBoth(fd, "random/", name);
            }
            Close(fd);
        }
        for (int chain = 0; chain < size.chains; ++chain) Chain(chain, size.chainLevels);
    }

    ~HostileTree()
    {
        if (rootFd_ < 0) return;
        RemoveContents(rootFd_);
        ::close(rootFd_);
    }

    HostileTree(const HostileTree&) = delete;
    HostileTree& operator=(const HostileTree&) = delete;

    // The root's key: its path and a "/".
    std::string RootKey() const { return root_ + "/"; }
    const std::string& Failure() const { return failure_; }
    size_t FolderCount() const { return folders_.size(); }
    size_t FileCount() const { return files_.size(); }

    // What is wrong with a tree read from this one by OnDisk, Expand all and Files with "*".
    // Every node must be a folder or file made here, at its place, with its name byte for byte;
    // every folder and file whose folder's path is shorter than PATH_MAX must be there.
    void CheckRead(tree::Tree& tv, Problems& problems) const
    {
        const std::string rootKey = RootKey();
        const DiskContents held = CheckReadTree(tv, rootKey, problems, [&](const SeenNode& node) {
            if (node.file) {
                if (!files_.contains({node.parentKey, node.text}))
                    problems.Add("no such file: " + Printable(node.parentKey + node.text));
                return;
            }
            const std::string key = node.parentKey + node.text + "/";
            if (key.rfind(rootKey, 0) != 0) problems.Add("outside the drive: " + Printable(key));
            if (!folders_.contains(key)) problems.Add("no such folder: " + Printable(key));
        });
        for (const std::string& key : folders_)
            if (key.size() < PATH_MAX && !held.folders.contains(key))
                problems.Add("missing folder " + Printable(key));
        for (const auto& [folder, name] : files_)
            if (folder.size() < PATH_MAX && !held.files.contains({folder, name}))
                problems.Add("missing file " + Printable(folder + name));
    }

private:
    void Fail(std::string what)
    {
        if (failure_.empty()) failure_ = std::move(what);
    }
    static void Close(int fd)
    {
        if (fd >= 0) ::close(fd);
    }

    // Makes the folder and returns a descriptor of it, -1 when it could not be made.
    int Folder(int parentFd, const std::string& parentRelative, const std::string& name)
    {
        if (parentFd < 0) return -1;
        if (::mkdirat(parentFd, name.c_str(), 0755) != 0) {
            Fail("mkdir " + Printable(parentRelative + name));
            return -1;
        }
        folders_.insert(RootKey() + parentRelative + name + "/");
        const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) Fail("open " + Printable(parentRelative + name));
        return fd;
    }
    void File(int parentFd, const std::string& parentRelative, const std::string& name)
    {
        if (parentFd < 0) return;
        const int fd =
            ::openat(parentFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            Fail("create " + Printable(parentRelative + name));
            return;
        }
        ::close(fd);
        files_.emplace(RootKey() + parentRelative, name);
    }
    // A folder of the name, holding a file of the same name.
    void NameBoth(int parentFd, const std::string& parentRelative, const std::string& name)
    {
        const int fd = Folder(parentFd, parentRelative, name);
        File(fd, parentRelative + name + "/", name);
        Close(fd);
    }
    // A chain of folders of 200-byte names (each chain its own bytes), each holding a file.
    void Chain(int chain, int levels)
    {
        const std::string top = "deep" + std::to_string(chain);
        int fd = Folder(rootFd_, "", top);
        std::string relative = top + "/";
        const std::string piece = chain % 2 ? "\xE2\x82\xAC" : "d";
        for (int level = 0; level < levels && fd >= 0; ++level) {
            std::string name = std::to_string(level) + "_";
            while (name.size() + piece.size() <= 200) name += piece;
            name.resize(200, '_');
            const int next = Folder(fd, relative, name);
            File(next, relative + name + "/", "level " + std::to_string(level));
            Close(fd);
            fd = next;
            relative += name + "/";
        }
        Close(fd);
    }

    std::string root_;
    int rootFd_ = -1;
    std::string failure_;
    std::set<std::string> folders_;                        // keys
    std::set<std::pair<std::string, std::string>> files_;  // folder key, name
};

}  // namespace tarvel::testing
