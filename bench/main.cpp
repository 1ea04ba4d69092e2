// Tarvel's benchmarks: makes its data from a fixed seed, runs every figure alternated with the
// commands it is compared with, and prints its tables of medians and ratios.
//
//   tarvel_bench [--rounds=N] [--cold-rounds=N] [--threads=N] [--data=DIR] [--million] [--slow-link]
//                [Google Benchmark flags]
//   tarvel_bench --memory CATALOGUE    (the memory figure, run in a process of its own)
//   tarvel_bench --expand-all-memory FOLDER    (the same after Expand all of a folder tree)
#include <QApplication>
#include <QDir>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_windows.h"
#include "bench/data_folder_lock.h"
#include "bench/data_sets.h"
#include "bench/expand_all_memory.h"
#include "bench/figures.h"
#include "bench/newest_fd.h"
#include "bench/peer_command.h"
#include "bench/real_disk_rounds.h"
#include "bench/real_disks_table.h"
#include "bench/resident_memory.h"
#include "bench/results_table.h"
#include "bench/walk_table.h"

namespace tarvel::bench {
namespace {

struct Options {
    int rounds = 7;
    int coldRounds = 3;  // 0: no cold figures
    int threads = 0;     // the listers' read-ahead workers; 0: as many as the processors
    // Empty: a new folder in the temporary directory, removed at the end. Given: the data is
    // made there once and kept, so that later runs (a profile of one figure) start at once.
    std::string data;
    std::string memoryOf;
    std::string expandAllMemoryOf;
    bool million = false;   // the million-folder tree, warm and cold
    bool slowLink = false;  // a folder behind a slow link, and a stalled drive
};

// Takes this program's own flags out of argv, leaving Google Benchmark's.
Options TakeOptions(int& argc, char** argv)
{
    Options options;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("--rounds="))
            options.rounds = std::max(1, std::atoi(arg.c_str() + 9));
        else if (arg.starts_with("--cold-rounds="))
            options.coldRounds = std::max(0, std::atoi(arg.c_str() + 14));
        else if (arg.starts_with("--threads="))
            options.threads = std::max(0, std::atoi(arg.c_str() + 10));
        else if (arg.starts_with("--data="))
            options.data = arg.substr(7);
        else if (arg == "--million")
            options.million = true;
        else if (arg == "--slow-link")
            options.slowLink = true;
        else if (arg == "--memory" && i + 1 < argc)
            options.memoryOf = argv[++i];
        else if (arg == kExpandAllMemoryFlag && i + 1 < argc)
            options.expandAllMemoryOf = argv[++i];
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return options;
}

// Prints: nodes, bytes of texts and keys, peak of the empty window, peak with the catalogue.
int MeasureMemory(const std::string& catalogue)
{
    WindowedTarvel window(QDir::tempPath().toStdString());
    const long long empty = PeakResidentBytes();
    window.OpenCatalogue(catalogue);
    const long long open = PeakResidentBytes();
    long long textBytes = 0;
    const int32_t count = window.Form().TV.Nodes.Count();
    for (int32_t i = 1; i <= count; ++i) {
        const Node node = window.Form().TV.Nodes.Item(i);
        textBytes += static_cast<long long>(node.Text().size() + node.Key().size());
    }
    std::printf("%d %lld %lld %lld\n", count, textBytes, empty, open);
    return 0;
}

MemoryFigure MemoryOf(const std::string& self, const DataSet& set)
{
    const std::string command = ShellQuote(self) + " --memory " + ShellQuote(set.catalogue);
    MemoryFigure figure;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        if (std::fscanf(pipe, "%ld %lld %lld %lld", &figure.nodes, &figure.textAndKeyBytes,
                        &figure.emptyWindowPeak, &figure.openWindowPeak) != 4)
            figure = {};
        ::pclose(pipe);
    }
    if (figure.nodes != set.catalogueFacts.nodes) throw std::runtime_error("memory probe failed");
    return figure;
}

