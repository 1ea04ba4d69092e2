#include "platform/catalogue_files/posix_text_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <functional>

#include "support/access_acl.h"
#include "support/as_ordinary_user.h"
#include "support/child_process.h"
#include "support/file_bytes.h"
#include "support/open_descriptors.h"
#include "support/private_btrfs.h"
#include "support/private_tmpfs.h"
#include "support/system_call_faults.h"
#include "support/temp_folder.h"

namespace tarvel::testing {
namespace {

using platform::IoMode;
using platform::kLineTooLong;
using platform::kLongestLine;
using platform::kNotRegularFile;
using platform::PosixTextFiles;
using platform::Temporaries;
using platform::TextStream;

constexpr Temporaries kTemporaries[] = {Temporaries::Unnamed, Temporaries::Named};
const char* Name(Temporaries temporaries)
{
    return temporaries == Temporaries::Unnamed ? "unnamed" : "named";
}

// Creates the file with those lines through the component; the stream's close result is returned.
int32_t Save(platform::TextFiles& files, const std::string& path,
             const std::vector<std::string>& lines)
{
    std::unique_ptr<TextStream> stream;
    if (const int32_t error = files.CreateTextFile(path, stream); error != 0) return error;
    for (const auto& line : lines)
        if (const int32_t error = stream->WriteLine(line); error != 0) return error;
    return stream->Close();
}

int32_t Save(const std::string& path, const std::vector<std::string>& lines,
             Temporaries temporaries = Temporaries::Unnamed)
{
    PosixTextFiles files(temporaries);
    return Save(files, path, lines);
}

// Whether the folder's file system makes unnamed files, which a replacing save then uses.
bool UnnamedFilesWork(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The two ways to read a line: into the caller's string, or as a view of the stream's block.
enum class Reading { Copies, Views };
constexpr Reading kReadings[] = {Reading::Copies, Reading::Views};
const char* Name(Reading reading) { return reading == Reading::Copies ? "copies" : "views"; }

// A file opened for reading, read a line at a time one of the two ways, into `line`.
struct LineReader {
    LineReader(const std::string& path, Reading way) : reading(way)
    {
        EXPECT_EQ(files.OpenTextFile(path, IoMode::Read, stream), 0);
    }
    int32_t Read()
    {
        if (reading == Reading::Copies) return stream->ReadLine(line);
        const int32_t error = stream->ReadLineView(view, line);
        line = view;
        return error;
    }

    Reading reading;
    PosixTextFiles files;
    std::unique_ptr<TextStream> stream;
    std::string line;
    std::string_view view;
};

std::vector<std::string> ReadAll(const std::string& path, Reading reading)
{
    PosixTextFiles files;
    std::unique_ptr<TextStream> stream;
    EXPECT_EQ(files.OpenTextFile(path, IoMode::Read, stream), 0);
    std::vector<std::string> lines;
    std::string line;
    std::string_view view;
    while (stream && !stream->AtEndOfStream()) {
        if (reading == Reading::Copies) {
            EXPECT_EQ(stream->ReadLine(line), 0);
            lines.push_back(line);
        } else {
            EXPECT_EQ(stream->ReadLineView(view, line), 0);
            lines.emplace_back(view);
        }
    }
    return lines;
}

TEST(TextFilesReading, LinesEndInCarriageReturnAndLineFeedOrLineFeedAloneAndTheLastMayHaveNone)
{
    TempFolder folder;
    WriteBytes(folder / "a.TV", "one\r\ntwo\nthree\r\n\r\nin\rside\nlast");
    for (const Reading reading : kReadings) {
        EXPECT_EQ(ReadAll(folder / "a.TV", reading),
                  (std::vector<std::string>{"one", "two", "three", "", "in\rside", "last"}))
            << Name(reading);
    }
}

TEST(TextFilesReading, LinesAcrossTheReadBlocksComeBackWhole)
{
    TempFolder folder;
    std::vector<std::string> lines;
    for (int i = 0; i < 150000; ++i)
        lines.push_back("folder " + std::to_string(i) + std::string(i % 37, 'x'));
    lines.push_back(std::string(kLongestLine, 'L'));  // the longest, across two blocks
    lines.push_back("after");
    ASSERT_EQ(Save(folder / "big.TV", lines), 0);
    for (const Reading reading : kReadings)
        EXPECT_EQ(ReadAll(folder / "big.TV", reading), lines) << Name(reading);
}

TEST(TextFilesReading, WhatIsLeftToReadCountsDownToNothingWhicheverWayLinesAreRead)
{
    TempFolder folder;
    std::vector<std::string> lines;
    for (int i = 0; i < 60000; ++i) lines.push_back(std::string(i % 61, 'a' + i % 26));
    lines.push_back(std::string(1000000, 'L'));  // across two blocks
    lines.push_back("last");
    ASSERT_EQ(Save(folder / "a.TV", lines), 0);
    PosixTextFiles files;
    std::unique_ptr<TextStream> stream;
    ASSERT_EQ(files.OpenTextFile(folder / "a.TV", IoMode::Read, stream), 0);
    uint64_t left = ReadBytes(folder / "a.TV").size();
    EXPECT_EQ(stream->BytesLeftHint(), left);
    std::string line;
    std::string_view view;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i % 3 == 0) {
            ASSERT_EQ(stream->ReadLine(line), 0);
            ASSERT_EQ(line, lines[i]) << i;
        } else {
            ASSERT_EQ(stream->ReadLineView(view, line), 0);
            ASSERT_EQ(view, lines[i]) << i;
        }
        left -= lines[i].size() + 2;
        ASSERT_EQ(stream->BytesLeftHint(), left) << i;
    }
    EXPECT_TRUE(stream->AtEndOfStream());
    EXPECT_EQ(stream->BytesLeftHint(), 0u);
}

TEST(TextFilesReading, AnEmptyFileIsAtItsEndAndAReadThereFails)
{
    TempFolder folder;
    folder.File("empty.TV");
    PosixTextFiles files;
    std::unique_ptr<TextStream> stream;
    ASSERT_EQ(files.OpenTextFile(folder / "empty.TV", IoMode::Read, stream), 0);
    EXPECT_TRUE(stream->AtEndOfStream());
    EXPECT_EQ(stream->BytesLeftHint(), 0u);
    std::string line;
    std::string_view view;
    EXPECT_NE(stream->ReadLine(line), 0);
    EXPECT_NE(stream->ReadLineView(view, line), 0);
}

// A read must never wait on a file that looks regular but gives its data when it has some (a
// pseudo-file of the kernel); a write waits as any write to a file does.
TEST(TextFilesReading, AFileOpenedForReadingNeverWaitsForDataAndOneOpenedForWritingDoes)
{
    struct Case {
        IoMode mode;
        int flags;  // of O_NONBLOCK and O_APPEND, those the descriptor has
    };
    const Case cases[] = {
        {IoMode::Read, O_NONBLOCK}, {IoMode::Write, 0}, {IoMode::Append, O_APPEND}};
    TempFolder folder;
    for (const Case& c : cases) {
        WriteBytes(folder / "a.TV", "line\r\n");
        PosixTextFiles files;
        std::unique_ptr<TextStream> stream;
        ASSERT_EQ(files.OpenTextFile(folder / "a.TV", c.mode, stream), 0);
        std::string line;
        if (c.mode == IoMode::Read) {
            ASSERT_EQ(stream->ReadLine(line), 0);
        }
        const int flags = OpenFlagsOn(folder / "a.TV");
        ASSERT_GE(flags, 0) << static_cast<int>(c.mode);
        EXPECT_EQ(flags & (O_NONBLOCK | O_APPEND), c.flags) << static_cast<int>(c.mode);
    }
}

TEST(TextFilesReading, OnlyAnExistingFileOpens)
{
    TempFolder folder;
    PosixTextFiles files;
    for (const std::string& path : {std::string(), folder / "missing.TV"}) {
        std::unique_ptr<TextStream> stream;
        EXPECT_EQ(files.OpenTextFile(path, IoMode::Read, stream), ENOENT) << path;
        EXPECT_EQ(stream, nullptr) << path;
    }
}

TEST(TextFilesReading, ALineLongerThanTheLongestIsRefusedAndNothingAfterItIsRead)
{
    struct Case {
        const char* what;
        std::string line;  // with its line end
        bool taken;
    };
    const std::string longest(kLongestLine, 'L');
    const Case cases[] = {
        {"the longest, with CR LF", longest + "\r\n", true},
        {"the longest, with LF", longest + "\n", true},
        {"the longest, last and unended", longest, true},
        {"a byte more, with CR LF", longest + "L\r\n", false},
        {"a byte more, with LF", longest + "L\n", false},
        {"a byte more, last and unended", longest + "L", false},
        {"a byte more, its last byte a CR", longest + "\r\r\n", false},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        // From the middle of a block, as a line after others is.
        WriteBytes(folder / "a.TV",
                   "first\r\n" + c.line + (c.line.ends_with('\n') ? "after\r\n" : ""));
        for (const Reading reading : kReadings) {
            LineReader file(folder / "a.TV", reading);
            ASSERT_TRUE(file.stream);
            ASSERT_EQ(file.Read(), 0);
            if (c.taken) {
                EXPECT_EQ(file.Read(), 0) << c.what << " " << Name(reading);
                EXPECT_TRUE(file.line == longest) << c.what << " " << Name(reading);
                continue;
            }
            EXPECT_EQ(file.Read(), kLineTooLong) << c.what << " " << Name(reading);
            EXPECT_FALSE(file.stream->AtEndOfStream()) << c.what << " " << Name(reading);
            EXPECT_EQ(file.Read(), kLineTooLong) << c.what << " " << Name(reading);
        }
    }
}

// A file of good lines and then nothing but zero bytes (a sparse file, two gigabytes long, that
// takes no room): the read stops within a block of the longest line.
TEST(TextFilesReading, AnEndlessLineIsReadNoFurtherThanTheLongestLine)
{
    TempFolder folder;
    std::string good;
    for (int i = 1; i < 5000; ++i) good += "folder " + std::to_string(i) + "\t1\t\t1\t3\r\n";
    WriteBytes(folder / "a.TV", good);
    constexpr off_t kSize = off_t{2} << 30;
    ASSERT_EQ(::truncate((folder / "a.TV").c_str(), kSize), 0);
    for (const Reading reading : kReadings) {
        LineReader file(folder / "a.TV", reading);
        ASSERT_TRUE(file.stream);
        for (int i = 1; i < 5000; ++i) ASSERT_EQ(file.Read(), 0) << i;
        EXPECT_EQ(file.Read(), kLineTooLong) << Name(reading);
        const uint64_t read = static_cast<uint64_t>(kSize) - file.stream->BytesLeftHint();
        EXPECT_LE(read, good.size() + 2 * kLongestLine) << Name(reading);
    }
}

TEST(TextFilesWriting, TheOpenModesWriteFromTheStartOrAppend)
{
    TempFolder folder;
    WriteBytes(folder / "a.txt", "old\r\n");
    PosixTextFiles files;
    std::unique_ptr<TextStream> stream;
    ASSERT_EQ(files.OpenTextFile(folder / "a.txt", IoMode::Append, stream), 0);
    stream->WriteLine("added");
    ASSERT_EQ(stream->Close(), 0);
    EXPECT_EQ(ReadBytes(folder / "a.txt"), "old\r\nadded\r\n");
    ASSERT_EQ(files.OpenTextFile(folder / "a.txt", IoMode::Write, stream), 0);
    stream->WriteLine("new");
    ASSERT_EQ(stream->Close(), 0);
    EXPECT_EQ(ReadBytes(folder / "a.txt"), "new\r\n");
}

TEST(TextFilesWriting, ACreatedFileReplacesTheOldOneOnlyAtTheCloseAndLeavesNoOtherFile)
{
    for (const Temporaries temporaries : kTemporaries) {
        TempFolder folder;
        WriteBytes(folder / "a.TV", "old\r\n");
        PosixTextFiles files(temporaries);
        std::unique_ptr<TextStream> stream;
        ASSERT_EQ(files.CreateTextFile(folder / "a.TV", stream), 0);
        stream->WriteLine("new");
        EXPECT_EQ(ReadBytes(folder / "a.TV"), "old\r\n");
        // An unnamed file shows in the folder only once it is complete; a named one from the start.
        if (temporaries == Temporaries::Named || UnnamedFilesWork(folder.Path())) {
            EXPECT_EQ(FolderEntries(folder.Path()).size(),
                      temporaries == Temporaries::Named ? 2u : 1u)
                << Name(temporaries);
        }
        ASSERT_EQ(stream->Close(), 0);
        EXPECT_EQ(ReadBytes(folder / "a.TV"), "new\r\n");
        EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"a.TV"})
            << Name(temporaries);
        EXPECT_NE(stream->Close(), 0);  // closed already
    }
}

