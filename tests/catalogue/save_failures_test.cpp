// Saves that fail on the real disk: a file system with no room left, and a folder where nothing may
// be created, through SaveTree and through the Save command. Each time the previous catalogue stays
// byte for byte, the failure is told, and no temporary file is left behind. A file-size limit in a
// child process stands in for the full disk: a write past it fails as one on a full disk does, and
// it needs no privileges. So do system calls made to fail in a child process, for the failures
// of a disk that no limit gives; a real full file system (a small tmpfs) needs root, or a user
// namespace, and is skipped elsewhere.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>

#include "catalogue/mod_tv.h"
#include "platform/catalogue_files/posix_text_files.h"
#include "support/as_ordinary_user.h"
#include "support/child_process.h"
#include "support/file_bytes.h"
#include "support/headless_window.h"
#include "support/private_tmpfs.h"
#include "support/system_call_faults.h"
#include "support/temp_folder.h"

namespace tarvel::testing {
namespace {

using platform::PathStyle;
using platform::PosixTextFiles;
using platform::Previous;
using platform::Temporaries;

constexpr char kPrevious[] = "previous\t\t\t1\t3\r\n";

// How a save reaches its target: through an unnamed or a named temporary file that replaces it,
// or written over in place, as a file with a second hard link is.
enum class Kind { Unnamed, Named, InPlace };
constexpr Kind kKinds[] = {Kind::Unnamed, Kind::Named, Kind::InPlace};
const char* Name(Kind kind)
{
    return kind == Kind::Unnamed ? "unnamed" : kind == Kind::Named ? "named" : "in place";
}

// The previous catalogue at the path, with a second name when the save is to be in place; gives
// the names the folder then holds.
std::vector<std::string> PlacePrevious(const std::string& folder, const std::string& name,
                                       Kind kind)
{
    const std::string path = folder + "/" + name;
    ::unlink((folder + "/other.TV").c_str());
    WriteBytes(path, kPrevious);
    if (kind != Kind::InPlace) return {name};
    [[maybe_unused]] const int linked = ::link(path.c_str(), (folder + "/other.TV").c_str());
    return {name, "other.TV"};
}

// Runs the step in a child whose files may not grow past limit bytes (a write past it fails with
// EFBIG) and gives what the step returned, or -1 when the child did not end by itself.
int WithFileSizeLimit(rlim_t limit, const std::function<int()>& step)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) ::_exit(255);
        ::_exit(step() & 0xFF);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A tree whose catalogue spans more than one write block, so that the limit can fall inside one.
void BuildLargeTree(tree::Tree& tv, int nodes = 60000)
{
    tv.Nodes.Add(tree::Relative::None(), 0, std::nullopt, "C:\\", 1, 3);
    for (int i = 1; i < nodes; ++i)
        tv.Nodes.Add(tree::Relative::ByIndex(1 + i / 50), tree::tvwChild, std::nullopt,
                     "folder " + std::to_string(i), 1, 3);
}

TEST(SaveOntoAFullDisk, TheSaveFailsUnlessTheWholeCatalogueFitsAndThePreviousOneStays)
{
    TempFolder folder;
    tree::Tree tv;
    BuildLargeTree(tv);
    ASSERT_EQ(catalogue::SaveTree(tv, folder / "whole.TV", platform::SystemTextFiles()), 0);
    const std::string whole = ReadBytes(folder / "whole.TV");
    ASSERT_GT(whole.size(), size_t{1} << 20);
    ::unlink((folder / "whole.TV").c_str());
    ASSERT_TRUE(FolderEntries(folder.Path()).empty());

    struct Case {
        rlim_t room;
        int result;
    };
    const Case cases[] = {
        {0, EFBIG},                 // no room at all
        {whole.size() / 2, EFBIG},  // the room runs out inside a write block
        {size_t{1} << 20, EFBIG},   // a mebibyte, just short of the first block written
        {whole.size() - 1, EFBIG},  // one byte short
        {whole.size(), 0},          // just enough
    };
    for (const Kind kind : kKinds) {
        for (const Case& c : cases) {
            const std::vector<std::string> names = PlacePrevious(folder.Path(), "c.TV", kind);
            const int result = WithFileSizeLimit(c.room, [&] {
                PosixTextFiles files(kind == Kind::Named ? Temporaries::Named
                                                         : Temporaries::Unnamed);
                return catalogue::SaveTree(tv, folder / "c.TV", files);
            });
            EXPECT_EQ(result, c.result) << Name(kind) << " " << c.room;
            for (const std::string& name : names) {
                EXPECT_TRUE(ReadBytes(folder / name) ==
                            (c.result == 0 ? whole : std::string(kPrevious)))
                    << Name(kind) << " " << c.room << " " << name;
            }
            EXPECT_EQ(FolderEntries(folder.Path()), names) << Name(kind) << " " << c.room;
        }
    }
}

// A writable catalogue in a folder where nothing may be created is written in place: a size limit
// the new one does not fit in leaves it whole.
TEST(SaveOntoAFullDisk, ACatalogueWrittenInPlaceInAShutFolderStaysWhole)
{
    if (!MayBecomeOrdinaryUser()) GTEST_SKIP() << kNoOrdinaryUser;
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    folder.Folder("shut");
    const std::string file = folder / "shut/old.TV";
    WriteBytes(file, kPrevious);
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(::chmod((folder / "shut").c_str(), 0555), 0);
    tree::Tree tv;
    BuildLargeTree(tv);
    const int result = WithFileSizeLimit(100 << 10, [&] {
        return AsOrdinaryUser([&] {
            return catalogue::SaveTree(tv, file, platform::SystemTextFiles()) == EFBIG;
        })
                   ? 0
                   : 1;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadBytes(file), kPrevious);
    EXPECT_EQ(FolderEntries(folder / "shut"), std::vector<std::string>{"old.TV"});
    ::chmod((folder / "shut").c_str(), 0755);
}

// The window over the worked example's drive, its Save command answered with that file name; gives
// the messages the command showed. The step runs just before the command.
std::vector<std::string>
SaveThroughTheWindow(const std::string& file, const std::function<void()>& before = {},
                     platform::TextFiles& files = platform::SystemTextFiles())
{
    HeadlessWindow w(PathStyle::Windows, {"C:\\Data\\Old", "C:\\Temp"}, {"c: [SYSTEM]"}, "C:\\Temp",
                     files);
    w.Open("C:\\");
    w.form.ConnectDrive();
    w.toolkit.log.clear();
    w.toolkit.fileAnswers.push_back(file);
    if (before) before();
    w.form.MNfichierEnregistre_Click();
    return w.toolkit.Lines("message");
}

// What that window's Save writes.
constexpr char kSaved[] =
    "C:\\\t\tC:\\\t1\t3\r\nData\t1\tC:\\Data\\\t1\t3\r\nTemp\t1\tC:\\Temp\\\t1\t3\r\n";

std::vector<std::string> NotSaved(const std::string& file, int32_t error)
{
    return {"message 48 Catalogue not saved: " + file + "\n" + platform::ErrorText(error)};
}

TEST(SaveOntoAFullDisk, TheSaveCommandSaysSoAndThePreviousCatalogueStays)
{
    TempFolder folder;
    WriteBytes(folder / "c.TV", kPrevious);
    const std::string file = folder / "c.TV";
    const int told = WithFileSizeLimit(
        8, [&] { return SaveThroughTheWindow(file) == NotSaved(file, EFBIG) ? 0 : 1; });
    EXPECT_EQ(told, 0);
    EXPECT_EQ(ReadBytes(file), kPrevious);
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"c.TV"});
}

