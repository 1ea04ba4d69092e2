#include "platform/catalogue_files/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string_view>

#include "platform/catalogue_files/posix_file_calls.h"

namespace tarvel::platform {
namespace {

// The start of the target's temporary names: a dot, then the target's name cut to leave room for
// the rest within the longest name a folder holds, at a character boundary, so that a UTF-8 name
// stays valid UTF-8 for the file systems that insist on it; then a dot.
std::string TemporaryPrefix(const std::string& target)
{
    std::string name = NameOf(target);
    size_t keep = std::min<size_t>(name.size(), 200);
    const auto continues = [&](size_t i) {
        return (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80;
    };
    while (keep > 0 && keep < name.size() && continues(keep)) --keep;
    name.resize(keep);
    return "." + name + ".";
}

constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr size_t kTemporaryDigits = 8;

// A fresh hidden name beside the target for its temporary file: the prefix, eight hexadecimal
// digits, ".tmp".
std::string TemporaryName(const std::string& target)
{
    static std::mt19937 random{std::random_device{}()};
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(random()));
    return FolderOf(target) + "/" + TemporaryPrefix(target) + digits + std::string(kTemporaryEnd);
}

bool IsTemporaryName(std::string_view entry, std::string_view prefix)
{
    if (entry.size() != prefix.size() + kTemporaryDigits + kTemporaryEnd.size()) return false;
    if (!entry.starts_with(prefix) || !entry.ends_with(kTemporaryEnd)) return false;
    const std::string_view digits = entry.substr(prefix.size(), kTemporaryDigits);
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

// A save holds a lock on its temporary file from its creation until it has renamed or removed it,
// so a temporary file of the target that no process holds was left by a save that was killed
// between naming its file and renaming it (or, for a named file, at any time): it is removed.
void RemoveLeftTemporaries(const std::string& target)
{
    const std::string folder = FolderOf(target);
    const std::string prefix = TemporaryPrefix(target);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryName(entry->d_name, prefix)) continue;
        const std::string path = folder + "/" + entry->d_name;
        const int fd =
            ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened, named;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
            ::lstat(path.c_str(), &named) == 0 && S_ISREG(opened.st_mode) &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

namespace {

// Creates a new, empty named temporary file beside the target; the umask applies to the mode.
int CreateNamedTemporary(const std::string& target, mode_t mode, std::string& temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryName(target);
        const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// A file system or kernel without unnamed files says so in one of these ways.
bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Creates an unnamed file in the target's folder, or returns -1 with errno set. The file can be
// named later only through /proc, which a process that has changed its user may not read: then
// none is made, and errno says to use a named one.
int CreateUnnamedTemporary(const std::string& target, mode_t mode)
{
    if (::access("/proc/self/fd", X_OK) != 0) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::open(FolderOf(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

}  // namespace

int32_t CreateTemporaryBeside(const std::string& target, Temporaries temporaries, Readers readers,
                              TemporaryFile& file)
{
    file = TemporaryFile();
    const mode_t mode = readers == Readers::OwnerOnly ? 0600 : 0666;
    if (temporaries == Temporaries::Unnamed) file.fd.Reset(CreateUnnamedTemporary(target, mode));
    if (!file.fd && (temporaries == Temporaries::Named || NoUnnamedFiles(errno))) {
        file.fd.Reset(CreateNamedTemporary(target, mode, file.name));
        file.named = true;
    }
    if (!file.fd) return LastError();
    // Held until the save is done; a named file is without it for an instant after its creation,
    // where another save could take it for one left over: this save would then fail.
    ::flock(file.fd.Get(), LOCK_EX | LOCK_NB);
    return 0;
}

void DiscardTemporary(TemporaryFile& file)
{
    if (file.fd && file.named) ::unlink(file.name.c_str());
    file = TemporaryFile();
}

// Through /proc, or else by the descriptor itself where the process may do that.
int32_t NameUnnamed(int fd, const std::string& target, std::string& temporary)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(target);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            const int32_t error = LastError();
            if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) != 0) return error;
        }
        temporary = name;
        return 0;
    }
    return EEXIST;
}

}  // namespace tarvel::platform
