#include "platform/catalogue_files/posix_text_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/catalogue_files/file_attributes.h"
#include "platform/catalogue_files/file_locks.h"
#include "platform/catalogue_files/in_place_writing.h"
#include "platform/catalogue_files/posix_file_calls.h"
#include "platform/catalogue_files/temporary_files.h"
#include "platform/catalogue_files/unique_fd.h"

namespace tarvel::platform {
namespace {

constexpr size_t kBlockSize = 1 << 20;
constexpr int kMaxLinks = 40;  // as the kernel's own limit when it follows links

// Reading past the last line.
constexpr int32_t kPastEnd = ENODATA;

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
    ReadStream(UniqueFd fd, size_t blockSize, uint64_t fileSize)
        : fd_(std::move(fd)), blockSize_(blockSize), block_(new char[blockSize]),
          fileSize_(fileSize)
    {
    }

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

    int32_t Close() override { return fd_ ? fd_.Close() : EBADF; }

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
        if (!fd_ || atEnd_ || error_ != 0) return false;
        for (;;) {
            const ssize_t got = ::read(fd_.Get(), block_.get(), blockSize_);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                error_ = LastReadError();
                return false;
            }
            pos_ = 0;
            end_ = static_cast<size_t>(got);
            fetched_ += end_;
            atEnd_ = got == 0;
            return got > 0;
        }
    }

    UniqueFd fd_;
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
    Direct,     // an opened file itself, written as the lines come
    InPlace,    // a created file's target itself, written over whole at the close
    Temporary,  // the target's temporary file, renamed over the target at the close
};

// Writes lines through a block buffer into the target, or into a temporary file that Close
// renames over the target once it is complete and on the disk; or gathers them all, for Close to
// write over the target in place.
class WriteStream : public TextStream {
public:
    WriteStream(UniqueFd fd, Writing writing, std::string target, const InPlaceRules& rules)
        : fd_(std::move(fd)), writing_(writing), target_(std::move(target)), rules_(rules)
    {
    }
    // The target itself, open for reading and writing where it exists and may be, is kept for
    // writing it in place should the rename be refused.
    WriteStream(TemporaryFile temporary, std::string target, UniqueFd targetFd,
                const InPlaceRules& rules)
        : fd_(std::move(temporary.fd)), writing_(Writing::Temporary), target_(std::move(target)),
          rules_(rules), temporary_(std::move(temporary.name)), named_(temporary.named),
          targetFd_(std::move(targetFd))
    {
    }
    ~WriteStream() override { Abandon(); }

    int32_t ReadLine(std::string& line) override
    {
        line.clear();
        return EBADF;
    }
    bool AtEndOfStream() override { return true; }

    int32_t WriteLine(std::string_view line) override
    {
        if (!fd_) return EBADF;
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
        if (!fd_) return EBADF;
        if (error_ == 0)
            error_ = writing_ == Writing::InPlace
                         ? WriteInPlace(fd_.Get(), buffer_, rules_, previous_)
                         : FlushToDisk();
        if (writing_ != Writing::Temporary) {
            const int32_t closed = fd_.Close();
            if (error_ == 0) error_ = closed;
            return error_;
        }
        // A second descriptor keeps the file, named or not, and its lock until the rename is
        // done, so that the close of the first can tell its failure before the file takes the
        // target's place; the lock keeps other saves from taking it for one left over.
        const UniqueFd held(::fcntl(fd_.Get(), F_DUPFD_CLOEXEC, 0));
        if (!held && error_ == 0) error_ = LastError();
        const int32_t closed = fd_.Close();
        if (error_ == 0) error_ = closed;
        if (error_ == 0 && !named_) error_ = NameUnnamed(held.Get(), target_, temporary_);
        int32_t refused = 0;
        if (error_ == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0)
            refused = error_ = LastError();
        if (error_ != 0 && !temporary_.empty()) ::unlink(temporary_.c_str());
        if (MayWriteOverInstead(refused)) error_ = WriteOverInstead(held.Get());
        if (error_ != 0 || refused != 0) return error_;
        SyncFolder(FolderOf(target_));
        return 0;
    }

    PreviousFile AfterFailedClose() const override { return previous_; }

private:
    int32_t Flush()
    {
        error_ = WriteAll(fd_.Get(), buffer_.data(), buffer_.size());
        buffer_.clear();
        return error_;
    }

    int32_t FlushToDisk() { return Flush() != 0 ? error_ : SyncFile(fd_.Get()); }

