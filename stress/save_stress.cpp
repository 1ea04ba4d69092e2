// A save pushed hard: killed at random moments over and over, onto a full file system, onto a
// read-only one and into a folder where nothing may be created, into a folder that vanishes
// mid-save, by four processes at once onto one file, and onto a copy-on-write disk (btrfs)
// short of room. Every time the target must be the previous catalogue or the complete new one, byte for
// byte, and a save that fails must leave no temporary file behind.
//
// The file-system cases need a small tmpfs of their own, mounted in a private mount namespace: as
// root directly, otherwise in a user namespace where the system allows one; else they are skipped.
// The btrfs, an image through a loop device, needs root and mkfs.btrfs.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "catalogue/mod_tv.h"
#include "platform/catalogue_files/posix_text_files.h"
#include "stress_report.h"
#include "support/file_bytes.h"
#include "support/private_btrfs.h"
#include "support/private_tmpfs.h"

namespace {

using namespace tarvel;
using stress::StressReport;
using testing::EnterPrivateMounts;
using testing::FolderEntries;
using testing::LeaveRoom;
using testing::MountBtrfs;
using testing::MountTmpfs;
using testing::ReadBytes;
using testing::WholePages;
using testing::WriteBytes;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kSeed = 20261222;
constexpr char kTarget[] = "c.TV";

// A tree of that many nodes, eight children to a folder, its texts of lengths drawn from the seed.
void BuildTree(tree::Tree& tv, int nodes, uint32_t seed, const std::string& stem)
{
    std::mt19937 random(seed);
    tv.Nodes.Add(tree::Relative::None(), 0, std::nullopt, "C:\\", 1, 3);
    for (int i = 2; i <= nodes; ++i)
        tv.Nodes.Add(tree::Relative::ByIndex(1 + (i - 2) / 8), tree::tvwChild, std::nullopt,
                     stem + std::to_string(i) + std::string(random() % 24, 'x'), 1 + i % 2, 3);
}

// A tree and the exact bytes of its catalogue.
struct Catalogue {
    tree::Tree tree;
    std::string bytes;
};

void Prepare(Catalogue& catalogue, int nodes, uint32_t seed, const std::string& stem)
{
    BuildTree(catalogue.tree, nodes, seed, stem);
    const std::string file = "prepared.TV";
    catalogue::SaveTree(catalogue.tree, file, platform::SystemTextFiles());
    catalogue.bytes = ReadBytes(file);
    ::unlink(file.c_str());
}

// The names in the folder other than those given.
std::vector<std::string> OtherEntries(const std::string& folder,
                                      const std::vector<std::string>& known)
{
    std::vector<std::string> others;
    for (const std::string& entry : FolderEntries(folder))
        if (std::find(known.begin(), known.end(), entry) == known.end()) others.push_back(entry);
    return others;
}

// What a target holds after a save that was cut short.
struct Outcomes {
    int oldIntact = 0;
    int newComplete = 0;
    int other = 0;
    void Count(const std::string& bytes, const std::string& oldBytes, const std::string& newBytes)
    {
        if (bytes == oldBytes)
            ++oldIntact;
        else if (bytes == newBytes)
            ++newComplete;
        else
            ++other;
    }
};

// Runs the step in a child process and gives its exit status as waitpid tells it.
pid_t StartChild(const std::function<int()>& step)
{
    const pid_t child = ::fork();
    if (child == 0) ::_exit(step() & 0xFF);
    return child;
}

int WaitFor(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Waits until the child has ended, leaving it to be reaped, and gives the bytes it handed to
// write calls (wchar of /proc/PID/io: whatever file they went to), or -1 where that is unreadable.
// A child killed mid-write has written some of what a whole save writes, but not all of it.
int64_t BytesWrittenBy(pid_t child)
{
    siginfo_t info;
    while (::waitid(P_PID, child, &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    std::ifstream io("/proc/" + std::to_string(child) + "/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    return -1;
}

// The bytes one whole save of the catalogue over the target writes, in a child.
int64_t WholeSaveBytes(Catalogue& catalogue, const std::string& target, platform::TextFiles& files)
{
    const pid_t child =
        StartChild([&] { return catalogue::SaveTree(catalogue.tree, target, files); });
    const int64_t written = BytesWrittenBy(child);
    WaitFor(child);
    return written;
}

// How long one whole save of the catalogue over the target takes in a child, the longest of three.
std::chrono::microseconds SaveTime(Catalogue& catalogue, const std::string& target,
                                   platform::TextFiles& files)
{
    std::chrono::microseconds longest{0};
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        WaitFor(StartChild([&] { return catalogue::SaveTree(catalogue.tree, target, files); }));
        longest = std::max(
            longest, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start));
    }
    return longest;
}

// Saves the new catalogue over the old one in a child, killed after a random delay of up to a
// little more than a whole save takes, again and again for the time given. What a kill leaves
// beside the target is counted, and left for the next save to remove; after the last kill, one
// whole save must leave the target alone in the folder. An unnamed file can still be left by a
// kill in the instant between its naming and its rename. Some kills must land while the save
// writes, or the run has not tried the case it is for.
void KillSaves(StressReport& report, const std::string& label, const std::string& folder,
               platform::TextFiles& files, Catalogue& oldOne, Catalogue& newOne, double seconds,
               std::mt19937& random)
{
    const std::string target = folder + "/" + kTarget;
    WriteBytes(target, oldOne.bytes);
    const auto saveTime = SaveTime(newOne, target, files);
    const int64_t wholeWrite = WholeSaveBytes(newOne, target, files);
    std::uniform_int_distribution<int64_t> delay(0, saveTime.count() * 11 / 10);
    int kills = 0, killsMidWrite = 0, finishedFirst = 0, failedSaves = 0, temporariesLeft = 0;
    Outcomes outcomes;
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        if (ReadBytes(target) != oldOne.bytes) WriteBytes(target, oldOne.bytes);
        const std::vector<std::string> before = FolderEntries(folder);
        const pid_t child =
            StartChild([&] { return catalogue::SaveTree(newOne.tree, target, files); });
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::kill(child, SIGKILL);
        const int64_t written = BytesWrittenBy(child);
        const int status = WaitFor(child);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
            ++kills;
            killsMidWrite += written > 0 && written < wholeWrite;
        } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            ++finishedFirst;
        else
            ++failedSaves;
        outcomes.Count(ReadBytes(target), oldOne.bytes, newOne.bytes);
        temporariesLeft += static_cast<int>(OtherEntries(folder, before).size());
    }
    const int32_t lastSave = catalogue::SaveTree(newOne.tree, target, files);
    const size_t remaining = OtherEntries(folder, {kTarget}).size();
    report.Figure(label + ": one whole save", static_cast<double>(saveTime.count()) / 1000, "ms");
    report.Figure(label + ": bytes one whole save writes", static_cast<double>(wholeWrite));
    report.Figure(label + ": kills done", kills);
    report.Figure(label + ": kills that landed mid-write", killsMidWrite);
    report.Figure(label + ": saves finished before the kill", finishedFirst);
    report.Figure(label + ": outcome old intact", outcomes.oldIntact);
    report.Figure(label + ": outcome new complete", outcomes.newComplete);
    report.Figure(label + ": outcome other", outcomes.other);
    report.Figure(label + ": temporary files left by a kill", temporariesLeft);
    report.Figure(label + ": temporary files left after one more save",
                  static_cast<double>(remaining));
    report.Check(kills > 0, label + ": some saves were killed");
    report.Check(killsMidWrite > 0, label + ": some kills landed mid-write");
    report.Check(outcomes.other == 0,
                 label + ": the target is always the old or the new catalogue");
    report.Check(failedSaves == 0, label + ": no save failed of itself");
    report.Check(lastSave == 0 && remaining == 0,
                 label + ": the next save removes what the kills left");
    for (const std::string& entry : OtherEntries(folder, {}))
        ::unlink((folder + "/" + entry).c_str());
}

// Saves into a folder that another process removes, with all it holds, at a random moment of the
// save; the save must either complete first or say it failed, and leave nothing.
void VanishFolders(StressReport& report, const std::string& folder, Catalogue& newOne,
                   double seconds, std::mt19937& random)
{
    const std::string sub = folder + "/vanishing";
    const std::string target = sub + "/" + kTarget;
    ::mkdir(sub.c_str(), 0755);
    const auto saveTime = SaveTime(newOne, target, platform::SystemTextFiles());
    std::uniform_int_distribution<int64_t> delay(0, saveTime.count() * 11 / 10);
    int rounds = 0, told = 0, finishedFirst = 0, other = 0, left = 0;
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        ::mkdir(sub.c_str(), 0755);
        const pid_t child = StartChild(
            [&] { return catalogue::SaveTree(newOne.tree, target, platform::SystemTextFiles()); });
        ::usleep(static_cast<useconds_t>(delay(random)));
        for (;;) {
            for (const std::string& entry : FolderEntries(sub))
                ::unlink((sub + "/" + entry).c_str());
            if (::rmdir(sub.c_str()) == 0 || errno == ENOENT) break;
        }
        const int status = WaitFor(child);
        ++rounds;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            ++finishedFirst;
        else if (WIFEXITED(status) && WEXITSTATUS(status) == ENOENT)
            ++told;
        else
            ++other;
        if (!FolderEntries(folder).empty()) {
            ++left;
            for (const std::string& entry : FolderEntries(sub))
                ::unlink((sub + "/" + entry).c_str());
            ::rmdir(sub.c_str());
        }
    }
    report.Figure("vanishing folder: saves", rounds);
    report.Figure("vanishing folder: failure told (no such file or folder)", told);
    report.Figure("vanishing folder: save finished before the removal", finishedFirst);
    report.Figure("vanishing folder: other ends", other);
    report.Figure("vanishing folder: anything left behind", left);
    report.Check(other == 0, "vanishing folder: each save completes or says it failed");
    report.Check(left == 0, "vanishing folder: nothing is left behind");
}