// The rows of the walk table: each shape warm, then cold where the cold figures are measured.
// Rows of rounds that were not run are left out.
std::vector<WalkRow> WalkRows(bool cold)
{
    std::vector<WalkRow> rows = {{"balanced", "warm", "large"}, {"deep random", "warm", "deep"}};
    if (cold) {
        rows.push_back({"balanced", "cold", "cold-balanced"});
        rows.push_back({"deep random", "cold", "cold-deep"});
    }
    rows.push_back({"random, one file a folder, 100,000 folders", "warm", "million-tenth"});
    rows.push_back({"random, one file a folder, 1,000,000 folders", "warm", "million"});
    rows.push_back({"random, one file a folder, 1,000,000 folders", "cold", "cold-million"});
    return rows;
}

// Expand all's memory: the two shapes of the large folder tree (on the small one the window's own
// growth outweighs its nodes) and the million's. Warm, as every figure of the table: the cold
// round has emptied the page cache, so a first probe over the same tree, whose figure is not kept,
// reads back the program, its libraries and the tree. The warm figure is the median of a few
// probes: the peak a process reaches moves by a few bytes a node from one run to the next, with
// the moments its threads hand the listings over. Then the same on the cold file systems, with
// every cache emptied first, shown beside them.
std::vector<ExpandAllMemory> ExpandAllMemories(const std::string& self,
                                               const std::vector<const DataSet*>& warm,
                                               const std::vector<const DataSet*>& cold)
{
    constexpr size_t kWarmProbes = 3;
    std::vector<ExpandAllMemory> memories;
    for (const DataSet* set : warm) {
        ExpandAllMemoryOf(self, *set);
        std::vector<ExpandAllMemory> probes;
        for (size_t i = 0; i < kWarmProbes; ++i) probes.push_back(ExpandAllMemoryOf(self, *set));
        std::nth_element(probes.begin(), probes.begin() + kWarmProbes / 2, probes.end(),
                         [](const ExpandAllMemory& a, const ExpandAllMemory& b) {
                             return a.BytesPerNode() < b.BytesPerNode();
                         });
        memories.push_back(probes[kWarmProbes / 2]);
    }
    for (const DataSet* set : cold) {
        set->cold->Empty();
        memories.push_back(ExpandAllMemoryOf(self, *set));
        memories.back().cold = true;
    }
    return memories;
}