TEST(TextFilesWriting, AStreamDroppedUnclosedLeavesTheOldFileAndNoTemporaryFile)
{
    for (const Temporaries temporaries : kTemporaries) {
        TempFolder folder;
        WriteBytes(folder / "a.TV", "old\r\n");
        {
            PosixTextFiles files(temporaries);
            std::unique_ptr<TextStream> stream;
            ASSERT_EQ(files.CreateTextFile(folder / "a.TV", stream), 0);
            stream->WriteLine("new");
        }
        EXPECT_EQ(ReadBytes(folder / "a.TV"), "old\r\n");
        EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"a.TV"})
            << Name(temporaries);
    }
}

TEST(TextFilesWriting, TheTargetOfALinkIsReplacedAndTheLinkStays)
{
    TempFolder folder;
    folder.Folder("real");
    WriteBytes(folder / "real/a.TV", "old\r\n");
    folder.Link("real/a.TV", "link.TV");
    ASSERT_EQ(Save(folder / "link.TV", {"new"}), 0);
    struct stat st;
    ASSERT_EQ(::lstat((folder / "link.TV").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(folder / "real/a.TV"), "new\r\n");
    EXPECT_EQ(FolderEntries(folder / "real"), std::vector<std::string>{"a.TV"});
}

TEST(TextFilesWriting, AReplacedFileKeepsItsPermissionBitsAndANewOneFollowsTheUmask)
{
    for (const Temporaries temporaries : kTemporaries) {
        TempFolder folder;
        WriteBytes(folder / "a.TV", "old\r\n");
        ASSERT_EQ(::chmod((folder / "a.TV").c_str(), 0640), 0);
        ASSERT_EQ(Save(folder / "a.TV", {"new"}, temporaries), 0);
        const mode_t mask = ::umask(022);
        ::umask(mask);
        ASSERT_EQ(Save(folder / "b.TV", {"new"}, temporaries), 0);
        struct stat a, b;
        ASSERT_EQ(::stat((folder / "a.TV").c_str(), &a), 0);
        ASSERT_EQ(::stat((folder / "b.TV").c_str(), &b), 0);
        EXPECT_EQ(a.st_mode & 07777, 0640u) << Name(temporaries);
        EXPECT_EQ(b.st_mode & 07777, 0666u & ~mask) << Name(temporaries);
    }
}

TEST(TextFilesWriting, AReplacedFileKeepsItsOwnerWhereTheUserMayGiveIt)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    if (!MayBecomeOrdinaryUser()) GTEST_SKIP() << "no other user here to give a file to";
    for (const Temporaries temporaries : kTemporaries) {
        TempFolder folder;
        WriteBytes(folder / "a.TV", "old\r\n");
        ASSERT_EQ(::chown((folder / "a.TV").c_str(), 65534, 65534), 0);
        ASSERT_EQ(Save(folder / "a.TV", {"new"}, temporaries), 0);
        struct stat st;
        ASSERT_EQ(::stat((folder / "a.TV").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u) << Name(temporaries);
        EXPECT_EQ(st.st_gid, 65534u) << Name(temporaries);
        EXPECT_EQ(ReadBytes(folder / "a.TV"), "new\r\n");
    }
}

struct stat StatOf(const std::string& path)
{
    struct stat st = {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// A replacement takes the place of a file only when it can be whose the file was: its owner, group,
// mode and access ACL, the ACL's mask not widening the group's bits. Where the saving user cannot
// give them (another user's group-writable file), the file is written in place instead, and stays
// whose it was. Users and groups by number, given up to from root.
TEST(TextFilesWriting, AReplacementIsWhoseTheFileWasOrTheFileIsWrittenInPlace)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give files to other users and groups";
    if (!MayBecomeOrdinaryUser()) GTEST_SKIP() << kNoOrdinaryUser;
    constexpr uid_t kOwner = 65533, kSaver = kNobody, kNamed = 65532;
    constexpr gid_t kShare = 4242, kOtherGroup = 4243;
    // 0640 with a named user who may write: the mask is rw-, the group r--.
    const std::vector<AclEntry> acl = {
        {kAclOwner, 6}, {kAclUser, 6, kNamed}, {kAclGroupOwner, 4}, {kAclMask, 6}, {kAclOther, 0}};
    struct Case {
        const char* what;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool withAcl;
        uid_t saver;  // 0: root
        bool replaced;
        mode_t folderMode = 0777;
    };
    const Case cases[] = {
        {"another user's, with an ACL, saved by root", kOwner, kShare, 0640, true, 0, true},
        {"set-id bits, saved by root", kOwner, kShare, 06750, false, 0, true},
        {"another user's group-writable file, saved by a member", kOwner, kShare, 0664, false,
         kSaver, false},
        {"another user's file its ACL lets the saver write", kOwner, kShare, 0640, true, kNamed,
         false},
        {"another user's file all may write, in a sticky folder", kOwner, kOwner, 0666, false,
         kSaver, false, 01777},
        {"the saver's own, in a group of the saver's", kSaver, kShare, 0640, true, kSaver, true},
        {"the saver's own, in a group the saver has left", kSaver, kOtherGroup, 0664, false, kSaver,
         false},
    };
    for (const Temporaries temporaries : kTemporaries) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + ", " + Name(temporaries);
            TempFolder folder;
            ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
            folder.Folder("shared");
            ASSERT_EQ(::chmod((folder / "shared").c_str(), c.folderMode), 0);
            const std::string file = folder / "shared/c.TV";
            WriteBytes(file, "old\r\n");
            ASSERT_EQ(::chown(file.c_str(), c.owner, c.group), 0);
            ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
            if (c.withAcl && !SetAcl(file, acl)) GTEST_SKIP() << "no ACLs on this file system";
            const struct stat before = StatOf(file);
            const std::string aclBefore = AccessAclOf(file);
            const auto save = [&] { return Save(file, {"new"}, temporaries) == 0; };
            EXPECT_TRUE(c.saver == 0 ? save() : AsUser(c.saver, c.saver, {kShare}, save)) << what;
            const struct stat after = StatOf(file);
            EXPECT_EQ(ReadBytes(file), "new\r\n") << what;
            EXPECT_EQ(after.st_ino != before.st_ino, c.replaced) << what;
            EXPECT_EQ(after.st_uid, c.owner) << what;
            EXPECT_EQ(after.st_gid, c.group) << what;
            EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777) << what;
            EXPECT_TRUE(AccessAclOf(file) == aclBefore) << what;
            EXPECT_EQ(FolderEntries(folder / "shared"), std::vector<std::string>{"c.TV"}) << what;
        }
    }
}

