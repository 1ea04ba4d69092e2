#include "platform/posix_text_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>
#include <system_error>

#include "platform/in_place_writing.h"
#include "platform/posix_file_calls.h"

namespace tarvel::platform {
namespace {

constexpr size_t kBlockSize = 1 << 20;
constexpr int kMaxLinks = 40;  // as the kernel's own limit when it follows links

// Reading past the last line.
constexpr int32_t kPastEnd = ENODATA;

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int32_t WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

// Makes a rename in the folder last through a power cut; a folder that cannot be synced is no
// reason to call the save failed, since the file itself is on the disk.
void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

class ReadStream : public TextStream {
public:
    ReadStream(int fd, size_t blockSize, uint64_t fileSize)
        : fd_(fd), blockSize_(blockSize), block_(new char[blockSize]), fileSize_(fileSize) {}
    ~ReadStream() override { Release(); }

    int32_t ReadLine(std::string& line) override
    {
        line.clear();
        bool readAny = false;
        for (;;) {
            if (pos_ == end_ && !Refill()) break;
            readAny = true;
            const char* start = block_.get() + pos_;
            const auto* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - pos_));
            const size_t size = newline ? static_cast<size_t>(newline - start) : end_ - pos_;
            // The line may hold one byte more: the carriage return before its line feed.
            if (line.size() + size > kLongestLine + 1) return RefuseLongLine();
            line.append(start, size);
            if (newline) {
                pos_ += size + 1;
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return line.size() > kLongestLine ? RefuseLongLine() : 0;
            }
            pos_ = end_;
        }
        if (error_ != 0) return error_;
        if (line.size() > kLongestLine) return RefuseLongLine();
        return readAny ? 0 : kPastEnd;
    }

    int32_t ReadLineView(std::string_view& line, std::string& spare) override
    {
        if (pos_ == end_) Refill();  // an end or a failure is left to the read below
        const char* start = block_.get() + pos_;
        const auto* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - pos_));
        if (!newline) {
            const int32_t error = ReadLine(spare);
            line = spare;
            return error;
        }
        size_t size = static_cast<size_t>(newline - start);
        pos_ += size + 1;
        if (size > 0 && start[size - 1] == '\r') --size;
        if (size > kLongestLine) return RefuseLongLine();
        line = std::string_view(start, size);
        return 0;
    }

    // A read that fails is no end: the next ReadLine reports it.
    bool AtEndOfStream() override { return pos_ == end_ && !Refill() && error_ == 0; }

    // What the file held when it was opened, less what has been read of it since.
    uint64_t BytesLeftHint() const override
    {
        return (fileSize_ > fetched_ ? fileSize_ - fetched_ : 0) + (end_ - pos_);
    }

    int32_t WriteLine(std::string_view) override { return EBADF; }

    int32_t Close() override
    {
        if (fd_ < 0) return EBADF;
        return Release();
    }

private:
    // A line too long ends the reading: nothing after it is read.
    int32_t RefuseLongLine()
    {
        error_ = kLineTooLong;
        pos_ = end_;
        return error_;
    }

    // False at the end of the file, on a read error or after a line too long (kept in error_).
    bool Refill()
    {
        if (fd_ < 0 || atEnd_ || error_ != 0) return false;
        for (;;) {
            const ssize_t got = ::read(fd_, block_.get(), blockSize_);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                error_ = LastError();
                return false;
            }
            pos_ = 0;
            end_ = static_cast<size_t>(got);
            fetched_ += end_;
            atEnd_ = got == 0;
            return got > 0;
        }
    }

    int32_t Release()
    {
        if (fd_ < 0) return 0;
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : LastError();
    }

    int fd_;
    size_t blockSize_;
    std::unique_ptr<char[]> block_;
    size_t pos_ = 0;
    size_t end_ = 0;
    uint64_t fileSize_;
    uint64_t fetched_ = 0;  // bytes read from the file into the block so far
    bool atEnd_ = false;
    int32_t error_ = 0;
};

// How a write stream's file reaches its target.
enum class Writing {
    Direct,   // an opened file itself, written as the lines come
    InPlace,  // a created file's target itself, written over whole at the close
    Named,    // a named temporary file, renamed over the target at the close
    Unnamed,  // an unnamed temporary file, named and renamed over the target at the close
};

int32_t NameUnnamed(int fd, const std::string& target, std::string& temporary);