TEST(SaveIntoAReadOnlyFolder, TheSaveCommandSaysSoAndThePreviousCatalogueStays)
{
    if (!MayBecomeOrdinaryUser()) GTEST_SKIP() << kNoOrdinaryUser;
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    folder.Folder("shut");
    WriteBytes(folder / "shut/old.TV", kPrevious);
    ASSERT_EQ(::chmod((folder / "shut/old.TV").c_str(), 0444), 0);
    ASSERT_EQ(::chmod((folder / "shut").c_str(), 0555), 0);
    for (const std::string name : {"old.TV", "new.TV"}) {
        const std::string file = folder / ("shut/" + name);
        EXPECT_TRUE(AsOrdinaryUser([&] {
            return SaveThroughTheWindow(file) == NotSaved(file, EACCES);
        })) << name;
        EXPECT_EQ(ReadBytes(folder / "shut/old.TV"), kPrevious) << name;
        EXPECT_EQ(FolderEntries(folder / "shut"), std::vector<std::string>{"old.TV"}) << name;
    }
    ::chmod((folder / "shut").c_str(), 0755);
}

// A catalogue written in place, onto a disk that fails it at each step: the reservation of its
// room, a write, the cut to length. It never has less than the previous catalogue, and the message
// says whether it had to be written back.
TEST(SaveInPlaceOntoAFailingDisk, NeverLeavesLessThanThePreviousCatalogueAndSaysWhatItDid)
{
    struct Case {
        const char* what;
        std::vector<SystemCallFault> faults;
        rlim_t sizeLimit;
        std::string reason;  // empty when the save succeeds
        std::string left;    // what both names then hold
    };
    const std::string previous = kPrevious;
    const std::string saved = kSaved;
    const uint64_t newSize = saved.size();
    const auto text = [](int error) { return platform::ErrorText(error); };
    // A limit the save cannot see in advance, and a reservation the disk says it made but did not
    // (a file system may fail a reservation past the limit itself, another may not), so that a
    // write meets the limit part way on any file system.
    const std::vector<SystemCallFault> hiddenLimit = {
        {SYS_getrlimit, EPERM}, {SYS_prlimit64, EPERM}, {SYS_fallocate, kSucceeds}};
    const Case cases[] = {
        {"no room", {{SYS_fallocate, ENOSPC}}, RLIM_INFINITY, text(ENOSPC), previous},
        {"over the quota", {{SYS_fallocate, EDQUOT}}, RLIM_INFINITY, text(EDQUOT), previous},
        {"past the largest file", {{SYS_fallocate, EFBIG}}, RLIM_INFINITY, text(EFBIG), previous},
        {"under a size limit", {}, 40, text(EFBIG), previous},
        {"no reservation, where the file system makes none",
         {{SYS_fallocate, EOPNOTSUPP}},
         RLIM_INFINITY,
         "",
         saved},
        {"no reservation, where the kernel has no such call",
         {{SYS_fallocate, ENOSYS}},
         RLIM_INFINITY,
         "",
         saved},
        {"the previous catalogue cannot be read aside",
         {{SYS_pread64, EIO}},
         RLIM_INFINITY,
         text(EIO),
         previous},
        {"a write that fails before its first byte",
         {{SYS_pwrite64, ENOSPC}},
         RLIM_INFINITY,
         text(ENOSPC),
         previous},
        {"reserved, yet a write fails part way", hiddenLimit, 40,
         text(EFBIG) + "; the previous catalogue was written back.", previous},
        {"no reservation, and the cut to length fails",
         {{SYS_fallocate, EOPNOTSUPP}, {SYS_ftruncate, EIO, 1, newSize}},
         RLIM_INFINITY,
         text(EIO) + "; the previous catalogue was written back.",
         previous},
        {"no reservation, and every cut fails",
         {{SYS_fallocate, EOPNOTSUPP}, {SYS_ftruncate, EIO}},
         RLIM_INFINITY,
         text(EIO) + "; the previous catalogue could not be written back: " + text(EIO) + ".",
         previous + saved.substr(previous.size())},
    };
    TempFolder folder;
    const std::string file = folder / "c.TV";
    for (const Case& c : cases) {
        const std::vector<std::string> names = PlacePrevious(folder.Path(), "c.TV", Kind::InPlace);
        const auto messages = InChildProcess([&] {
            bool filtered = true;
            const std::vector<std::string> shown = SaveThroughTheWindow(file, [&] {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{c.sizeLimit, c.sizeLimit};
                filtered = ::setrlimit(RLIMIT_FSIZE, &limit) == 0 && FailSystemCalls(c.faults);
            });
            if (!filtered) return std::string("no filter");
            std::string joined;
            for (const std::string& message : shown) joined += message + "|";
            return joined;
        });
        ASSERT_TRUE(messages.has_value()) << c.what;
        if (*messages == "no filter") GTEST_SKIP() << "no system call can be made to fail here";
        EXPECT_EQ(*messages, c.reason.empty() ? ""
                                              : "message 48 Catalogue not saved: " + file + "\n" +
                                                    c.reason + "|")
            << c.what;
        for (const std::string& name : names)
            EXPECT_EQ(ReadBytes(folder / name), c.left) << c.what << " " << name;
        EXPECT_EQ(FolderEntries(folder.Path()), names) << c.what;
    }
}

