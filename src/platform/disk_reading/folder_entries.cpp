#include "platform/disk_reading/folder_entries.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

#include "text/ascii.h"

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
        const auto fa = static_cast<unsigned char>(text::AsciiLower(a[i]));
        const auto fb = static_cast<unsigned char>(text::AsciiLower(b[i]));
        if (fa != fb) return fa < fb;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;  // byte order: char_traits<char> compares as unsigned char
}

FolderRead FailureOf(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case EIO:
    case ENAMETOOLONG:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ESTALE:
    case EUCLEAN:
    case ENOTCONN:
    case EINVAL:
    case EXDEV:
    case EOVERFLOW: return FolderRead::Unreadable;
    default: return FolderRead::NotRead;
    }
}

// --- PathTailHash ---

// The last 32 bytes, eight at a time, each mixed in by a multiplication (the constants are the
// 64-bit golden ratio and a large odd number): cheap enough for a look-up per folder, and the last
// names of two paths of one tree differ within them.
size_t PathTailHash::operator()(std::string_view path) const
{
    constexpr size_t kTail = 32;
    const std::string_view tail = path.size() > kTail ? path.substr(path.size() - kTail) : path;
    uint64_t hash = path.size() * 0x9E3779B97F4A7C15ull;
    size_t at = 0;
    for (; at + 8 <= tail.size(); at += 8) {
        uint64_t word;
        std::memcpy(&word, tail.data() + at, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 29;
    }
    uint64_t rest = 0;
    std::memcpy(&rest, tail.data() + at, tail.size() - at);
    hash = (hash ^ rest) * 0xFF51AFD7ED558CCDull;
    return static_cast<size_t>(hash ^ (hash >> 32));
}

// --- FolderOpener ---

FolderOpener::~FolderOpener() { Release(); }

const char* FolderOpener::Terminated(std::string_view text)
{
    scratch_.assign(text);
    return scratch_.c_str();
}

int FolderOpener::Open(std::string_view path)
{
    if (path.empty() || path.find('\0') != std::string_view::npos) {
        errno = ENOENT;  // no such folder: the reason is the path's own
        return -1;
    }
    // The last name of the path, without the separators after it (a key ends with one).
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    const size_t slash = trimmed.rfind('/');
    const std::string_view name =
        slash == std::string_view::npos ? std::string_view() : trimmed.substr(slash + 1);
    // A root, a bare name or a dot name is opened by its whole path.
    if (name.empty() || name == "." || name == "..")
        return OpenWithoutLinks(Terminated(path), kReadFolder);
    const std::string_view parent = trimmed.substr(0, slash + 1);
    if (parentFd_ < 0 || parent != parent_) {
        Release();
        // Without its last "/", which would have the system follow a link of that name.
        std::string_view parentPath = parent;
        while (parentPath.size() > 1 && parentPath.back() == '/') parentPath.remove_suffix(1);
        parentFd_ = OpenWithoutLinks(Terminated(parentPath), kHoldListedParent);
        if (parentFd_ < 0) return -1;  // then no folder of it can be opened by its path either
        parent_.assign(parent);
    }
    return OpenRetrying(parentFd_, Terminated(name), kReadListedFolder);
}

void FolderOpener::Done(int fd)
{
    if (fd >= 0) ::close(fd);
}

void FolderOpener::Release()
{
    const int error = errno;  // a failed Open's, kept for its caller
    if (parentFd_ >= 0) ::close(parentFd_);
    errno = error;
    parentFd_ = -1;
    parent_.clear();
}

}  // namespace tarvel::platform