// Writes lines through a block buffer into the target, or into a temporary file that Close
// renames over the target once it is complete and on the disk; or gathers them all, for Close to
// write over the target in place.
class WriteStream : public TextStream {
public:
    WriteStream(int fd, Writing writing, std::string target, std::string temporary = {})
        : fd_(fd), writing_(writing), target_(std::move(target)), temporary_(std::move(temporary)) {}
    ~WriteStream() override { Abandon(); }

    int32_t ReadLine(std::string& line) override
    {
        line.clear();
        return EBADF;
    }
    bool AtEndOfStream() override { return true; }

    int32_t WriteLine(std::string_view line) override
    {
        if (fd_ < 0) return EBADF;
        if (error_ != 0) return error_;
        try {
            buffer_.append(line);
            buffer_.append("\r\n");
        } catch (const std::bad_alloc&) {
            return error_ = ENOMEM;
        }
        if (writing_ != Writing::InPlace && buffer_.size() >= kBlockSize) return Flush();
        return 0;
    }

    int32_t Close() override
    {
        if (fd_ < 0) return EBADF;
        if (error_ == 0)
            error_ = writing_ == Writing::InPlace ? WriteInPlace(fd_, buffer_, previous_) : FlushToDisk();
        if (writing_ == Writing::Direct || writing_ == Writing::InPlace) {
            const int closed = ::close(fd_);
            fd_ = -1;
            if (error_ == 0 && closed != 0) error_ = LastError();
            return error_;
        }
        // A second descriptor keeps the file, named or not, and its lock until the rename is
        // done, so that the close of the first can tell its failure before the file takes the
        // target's place; the lock keeps other saves from taking it for one left over.
        const int held = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        if (held < 0 && error_ == 0) error_ = LastError();
        const int closed = ::close(fd_);
        fd_ = -1;
        if (error_ == 0 && closed != 0) error_ = LastError();
        if (error_ == 0 && writing_ == Writing::Unnamed) error_ = NameUnnamed(held, target_, temporary_);
        if (error_ == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) error_ = LastError();
        if (error_ != 0 && !temporary_.empty()) ::unlink(temporary_.c_str());
        if (held >= 0) ::close(held);
        if (error_ != 0) return error_;
        SyncFolder(FolderOf(target_));
        return 0;
    }

    PreviousFile AfterFailedClose() const override { return previous_; }

private:
    int32_t Flush()
    {
        error_ = WriteAll(fd_, buffer_.data(), buffer_.size());
        buffer_.clear();
        return error_;
    }

    int32_t FlushToDisk() { return Flush() != 0 ? error_ : SyncFile(fd_); }

    // An unnamed file goes with its descriptor; a named one must be removed, before its lock goes.
    void Abandon()
    {
        if (fd_ < 0) return;
        if (writing_ == Writing::Named) ::unlink(temporary_.c_str());
        ::close(fd_);
        fd_ = -1;
    }

    int fd_;
    Writing writing_;
    std::string target_;
    std::string temporary_;  // the temporary file's name, once it has one
    std::string buffer_;
    int32_t error_ = 0;
    PreviousFile previous_;
};

// The file a path finally names, following symbolic links; it need not exist.
int32_t ResolveLinks(std::string path, std::string& target)
{
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return LastError();
            target = path;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            target = path;
            return 0;
        }
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t size = ::readlink(path.c_str(), link.data(), link.size());
        if (size < 0) return LastError();
        link.resize(static_cast<size_t>(size));
        path = link.starts_with('/') ? link : FolderOf(path) + "/" + link;
    }
    return ELOOP;
}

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

