// The listers over a POSIX file system: mount points as drives, folders read with getdents64.
//
// Names are raw bytes and pass through untouched; paths are never canonicalised. Symbolic links
// are never followed: a link is neither a folder nor a file here, so a link loop cannot trap a
// walk. A subfolder where another file system is mounted is left out of its parent's listing;
// that file system is a drive of its own.
#pragma once

#include "platform/listers.h"
#include "platform/disk_reading/folder_entries.h"
#include "platform/disk_reading/mount_table.h"
#include "platform/disk_reading/read_ahead.h"
#include "platform/wildcard.h"

#include <chrono>
#include <memory>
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
    void AppendList(int32_t i, std::string& to) override;

    // Whether the path is the folder this lister opened last, in the operation under way: a file
    // lister pointed at it (from the Change notification, then directly, as an expansion does)
    // need not open it again to know it can be read.
    bool JustOpened(std::string_view path) const
    {
        // From the Change notification the path is this lister's own: its bytes need no comparing.
        return justOpened_ &&
               (path.data() == path_.data() ? path.size() == path_.size() : path == path_);
    }
    // Folders named are read ahead by as many threads as the process has processors, more while
    // their reads wait on the disk or the link.
    bool ReadAhead(std::string_view path) override { return readAhead_.Request(path); }
    bool ReadAheadNumbered(std::string_view path, uint64_t& number) override
    {
        return readAhead_.Request(path, &number);
    }
    std::string_view AskedPath(uint64_t number) const override
    {
        return readAhead_.AskedPath(number);
    }
    bool AwaitReadAhead(std::string_view path, std::chrono::milliseconds wait) override
    {
        return readAhead_.Await(path, wait);
    }
    void ForgetReadAhead(std::string_view key) override { readAhead_.Forget(key); }
    void ReleaseHeldFolder() override;
    FolderReadAhead& ReadAheadOfFolders() { return readAhead_; }

protected:
    // Reads the subfolders at once, or takes them as read ahead: the listing is one folder's,
    // taken in one go.
    bool Open(std::string_view path) override;

private:
    // For each folder that holds mount points ("/media/"), the names of those mount points, by the
    // parent's path with its "/", found by a view of the path read (no copy on a worker).
    using MountNames =
        std::unordered_map<std::string, std::vector<std::string>, PathTailHash, std::equal_to<>>;

    // The subfolders of the folder at the path, opened with the opener; on the workers too, which
    // share the mount names, never changed, and may outlive the lister.
    static FolderRead ReadSubfolders(const MountNames& mountNames, FolderOpener& opener,
                                     std::string_view path, NameList& out);
    // The window thread's own read.
    FolderRead ReadHere(std::string_view path);

    std::shared_ptr<const MountNames> mountNames_;
    FolderOpener opener_;
    std::string path_;
    NameList names_;
    NameList reading_;  // the next listing, kept apart until the read succeeds
    bool justOpened_ = false;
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
    // For the tests: the folders whose files the window thread has read itself.
    size_t FoldersReadHere() const { return foldersReadHere_; }
    bool ReadAhead(std::string_view path) override { return readAhead_.Request(path); }
    bool ReadAheadNumbered(std::string_view path, uint64_t& number) override
    {
        return readAhead_.Request(path, &number);
    }
    std::string_view AskedPath(uint64_t number) const override
    {
        return readAhead_.AskedPath(number);
    }
    bool AwaitReadAhead(std::string_view path, std::chrono::milliseconds wait) override
    {
        return readAhead_.Await(path, wait);
    }
    void ForgetReadAhead(std::string_view key) override { readAhead_.Forget(key); }
    void ReleaseHeldFolder() override;
    FolderReadAhead& ReadAheadOfFiles() { return readAhead_; }

private:
    // The matching files of the folder at the path, opened with the opener; on the workers too,
    // which share the pattern they began with, and may outlive the lister.
    static FolderRead ReadMatching(const WildcardPattern& matcher, FolderOpener& opener,
                                   std::string_view path, NameList& out);
    // The window thread's own read.
    FolderRead ReadHere(std::string_view path, NameList& out);
    void ReadIfStale();
    // The workers' reader for the pattern as it is now.
    FolderReadAhead::Reader Reader() const;

    PosixDirectoryLister* follows_;
    FolderOpener opener_;
    std::string path_;
    std::string pattern_;
    std::shared_ptr<const WildcardPattern> matcher_;
    bool stale_ = false;
    bool listedSinceChecked_ = false;  // the folder taken as checked has been read since
    size_t foldersReadHere_ = 0;
    NameList names_;
    NameList reading_;  // the next listing, kept apart until the folder opens
    FolderReadAhead readAhead_;
};

}  // namespace tarvel::platform
