/*
 * Runs the text file component on a real file system and compares the lines, bytes, folder entries
 * and permission bits that result. Save sends lines through a newly created stream and passes on
 * the first error, while ReadAll opens a file afresh and collects its lines in either reading
 * style. When a created file replaces an old one, that happens at Close, so the writing tests look
 * at the disk around that call. Checks that depend on refused access go through AsOrdinaryUser,
 * since permission bits do not hold root back.
 */
#include "platform/posix_text_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/as_ordinary_user.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

namespace tarvel::testing {
namespace {

using platform::IoMode;
using platform::PosixTextFiles;
using platform::TextStream;

// Creates the file with those lines through the component; the stream's close result is returned.
int32_t Save(const std::string& path, const std::vector<std::string>& lines)
{
    PosixTextFiles files;
    std::unique_ptr<TextStream> stream;
    if (const int32_t error = files.CreateTextFile(path, stream); error != 0) return error;
    // A failed write returns at once and drops the stream without Close, so the caller gets that
    // first error and not a later one from closing.
    for (const auto& line : lines)
        if (const int32_t error = stream->WriteLine(line); error != 0) return error;
    return stream->Close();
}

// The two ways to read a line: into the caller's string, or as a view of the stream's block.
enum class Reading { Copies, Views };
constexpr Reading kReadings[] = {Reading::Copies, Reading::Views};
const char* Name(Reading reading) { return reading == Reading::Copies ? "copies" : "views"; }

std::vector<std::string> ReadAll(const std::string& path, Reading reading)
{
    PosixTextFiles files;
    std::unique_ptr<TextStream> stream;
    // EXPECT and not ASSERT, because ASSERT leaves with a plain return and this function must
    // return the lines. After a failed open, the loop's null check makes the result an empty list.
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
            // Makes a string of its own from the view at once, since the view refers to the
            // stream's block and further reads follow.
            lines.emplace_back(view);
        }
    }
    return lines;
}

TEST(TextFilesReading, LinesEndInCarriageReturnAndLineFeedOrLineFeedAloneAndTheLastMayHaveNone)
{
    TempFolder folder;
    // The doubled line end gives the empty fourth line, and the carriage return in "in\rside"
    // stays in the text because no line feed follows it.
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
    for (int i = 0; i < 150000; ++i) lines.push_back("folder " + std::to_string(i) + std::string(i % 37, 'x'));
    lines.push_back(std::string(3 << 20, 'L'));  // longer than a block
    lines.push_back("after");
    ASSERT_EQ(Save(folder / "big.TV", lines), 0);
    for (const Reading reading : kReadings) EXPECT_EQ(ReadAll(folder / "big.TV", reading), lines) << Name(reading);
}

TEST(TextFilesReading, WhatIsLeftToReadCountsDownToNothingWhicheverWayLinesAreRead)
{
    TempFolder folder;
    std::vector<std::string> lines;
    // Lengths run from 0 to 60, so empty lines (0, 61, 122 and so on) are counted down too.
    for (int i = 0; i < 60000; ++i) lines.push_back(std::string(i % 61, 'a' + i % 26));
    lines.push_back(std::string(1500000, 'L'));  // across two blocks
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
        // One copied line, then two views, on the same stream: both calls must move one shared
        // position. The long line, at index 60000, is copied, and "last", at 60001, is read as a
        // view.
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
    // A read at the end is an error and not an empty line, which is why ReadAll asks AtEndOfStream
    // before each read.
    EXPECT_NE(stream->ReadLine(line), 0);
    EXPECT_NE(stream->ReadLineView(view, line), 0);
}

TEST(TextFilesReading, OnlyAnExistingFileOpens)
{
    TempFolder folder;
    folder.Folder("sub");
    PosixTextFiles files;
    for (const std::string& path : {std::string(), folder / "missing.TV", folder / "sub"}) {
        // A new stream for each path, so that the null check below speaks of this open alone.
        std::unique_ptr<TextStream> stream;
        EXPECT_NE(files.OpenTextFile(path, IoMode::Read, stream), 0) << path;
        EXPECT_EQ(stream, nullptr) << path;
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
    // Write mode must also cut the file: "new\r\n" is as long as "old\r\n", so without the cut
    // "added\r\n" would still follow it.
    ASSERT_EQ(files.OpenTextFile(folder / "a.txt", IoMode::Write, stream), 0);
    stream->WriteLine("new");
    ASSERT_EQ(stream->Close(), 0);
    EXPECT_EQ(ReadBytes(folder / "a.txt"), "new\r\n");
}

TEST(TextFilesWriting, ACreatedFileReplacesTheOldOneOnlyAtTheCloseAndLeavesNoOtherFile)
{
    TempFolder folder;
    WriteBytes(folder / "a.TV", "old\r\n");
    PosixTextFiles files;
    std::unique_ptr<TextStream> stream;
    ASSERT_EQ(files.CreateTextFile(folder / "a.TV", stream), 0);
    stream->WriteLine("new");
    EXPECT_EQ(ReadBytes(folder / "a.TV"), "old\r\n");
    ASSERT_EQ(stream->Close(), 0);
    EXPECT_EQ(ReadBytes(folder / "a.TV"), "new\r\n");
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"a.TV"});
    EXPECT_NE(stream->Close(), 0);  // closed already
}