int Run(int argc, char** argv, const Options& options)
{
    // First: --help prints and leaves at once, before any data is made or image mounted.
    benchmark::Initialize(&argc, argv);
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const std::string here = QCoreApplication::applicationDirPath().toStdString();
    SetFloorWalker(here + "/tarvel_floor_walk");
    UseReadAheadThreads(static_cast<size_t>(options.threads));
    RealDiskRounds realDisks;
    realDisks.fd = NewestFd(here + "/newest-fd");
    SetFdFind(realDisks.fd.command);
    std::string root = options.data;
    const bool ownRoot = root.empty();
    if (ownRoot)
        root = QDir::tempPath().toStdString() + "/tarvel-bench-" + std::to_string(::getpid());
    // Data of our own goes when the run ends, however it ends.
    struct Removal {
        const std::string& root;
        bool own;
        ~Removal()
        {
            if (!own) return;
            // A million folders take minutes to remove: say what the wait is.
            std::fprintf(stderr, "Removing the data in %s\n", root.c_str());
            RemoveTree(root);
        }
    } removal{root, ownRoot};
    if (ownRoot) RemoveTree(root);
    QDir().mkpath(QString::fromStdString(root));
    const DataFolderLock lock(root);
    if (!lock.Held()) {
        std::fprintf(stderr, "tarvel_bench: %s\n", lock.Refusal().c_str());
        return 1;
    }

    const std::vector<DataSet> sets = {MakeDataSet(root, "large", 100'000, 1'000'000),
                                       MakeDataSet(root, "small", 10'000, 100'000)};
    RegisterFigures(sets, options.rounds);
    // The figures keep the data sets they run on: these live as long as the run.
    const std::vector<DataSet> deep = {MakeWalkSet(root, "deep", kDeepTree, nullptr)};
    RegisterFigures(deep, options.rounds);
    // Both shapes again on a file system of their own, emptied from every cache before each run.
    std::unique_ptr<ColdCache> cold;
    std::vector<DataSet> coldSets;
    std::string coldNote = "not measured (--cold-rounds=0)";
    if (options.coldRounds > 0) {
        cold = std::make_unique<ColdCache>(root, 3LL << 30);
        if (cold->Unavailable().empty()) {
            coldNote = "each tree on an ext4 image of its own, mounted by a loop device; before "
                       "every run of "
                       "every command, " +
                       cold->How();
            coldSets = {MakeWalkSet(cold->MountPoint(), "cold-balanced", kBalancedTree, cold.get()),
                        MakeWalkSet(cold->MountPoint(), "cold-deep", kDeepTree, cold.get())};
            // The floor's bar is a warm one.
            for (DataSet& set : coldSets) set.floor = false;
            RegisterFigures(coldSets, options.coldRounds, false);
        } else {
            coldNote = "left out: " + cold->Unavailable();
        }
    }
    MillionRound million;
    RegisterMillion(million, root, options.million, options.rounds, options.coldRounds, realDisks);
    SlowLinkRound slowLink;
    RegisterSlowLink(slowLink, root, options.slowLink, options.rounds, realDisks);
    RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const std::vector<MemoryFigure> memory = {MemoryOf(self, sets[0]), MemoryOf(self, sets[1])};
    std::vector<const DataSet*> warmTrees = {&sets[0], &deep[0]};
    if (!million.warm.empty()) warmTrees.push_back(&million.warm.back());
    std::vector<const DataSet*> coldTrees;
    for (const std::vector<DataSet>* group : {&coldSets, &million.cold})
        for (const DataSet& set : *group) coldTrees.push_back(&set);
    const std::vector<ExpandAllMemory> expandAllMemory =
        ExpandAllMemories(self, warmTrees, coldTrees);
    realDisks.memory = expandAllMemory;
    if (!slowLink.sets.empty()) MeasureStalled(root, realDisks);

    const bool met =
        PrintTable(collector, sets, memory, expandAllMemory) &
        PrintWalkTable(collector, WalkRows(cold && cold->Unavailable().empty()), coldNote) &
        PrintRealDisksTable(collector, realDisks);
    if (options.threads > 0)
        std::printf("Read-ahead workers: %d (--threads).\n", options.threads);
    else
        std::printf("Read-ahead workers: as many as the processors.\n");
    // The tables before the verdict and the removal of the data, where both go to one file.
    std::fflush(stdout);
    if (collector.Failed()) {
        std::fprintf(stderr, "A benchmark failed: its figure is not in the table.\n");
        return 1;
    }
    if (!met) std::fprintf(stderr, "A figure misses its bar.\n");
    return met ? 0 : 1;
}

}  // namespace
}  // namespace tarvel::bench

int main(int argc, char* argv[])
{
    // Every run gets its large blocks fresh from the system, as the first command in a new window
    // does. Left to itself, the allocator raises this threshold once a run frees a large block,
    // and then hands the next run of a small tree memory that is already mapped, while a large
    // tree's blocks stay above the threshold: the two sizes would not be measured alike.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const tarvel::bench::Options options = tarvel::bench::TakeOptions(argc, argv);
    QApplication app(argc, argv);
    try {
        if (!options.memoryOf.empty()) return tarvel::bench::MeasureMemory(options.memoryOf);
        if (!options.expandAllMemoryOf.empty()) {
            tarvel::bench::UseReadAheadThreads(static_cast<size_t>(options.threads));
            return tarvel::bench::PrintExpandAllMemory(options.expandAllMemoryOf);
        }
        return tarvel::bench::Run(argc, argv, options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tarvel_bench: %s\n", error.what());
        return 1;
    }
}