    // A rename the folder or a mount refuses (another user's file in a sticky folder, a file
    // mounted onto) leaves the target to be written in place, while it is the file it was.
    bool MayWriteOverInstead(int32_t refused) const
    {
        if (refused != EPERM && refused != EBUSY && refused != EXDEV) return false;
        struct stat named, opened;
        return targetFd_ && ::stat(target_.c_str(), &named) == 0 &&
               ::fstat(targetFd_.Get(), &opened) == 0 && named.st_dev == opened.st_dev &&
               named.st_ino == opened.st_ino;
    }

    // The complete content, read back from the temporary file, written over the target.
    int32_t WriteOverInstead(int temporary)
    {
        std::string content;
        if (const int32_t error = ReadWhole(temporary, content); error != 0) return error;
        const int32_t error = WriteInPlace(targetFd_.Get(), content, rules_, previous_);
        const int32_t closed = targetFd_.Close();
        return error != 0 ? error : closed;
    }

    // An unnamed file goes with its descriptor; a named one must be removed, before its lock goes.
    void Abandon()
    {
        if (fd_ && writing_ == Writing::Temporary && named_) ::unlink(temporary_.c_str());
    }

    UniqueFd fd_;
    Writing writing_;
    std::string target_;
    InPlaceRules rules_;
    std::string temporary_;  // the temporary file's name, once it has one
    bool named_ = false;
    UniqueFd targetFd_;
    std::string buffer_;
    int32_t error_ = 0;
    PreviousFile previous_;
};

// The kernel's rule for links in shared folders (fs.protected_symlinks), kept whatever the
// machine's setting, since the save resolves links itself: a link in a sticky folder that anyone
// may write is followed only when it is the user's own or the folder owner's, so that no other user
// can plant one there to turn a save onto a file of their choosing.
bool MayFollow(const struct stat& link, const struct stat& folder)
{
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// Takes the next name off the front of a path; tells whether a slash followed it.
std::string TakeName(std::string& rest, bool& slashAfter)
{
    const size_t start = std::min(rest.find_first_not_of('/'), rest.size());
    const size_t end = std::min(rest.find('/', start), rest.size());
    std::string name = rest.substr(start, end - start);
    rest.erase(0, end);
    slashAfter = !rest.empty();
    return name;
}

// The file a path finally names, every link on the way followed where the kernel's rule above
// allows; it need not exist, its folder must. The walk is the kernel's own, a name at a time, so
// that a link to a folder is judged as one to the file.
int32_t ResolveLinks(const std::string& path, std::string& target)
{
    std::string resolved;  // the real folders walked so far, "" being the root
    if (!path.starts_with('/')) {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd)) return LastError();
        resolved = std::strcmp(cwd, "/") == 0 ? "" : cwd;
    }
    std::string rest = path;
    int links = 0;
    while (rest.find_first_not_of('/') != std::string::npos) {
        bool slashAfter = false;
        const std::string name = TakeName(rest, slashAfter);
        const bool last = rest.find_first_not_of('/') == std::string::npos;
        if (name == ".") continue;
        if (name == "..") {
            resolved.resize(std::min(resolved.rfind('/'), resolved.size()));
            continue;
        }
        const std::string next = resolved + "/" + name;
        struct stat st;
        if (::lstat(next.c_str(), &st) != 0) {
            if (errno != ENOENT || !last || slashAfter) return LastError();
            target = next;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            if (last && slashAfter && !S_ISDIR(st.st_mode)) return ENOTDIR;
            resolved = next;
            continue;
        }
        struct stat folder;
        if (++links > kMaxLinks) return ELOOP;
        if (::stat(resolved.empty() ? "/" : resolved.c_str(), &folder) != 0) return LastError();
        if (!MayFollow(st, folder)) return EACCES;
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t size = ::readlink(next.c_str(), link.data(), link.size());
        if (size < 0) return LastError();
        if (size == 0) return ENOENT;  // as the kernel takes an empty link
        link.resize(static_cast<size_t>(size));
        if (link.starts_with('/')) resolved.clear();
        rest = link + rest;
    }
    target = resolved.empty() ? "/" : resolved;
    return 0;
}

bool MayNotCreateBeside(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Opens the regular file at path and nothing else: what the path names is looked at first, since
// opening a device or a FIFO can block or have effects of its own, and the file opened is then
// checked to be the one looked at. One replaced in between (as a save replaces a file) is looked
// at again. The descriptor does not block, so that a pseudo-file that looks regular cannot hang a
// read; st describes the file.
int32_t OpenRegularFile(const std::string& path, int flags, UniqueFd& fd, struct stat& st)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (::stat(path.c_str(), &st) != 0) return LastError();
        if (!S_ISREG(st.st_mode)) return kNotRegularFile;
        fd.Reset(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fd) return LastError();
        struct stat opened;
        if (::fstat(fd.Get(), &opened) != 0) {
            const int32_t error = LastError();
            fd.Reset();
            return error;
        }
        if (!S_ISREG(opened.st_mode)) {
            fd.Reset();
            return kNotRegularFile;
        }
        if (opened.st_dev == st.st_dev && opened.st_ino == st.st_ino) {
            st = opened;
            return 0;
        }
        fd.Reset();
    }
    return EAGAIN;
}

}  // namespace