// The folder's default ACL gives every new file an ACL: a replacement of a file that has none is
// left without one too.
TEST(TextFilesWriting, AReplacementOfAFileWithoutAnAclHasNoneWhateverTheFolderGives)
{
    for (const Temporaries temporaries : kTemporaries) {
        TempFolder folder;
        WriteBytes(folder / "c.TV", "old\r\n");
        ASSERT_EQ(::chmod((folder / "c.TV").c_str(), 0644), 0);
        const std::vector<AclEntry> inherited = {{kAclOwner, 7},
                                                 {kAclUser, 7, 65532},
                                                 {kAclGroupOwner, 5},
                                                 {kAclMask, 7},
                                                 {kAclOther, 5}};
        if (!SetAcl(folder.Path(), inherited, "system.posix_acl_default"))
            GTEST_SKIP() << "no ACLs here";
        ASSERT_EQ(Save(folder / "c.TV", {"new"}, temporaries), 0);
        EXPECT_EQ(AccessAclOf(folder / "c.TV"), "") << Name(temporaries);
        EXPECT_EQ(StatOf(folder / "c.TV").st_mode & 07777, 0644u) << Name(temporaries);
        ASSERT_EQ(Save(folder / "new.TV", {"new"}, temporaries), 0);
        EXPECT_NE(AccessAclOf(folder / "new.TV"), "") << "a new file is as the folder makes it";
    }
}