// A catalogue written in place that another program holds, or on a copy-on-write disk without the
// room for its old and new content together: the save says why before it writes anything.
TEST(SaveInPlaceThatCannotBegin, SaysWhyAndLeavesThePreviousCatalogue)
{
    TempFolder folder;
    const std::string file = folder / "c.TV";
    platform::InPlaceRules held;
    held.lockWait = std::chrono::milliseconds(50);
    platform::InPlaceRules shortOfRoom;
    shortOfRoom.roomToOverwrite = [](int) {
        return platform::OverwriteRoom{true, 60};
    };  // the new one's room alone
    struct Case {
        const char* what;
        platform::InPlaceRules rules;
        bool locked;
        std::string reason;
    };
    const Case cases[] = {
        {"held by another program", held, true, "The file is locked by another program."},
        {"short of room", shortOfRoom, false,
         "Not enough free space to write the file over in place: on this file system that needs "
         "room for "
         "its old and new content together."},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> names = PlacePrevious(folder.Path(), "c.TV", Kind::InPlace);
        const int holder = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        if (c.locked) {
            ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        }
        PosixTextFiles files(Temporaries::Unnamed, c.rules);
        EXPECT_EQ(
            SaveThroughTheWindow(file, {}, files),
            std::vector<std::string>{"message 48 Catalogue not saved: " + file + "\n" + c.reason})
            << c.what;
        ::close(holder);
        for (const std::string& name : names)
            EXPECT_EQ(ReadBytes(folder / name), kPrevious) << c.what;
        EXPECT_EQ(FolderEntries(folder.Path()), names) << c.what;
    }
}