std::string ErrorText(int32_t error)
{
    if (error == kNotRegularFile) return "Not a regular file.";
    if (error == kLineTooLong) return "A line is too long.";
    if (error == kNoDataNow) return "The file gives no data now.";
    if (error == kFileLocked) return "The file is locked by another program.";
    if (error == kNoRoomToOverwrite)
        return "Not enough free space to write the file over in place: on this file system that "
               "needs room for its old and new content together.";
    return std::generic_category().message(error);
}

int32_t PosixTextFiles::OpenTextFile(const std::string& path, IoMode mode,
                                     std::unique_ptr<TextStream>& stream)
{
    if (path.empty()) return ENOENT;
    const int flags = mode == IoMode::Read     ? O_RDONLY
                      : mode == IoMode::Append ? O_WRONLY | O_APPEND
                                               : O_WRONLY;
    UniqueFd fd;
    struct stat st;
    if (const int32_t error = OpenRegularFile(path, flags, fd, st); error != 0) return error;
    // Held for the stream's life: no save writes the file over in place meanwhile.
    const LockKind lock = mode == IoMode::Read ? LockKind::Shared : LockKind::Exclusive;
    if (const int32_t error = LockWithin(fd.Get(), lock, rules_.lockWait); error != 0) return error;
    if (mode != IoMode::Read && ::fcntl(fd.Get(), F_SETFL, flags & O_APPEND) != 0)
        return LastError();
    if (mode == IoMode::Write && ::ftruncate(fd.Get(), 0) != 0) return LastError();
    // A small file needs no large block; one byte more than its size finds its end in one read.
    const size_t fileSize = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    if (mode == IoMode::Read)
        stream = std::make_unique<ReadStream>(
            std::move(fd), std::clamp<size_t>(fileSize + 1, 4096, kBlockSize), fileSize);
    else
        stream = std::make_unique<WriteStream>(std::move(fd), Writing::Direct, path, rules_);
    return 0;
}

int32_t PosixTextFiles::CreateTextFile(const std::string& path, std::unique_ptr<TextStream>& stream)
{
    if (path.empty()) return ENOENT;
    std::string target;
    if (const int32_t error = ResolveLinks(path, target); error != 0) return error;

    // The right to write an existing target is checked by opening it, as a plain write would; the
    // right to read it too, for the case where it is written in place. Its links are resolved: one
    // put in its place since is not followed.
    struct stat st;
    UniqueFd inPlace;
    bool readable = true;
    int32_t opened = OpenRegularFile(target, O_RDWR | O_NOFOLLOW, inPlace, st);
    if (opened == EACCES) {
        readable = false;
        opened = OpenRegularFile(target, O_WRONLY | O_NOFOLLOW, inPlace, st);
    }
    const bool exists = opened == 0;
    if (!exists && opened != ENOENT) return opened;

    const bool replaceable = !exists || st.st_nlink == 1;
    if (replaceable) {
        // A replacement is its target's owner's alone until it is as the target is.
        TemporaryFile temporary;
        const Readers readers = exists ? Readers::OwnerOnly : Readers::AsAnyNewFile;
        const int32_t error = CreateTemporaryBeside(target, temporaries_, readers, temporary);
        bool unlike = false;
        if (error == 0 && exists && GiveAttributes(inPlace.Get(), st, temporary.fd.Get()) != 0) {
            DiscardTemporary(temporary);
            unlike = true;
        }
        if (error == 0 && !unlike) {
            RemoveLeftTemporaries(target);
            if (!readable) inPlace.Reset();
            stream = std::make_unique<WriteStream>(std::move(temporary), target, std::move(inPlace),
                                                   rules_);
            return 0;
        }
        // One that cannot be whose the target is (a user saving another user's group-writable
        // file) leaves the file whose it was by writing it in place.
        if (!exists || (!unlike && !MayNotCreateBeside(error))) return error;
    }
    // Written over in place, which needs the previous content read aside first.
    if (!readable) return EACCES;
    stream = std::make_unique<WriteStream>(std::move(inPlace), Writing::InPlace, target, rules_);
    return 0;
}

TextFiles& SystemTextFiles()
{
    static PosixTextFiles files;
    return files;
}

}  // namespace tarvel::platform
