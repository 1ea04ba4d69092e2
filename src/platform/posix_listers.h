// The listers over a POSIX file system: mount points as drives, folders read with readdir.
//
// Names are raw bytes and pass through untouched; paths are never canonicalised. Symbolic links
// are never followed: a link is neither a folder nor a file here, so a link loop cannot trap a
// walk. A subfolder where another file system is mounted is left out of its parent's listing;
// that file system is a drive of its own.
#pragma once

#include "platform/listers.h"
#include "platform/mount_table.h"
#include "platform/wildcard.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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
    // A descriptor of the folder, or -1 when the path is not an existing folder that can be read.
    int Open(std::string_view path);
    void Release();

private:
    std::string parent_;  // the path of parentFd_'s folder, up to and with its last "/"
    int parentFd_ = -1;
};

// The listing order: ASCII letters compared without case (folded to lower case, so "_" comes
// before the letters), then plain byte order to break ties, so the order is total.
bool NameLess(std::string_view a, std::string_view b);

class PosixDriveLister final : public DriveLister {
public:
    // The drives of the machine's mount table, read now.
    PosixDriveLister();
    explicit PosixDriveLister(const MountTable& table);

    PathStyle Style() const override { return PathStyle::Posix; }
    int32_t Count() override;
    std::string Entry(int32_t i) override;

private:
    std::vector<std::string> roots_;
};

class PosixDirectoryLister final : public DirectoryLister {
public:
    // Leaves out the mount points of the machine's mount table, read now.
    PosixDirectoryLister();
    // Leaves out the given mount points: full paths such as "/media/usb".
    explicit PosixDirectoryLister(const std::unordered_set<std::string>& mountPoints);

    PathStyle Style() const override { return PathStyle::Posix; }
    const std::string& Path() const override { return path_; }
    int32_t ListCount() override;
    std::string List(int32_t i) override;

    // True once for the folder this lister has just opened: a file lister pointed at it from
    // the Change notification need not open it a second time to know it can be read.
    bool TakeJustOpened(std::string_view path);
    void ReleaseHeldFolder() override { opener_.Release(); }

protected:
    // Reads the subfolders at once, so the listing is one folder's, taken in one go.
    bool Open(std::string_view path) override;

private:
    FolderOpener opener_;
    std::string path_;
    NameList names_;
    NameList reading_;  // the next listing, kept apart until the read succeeds
    std::string parentKey_;
    bool justOpened_ = false;
    // For each folder that holds mount points ("/media/"), the names of those mount points.
    std::unordered_map<std::string, std::vector<std::string>> mountNamesByParent_;
};

// Lists the regular files of a folder; symbolic links, devices, pipes and sockets are left out.
class PosixFileLister final : public FileLister {
public:
    // A file lister that follows a directory lister takes the folder that lister has just
    // opened as checked.
    explicit PosixFileLister(PosixDirectoryLister* follows = nullptr);

    PathStyle Style() const override { return PathStyle::Posix; }
    // Checks the folder can be opened, and reads its matching files then; a folder the directory
    // lister has just opened is taken as checked, and read at the next ListCount or List.
    bool SetPath(std::string_view path) override;
    const std::string& Path() const override { return path_; }
    const std::string& Pattern() const override { return pattern_; }
    // The entries are read again, with the new pattern, when next asked for.
    void SetPattern(std::string_view pattern) override;
    int32_t ListCount() override;
    std::string List(int32_t i) override;
    void ReleaseHeldFolder() override { opener_.Release(); }

private:
    void ReadMatching(int fd);  // closes the folder
    void ReadIfStale();

    PosixDirectoryLister* follows_;
    FolderOpener opener_;
    std::string path_;
    std::string pattern_;
    WildcardPattern matcher_;
    bool stale_ = false;
    NameList names_;
};

}  // namespace tarvel::platform