// The descriptor number the second file the process opens from now on will get.
int SecondNextDescriptor()
{
    const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int second = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(first);
    ::close(second);
    return second;
}

// The save's last steps fail as a disk fails them: the close of the temporary file (a network file
// system tells a failed write there), or the kernel has no unnamed files. Saves in a child process
// of their own, through SaveTree.
TEST(SaveOntoADiskThatFailsTheTemporaryFile, FailsWhereItCannotFinishAndFallsBackWhereItCan)
{
    tree::Tree tv;
    BuildLargeTree(tv, 100);
    TempFolder scratch;
    ASSERT_EQ(catalogue::SaveTree(tv, scratch / "whole.TV", platform::SystemTextFiles()), 0);
    const std::string whole = ReadBytes(scratch / "whole.TV");
    const long unnamedFlags = O_TMPFILE | O_RDWR | O_CLOEXEC;
    struct Case {
        const char* what;
        Temporaries temporaries;
        std::function<std::vector<SystemCallFault>()> faults;
        int32_t result;
    };
    // The target is opened first, then its temporary file.
    const auto temporaryClose = [] {
        return std::vector<SystemCallFault>{
            {SYS_close, EIO, 0, static_cast<uint64_t>(SecondNextDescriptor())}};
    };
    // The open of an unnamed temporary file, refused with that error.
    const auto unnamedRefused = [unnamedFlags](int error) {
        return [unnamedFlags, error] {
            return std::vector<SystemCallFault>{{SYS_openat, error, 2, unnamedFlags}};
        };
    };
    const Case cases[] = {
        {"the close of an unnamed temporary file fails", Temporaries::Unnamed, temporaryClose, EIO},
        {"the close of a named temporary file fails", Temporaries::Named, temporaryClose, EIO},
        {"no unnamed files on this file system", Temporaries::Unnamed, unnamedRefused(EOPNOTSUPP),
         0},
        {"no unnamed files from this kernel", Temporaries::Unnamed, unnamedRefused(EISDIR), 0},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        WriteBytes(folder / "c.TV", kPrevious);
        const auto seen = InChildProcess([&] {
            PosixTextFiles files(c.temporaries);
            if (!FailSystemCalls(c.faults())) return std::string("no filter");
            return std::to_string(catalogue::SaveTree(tv, folder / "c.TV", files));
        });
        ASSERT_TRUE(seen.has_value()) << c.what;
        if (*seen == "no filter") GTEST_SKIP() << "no system call can be made to fail here";
        EXPECT_EQ(*seen, std::to_string(c.result)) << c.what;
        EXPECT_TRUE(ReadBytes(folder / "c.TV") == (c.result == 0 ? whole : std::string(kPrevious)))
            << c.what;
        EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"c.TV"}) << c.what;
    }
}