TEST(TextFilesWriting, AStreamDroppedUnclosedLeavesTheOldFileAndNoTemporaryFile)
{
    TempFolder folder;
    WriteBytes(folder / "a.TV", "old\r\n");
    {
        // The inner scope destroys the stream before the folder is checked.
        PosixTextFiles files;
        std::unique_ptr<TextStream> stream;
        ASSERT_EQ(files.CreateTextFile(folder / "a.TV", stream), 0);
        stream->WriteLine("new");
    }
    EXPECT_EQ(ReadBytes(folder / "a.TV"), "old\r\n");
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"a.TV"});
}

TEST(TextFilesWriting, TheTargetOfALinkIsReplacedAndTheLinkStays)
{
    TempFolder folder;
    folder.Folder("real");
    WriteBytes(folder / "real/a.TV", "old\r\n");
    folder.Link("real/a.TV", "link.TV");
    ASSERT_EQ(Save(folder / "link.TV", {"new"}), 0);
    struct stat st;
    // lstat describes the link itself, where stat would follow it and report the target.
    ASSERT_EQ(::lstat((folder / "link.TV").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(folder / "real/a.TV"), "new\r\n");
    EXPECT_EQ(FolderEntries(folder / "real"), std::vector<std::string>{"a.TV"});
}

TEST(TextFilesWriting, AReplacedFileKeepsItsPermissionBitsAndANewOneFollowsTheUmask)
{
    TempFolder folder;
    WriteBytes(folder / "a.TV", "old\r\n");
    // 0640 differs from the 0644 that a new file gets under the common umask 022, so a replacement
    // made with default bits would show.
    ASSERT_EQ(::chmod((folder / "a.TV").c_str(), 0640), 0);
    ASSERT_EQ(Save(folder / "a.TV", {"new"}), 0);
    // The umask can be read only by setting it, so the next call puts the old value back.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_EQ(Save(folder / "b.TV", {"new"}), 0);
    struct stat a, b;
    ASSERT_EQ(::stat((folder / "a.TV").c_str(), &a), 0);
    ASSERT_EQ(::stat((folder / "b.TV").c_str(), &b), 0);
    // 07777 drops the file type and keeps the permission bits with set-user-ID, set-group-ID and
    // sticky.
    EXPECT_EQ(a.st_mode & 07777, 0640u);
    EXPECT_EQ(b.st_mode & 07777, 0666u & ~mask);
}

TEST(TextFilesWriting, AFileWithOtherHardLinksIsWrittenInPlaceSoThatEveryNameSeesIt)
{
    TempFolder folder;
    WriteBytes(folder / "a.TV", "old\r\n");
    // Both names now share one inode. Renaming a new file over a.TV would leave b.TV with the old
    // content.
    ASSERT_EQ(::link((folder / "a.TV").c_str(), (folder / "b.TV").c_str()), 0);
    ASSERT_EQ(Save(folder / "a.TV", {"new"}), 0);
    EXPECT_EQ(ReadBytes(folder / "b.TV"), "new\r\n");
    EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{"a.TV", "b.TV"}));
}

TEST(TextFilesWriting, WhatCannotBeWrittenIsRefusedAndTheOldFileStays)
{
    TempFolder folder;
    folder.Folder("sub");
    EXPECT_EQ(Save(folder / "missing/a.TV", {"x"}), ENOENT);
    EXPECT_EQ(Save(folder / "sub", {"x"}), EISDIR);
    EXPECT_EQ(Save("", {"x"}), ENOENT);

    // A read-only file, and a file in a folder where nothing may be created.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    WriteBytes(folder / "sub/read-only.TV", "old\r\n");
    ASSERT_EQ(::chmod((folder / "sub/read-only.TV").c_str(), 0444), 0);
    // Comes after the file is written, because without write permission on the folder an ordinary
    // user could no longer create it.
    ASSERT_EQ(::chmod((folder / "sub").c_str(), 0555), 0);
    // As root the check runs in a forked child, where a failed EXPECT would be lost to this
    // process, so the results come back as one bool.
    EXPECT_TRUE(AsOrdinaryUser([&] {
        return Save(folder / "sub/read-only.TV", {"new"}) == EACCES &&
               Save(folder / "sub/new.TV", {"new"}) == EACCES &&
               ReadBytes(folder / "sub/read-only.TV") == "old\r\n";
    }));
    ::chmod((folder / "sub").c_str(), 0755);
}

TEST(TextFilesWriting, AWritableFileInAFolderWhereNothingMayBeCreatedIsWrittenInPlace)
{
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    folder.Folder("sub");
    WriteBytes(folder / "sub/a.TV", "old\r\n");
    // Lets the user the check switches to write the file, although another user may own it.
    ASSERT_EQ(::chmod((folder / "sub/a.TV").c_str(), 0666), 0);
    ASSERT_EQ(::chmod((folder / "sub").c_str(), 0555), 0);
    EXPECT_TRUE(AsOrdinaryUser([&] {
        return Save(folder / "sub/a.TV", {"new"}) == 0 && ReadBytes(folder / "sub/a.TV") == "new\r\n";
    }));
    ::chmod((folder / "sub").c_str(), 0755);
}

TEST(TextFilesWriting, AFullDiskFailsTheSave)
{
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no full device here";
    // Writes to this device fail with ENOSPC. Save reports it whether it comes up in WriteLine or
    // only at Close.
    EXPECT_EQ(Save("/dev/full", {"line"}), ENOSPC);
}

}  // namespace
}  // namespace tarvel::testing