// Until it is as its target is, a replacement is readable by its owner alone: no other user can
// open it and read the catalogue of a file that user may not read. Every creation of a file others
// could read is refused here; the save must still replace the file (not write it in place).
TEST(TextFilesWriting, AReplacementIsNeverCreatedReadableByOthers)
{
    for (const Temporaries temporaries : kTemporaries) {
        TempFolder folder;
        WriteBytes(folder / "c.TV", "old\r\n");
        ASSERT_EQ(::chmod((folder / "c.TV").c_str(), 0644), 0);
        const ino_t before = StatOf(folder / "c.TV").st_ino;
        const auto seen = InChildProcess([&] {
            if (!FailSystemCalls({{SYS_openat, EACCES, 3, 0666}})) return std::string("no filter");
            return std::to_string(Save(folder / "c.TV", {"new"}, temporaries));
        });
        ASSERT_TRUE(seen.has_value());
        if (*seen == "no filter") GTEST_SKIP() << "no system call can be made to fail here";
        EXPECT_EQ(*seen, "0") << Name(temporaries);
        EXPECT_EQ(ReadBytes(folder / "c.TV"), "new\r\n") << Name(temporaries);
        EXPECT_NE(StatOf(folder / "c.TV").st_ino, before) << Name(temporaries);
        EXPECT_EQ(StatOf(folder / "c.TV").st_mode & 07777, 0644u) << Name(temporaries);
    }
}

// A rename the folder or a mount refuses leaves the file to be written in place: the save goes on.
TEST(TextFilesWriting, AReplacementTheRenameRefusesIsWrittenInPlaceInstead)
{
    struct Case {
        int error;
        int32_t result;  // 0: saved in place
    };
    const Case cases[] = {{EPERM, 0}, {EBUSY, 0}, {EXDEV, 0}, {EACCES, EACCES}, {EIO, EIO}};
    for (const Temporaries temporaries : kTemporaries) {
        for (const Case& c : cases) {
            const std::string what = std::string(Name(temporaries)) + " " + std::strerror(c.error);
            TempFolder folder;
            WriteBytes(folder / "c.TV", "old\r\n");
            const ino_t before = StatOf(folder / "c.TV").st_ino;
            const auto seen = InChildProcess([&] {
                if (!FailSystemCalls(
                        {{SYS_rename, c.error}, {SYS_renameat, c.error}, {SYS_renameat2, c.error}}))
                    return std::string("no filter");
                return std::to_string(Save(folder / "c.TV", {"new"}, temporaries));
            });
            ASSERT_TRUE(seen.has_value()) << what;
            if (*seen == "no filter") GTEST_SKIP() << "no system call can be made to fail here";
            EXPECT_EQ(*seen, std::to_string(c.result)) << what;
            EXPECT_EQ(ReadBytes(folder / "c.TV"), c.result == 0 ? "new\r\n" : "old\r\n") << what;
            EXPECT_EQ(StatOf(folder / "c.TV").st_ino, before) << what;
            EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"c.TV"}) << what;
        }
        // A target another file has replaced since the save began is not written in place: that
        // would write into a file no name shows.
        TempFolder folder;
        WriteBytes(folder / "c.TV", "old\r\n");
        WriteBytes(folder / "newer.TV", "newer\r\n");
        const auto seen = InChildProcess([&] {
            PosixTextFiles files(temporaries);
            std::unique_ptr<TextStream> stream;
            if (files.CreateTextFile(folder / "c.TV", stream) != 0 ||
                stream->WriteLine("new") != 0 ||
                ::rename((folder / "newer.TV").c_str(), (folder / "c.TV").c_str()) != 0)
                return std::string("no save");
            if (!FailSystemCalls(
                    {{SYS_rename, EPERM}, {SYS_renameat, EPERM}, {SYS_renameat2, EPERM}}))
                return std::string("no filter");
            return std::to_string(stream->Close());
        });
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(*seen, std::to_string(EPERM)) << Name(temporaries);
        EXPECT_EQ(ReadBytes(folder / "c.TV"), "newer\r\n") << Name(temporaries);
        EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"c.TV"})
            << Name(temporaries);
    }
}

// The real refusal: a file mounted onto the target (a bind mount) cannot be renamed over.
TEST(TextFilesWriting, AFileMountedOntoIsWrittenInPlace)
{
    TempFolder folder;
    WriteBytes(folder / "c.TV", "old\r\n");
    WriteBytes(folder / "mounted.TV", "mounted\r\n");
    const auto seen = InChildProcess([&] {
        std::string why;
        if (!EnterPrivateMounts(why)) return "skip " + why;
        if (::mount((folder / "mounted.TV").c_str(), (folder / "c.TV").c_str(), nullptr, MS_BIND,
                    nullptr) != 0)
            return std::string("skip no bind mount can be made here");
        const int32_t result = Save(folder / "c.TV", {"new"});
        return std::to_string(result) + " " + ReadBytes(folder / "c.TV");
    });
    ASSERT_TRUE(seen.has_value());
    if (seen->starts_with("skip ")) GTEST_SKIP() << seen->substr(5);
    EXPECT_EQ(*seen, "0 new\r\n");
    EXPECT_EQ(ReadBytes(folder / "mounted.TV"), "new\r\n");  // the file seen at the name
    EXPECT_EQ(ReadBytes(folder / "c.TV"), "old\r\n");        // the one under the mount
    EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{"c.TV", "mounted.TV"}));
}

