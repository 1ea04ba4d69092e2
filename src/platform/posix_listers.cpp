#include "platform/posix_listers.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarvel::platform {
namespace {

int OpenRetrying(int at, const char* path, int flags)
{
    int fd;
    do {
        fd = ::openat(at, path, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens a whole path with no symbolic link anywhere in it, where the kernel can say so (openat2,
// Linux 5.6): a folder of the drive replaced by a link during a walk would otherwise lead every
// path below it out of the drive. Drive roots come from the mount table, which holds no links.
// Where openat2 is missing or refused (an old kernel, a sandbox), the path is opened as it is.
int OpenWithoutLinks(const char* path, int flags)
{
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    how.resolve = RESOLVE_NO_SYMLINKS;
    int fd;
    do {
        fd = static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how));
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != E2BIG)) return fd;
    return OpenRetrying(AT_FDCWD, path, flags);
}

constexpr int kReadFolder = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// A folder or a parent opened by its last name: a link that has replaced a listed folder since
// it was listed is not followed, so the link's target is never read as that folder.
constexpr int kReadListedFolder = kReadFolder | O_NOFOLLOW;
constexpr int kHoldListedParent = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The kind of an entry, from d_type when the file system gives it, else from its own inode
// (without following a link). Unknown when the entry vanished in between.
enum class Kind { Folder, File, Other, Unknown };

Kind KindOf(int folderFd, const dirent64& entry)
{
    switch (entry.d_type) {
    case DT_DIR:
        return Kind::Folder;
    case DT_REG:
        return Kind::File;
    case DT_UNKNOWN:
        break;
    default:
        return Kind::Other;
    }
    struct stat st;
    if (::fstatat(folderFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Unknown;
    if (S_ISDIR(st.st_mode)) return Kind::Folder;
    if (S_ISREG(st.st_mode)) return Kind::File;
    return Kind::Other;
}

// Reads every entry of the open folder into `out`, keeping those `keep(name, entry, fd)` accepts,
// then closes the folder. False when the folder could not be read to its end. The entries come
// straight from getdents64 into one buffer per thread, which spares the two system calls per
// folder (fcntl, fstat) that opening a directory stream costs.
template <class Keep>
bool ReadFolder(int fd, NameList& out, Keep keep)
{
    out.Clear();
    static thread_local std::vector<char> buffer(64 * 1024);
    bool ok = true;
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer.data(), buffer.size());
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        for (ssize_t at = 0; at < got;) {
            const auto& entry = *reinterpret_cast<const dirent64*>(buffer.data() + at);
            at += entry.d_reclen;
            const char* name = entry.d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            const std::string_view view(name);
            if (keep(view, entry, fd)) out.Add(view);
        }
    }
    ::close(fd);
    if (!ok) {
        out.Clear();
        return false;
    }
    out.Sort();
    return true;
}

unsigned char FoldAscii(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b - 'A' + 'a') : b;
}

int32_t ClampCount(size_t n)
{
    return static_cast<int32_t>(std::min<size_t>(n, std::numeric_limits<int32_t>::max()));
}

bool InRange(int32_t i, size_t n) { return i >= 0 && static_cast<size_t>(i) < n; }

}  // namespace

// --- NameList ---

void NameList::Clear()
{
    bytes_.clear();
    spans_.clear();
}

void NameList::Add(std::string_view name)
{
    spans_.push_back({bytes_.size(), name.size()});
    bytes_.append(name);
}

void NameList::Sort()
{
    std::sort(spans_.begin(), spans_.end(), [this](const Span& a, const Span& b) {
        return NameLess({bytes_.data() + a.offset, a.length}, {bytes_.data() + b.offset, b.length});
    });
}

void NameList::Swap(NameList& other) noexcept
{
    bytes_.swap(other.bytes_);
    spans_.swap(other.spans_);
}

bool NameLess(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char fa = FoldAscii(a[i]);
        const unsigned char fb = FoldAscii(b[i]);
        if (fa != fb) return fa < fb;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;  // byte order: char_traits<char> compares as unsigned char
}

// --- FolderOpener ---

FolderOpener::~FolderOpener() { Release(); }

