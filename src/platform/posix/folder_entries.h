// Reading one folder on a POSIX file system: opening it by its path without following links,
// and keeping its entries' names. The listers and their read-ahead workers share these.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

namespace tarvel::platform {

// Names kept in one buffer, so a folder of thousands of entries costs a few allocations, reused
// from one folder to the next. Sorted by SortNames' order.
class NameList {
public:
    void Clear();
    void Add(std::string_view name);
    void Sort();
    size_t Size() const { return spans_.size(); }
    // The memory the list holds.
    size_t Bytes() const { return bytes_.capacity() + spans_.capacity() * sizeof(Span); }
    std::string_view At(size_t i) const
    {
        return {bytes_.data() + spans_[i].offset, spans_[i].length};
    }
    void Swap(NameList& other) noexcept;

private:
    struct Span {
        size_t offset;
        size_t length;
    };
    std::string bytes_;
    std::vector<Span> spans_;
};

// A hash of paths that reads their last bytes only: the paths of one tree share their
// beginnings, which a deep tree makes long, and their last names tell them apart.
struct PathTailHash {
    using is_transparent = void;
    size_t operator()(std::string_view path) const;
};

// Folders kept open after they were opened, shared by threads that read many folders at once, so
// that a subfolder of one of them is opened relative to it: one name looked up by the system, not
// every name of its path, which on a deep tree costs more than the reading. Holds the last
// `capacity` folders kept; Clear() closes them all.
class OpenFolders {
public:
    explicit OpenFolders(size_t capacity) : capacity_(capacity) {}
    OpenFolders(const OpenFolders&) = delete;
    OpenFolders& operator=(const OpenFolders&) = delete;
    // The folder whose path with one "/" after it is the key, open while the result lives;
    // null when it is not kept.
    std::shared_ptr<const int> Find(std::string_view key);
    // Keeps the descriptor (which it closes in time) for the folder with the key.
    void Keep(std::string_view key, int fd);
    void Clear();

private:
    std::mutex mutex_;
    size_t capacity_;
    std::unordered_map<std::string, std::shared_ptr<const int>, PathTailHash, std::equal_to<>> byKey_;
    std::deque<const std::string*> order_;  // the keys of byKey_, oldest first
};

// Opens folders by path for reading. A folder in the same parent folder as the one before is
// opened relative to that parent, which it keeps open: reading the subfolders of one folder after
// another then costs the system the look-up of one name each, not of every name of the path.
// Release() closes the parent, so that nothing holds the medium once an operation has ended.
class FolderOpener {
public:
    FolderOpener() = default;
    FolderOpener(const FolderOpener&) = delete;
    FolderOpener& operator=(const FolderOpener&) = delete;
    ~FolderOpener();
    // A descriptor of the folder, or -1 when the path is not an existing folder that can be read;
    // given back to Done once read.
    int Open(std::string_view path);
    // Closes the folder Open gave, or keeps it open in the shared folders when it has subfolders
    // to be opened through it.
    void Done(int fd, bool hasSubfolders = true);
    void Release();
    // Opens a folder relative to its parent where the shared folders hold it, and keeps every
    // folder it opens there for the folders below it.
    void Share(OpenFolders* folders) { shared_ = folders; }

private:
    OpenFolders* shared_ = nullptr;
    std::string opened_;  // the key of the folder Open gave last, to keep it by
    std::string parent_;  // the path of parentFd_'s folder, up to and with its last "/"
    int parentFd_ = -1;
};

// The listing order: ASCII letters compared without case (folded to lower case, so "_" comes
// before the letters), then plain byte order to break ties, so the order is total.
bool NameLess(std::string_view a, std::string_view b);

}  // namespace tarvel::platform