// Another process's lock on the file (a save writing it in place, an open reading it) is waited
// for, a little: a save that cannot have it writes nothing, and an open reads nothing.
TEST(TextFilesLocking, AFileHeldByAnotherSaveOrOpenIsWaitedForThenRefused)
{
    struct Case {
        const char* what;
        int held;   // the lock another open of the file holds
        bool save;  // a save in place, or an open for reading
        int32_t result;
    };
    const Case cases[] = {
        {"a save, while another writes", LOCK_EX, true, platform::kFileLocked},
        {"a save, while another reads", LOCK_SH, true, platform::kFileLocked},
        {"an open, while a save writes", LOCK_EX, false, platform::kFileLocked},
        {"an open, while another reads", LOCK_SH, false, 0},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        WriteBytes(folder / "c.TV", "old\r\n");
        ::unlink((folder / "other.TV").c_str());
        ASSERT_EQ(::link((folder / "c.TV").c_str(), (folder / "other.TV").c_str()), 0);
        const int holder = ::open((folder / "c.TV").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, c.held), 0);
        PosixTextFiles files(Temporaries::Unnamed, {std::chrono::milliseconds(50)});
        if (c.save) {
            EXPECT_EQ(Save(files, folder / "c.TV", {"new"}), c.result) << c.what;
        } else {
            std::unique_ptr<TextStream> stream;
            EXPECT_EQ(files.OpenTextFile(folder / "c.TV", IoMode::Read, stream), c.result)
                << c.what;
            EXPECT_EQ(stream != nullptr, c.result == 0) << c.what;
        }
        EXPECT_EQ(ReadBytes(folder / "c.TV"), "old\r\n") << c.what;
        ::close(holder);
    }
}

TEST(TextFilesLocking, ALockLetGoOfWhileTheSaveWaitsLetsItWrite)
{
    TempFolder folder;
    WriteBytes(folder / "c.TV", "old\r\n");
    ASSERT_EQ(::link((folder / "c.TV").c_str(), (folder / "other.TV").c_str()), 0);
    const int holder = ::open((folder / "c.TV").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    std::thread letGo([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::close(holder);
    });
    PosixTextFiles files(Temporaries::Unnamed, {std::chrono::seconds(30)});
    EXPECT_EQ(Save(files, folder / "c.TV", {"new"}), 0);
    letGo.join();
    EXPECT_EQ(ReadBytes(folder / "other.TV"), "new\r\n");
}

// A save writes in place only where the disk has room for the new content beside the old, when it
// writes new blocks for what it writes over (copy-on-write); otherwise it refuses before writing.
TEST(TextFilesWriting, OnACopyOnWriteDiskAFileIsWrittenInPlaceOnlyWithRoomForOldAndNewTogether)
{
    const std::string oldContent = "old line\r\n", newContent = "new\r\n";
    const uint64_t both = oldContent.size() + newContent.size();
    struct Case {
        bool needsNewRoom;
        uint64_t freeBytes;
        int32_t result;
    };
    const Case cases[] = {
        {true, both, 0},
        {true, both - 1, platform::kNoRoomToOverwrite},
        {true, 0, platform::kNoRoomToOverwrite},
        {false, 0, 0},  // blocks written over in place take no new room
    };
    TempFolder folder;
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.needsNewRoom) + " " + std::to_string(c.freeBytes);
        WriteBytes(folder / "c.TV", oldContent);
        ::unlink((folder / "other.TV").c_str());
        ASSERT_EQ(::link((folder / "c.TV").c_str(), (folder / "other.TV").c_str()), 0);
        int asked = 0;
        platform::InPlaceRules rules;
        rules.roomToOverwrite = [&](int) {
            ++asked;
            return platform::OverwriteRoom{c.needsNewRoom, c.freeBytes};
        };
        PosixTextFiles files(Temporaries::Unnamed, rules);
        std::unique_ptr<TextStream> stream;
        ASSERT_EQ(files.CreateTextFile(folder / "c.TV", stream), 0);
        ASSERT_EQ(stream->WriteLine("new"), 0);
        EXPECT_EQ(stream->Close(), c.result) << what;
        EXPECT_EQ(asked, 1) << what;
        EXPECT_EQ(stream->AfterFailedClose().state, platform::Previous::Kept) << what;
        EXPECT_EQ(ReadBytes(folder / "other.TV"), c.result == 0 ? newContent : oldContent) << what;
    }
}

// The real disk's answer for a file of its own blocks: only btrfs among the file systems the
// tests run on (ext4, tmpfs, btrfs) writes over in new blocks.
TEST(TextFilesWriting, AFileOfItsOwnBlocksNeedsNewRoomToBeWrittenOverOnlyOnACopyOnWriteDisk)
{
    TempFolder folder;
    WriteBytes(folder / "c.TV", std::string(1 << 16, 'x'));
    struct statfs fs;
    ASSERT_EQ(::statfs(folder.Path().c_str(), &fs), 0);
    const int fd = ::open((folder / "c.TV").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fsync(fd), 0);
    EXPECT_EQ(platform::RoomToOverwrite(fd).needsNewRoom, fs.f_type == 0x9123683E)
        << std::hex << fs.f_type;
    EXPECT_FALSE(platform::HasSharedBlocks(fd));
    ::close(fd);
}