// The full file system itself: a small tmpfs, filled up but for the room given. A catalogue with
// a second hard link is written in place, after the room for it has been reserved; where the file
// system makes no reservation, the write runs out of room part way and the previous catalogue is
// written back.
TEST(SaveInPlaceOntoAFullFileSystem, FailsBeforeWritingOrWritesThePreviousCatalogueBack)
{
    tree::Tree tv;
    BuildLargeTree(tv, 20000);
    TempFolder scratch;
    ASSERT_EQ(catalogue::SaveTree(tv, scratch / "whole.TV", platform::SystemTextFiles()), 0);
    const std::string whole = ReadBytes(scratch / "whole.TV");
    struct Case {
        const char* what;
        uint64_t room;
        bool reserves;
        int32_t result;
        Previous previous;
    };
    const Case cases[] = {
        {"full", 0, true, ENOSPC, Previous::Kept},
        {"room for half", WholePages(whole.size() / 2), true, ENOSPC, Previous::Kept},
        {"room for it all", WholePages(whole.size()), true, 0, Previous::Kept},
        {"room for half, no reservation", WholePages(whole.size() / 2), false, ENOSPC,
         Previous::WrittenBack},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        const auto seen = InChildProcess([&] {
            std::string why;
            if (!MountPrivateTmpfs(folder.Path(), 1 << 20, why)) return "skip " + why;
            PlacePrevious(folder.Path(), "hl.TV", Kind::InPlace);
            if (LeaveRoom(folder.Path(), c.room) != c.room)
                return std::string("the room is not as meant");
            if (!c.reserves && !FailSystemCalls({{SYS_fallocate, EOPNOTSUPP}}))
                return std::string("skip no system call can be made to fail here");
            catalogue::SaveReport report;
            const int32_t result =
                catalogue::SaveTree(tv, folder / "hl.TV", platform::SystemTextFiles(), &report);
            const std::string expected = c.result == 0 ? whole : std::string(kPrevious);
            return std::to_string(result) + " " +
                   std::to_string(static_cast<int>(report.previous.state)) +
                   (ReadBytes(folder / "hl.TV") == expected &&
                            ReadBytes(folder / "other.TV") == expected
                        ? " as expected"
                        : " other content") +
                   " " + std::to_string(FolderEntries(folder.Path()).size());
        });
        ASSERT_TRUE(seen.has_value()) << c.what;
        if (seen->starts_with("skip ")) GTEST_SKIP() << seen->substr(5);
        EXPECT_EQ(*seen, std::to_string(c.result) + " " +
                             std::to_string(static_cast<int>(c.previous)) +
                             " as expected 3")  // the two names and the filler
            << c.what;
    }
}

}  // namespace
}  // namespace tarvel::testing
