// The listers over a POSIX file system: mount points as drives, folders read with readdir.
//
// Names are raw bytes and pass through untouched; paths are never canonicalised. Symbolic links
// are never followed: a link is neither a folder nor a file here, so a link loop cannot trap a
// walk. A subfolder where another file system is mounted is left out of its parent's listing;
// that file system is a drive of its own.
#pragma once

#include "platform/listers.h"
#include "platform/posix/folder_entries.h"
#include "platform/posix/mount_table.h"
#include "platform/posix/read_ahead.h"
#include "platform/wildcard.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarvel::platform {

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
    // Named folders are read ahead by as many threads as the process has processors.
    bool ReadAhead(std::string_view path) override { return readAhead_.Name(path); }
    void ForgetReadAhead(std::string_view key) override { readAhead_.Forget(key); }
    void ReleaseHeldFolder() override;
    FolderReadAhead& ReadAheadOfFolders() { return readAhead_; }

protected:
    // Reads the subfolders at once, or takes them as read ahead: the listing is one folder's,
    // taken in one go.
    bool Open(std::string_view path) override;

private:
    // The subfolders of the folder at the path, opened with the opener; on the workers too.
    FolderRead ReadSubfolders(FolderOpener& opener, std::string_view path, NameList& out) const;
    FolderRead ReadHere(std::string_view path);

    FolderOpener opener_;
    std::string path_;
    NameList names_;
    NameList reading_;  // the next listing, kept apart until the read succeeds
    bool justOpened_ = false;
    // For each folder that holds mount points ("/media/"), the names of those mount points.
    // Not changed after construction: the workers read it.
    // By the parent's path with its "/", found by a view of the path read (no copy on a worker).
    std::unordered_map<std::string, std::vector<std::string>, PathTailHash, std::equal_to<>> mountNamesByParent_;
    FolderReadAhead readAhead_;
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
    // The entries are read again, with the new pattern, when next asked for; what was read
    // ahead with the old one is dropped.
    void SetPattern(std::string_view pattern) override;
    int32_t ListCount() override;
    std::string List(int32_t i) override;
    bool ReadAhead(std::string_view path) override { return readAhead_.Name(path); }
    void ForgetReadAhead(std::string_view key) override { readAhead_.Forget(key); }
    void ReleaseHeldFolder() override;
    FolderReadAhead& ReadAheadOfFiles() { return readAhead_; }

private:
    // The matching files of the folder at the path, opened with the opener; on the workers too,
    // which read matcher_ while the window thread leaves it as it is.
    FolderRead ReadMatching(FolderOpener& opener, std::string_view path, NameList& out) const;
    FolderRead ReadHere(std::string_view path, NameList& out);
    void ReadIfStale();

    PosixDirectoryLister* follows_;
    FolderOpener opener_;
    std::string path_;
    std::string pattern_;
    WildcardPattern matcher_;
    bool stale_ = false;
    NameList names_;
    NameList reading_;  // the next listing, kept apart until the folder opens
    FolderReadAhead readAhead_;
};

}  // namespace tarvel::platform