// Creates a new, empty named temporary file beside the target; the umask applies to its mode.
int CreateNamedTemporary(const std::string& target, std::string& temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryName(target);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
int CreateUnnamedTemporary(const std::string& target)
{
    if (::access("/proc/self/fd", X_OK) != 0) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::open(FolderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

// Gives the complete unnamed file behind fd a fresh temporary name beside the target, ready for
// the rename: through /proc, or else by the descriptor itself where the process may do that.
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

bool MayNotCreateBeside(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Opens the regular file at path and nothing else: what the path names is looked at first, since
// opening a device or a FIFO can block or have effects of its own, and the file opened is then
// checked to be the one looked at. One replaced in between (as a save replaces a file) is looked
// at again. The descriptor does not block; st describes the file.
int32_t OpenRegularFile(const std::string& path, int flags, int& fd, struct stat& st)
{
    const auto refuse = [&fd](int32_t error) {
        ::close(fd);
        fd = -1;
        return error;
    };
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (::stat(path.c_str(), &st) != 0) return LastError();
        if (!S_ISREG(st.st_mode)) return kNotRegularFile;
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return LastError();
        struct stat opened;
        if (::fstat(fd, &opened) != 0) return refuse(LastError());
        if (!S_ISREG(opened.st_mode)) return refuse(kNotRegularFile);
        if (opened.st_dev == st.st_dev && opened.st_ino == st.st_ino) {
            ::fcntl(fd, F_SETFL, flags & O_APPEND);
            st = opened;
            return 0;
        }
        refuse(0);
    }
    return EAGAIN;
}

}  // namespace

std::string ErrorText(int32_t error)
{
    if (error == kNotRegularFile) return "Not a regular file.";
    if (error == kLineTooLong) return "A line is too long.";
    return std::generic_category().message(error);
}

int32_t PosixTextFiles::OpenTextFile(const std::string& path, IoMode mode,
                                     std::unique_ptr<TextStream>& stream)
{
    if (path.empty()) return ENOENT;
    const int flags = mode == IoMode::Read     ? O_RDONLY
                      : mode == IoMode::Append ? O_WRONLY | O_APPEND
                                               : O_WRONLY;
    int fd = -1;
    struct stat st;
    if (const int32_t error = OpenRegularFile(path, flags, fd, st); error != 0) return error;
    if (mode == IoMode::Write && ::ftruncate(fd, 0) != 0) {
        const int32_t error = LastError();
        ::close(fd);
        return error;
    }
    // A small file needs no large block; one byte more than its size finds its end in one read.
    const size_t fileSize = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    if (mode == IoMode::Read)
        stream = std::make_unique<ReadStream>(fd, std::clamp<size_t>(fileSize + 1, 4096, kBlockSize),
                                              fileSize);
    else
        stream = std::make_unique<WriteStream>(fd, Writing::Direct, path);
    return 0;
}

int32_t PosixTextFiles::CreateTextFile(const std::string& path, std::unique_ptr<TextStream>& stream)
{
    if (path.empty()) return ENOENT;
    std::string target;
    if (const int32_t error = ResolveLinks(path, target); error != 0) return error;

    // The right to write an existing target is checked by opening it, as a plain write would; the
    // right to read it too, for the case where it is written in place.
    struct stat st;
    int inPlace = -1;
    bool readable = true;
    int32_t opened = OpenRegularFile(target, O_RDWR, inPlace, st);
    if (opened == EACCES) {
        readable = false;
        opened = OpenRegularFile(target, O_WRONLY, inPlace, st);
    }
    const bool exists = opened == 0;
    if (!exists && opened != ENOENT) return opened;

    const bool replaceable = !exists || st.st_nlink == 1;
    if (replaceable) {
        std::string temporary;
        Writing writing = Writing::Named;
        int fd = -1;
        if (temporaries_ == Temporaries::Unnamed) {
            fd = CreateUnnamedTemporary(target);
            if (fd >= 0) writing = Writing::Unnamed;
        }
        if (fd < 0 && (temporaries_ == Temporaries::Named || NoUnnamedFiles(errno)))
            fd = CreateNamedTemporary(target, temporary);
        if (fd >= 0) {
            // Held until the close; a named file is without it for an instant after its creation,
            // where another save could take it for one left over: this save would then fail.
            ::flock(fd, LOCK_EX | LOCK_NB);
            RemoveLeftTemporaries(target);
            if (exists) {
                // Keeps the owner where the user may (a shared folder); otherwise the new file is
                // the user's own, as any new file is. The mode comes last: a change of owner
                // clears the set-id bits.
                [[maybe_unused]] const int owned = ::fchown(fd, st.st_uid, st.st_gid);
                ::fchmod(fd, st.st_mode & 07777);
                ::close(inPlace);
            }
            stream = std::make_unique<WriteStream>(fd, writing, target, temporary);
            return 0;
        }
        const int32_t error = LastError();
        if (!exists || !MayNotCreateBeside(error)) {
            if (inPlace >= 0) ::close(inPlace);
            return error;
        }
    }
    // Written over in place, which needs the previous content read aside first.
    if (!readable) {
        ::close(inPlace);
        return EACCES;
    }
    stream = std::make_unique<WriteStream>(inPlace, Writing::InPlace, target);
    return 0;
}

TextFiles& SystemTextFiles()
{
    static PosixTextFiles files;
    return files;
}

}  // namespace tarvel::platform