int FolderOpener::Open(std::string_view path)
{
    if (path.empty() || path.find('\0') != std::string_view::npos) return -1;
    // The last name of the path, without the separators after it (a key ends with one).
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    const size_t slash = trimmed.rfind('/');
    const std::string_view name =
        slash == std::string_view::npos ? std::string_view() : trimmed.substr(slash + 1);
    // A root, a bare name or a dot name is opened by its whole path.
    if (name.empty() || name == "." || name == "..")
        return OpenWithoutLinks(std::string(path).c_str(), kReadFolder);
    const std::string_view parent = trimmed.substr(0, slash + 1);
    if (parentFd_ < 0 || parent != parent_) {
        Release();
        // Without its last "/", which would have the system follow a link of that name.
        std::string_view parentPath = parent;
        while (parentPath.size() > 1 && parentPath.back() == '/') parentPath.remove_suffix(1);
        parentFd_ = OpenWithoutLinks(std::string(parentPath).c_str(), kHoldListedParent);
        if (parentFd_ < 0) return -1;  // then no folder of it can be opened by its path either
        parent_.assign(parent);
    }
    return OpenRetrying(parentFd_, std::string(name).c_str(), kReadListedFolder);
}

void FolderOpener::Release()
{
    if (parentFd_ >= 0) ::close(parentFd_);
    parentFd_ = -1;
    parent_.clear();
}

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

PosixDirectoryLister::PosixDirectoryLister(const std::unordered_set<std::string>& mountPoints)
{
    for (std::string_view point : mountPoints) {
        while (point.size() > 1 && point.back() == '/') point.remove_suffix(1);
        const size_t slash = point.rfind('/');
        if (slash == std::string_view::npos || slash + 1 == point.size()) continue;  // the root
        const std::string parent(point.substr(0, slash + 1));
        mountNamesByParent_[parent].emplace_back(point.substr(slash + 1));
    }
}

bool PosixDirectoryLister::Open(std::string_view path)
{
    const int fd = opener_.Open(path);
    if (fd < 0) return false;

    // An entry's full path is the path, one "/", and the name; it is a mount point exactly when
    // the path with its "/" is a mount point's parent and the name is that mount point's last name.
    parentKey_.assign(path);
    if (parentKey_.back() != '/') parentKey_ += '/';
    const auto found = mountNamesByParent_.find(parentKey_);
    const std::vector<std::string>* mountNames =
        found == mountNamesByParent_.end() ? nullptr : &found->second;
    const auto isFolder = [mountNames](std::string_view name, const dirent64& entry, int folderFd) {
        if (KindOf(folderFd, entry) != Kind::Folder) return false;
        if (!mountNames) return true;
        return std::find(mountNames->begin(), mountNames->end(), name) == mountNames->end();
    };
    if (!ReadFolder(fd, reading_, isFolder)) return false;
    names_.Swap(reading_);
    path_.assign(path);
    justOpened_ = true;
    return true;
}

bool PosixDirectoryLister::TakeJustOpened(std::string_view path)
{
    const bool taken = justOpened_ && path == path_;
    justOpened_ = false;
    return taken;
}

int32_t PosixDirectoryLister::ListCount() { return ClampCount(names_.Size()); }

std::string PosixDirectoryLister::List(int32_t i)
{
    if (!InRange(i, names_.Size())) return {};
    const std::string_view name = names_.At(static_cast<size_t>(i));
    const bool slash = path_.back() != '/';
    std::string out;
    out.reserve(path_.size() + (slash ? 1 : 0) + name.size());
    out += path_;
    if (slash) out += '/';
    out += name;
    return out;
}

// --- PosixFileLister ---

PosixFileLister::PosixFileLister(PosixDirectoryLister* follows)
    : follows_(follows), pattern_("*.exe"), matcher_(pattern_)
{
}

bool PosixFileLister::SetPath(std::string_view path)
{
    // A folder the directory lister has just read is read here only when first listed.
    if (follows_ && follows_->TakeJustOpened(path)) {
        path_.assign(path);
        stale_ = true;
        return true;
    }
    // Any other folder must be opened to be checked: its files are read in the same go and the
    // folder closed, so that a listing costs one opening. Only its parent may stay open, until the
    // operation ends (ReleaseHeldFolder).
    const int fd = opener_.Open(path);
    if (fd < 0) return false;
    path_.assign(path);
    ReadMatching(fd);
    return true;
}

void PosixFileLister::SetPattern(std::string_view pattern)
{
    if (pattern == pattern_) return;
    pattern_.assign(pattern);
    matcher_ = WildcardPattern(pattern_);
    stale_ = true;
}

void PosixFileLister::ReadMatching(int fd)
{
    stale_ = false;
    // The name is matched first, so an entry without d_type is looked at only when it matches.
    ReadFolder(fd, names_, [this](std::string_view name, const dirent64& entry, int folderFd) {
        return matcher_.Matches(name) && KindOf(folderFd, entry) == Kind::File;
    });
}

void PosixFileLister::ReadIfStale()
{
    if (!stale_) return;
    names_.Clear();
    stale_ = false;
    const int fd = opener_.Open(path_);
    if (fd >= 0) ReadMatching(fd);  // else gone since SetPath: nothing to list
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