// The catalogue's lines written through the stream one by one; tells whether the failure came at
// the close, every line having been taken.
int32_t SaveLines(const std::string& target, const std::string& bytes, bool& failedAtClose)
{
    platform::PosixTextFiles files;
    std::unique_ptr<platform::TextStream> stream;
    if (const int32_t error = files.CreateTextFile(target, stream); error != 0) return error;
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = bytes.find("\r\n", at);
        if (const int32_t error = stream->WriteLine(std::string_view(bytes).substr(at, end - at));
            error != 0)
            return error;
        at = end + 2;
    }
    const int32_t error = stream->Close();
    failedAtClose = error != 0;
    return error;
}

// The full file system: a 4 MB tmpfs holding an old catalogue and a filler, with exactly the room
// given left, a new catalogue saved over the old one.
void FullDisk(StressReport& report, const std::string& mount, Catalogue& oldOne, Catalogue& newOne,
              int& cases)
{
    struct Case {
        const char* what;
        uint64_t room;
        bool fits;
        bool lineByLine;  // through the stream, to see where the room ran out
    };
    const uint64_t newSize = newOne.bytes.size();
    const Case table[] = {
        {"no room at all", 0, false, false},
        {"room for half the new catalogue", WholePages(newSize / 2), false, false},
        {"room only if the old one's were freed first",
         WholePages(newSize - oldOne.bytes.size() / 2), false, false},
        {"room short by a page, running out in the last write at the close",
         WholePages(newSize) - 4096, false, true},
        {"room for the new catalogue exactly", WholePages(newSize), true, false},
    };
    const std::string target = mount + "/" + kTarget;
    for (const Case& c : table) {
        ++cases;
        const std::string label = std::string("full disk, ") + c.what;
        WriteBytes(target, oldOne.bytes);
        const uint64_t room = LeaveRoom(mount, c.room);
        report.Check(room == c.room, label + ": the room left is as meant");
        bool failedAtClose = false;
        const int32_t error =
            c.lineByLine ? SaveLines(target, newOne.bytes, failedAtClose)
                         : catalogue::SaveTree(newOne.tree, target, platform::SystemTextFiles());
        const std::string bytes = ReadBytes(target);
        report.Figure(label,
                      error == 0 ? std::string("saved") : "failed: " + platform::ErrorText(error));
        report.Check((error == 0) == c.fits, label + ": the save succeeds exactly when it fits");
        if (!c.fits) report.Check(error == ENOSPC, label + ": the failure is the full disk");
        if (c.lineByLine) report.Check(failedAtClose, label + ": the failure comes at the close");
        report.Check(
            bytes == (c.fits ? newOne.bytes : oldOne.bytes),
            label + (c.fits ? ": the new catalogue is complete" : ": the old catalogue is intact"));
        report.Check(OtherEntries(mount, {kTarget, "filler"}).empty(),
                     label + ": no temporary file is left");
        ::unlink((mount + "/filler").c_str());
    }
    ::unlink(target.c_str());
}

