#include "platform/disk_reading/posix_listers.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel::platform {
namespace {

// The kind of an entry, from d_type when the file system gives it, else from its own inode
// (without following a link). Unknown when the entry vanished in between or cannot be looked at
// (a folder that may be listed but not searched); a failure of the system's own (out of memory)
// is left in `error`, and fails the read.
enum class Kind { Folder, File, Other, Unknown };

Kind KindOf(int folderFd, const dirent64& entry, int& error)
{
    switch (entry.d_type) {
    case DT_DIR: return Kind::Folder;
    case DT_REG: return Kind::File;
    case DT_UNKNOWN: break;
    default: return Kind::Other;
    }
    struct stat st;
    if (::fstatat(folderFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (FailureOf(errno) == FolderRead::NotRead) error = errno;
        return Kind::Unknown;
    }
    if (S_ISDIR(st.st_mode)) return Kind::Folder;
    if (S_ISREG(st.st_mode)) return Kind::File;
    return Kind::Other;
}

// Reads every entry of the open folder into `out`, keeping those `keep(name, entry, fd, error)`
// accepts. 0 once the folder is read to its end; else the error that stopped it, and `out` empty.
// The entries come straight from getdents64 into one buffer per thread, which spares the two
// system calls per folder (fcntl, fstat) that opening a directory stream costs. The buffer is
// left as the system gives it, not cleared: a thread that reads small folders then touches its
// first page alone, where a cleared one would cost every reading thread its whole size.
template <class Keep> int ReadFolder(int fd, NameList& out, Keep keep)
{
    out.Clear();
    constexpr size_t kBufferBytes = 16 * 1024;
    static thread_local const std::unique_ptr<char[]> buffer(new char[kBufferBytes]);
    int error = 0;
    while (error == 0) {
        const ssize_t got = ::getdents64(fd, buffer.get(), kBufferBytes);
        if (got == 0) break;
        if (got < 0) {
            if (errno != EINTR) error = errno;
            continue;
        }
        for (ssize_t at = 0; at < got && error == 0;) {
            const auto& entry = *reinterpret_cast<const dirent64*>(buffer.get() + at);
            at += entry.d_reclen;
            const char* name = entry.d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            const std::string_view view(name);
            if (keep(view, entry, fd, error)) out.Add(view);
        }
    }
    if (error != 0) {
        out.Clear();
        return error;
    }
    out.Sort();
    return 0;
}

int32_t ClampCount(size_t n)
{
    return static_cast<int32_t>(std::min<size_t>(n, std::numeric_limits<int32_t>::max()));
}

bool InRange(int32_t i, size_t n) { return i >= 0 && static_cast<size_t>(i) < n; }

}  // namespace

// --- PosixDriveLister ---

PosixDriveLister::PosixDriveLister() : PosixDriveLister(MountTable()) {}

PosixDriveLister::PosixDriveLister(const MountTable& table) : roots_(table.DriveRoots()) {}

int32_t PosixDriveLister::Count() { return ClampCount(roots_.size()); }

std::string PosixDriveLister::Entry(int32_t i)
{
    return InRange(i, roots_.size()) ? roots_[static_cast<size_t>(i)] : std::string();
}

// --- PosixDirectoryLister ---

PosixDirectoryLister::PosixDirectoryLister() : PosixDirectoryLister(MountTable().MountPoints()) {}

namespace {

// The mount points' names by the path of the folder that holds them, with its "/".
template <class MountNames>
std::shared_ptr<const MountNames> ByParent(const std::unordered_set<std::string>& mountPoints)
{
    auto names = std::make_shared<MountNames>();
    for (std::string_view point : mountPoints) {
        while (point.size() > 1 && point.back() == '/') point.remove_suffix(1);
        const size_t slash = point.rfind('/');
        if (slash == std::string_view::npos || slash + 1 == point.size()) continue;  // the root
        const std::string parent(point.substr(0, slash + 1));
        (*names)[parent].emplace_back(point.substr(slash + 1));
    }
    return names;
}

// The window thread's own read, timed so that the read-ahead knows how long a read keeps the
// window. Descriptors the workers hold may be what it lacks: they are given back, a worker at a
// time, until the folder is read or no worker is left.
template <class Read>
FolderRead ReadOnWindowThread(FolderReadAhead& readAhead, FolderOpener& opener, Read read)
{
    for (;;) {
        const auto start = std::chrono::steady_clock::now();
        const FolderRead result = read();
        readAhead.NoteReadTime(std::chrono::steady_clock::now() - start);
        if (result != FolderRead::NotRead || !readAhead.HoldFewerDescriptors()) return result;
        opener.Release();
    }
}

}  // namespace

PosixDirectoryLister::PosixDirectoryLister(const std::unordered_set<std::string>& mountPoints)
    : mountNames_(ByParent<MountNames>(mountPoints)),
      readAhead_([names = mountNames_](FolderOpener& opener, std::string_view path, NameList& out) {
          return ReadSubfolders(*names, opener, path, out);
      })
{
}

FolderRead PosixDirectoryLister::ReadSubfolders(const MountNames& mountNamesByParent,
                                                FolderOpener& opener, std::string_view path,
                                                NameList& out)
{
    const int fd = opener.Open(path);
    if (fd < 0) return FailureOf(errno);
    // An entry's full path is the path, one "/", and the name; it is a mount point exactly when
    // the path with its "/" is a mount point's parent and the name is that mount point's last name.
    const std::vector<std::string>* mountNames = nullptr;
    if (!mountNamesByParent.empty() && !path.empty()) {
        // The parent's key is the path with one "/" after it; a path that has none gets one here.
        const auto found = path.back() == '/' ? mountNamesByParent.find(path)
                                              : mountNamesByParent.find(std::string(path) + '/');
        if (found != mountNamesByParent.end()) mountNames = &found->second;
    }
    const auto isFolder = [mountNames](std::string_view name, const dirent64& entry, int folderFd,
                                       int& error) {
        if (KindOf(folderFd, entry, error) != Kind::Folder) return false;
        if (!mountNames) return true;
        return std::find(mountNames->begin(), mountNames->end(), name) == mountNames->end();
    };
    const int error = ReadFolder(fd, out, isFolder);
    opener.Done(fd);
    return error == 0 ? FolderRead::Listed : FailureOf(error);
}

bool PosixDirectoryLister::Open(std::string_view path)
{
    justOpened_ = false;
    switch (readAhead_.Take(path, reading_)) {
    case FolderReadAhead::Taken::Listed: break;
    case FolderReadAhead::Taken::Unreadable: return false;
    case FolderReadAhead::Taken::NotAhead:
        if (ReadHere(path) != FolderRead::Listed) return false;
    }
    names_.Swap(reading_);
    path_.assign(path);
    justOpened_ = true;
    return true;
}

FolderRead PosixDirectoryLister::ReadHere(std::string_view path)
{
    return ReadOnWindowThread(
        readAhead_, opener_, [&] { return ReadSubfolders(*mountNames_, opener_, path, reading_); });
}

void PosixDirectoryLister::ReleaseHeldFolder()
{
    readAhead_.End();
    opener_.Release();
    justOpened_ = false;
}

int32_t PosixDirectoryLister::ListCount() { return ClampCount(names_.Size()); }

std::string PosixDirectoryLister::List(int32_t i)
{
    std::string out;
    AppendList(i, out);
    return out;
}

void PosixDirectoryLister::AppendList(int32_t i, std::string& to)
{
    if (!InRange(i, names_.Size())) return;
    const std::string_view name = names_.At(static_cast<size_t>(i));
    to += path_;
    if (path_.back() != '/') to += '/';
    to += name;
}

// --- PosixFileLister ---

PosixFileLister::PosixFileLister(PosixDirectoryLister* follows)
    : follows_(follows), pattern_("*.exe"),
      matcher_(std::make_shared<const WildcardPattern>(pattern_)), readAhead_(Reader())
{
}

FolderReadAhead::Reader PosixFileLister::Reader() const
{
    return [matcher = matcher_](FolderOpener& opener, std::string_view path, NameList& out) {
        return ReadMatching(*matcher, opener, path, out);
    };
}

bool PosixFileLister::SetPath(std::string_view path)
{
    // A folder the directory lister has just read is read here only when first listed; set
    // again before that (as an expansion does), it is taken as checked again.
    if (follows_ && follows_->JustOpened(path) && !(path == path_ && listedSinceChecked_)) {
        path_.assign(path);
        stale_ = true;
        listedSinceChecked_ = false;
        return true;
    }
    // Any other folder must be opened to be checked: its files are read in the same go (or were
    // read ahead) and the folder closed, so that a listing costs one opening. Only its parent may
    // stay open, until the operation ends (ReleaseHeldFolder).
    switch (readAhead_.Take(path, names_)) {
    case FolderReadAhead::Taken::Listed: break;
    case FolderReadAhead::Taken::Unreadable: return false;
    case FolderReadAhead::Taken::NotAhead:
        if (ReadHere(path, reading_) != FolderRead::Listed) return false;
        names_.Swap(reading_);
    }
    path_.assign(path);
    stale_ = false;
    return true;
}

void PosixFileLister::SetPattern(std::string_view pattern)
{
    if (pattern == pattern_) return;
    readAhead_.End();  // its workers match with the old pattern
    pattern_.assign(pattern);
    matcher_ = std::make_shared<const WildcardPattern>(pattern_);
    readAhead_.SetReader(Reader());
    stale_ = true;
}

void PosixFileLister::ReleaseHeldFolder()
{
    readAhead_.End();
    opener_.Release();
}

// Unreadable only when the folder cannot be opened; one whose own reading fails lists nothing,
// but for a failure of the reader's own (descriptors, memory), which leaves it to another reader.
FolderRead PosixFileLister::ReadMatching(const WildcardPattern& matcher, FolderOpener& opener,
                                         std::string_view path, NameList& out)
{
    const int fd = opener.Open(path);
    if (fd < 0) return FailureOf(errno);
    // The name is matched first, so an entry without d_type is looked at only when it matches.
    const int error = ReadFolder(
        fd, out, [&](std::string_view name, const dirent64& entry, int folderFd, int& failed) {
            return matcher.Matches(name) && KindOf(folderFd, entry, failed) == Kind::File;
        });
    opener.Done(fd);
    return error != 0 && FailureOf(error) == FolderRead::NotRead ? FolderRead::NotRead
                                                                 : FolderRead::Listed;
}

FolderRead PosixFileLister::ReadHere(std::string_view path, NameList& out)
{
    ++foldersReadHere_;
    return ReadOnWindowThread(readAhead_, opener_,
                              [&] { return ReadMatching(*matcher_, opener_, path, out); });
}

void PosixFileLister::ReadIfStale()
{
    if (!stale_) return;
    stale_ = false;
    listedSinceChecked_ = true;
    if (ReadHere(path_, names_) != FolderRead::Listed) names_.Clear();  // gone since SetPath
}

int32_t PosixFileLister::ListCount()
{
    ReadIfStale();
    return ClampCount(names_.Size());
}

std::string PosixFileLister::List(int32_t i)
{
    ReadIfStale();
    if (!InRange(i, names_.Size())) return {};
    return std::string(names_.At(static_cast<size_t>(i)));
}

}  // namespace tarvel::platform