// On a real btrfs every overwrite takes new room, and a reflinked copy shares its blocks.
TEST(TextFilesWriting, OnBtrfsAnOverwriteNeedsNewRoomAndAReflinkedCopySharesItsBlocks)
{
    TempFolder folder;
    folder.Folder("disk");
    const auto seen = InChildProcess([&] {
        std::string why;
        if (!MountPrivateBtrfs(folder / "btrfs.img", folder / "disk", 256 << 20, why))
            return "skip " + why;
        const std::string plain = folder / "disk/plain.TV", file = folder / "disk/c.TV";
        WriteBytes(plain, std::string(1 << 20, 'p'));
        WriteBytes(file, std::string(1 << 20, 'x'));
        const int unshared = ::open(plain.c_str(), O_RDONLY | O_CLOEXEC);
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        const int copied =
            ::open((folder / "disk/copy.TV").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (unshared < 0 || fd < 0 || copied < 0 || ::fsync(unshared) != 0 || ::fsync(fd) != 0 ||
            ::ioctl(copied, FICLONE, fd) != 0)
            return std::string("no reflinked copy");
        const platform::OverwriteRoom room = platform::RoomToOverwrite(unshared);
        return std::string(room.needsNewRoom ? "new room" : "no new room") +
               (room.freeBytes > (100u << 20) && room.freeBytes <= (256u << 20) ? ", free"
                                                                                : ", not free") +
               (platform::HasSharedBlocks(unshared) ? ", plain shared" : ", plain not shared") +
               (platform::HasSharedBlocks(copied) ? ", copy shared" : ", copy not shared");
    });
    ASSERT_TRUE(seen.has_value());
    if (seen->starts_with("skip ")) GTEST_SKIP() << seen->substr(5);
    EXPECT_EQ(*seen, "new room, free, plain not shared, copy shared");
}

// No lines at all (an empty tree's catalogue) reserve no room, and are written as any others.
TEST(TextFilesWriting, AFileWithOtherHardLinksIsWrittenInPlaceSoThatEveryNameSeesIt)
{
    for (const std::vector<std::string>& lines :
         {std::vector<std::string>{"new"}, std::vector<std::string>{}}) {
        TempFolder folder;
        WriteBytes(folder / "a.TV", "old\r\n");
        ASSERT_EQ(::link((folder / "a.TV").c_str(), (folder / "b.TV").c_str()), 0);
        const std::string expected = lines.empty() ? "" : "new\r\n";
        ASSERT_EQ(Save(folder / "a.TV", lines), 0) << lines.size();
        EXPECT_EQ(ReadBytes(folder / "a.TV"), expected);
        EXPECT_EQ(ReadBytes(folder / "b.TV"), expected);
        EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{"a.TV", "b.TV"}));
    }
}

TEST(TextFilesWriting, AFileInAFolderThatDoesNotExistIsRefused)
{
    TempFolder folder;
    EXPECT_EQ(Save(folder / "missing/a.TV", {"x"}), ENOENT);
    EXPECT_EQ(Save("", {"x"}), ENOENT);
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{});
}

TEST(TextFilesWriting, WhatTheUserMayNotWriteIsRefusedAndTheOldFileStays)
{
    if (!MayBecomeOrdinaryUser()) GTEST_SKIP() << kNoOrdinaryUser;
    // A read-only file, and a file in a folder where nothing may be created; there, a file that
    // may be written but not read, which could only be written in place with nothing kept aside.
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    folder.Folder("sub");
    WriteBytes(folder / "sub/read-only.TV", "old\r\n");
    WriteBytes(folder / "sub/write-only.TV", "old\r\n");
    ASSERT_EQ(::chmod((folder / "sub/read-only.TV").c_str(), 0444), 0);
    ASSERT_EQ(::chmod((folder / "sub/write-only.TV").c_str(), 0222), 0);
    ASSERT_EQ(::chmod((folder / "sub").c_str(), 0555), 0);
    EXPECT_TRUE(AsOrdinaryUser([&] {
        return Save(folder / "sub/read-only.TV", {"new"}) == EACCES &&
               Save(folder / "sub/write-only.TV", {"new"}) == EACCES &&
               Save(folder / "sub/new.TV", {"new"}) == EACCES;
    }));
    ASSERT_EQ(::chmod((folder / "sub/write-only.TV").c_str(), 0644), 0);  // for the check below
    EXPECT_EQ(ReadBytes(folder / "sub/read-only.TV"), "old\r\n");
    EXPECT_EQ(ReadBytes(folder / "sub/write-only.TV"), "old\r\n");
    EXPECT_EQ(FolderEntries(folder / "sub"),
              (std::vector<std::string>{"read-only.TV", "write-only.TV"}));
    ::chmod((folder / "sub").c_str(), 0755);
}

// Opening any of them could block (a FIFO without a writer or a reader), read without end (a
// device), have effects of its own (a device), or write into what is no file.
TEST(TextFiles, OnlyARegularFileIsOpenedOrReplacedAndNothingElseIsTouched)
{
    TempFolder folder;
    folder.Folder("folder.TV");
    ASSERT_EQ(::mkfifo((folder / "fifo.TV").c_str(), 0644), 0);
    folder.Link(folder / "fifo.TV", "link.TV");
    // Held open at both ends, so that no open of it can block, here or where it is refused.
    const int fifo = ::open((folder / "fifo.TV").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = folder / "socket.TV";
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    PosixTextFiles files;
    for (const std::string& path :
         {std::string("/dev/zero"), std::string("/dev/null"), folder / "fifo.TV", socketPath,
          folder / "folder.TV", folder / "link.TV"}) {
        for (const IoMode mode : {IoMode::Read, IoMode::Write, IoMode::Append}) {
            std::unique_ptr<TextStream> stream;
            EXPECT_EQ(files.OpenTextFile(path, mode, stream), kNotRegularFile)
                << path << " " << static_cast<int>(mode);
            EXPECT_EQ(stream, nullptr) << path;
        }
        for (const Temporaries temporaries : kTemporaries)
            EXPECT_EQ(Save(path, {"line"}, temporaries), kNotRegularFile)
                << path << " " << Name(temporaries);
    }
    char byte;
    EXPECT_LE(::read(fifo, &byte, 1), 0) << "the FIFO was written to";
    EXPECT_EQ(FolderEntries(folder.Path()),
              (std::vector<std::string>{"fifo.TV", "folder.TV", "link.TV", "socket.TV"}));
    EXPECT_EQ(FolderEntries(folder / "folder.TV"), std::vector<std::string>{});
    ::close(fifo);
    ::close(socket);
}

TEST(TextFilesWriting, AWritableFileInAFolderWhereNothingMayBeCreatedIsWrittenInPlace)
{
    if (!MayBecomeOrdinaryUser()) GTEST_SKIP() << kNoOrdinaryUser;
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    folder.Folder("sub");
    WriteBytes(folder / "sub/a.TV", "old\r\n");
    ASSERT_EQ(::chmod((folder / "sub/a.TV").c_str(), 0666), 0);
    ASSERT_EQ(::chmod((folder / "sub").c_str(), 0555), 0);
    EXPECT_TRUE(AsOrdinaryUser([&] {
        return Save(folder / "sub/a.TV", {"new"}) == 0 &&
               ReadBytes(folder / "sub/a.TV") == "new\r\n";
    }));
    ::chmod((folder / "sub").c_str(), 0755);
}

// Where a save is when its process is killed.
enum class KilledAt { BeforeAnyLine, MidWrite, AfterTheLastLine };

// Starts a child that saves many lines over path and stops at that point, where it is killed.
void KillASaveAt(const std::string& path, KilledAt at, Temporaries temporaries)
{
    int stopped[2];
    ASSERT_EQ(::pipe(stopped), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(stopped[0]);
        PosixTextFiles files(temporaries);
        std::unique_ptr<TextStream> stream;
        if (files.CreateTextFile(path, stream) != 0) ::_exit(1);
        const int lines = at == KilledAt::BeforeAnyLine ? 0
                          : at == KilledAt::MidWrite    ? 100000
                                                        : 200000;
        for (int i = 0; i < lines; ++i)
            if (stream->WriteLine("node " + std::to_string(i) + "\t1\t\t1\t3") != 0) ::_exit(1);
        const char ready = 'r';
        if (::write(stopped[1], &ready, 1) != 1) ::_exit(1);
        for (;;) ::pause();  // until killed
    }
    ::close(stopped[1]);
    char ready = 0;
    const bool reached = ::read(stopped[0], &ready, 1) == 1;
    ::close(stopped[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(reached) << "the saving child failed before its stop";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST(TextFilesWriting, AProcessKilledMidSaveLeavesTheOldFileAndNoOtherFile)
{
    TempFolder folder;
    if (!UnnamedFilesWork(folder.Path())) GTEST_SKIP() << "no unnamed files on this file system";
    WriteBytes(folder / "a.TV", "old\r\n");
    for (const KilledAt at :
         {KilledAt::BeforeAnyLine, KilledAt::MidWrite, KilledAt::AfterTheLastLine}) {
        KillASaveAt(folder / "a.TV", at, Temporaries::Unnamed);
        EXPECT_EQ(ReadBytes(folder / "a.TV"), "old\r\n") << static_cast<int>(at);
        EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"a.TV"})
            << static_cast<int>(at);
    }
}

TEST(TextFilesWriting, WhatAKilledSaveOfANamedFileLeavesIsRemovedByTheNextSave)
{
    TempFolder folder;
    WriteBytes(folder / "a.TV", "old\r\n");
    KillASaveAt(folder / "a.TV", KilledAt::MidWrite, Temporaries::Named);
    EXPECT_EQ(ReadBytes(folder / "a.TV"), "old\r\n");
    EXPECT_EQ(FolderEntries(folder.Path()).size(), 2u);
    ASSERT_EQ(Save(folder / "a.TV", {"new"}, Temporaries::Named), 0);
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"a.TV"});
}

