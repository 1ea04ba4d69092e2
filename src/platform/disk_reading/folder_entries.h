// Reading one folder on a POSIX file system: opening it by its path without following links,
// and keeping its entries' names. The listers and their read-ahead workers share these.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::platform {

// Names kept in one buffer, so a folder of thousands of entries costs a few allocations, reused
// from one folder to the next. Kept in the order added, until Sort puts them in NameLess's order.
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

// What reading a folder came to.
enum class FolderRead {
    Listed,      // its entries are in the list
    Unreadable,  // the folder's own failure: no permission, gone, not a folder, a link, bad media
    NotRead,     // the reader's own: out of descriptors or memory; another reader may read it
};

// Whether an error a folder's opening or reading failed with is the folder's own (Unreadable)
// or the reader's (NotRead). Only the errors a folder itself can cause are the folder's: any
// other costs a second read, never the folder.
FolderRead FailureOf(int error);

// A hash of paths that reads their last bytes only: the paths of one tree share their
// beginnings, which a deep tree makes long, and their last names tell them apart.
struct PathTailHash {
    using is_transparent = void;
    size_t operator()(std::string_view path) const;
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
    // A descriptor of the folder, or -1 with errno set when the path is not an existing folder
    // that can be read or the system gives no descriptor; given back to Done once read.
    int Open(std::string_view path);
    // Closes the folder Open gave.
    void Done(int fd);
    void Release();

private:
    // The text with a zero byte after it, in a buffer the opener keeps: valid until the next call.
    const char* Terminated(std::string_view text);

    std::string scratch_;
    std::string parent_;  // the path of parentFd_'s folder, up to and with its last "/"
    int parentFd_ = -1;
};

// The listing order: ASCII letters compared without case (folded to lower case, so "_" comes
// before the letters), then plain byte order to break ties, so the order is total.
bool NameLess(std::string_view a, std::string_view b);

}  // namespace tarvel::platform