// A read-only mount, then (as an ordinary user, which only the real root can become) a folder
// where nothing may be created, with and without a read-only old catalogue.
void ReadOnly(StressReport& report, const std::string& mount, Catalogue& oldOne, Catalogue& newOne,
              bool mayBecomeNobody, int& cases)
{
    const std::string target = mount + "/" + kTarget;
    const std::string fresh = mount + "/new.TV";
    WriteBytes(target, oldOne.bytes);
    if (::mount(nullptr, mount.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0) {
        for (const std::string& file : {target, fresh}) {
            ++cases;
            const int32_t error =
                catalogue::SaveTree(newOne.tree, file, platform::SystemTextFiles());
            const std::string label =
                "read-only mount, " +
                std::string(file == target ? "over a catalogue" : "a new file");
            report.Figure(label, error == 0 ? std::string("saved")
                                            : "failed: " + platform::ErrorText(error));
            report.Check(error == EROFS, label + ": the save fails as read-only");
            report.Check(ReadBytes(target) == oldOne.bytes,
                         label + ": the old catalogue is intact");
            report.Check(FolderEntries(mount) == std::vector<std::string>{kTarget},
                         label + ": nothing else made");
        }
        ::mount(nullptr, mount.c_str(), nullptr, MS_REMOUNT, nullptr);
    } else {
        report.Figure("read-only mount", "skipped: the tmpfs could not be remounted read-only");
    }

    if (!mayBecomeNobody) {
        report.Figure("folder where nothing may be created", "skipped: no ordinary user to become");
        return;
    }
    const std::string shut = mount + "/shut";
    ::mkdir(shut.c_str(), 0755);
    const std::string old = shut + "/" + kTarget;
    WriteBytes(old, oldOne.bytes);
    ::chmod(old.c_str(), 0444);
    ::chmod(shut.c_str(), 0555);
    for (const std::string& file : {old, shut + "/new.TV"}) {
        ++cases;
        // The folders above the mount are root's alone: the child works from inside it.
        const std::string inside = file.substr(mount.size() + 1);
        const pid_t child = StartChild([&] {
            if (::chdir(mount.c_str()) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                return 255;
            return catalogue::SaveTree(newOne.tree, inside, platform::SystemTextFiles());
        });
        const int status = WaitFor(child);
        const int error = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        const std::string label =
            "folder where nothing may be created, " +
            std::string(file == old ? "over a read-only catalogue" : "a new file");
        report.Figure(label,
                      error == 0 ? std::string("saved") : "failed: " + platform::ErrorText(error));
        report.Check(error == EACCES, label + ": the save fails as not permitted");
        report.Check(ReadBytes(old) == oldOne.bytes, label + ": the old catalogue is intact");
        report.Check(FolderEntries(shut) == std::vector<std::string>{kTarget},
                     label + ": nothing else made");
    }
    ::chmod(shut.c_str(), 0755);
}

// Four processes save four different catalogues onto one file with two hard links, so written in
// place, round after round, while a fifth opens it. Each round must end with one of the four
// whole; each open must read one of them whole, or find the file locked; no save may fail but for
// another's lock, which waits seconds, more than a save of these takes.
void ConcurrentSaves(StressReport& report, const std::string& folder, double seconds)
{
    constexpr int kSavers = 4;
    Catalogue catalogues[kSavers];
    for (int i = 0; i < kSavers; ++i)
        Prepare(catalogues[i], 3000 + 700 * i, kSeed + 10 + i, "saver " + std::to_string(i) + " ");
    const auto isOneOfThem = [&](const std::string& bytes) {
        for (const Catalogue& c : catalogues)
            if (bytes == c.bytes) return true;
        return false;
    };
    const std::string target = folder + "/shared.TV";
    const std::string other = folder + "/shared-link.TV";
    WriteBytes(target, catalogues[0].bytes);
    ::link(target.c_str(), other.c_str());
    enum { kDone = 0, kLocked = 1, kFailed = 2, kTorn = 3 };
    const auto read = [&] {
        std::unique_ptr<platform::TextStream> stream;
        const int32_t error =
            platform::SystemTextFiles().OpenTextFile(target, platform::IoMode::Read, stream);
        if (error != 0) return error == platform::kFileLocked ? kLocked : kFailed;
        std::string bytes, line;
        while (!stream->AtEndOfStream()) {
            if (stream->ReadLine(line) != 0) return kFailed;
            bytes += line + "\r\n";
        }
        return isOneOfThem(bytes) ? kDone : kTorn;
    };
    int rounds = 0, saved = 0, locked = 0, failed = 0, roundsTorn = 0, reads = 0, readsLocked = 0,
        readsTorn = 0, readsFailed = 0;
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (rounds < 60 || Clock::now() < deadline) {
        pid_t savers[kSavers];
        for (int i = 0; i < kSavers; ++i)
            savers[i] = StartChild([&, i] {
                const int32_t error =
                    catalogue::SaveTree(catalogues[i].tree, target, platform::SystemTextFiles());
                return error == 0 ? kDone : error == platform::kFileLocked ? kLocked : kFailed;
            });
        const pid_t reader = StartChild(read);
        for (const pid_t saver : savers) {
            const int status = WaitFor(saver);
            const int result = WIFEXITED(status) ? WEXITSTATUS(status) : kFailed;
            saved += result == kDone;
            locked += result == kLocked;
            failed += result == kFailed;
        }
        const int status = WaitFor(reader);
        const int result = WIFEXITED(status) ? WEXITSTATUS(status) : kFailed;
        ++reads;
        readsLocked += result == kLocked;
        readsTorn += result == kTorn;
        readsFailed += result == kFailed;
        ++rounds;
        roundsTorn += !isOneOfThem(ReadBytes(target)) || ReadBytes(other) != ReadBytes(target);
    }
    report.Figure("concurrent saves in place: rounds of four", rounds);
    report.Figure("concurrent saves in place: saved", saved);
    report.Figure("concurrent saves in place: refused, the file locked", locked);
    report.Figure("concurrent saves in place: failed otherwise", failed);
    report.Figure("concurrent saves in place: rounds leaving none of the four", roundsTorn);
    report.Figure("concurrent saves in place: opens meanwhile", reads);
    report.Figure("concurrent saves in place: opens that found the file locked", readsLocked);
    report.Figure("concurrent saves in place: opens that read a torn file", readsTorn);
    report.Check(roundsTorn == 0,
                 "concurrent saves in place: every round leaves one catalogue whole");
    report.Check(failed == 0 && locked == 0,
                 "concurrent saves in place: every save waits its turn and saves");
    report.Check(readsTorn == 0 && readsFailed == 0,
                 "concurrent saves in place: every open reads one whole");
    ::unlink(target.c_str());
    ::unlink(other.c_str());
}

// Fills the btrfs until nothing more fits, then frees the filler's end until at least room bytes
// are free, as the file system counts them once its frees are committed. Gives the bytes free.
uint64_t LeaveBtrfsRoom(const std::string& mount, uint64_t room)
{
    const std::string filler = mount + "/filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return testing::FreeBytes(mount);
    const std::string block(1 << 16, 'f');
    off_t size = 0;
    for (ssize_t written; (written = ::write(fd, block.data(), block.size())) > 0;) size += written;
    ::fsync(fd);
    ::syncfs(fd);
    for (int attempt = 0; attempt < 64 && testing::FreeBytes(mount) < room && size > 0; ++attempt) {
        const uint64_t more = room - testing::FreeBytes(mount);
        size = std::max<off_t>(0, size - static_cast<off_t>((more + 0xFFFF) & ~uint64_t{0xFFFF}));
        [[maybe_unused]] const int cut = ::ftruncate(fd, size);
        ::fsync(fd);
        ::syncfs(fd);
    }
    ::close(fd);
    return testing::FreeBytes(mount);
}

// A 256 MB btrfs, a 2 MB catalogue with two hard links, so written in place, and a save of the
// same size: with less room free than the old and the new catalogue take together, the save must
// refuse before it writes and say why (copy-on-write takes new blocks for the old ones written
// over); with the room, it saves.
void CopyOnWriteDisk(StressReport& report, const std::string& mount, int& cases)
{
    Catalogue oldOne, newOne;
    Prepare(oldOne, 60000, kSeed + 20, "old ");
    Prepare(newOne, 60000, kSeed + 21, "new ");
    const uint64_t both = oldOne.bytes.size() + newOne.bytes.size();
    report.Figure("btrfs: old catalogue", static_cast<double>(oldOne.bytes.size()), "bytes");
    report.Figure("btrfs: new catalogue", static_cast<double>(newOne.bytes.size()), "bytes");
    const std::string target = mount + "/" + kTarget, other = mount + "/other.TV";
    struct Case {
        const char* what;
        uint64_t room;
        bool fits;
    };
    const Case table[] = {
        {"600 KB free", 600 << 10, false},
        {"1.2 MB free", 1200 << 10, false},
        {"1.8 MB free", 1800 << 10, false},
        {"room for both and more", both + (16 << 20), true},
    };
    for (const Case& c : table) {
        ++cases;
        const std::string label = std::string("btrfs, in place, ") + c.what;
        ::unlink(other.c_str());
        WriteBytes(target, oldOne.bytes);
        ::link(target.c_str(), other.c_str());
        const uint64_t room = LeaveBtrfsRoom(mount, c.room);
        report.Figure(label + ": free before the save", static_cast<double>(room), "bytes");
        report.Check((room < both) == !c.fits, label + ": the room left is as meant");
        const int32_t error = catalogue::SaveTree(newOne.tree, target, platform::SystemTextFiles());
        report.Figure(label,
                      error == 0 ? std::string("saved") : "failed: " + platform::ErrorText(error));
        report.Check(error == (c.fits ? 0 : platform::kNoRoomToOverwrite),
                     label + ": the save refuses before writing exactly when the room is short");
        const std::string& expected = c.fits ? newOne.bytes : oldOne.bytes;
        report.Check(
            ReadBytes(target) == expected && ReadBytes(other) == expected,
            label + (c.fits ? ": the new catalogue is complete" : ": the old catalogue is intact"));
        report.Check(OtherEntries(mount, {kTarget, "other.TV", "filler"}).empty(),
                     label + ": nothing else made");
        ::unlink((mount + "/filler").c_str());
    }
    ::unlink(target.c_str());
    ::unlink(other.c_str());
}

}  // namespace

int main()
{
    StressReport report("save");
    const double seconds = stress::StressSeconds();
    std::mt19937 random(kSeed);
    report.Figure("seed", kSeed);

    Catalogue oldLarge, newLarge;
    Prepare(oldLarge, 120000, kSeed, "old folder ");
    Prepare(newLarge, 250000, kSeed + 1, "new folder ");
    report.Figure("old catalogue", static_cast<double>(oldLarge.bytes.size()), "bytes");
    report.Figure("new catalogue (250000 nodes)", static_cast<double>(newLarge.bytes.size()),
                  "bytes");
    int cases = 0;

    platform::PosixTextFiles named(platform::Temporaries::Named);
    const std::string here = "here";
    ::mkdir(here.c_str(), 0755);
    {
        const int probe = ::open(here.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        report.Figure("scratch folder has unnamed files", probe >= 0 ? "yes" : "no");
        if (probe >= 0) ::close(probe);
        ++cases;
        KillSaves(report, "killed, scratch folder", here, platform::SystemTextFiles(), oldLarge,
                  newLarge, seconds, random);
        ++cases;
        KillSaves(report, "killed, named temporaries", here, named, oldLarge, newLarge, seconds,
                  random);
    }
    ++cases;
    VanishFolders(report, here, newLarge, seconds, random);
    ++cases;
    ConcurrentSaves(report, here, seconds);

    const bool root = ::geteuid() == 0;
    std::string why;
    if (!EnterPrivateMounts(why)) {
        report.Figure("tmpfs cases", "skipped: " + why);
    } else {
        const std::string big = "tmpfs-kills";
        ::mkdir(big.c_str(), 0755);
        if (MountTmpfs(big, 64u << 20)) {
            ++cases;
            KillSaves(report, "killed, tmpfs", big, platform::SystemTextFiles(), oldLarge, newLarge,
                      seconds, random);
            ::umount2(big.c_str(), MNT_DETACH);
            ::rmdir(big.c_str());
        } else {
            report.Figure("killed, tmpfs", "skipped: no tmpfs could be mounted");
        }
        const std::string small = "tmpfs-small";
        ::mkdir(small.c_str(), 0755);
        if (MountTmpfs(small, 4u << 20)) {
            Catalogue oldSmall, newSmall;
            Prepare(oldSmall, 15000, kSeed + 2, "old ");
            Prepare(newSmall, 60000, kSeed + 3, "new ");
            report.Figure("full disk: old catalogue", static_cast<double>(oldSmall.bytes.size()),
                          "bytes");
            report.Figure("full disk: new catalogue", static_cast<double>(newSmall.bytes.size()),
                          "bytes");
            FullDisk(report, small, oldSmall, newSmall, cases);
            ReadOnly(report, small, oldSmall, newSmall, root, cases);
            ::umount2(small.c_str(), MNT_DETACH);
            ::rmdir(small.c_str());
        } else {
            report.Figure("full disk", "skipped: no tmpfs could be mounted");
        }
        const std::string cow = "btrfs";
        ::mkdir(cow.c_str(), 0755);
        if (MountBtrfs("btrfs.img", cow, 256u << 20, why)) {
            CopyOnWriteDisk(report, cow, cases);
            ++cases;
            KillSaves(report, "killed, btrfs", cow, platform::SystemTextFiles(), oldLarge, newLarge,
                      seconds, random);
            ::umount2(cow.c_str(), MNT_DETACH);
        } else {
            report.Figure("btrfs cases", "skipped: " + why);
        }
        ::rmdir(cow.c_str());
        ::unlink("btrfs.img");
    }
    ::rmdir(here.c_str());
    report.Figure("cases run", cases);
    return report.ExitCode();
}