// The temporary name is made from the target's name, cut to leave room for the rest.
TEST(TextFilesWriting, TheLongestNamesAndNamesCutMidCharacterAreSavedAsAnyOther)
{
    std::string accented = "a";
    // é from an odd offset: byte 200 falls inside one
    while (accented.size() + 2 <= 255) accented += "\xc3\xa9";
    const std::string names[] = {std::string(255, 'n'), accented, "\xe6\x97\xa5\xe6\x9c\xac.TV"};
    for (const Temporaries temporaries : kTemporaries) {
        for (const std::string& name : names) {
            TempFolder folder;
            WriteBytes(folder / name, "old\r\n");
            PosixTextFiles files(temporaries);
            std::unique_ptr<TextStream> stream;
            ASSERT_EQ(files.CreateTextFile(folder / name, stream), 0)
                << Name(temporaries) << " " << name.size();
            ASSERT_EQ(stream->WriteLine("new"), 0);
            for (const std::string& entry : FolderEntries(folder.Path())) {
                if (entry == name) continue;
                // The hidden name holds whole characters of the target's name only.
                const size_t kept = entry.find('.', 1 + name.size() / 2) - 1;
                EXPECT_LE(entry.size(), 255u);
                EXPECT_EQ(entry.substr(1, kept), name.substr(0, kept));
                EXPECT_NE(static_cast<unsigned char>(name[kept]) & 0xC0, 0x80u) << name.size();
            }
            ASSERT_EQ(stream->Close(), 0) << Name(temporaries) << " " << name.size();
            EXPECT_EQ(ReadBytes(folder / name), "new\r\n");
            EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{name});
        }
    }
}

TEST(TextFilesWriting, ASaveWhoseFolderVanishesBeforeTheCloseFailsAndLeavesNothing)
{
    for (const Temporaries temporaries : kTemporaries) {
        TempFolder folder;
        folder.Folder("sub");
        PosixTextFiles files(temporaries);
        std::unique_ptr<TextStream> stream;
        ASSERT_EQ(files.CreateTextFile(folder / "sub/a.TV", stream), 0);
        ASSERT_EQ(stream->WriteLine("new"), 0);
        for (const std::string& entry : FolderEntries(folder / "sub"))
            ::unlink((folder / "sub/" + entry).c_str());
        ASSERT_EQ(::rmdir((folder / "sub").c_str()), 0);
        EXPECT_EQ(stream->Close(), ENOENT) << Name(temporaries);
        EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{}) << Name(temporaries);
    }
}

TEST(TextFilesWriting, ALinkToNothingIsFollowedAsFarAsItLeads)
{
    struct Case {
        const char* link;
        int32_t result;
        const char* created;  // the file the save makes, or none
    };
    const Case cases[] = {
        {"real/new.TV", 0, "real/new.TV"},    // a file the link names, in a folder that exists
        {"missing/new.TV", ENOENT, nullptr},  // in a folder that does not
        {"real", kNotRegularFile, nullptr},   // a folder
        {"link.TV", ELOOP, nullptr},          // itself
    };
    for (const Case& c : cases) {
        TempFolder folder;
        folder.Folder("real");
        folder.Link(folder / c.link, "link.TV");
        EXPECT_EQ(Save(folder / "link.TV", {"new"}), c.result) << c.link;
        struct stat st;
        ASSERT_EQ(::lstat((folder / "link.TV").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.link;
        if (c.created) {
            EXPECT_EQ(ReadBytes(folder / c.created), "new\r\n") << c.link;
        }
        EXPECT_EQ(FolderEntries(folder / "real"),
                  c.created ? std::vector<std::string>{"new.TV"} : std::vector<std::string>{})
            << c.link;
        EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{"link.TV", "real"}))
            << c.link;
    }
}

