#include "bench/real_disk_rounds.h"

#include <QCoreApplication>
#include <QDir>

#include "bench/data_sets.h"
#include "bench/peer_command.h"
#include "bench/stalled_drive.h"

namespace tarvel::bench {
namespace {

constexpr double kSlowLinkMilliseconds = 1;   // a NAS share, a USB 2 stick
constexpr double kStalledMilliseconds = 500;  // a network drive that stalls
constexpr int kStalledRounds = 3;

// The slow link's file system, next to this program; none when the bench was built without it.
std::string SlowFsServer()
{
#ifdef TARVEL_SLOW_FS
    return QCoreApplication::applicationDirPath().toStdString() + "/tarvel_slow_fs";
#else
    return "";
#endif
}

}  // namespace

void RegisterMillion(MillionRound& million, const std::string& root, bool wanted, int rounds,
                     int coldRounds, RealDiskRounds& notes)
{
    if (!wanted) {
        notes.millionLeftOut = "not measured (--million)";
        return;
    }
    million.warm = {MakeWalkSet(root, "million-tenth", kMillionTenthTree, nullptr),
                    MakeWalkSet(root, "million", kMillionTree, nullptr)};
    RegisterFigures(million.warm, rounds);
    if (coldRounds == 0) {
        notes.millionLeftOut = "cold round not measured (--cold-rounds=0)";
        return;
    }
    // A folder takes a block of its own: 4 GB of folders, and two inodes a folder.
    const std::string folder = root + "/million-cold";
    QDir().mkpath(QString::fromStdString(folder));
    million.coldCache = std::make_unique<ColdCache>(folder, 8LL << 30, 2'200'000);
    if (!million.coldCache->Unavailable().empty()) {
        notes.millionLeftOut = "cold round left out: " + million.coldCache->Unavailable();
        return;
    }
    million.cold = {MakeWalkSet(million.coldCache->MountPoint(), "cold-million", kMillionTree,
                                million.coldCache.get())};
    RegisterFigures(million.cold, coldRounds, false);
}

void RegisterSlowLink(SlowLinkRound& slow, const std::string& root, bool wanted, int rounds,
                      RealDiskRounds& notes)
{
    notes.slowLinkMilliseconds = kSlowLinkMilliseconds;
    notes.stalledMilliseconds = kStalledMilliseconds;
    if (!wanted) {
        notes.slowLinkLeftOut = "not measured (--slow-link)";
        return;
    }
    const std::string source = root + "/slow-link-disk";
    MakeTreeOnce(root, "slow-link", kSlowLinkTree, source);
    slow.link = std::make_unique<SlowLink>(SlowFsServer(), source, root + "/slow-link",
                                           kSlowLinkMilliseconds);
    if (!slow.link->Unavailable().empty()) {
        notes.slowLinkLeftOut = "left out: " + slow.link->Unavailable();
        return;
    }
    DataSet set;
    set.name = "slow-link";
    set.folders = kSlowLinkTree.folders;
    set.filesPerFolder = kSlowLinkTree.filesPerFolder;
    set.folderTree = slow.link->MountPoint();
    set.round = Round::SlowLink;
    slow.sets = {set};
    // Read once into the page cache, so that the figures are the link's: no warm-up round is needed.
    RunQuietly("find " + ShellQuote(source));
    RegisterFigures(slow.sets, rounds, false);
}

void MeasureStalled(const std::string& root, RealDiskRounds& notes)
{
    const std::string source = root + "/stalled-disk";
    MakeTreeOnce(root, "stalled", kStalledTree, source);
    const SlowLink link(SlowFsServer(), source, root + "/stalled", kStalledMilliseconds);
    if (!link.Unavailable().empty()) {
        notes.slowLinkLeftOut = "stalled drive left out: " + link.Unavailable();
        return;
    }
    notes.stalled = MeasureStalledDrive(link.MountPoint(), kStalledRounds);
}

}  // namespace tarvel::bench