// Another user's link in a sticky folder that anyone may write (a shared /tmp) could turn a save
// onto any file the saving user may write: it is followed only where the kernel protecting such
// folders would follow it, whatever the machine's setting.
TEST(TextFilesWriting, ALinkPlantedInASharedFolderIsNotFollowed)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a link to another user";
    if (!MayBecomeOrdinaryUser()) GTEST_SKIP() << kNoOrdinaryUser;
    constexpr uid_t kRoot = 0, kOther = 65533;
    struct Case {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        const char* saved;  // the name saved to, a link or a path through one
        bool followed;
    };
    const Case cases[] = {
        {"another user's, in a shared sticky folder", 01777, kRoot, kOther, "pub/evil.TV", false},
        {"another user's, to a folder, in a shared sticky folder", 01777, kRoot, kOther,
         "pub/dir/victim.TV", false},
        {"the saving user's own", 01777, kRoot, kRoot, "pub/evil.TV", true},
        {"the folder owner's", 01777, kOther, kOther, "pub/evil.TV", true},
        {"another user's, in a folder that is not sticky", 0777, kRoot, kOther, "pub/evil.TV",
         true},
        {"another user's, in a sticky folder not all may write", 01775, kRoot, kOther,
         "pub/evil.TV", true},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
        folder.Folder("pub");
        folder.Folder("private");
        WriteBytes(folder / "private/victim.TV", "secret\r\n");
        folder.Link(folder / "private/victim.TV", "pub/evil.TV");
        folder.Link("../private", "pub/dir");
        ASSERT_EQ(::lchown((folder / "pub/evil.TV").c_str(), c.linkOwner, c.linkOwner), 0);
        ASSERT_EQ(::lchown((folder / "pub/dir").c_str(), c.linkOwner, c.linkOwner), 0);
        ASSERT_EQ(::chown((folder / "pub").c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod((folder / "pub").c_str(), c.folderMode), 0);
        EXPECT_EQ(Save(folder / c.saved, {"new"}), c.followed ? 0 : EACCES) << c.what;
        EXPECT_EQ(ReadBytes(folder / "private/victim.TV"), c.followed ? "new\r\n" : "secret\r\n")
            << c.what;
        EXPECT_EQ(FolderEntries(folder / "private"), std::vector<std::string>{"victim.TV"})
            << c.what;
        EXPECT_EQ(FolderEntries(folder / "pub"), (std::vector<std::string>{"dir", "evil.TV"}))
            << c.what;
    }
    // The same for an ordinary user, whose own link is followed.
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    folder.Folder("pub");
    WriteBytes(folder / "victim.TV", "secret\r\n");
    ASSERT_EQ(::chmod((folder / "victim.TV").c_str(), 0666), 0);
    folder.Link(folder / "victim.TV", "pub/planted.TV");
    folder.Link(folder / "victim.TV", "pub/own.TV");
    ASSERT_EQ(::lchown((folder / "pub/planted.TV").c_str(), kOther, kOther), 0);
    ASSERT_EQ(::lchown((folder / "pub/own.TV").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod((folder / "pub").c_str(), 01777), 0);
    EXPECT_TRUE(AsOrdinaryUser([&] {
        return Save(folder / "pub/planted.TV", {"planted"}) == EACCES &&
               ReadBytes(folder / "victim.TV") == "secret\r\n" &&
               Save(folder / "pub/own.TV", {"own"}) == 0 &&
               ReadBytes(folder / "victim.TV") == "own\r\n";
    }));
}

// The walk through the path is the program's own: each way a path can name its file leads there.
TEST(TextFilesWriting, APathWithDotsLinksAndDoubledSlashesSavesToTheFileItNames)
{
    TempFolder folder;
    folder.Folder("real");
    folder.Folder("real/sub");
    folder.Link("real/sub", "to-sub");        // relative, to a folder
    folder.Link(folder / "real", "to-real");  // absolute, to a folder
    folder.Link("../real/sub/a.TV", "real/up.TV");
    folder.Link("chain-2", "chain-1");
    folder.Link("to-sub/a.TV", "chain-2");
    const std::string paths[] = {
        folder / "real/sub/a.TV",
        folder / "to-sub/a.TV",
        folder / "to-real/sub/a.TV",
        folder / "to-sub/../sub/a.TV",
        folder / ".//real/./sub//a.TV",
        folder / "real/up.TV",
        folder / "chain-1",
    };
    for (const std::string& path : paths) {
        WriteBytes(folder / "real/sub/a.TV", "old\r\n");
        EXPECT_EQ(Save(path, {"new"}), 0) << path;
        EXPECT_EQ(ReadBytes(folder / "real/sub/a.TV"), "new\r\n") << path;
        EXPECT_EQ(FolderEntries(folder / "real/sub"), std::vector<std::string>{"a.TV"}) << path;
    }
    // A name that must be a folder, and is not or is missing.
    EXPECT_EQ(Save(folder / "real/sub/a.TV/", {"new"}), ENOTDIR);
    EXPECT_EQ(Save(folder / "real/sub/b.TV/", {"new"}), ENOENT);
    // A relative path, from the working folder.
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir((folder / "real").c_str()), 0);
    const int32_t relative = Save("../to-sub/a.TV", {"relative"});
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_EQ(relative, 0);
    EXPECT_EQ(ReadBytes(folder / "real/sub/a.TV"), "relative\r\n");
}

TEST(TextFilesWriting, TheNextSaveRemovesTheTemporaryFilesThatNoSaveHolds)
{
    for (const Temporaries temporaries : kTemporaries) {
        TempFolder folder;
        WriteBytes(folder / "a.TV", "old\r\n");
        // Left by killed saves, their names between them holding every digit a name can hold.
        const std::vector<std::string> left = {".a.TV.01234567.tmp", ".a.TV.89abcdef.tmp"};
        const std::string held = ".a.TV.fedcba98.tmp";  // by a save still writing
        const std::vector<std::string> others = {".a.TV.tmp", ".a.TV.0123abcx.tmp",
                                                 ".a.TV.0123ABCD.tmp", ".b.TV.0123abcd.tmp",
                                                 ".a.TV.0123abcd.tmp.x"};
        for (const std::string& name : others) WriteBytes(folder / name, "other\r\n");
        for (const std::string& name : left) WriteBytes(folder / name, "half");
        WriteBytes(folder / held, "half");
        const int holder = ::open((folder / held).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        ASSERT_EQ(Save(folder / "a.TV", {"new"}, temporaries), 0) << Name(temporaries);
        std::vector<std::string> expected = others;
        expected.push_back("a.TV");
        expected.push_back(held);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(FolderEntries(folder.Path()), expected) << Name(temporaries);
        EXPECT_EQ(ReadBytes(folder / "a.TV"), "new\r\n");
        ::close(holder);
    }
}

}  // namespace
}  // namespace tarvel::testing
