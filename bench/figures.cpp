/*
 * Builds the list of figures for each data set and registers them with the benchmark library. Most
 * of ours prepare a fresh form or window, start the clock, run one command, report the time by
 * hand, and only then check that the command did its whole work. Command lines are built at
 * registration, so SetFloorWalker and SetFdFind come before RegisterFigures. The registered
 * functions hold references to the data sets, which must therefore stay in place until the
 * benchmarks have run.
 */
#include "bench/figures.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "bench/bench_windows.h"
#include "bench/peer_command.h"

namespace tarvel::bench {
namespace {

using Clock = std::chrono::steady_clock;

std::string floorWalker;
std::string fdFind = "fdfind";

// A text no node of the catalogue holds, so that Find walks every node.
constexpr const char* kAbsentText = "zqxwv";

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The tree a command left must be the one the data holds: a figure of a command that did less
// than its work would mean nothing.
void Expect(benchmark::State& state, long actual, long expected, const char* what)
{
    // Marks the run as failed with both counts; it does not leave the calling function.
    if (actual != expected)
        state.SkipWithError((std::string(what) + ": " + std::to_string(actual) + " nodes, not " +
                             std::to_string(expected))
                                .c_str());
}

// What a saved catalogue holds: its lines, and the bytes of their texts (each line's first field).
struct SavedCatalogue {
    long lines = 0;
    long long textBytes = 0;
};

// Reads the file back independently of the program's own reader. A file that cannot be opened
// gives 0 lines, which the caller's check then reports.
SavedCatalogue ReadSaved(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    SavedCatalogue saved;
    std::string line;
    while (std::getline(in, line)) {
        ++saved.lines;
        // Without a tab find returns npos, and the minimum makes the whole line the text. "src old
        // 2" followed by a tab counts 9 bytes.
        saved.textBytes += static_cast<long long>(std::min(line.find('\t'), line.size()));
    }
    return saved;
}

// A cold run begins with the disk's data in no cache.
void EmptyCaches(const DataSet& set)
{
    if (set.cold) set.cold->Empty();
}

// The recipe counts the folders below the root, but the root is a node too.
long FoldersWithRoot(const DataSet& set) { return set.folders + 1; }
// Each folder brings itself and its files: 100,000 folders of 3 files make 100,001 * 4 = 400,004
// nodes.
long FoldersAndFiles(const DataSet& set) { return FoldersWithRoot(set) * (1 + set.filesPerFolder); }

void ExpandAllHeadless(benchmark::State& state, const DataSet& set)
{
    for (auto _ : state) {
        HeadlessTarvel tarvel(set.folderTree);
        // After the form is loaded, so that nothing it read is still cached, and before the clock
        // starts, so that the emptying is not counted.
        EmptyCaches(set);
        const auto start = Clock::now();
        OnDiskThenExpandAll(tarvel.form);
        state.SetIterationTime(SecondsSince(start));
        Expect(state, tarvel.form.TV.Nodes.Count(), FoldersWithRoot(set), "Expand all");
    }
}

void ExpandAllWindow(benchmark::State& state, const DataSet& set)
{
    for (auto _ : state) {
        WindowedTarvel window(set.folderTree);
        EmptyCaches(set);
        const auto start = Clock::now();
        OnDiskThenExpandAll(window.Form());
        // Inside the timed span: showing the result is part of what the window figure measures.
        WindowedTarvel::Settle();
        state.SetIterationTime(SecondsSince(start));
        Expect(state, window.Form().TV.Nodes.Count(), FoldersWithRoot(set), "Expand all");
    }
}

// "*" on the drive's root, in the window just connected to the drive: the whole tree read and
// every row with children open.
void StarKeyWindow(benchmark::State& state, const DataSet& set)
{
    for (auto _ : state) {
        WindowedTarvel window(set.folderTree);
        // Connecting to the drive is preparation and not timed; the caches are emptied after it.
        window.Form().Toolbar1_ButtonClick(kOnDiskButton);
        WindowedTarvel::Settle();
        EmptyCaches(set);
        const auto start = Clock::now();
        // Lets the window settle before it returns, so the time includes showing the opened rows.
        window.PressStarOnFirstRow();
        state.SetIterationTime(SecondsSince(start));
        Expect(state, window.Form().TV.Nodes.Count(), FoldersWithRoot(set), "*");
    }
}

void FilesHeadless(benchmark::State& state, const DataSet& set)
{
    for (auto _ : state) {
        HeadlessTarvel tarvel(set.folderTree);
        // The files are listed for folders already in the tree, so these are read first, untimed.
        // That reading fills the caches, hence the emptying after it.
        OnDiskThenExpandAll(tarvel.form);
        EmptyCaches(set);
        const auto start = Clock::now();
        ListFilesEverywhere(tarvel.form);
        state.SetIterationTime(SecondsSince(start));
        Expect(state, tarvel.form.TV.Nodes.Count(), FoldersAndFiles(set), "Files");
    }
}

void SaveHeadless(benchmark::State& state, const DataSet& set)
{
    for (auto _ : state) {
        HeadlessTarvel tarvel(set.folderTree);
        OpenCatalogue(tarvel.form, tarvel.toolkit, set.catalogue);
        // One path for all rounds: the file of the round before is removed, so that each save
        // creates a new one.
        const std::string saved = set.scratch + "/saved.TV";
        ::unlink(saved.c_str());
        // OpenCatalogue left the catalogue's own path as the answer; unchanged, the save would go
        // to the catalogue itself.
        tarvel.toolkit.fileAnswer = saved;
        const auto start = Clock::now();
        tarvel.form.Toolbar1_ButtonClick(kSaveButton);
        // Taken before the file is read back, so the check costs the figure nothing. With 1.8 s in
        // all and 0.5 s in Close, 1.3 s is reported and 0.5 s goes to the counter.
        const double seconds = SecondsSince(start);
        // The flush to the disk depends on the disk, not on Tarvel: it is shown apart.
        state.SetIterationTime(seconds - tarvel.textFiles.closeSeconds);
        state.counters["flush_s"] = tarvel.textFiles.closeSeconds;
        // Every node a line, every text whole.
        const SavedCatalogue written = ReadSaved(saved);
        Expect(state, written.lines, set.catalogueFacts.nodes, "Save");
        if (written.textBytes != set.catalogueFacts.textBytes)
            state.SkipWithError(("Save: " + std::to_string(written.textBytes) +
                                 " bytes of texts, not " +
                                 std::to_string(set.catalogueFacts.textBytes))
                                    .c_str());
    }
}

void OpenHeadless(benchmark::State& state, const DataSet& set)
{
    for (auto _ : state) {
        HeadlessTarvel tarvel(set.folderTree);
        const auto start = Clock::now();
        OpenCatalogue(tarvel.form, tarvel.toolkit, set.catalogue);
        state.SetIterationTime(SecondsSince(start));
        Expect(state, tarvel.form.TV.Nodes.Count(), set.catalogueFacts.nodes, "Open");
    }
}

void OpenWindow(benchmark::State& state, const DataSet& set)
{
    for (auto _ : state) {
        WindowedTarvel window(set.folderTree);
        const auto start = Clock::now();
        // Settles by itself, so the showing of the catalogue is within the time.
        window.OpenCatalogue(set.catalogue);
        state.SetIterationTime(SecondsSince(start));
        Expect(state, window.Form().TV.Nodes.Count(), set.catalogueFacts.nodes, "Open");
    }
}

void FindWindow(benchmark::State& state, const DataSet& set)
{
    for (auto _ : state) {
        WindowedTarvel window(set.folderTree);
        window.OpenCatalogue(set.catalogue);
        window.inputAnswer = kAbsentText;
        // Opening the catalogue may have pumped as well, so only the difference belongs to Find.
        const long pumpsBefore = window.pumps;
        const auto start = Clock::now();
        window.Form().Toolbar1_ButtonClick(kFindButton);
        state.SetIterationTime(SecondsSince(start));
        // A walk to the end examines every node, ends with its message and starts again at the
        // first node.
        Expect(state, window.pumps - pumpsBefore, set.catalogueFacts.nodes, "Find walked");
        if (window.messagesShown != 1 || window.Form().SearchIndex != 1)
            state.SkipWithError("Find did not walk to the end");
    }
}

// The time is the one RunPeer returns, so the emptying of the caches before it is not in it.
void Peer(benchmark::State& state, const std::string& commandLine, int highestGoodExit,
          const DataSet& set)
{
    for (auto _ : state) {
        EmptyCaches(set);
        state.SetIterationTime(RunPeer(commandLine, highestGoodExit));
    }
}

using Figure = std::function<void(benchmark::State&)>;

// Pairs each figure's name with the function that runs it; the set's round decides which figures
// there are. Paths are quoted because the lines go through a shell, some of them with a pipe.
std::vector<std::pair<std::string, Figure>> FiguresOf(const DataSet& set)
{
    const std::string tree = ShellQuote(set.folderTree);
    const std::string catalogue = ShellQuote(set.catalogue);
    const std::string floor = ShellQuote(floorWalker);
    // The line is copied into the returned function, as it must outlast this call, while the set
    // is held by reference. The good exit is 0 except for grep, which exits with 1 when no line
    // matches, as is expected with the absent text.
    const auto peer = [&set](std::string line, int good = 0) {
        return [line, good, &set](benchmark::State& state) { Peer(state, line, good, set); };
    };
    const auto ours = [&set](void (*run)(benchmark::State&, const DataSet&)) {
        return [&set, run](benchmark::State& state) { run(state, set); };
    };
    // The parallel walker, reading what Tarvel reads: hidden and ignored entries, one file system.
    const std::string fdfind = fdFind + " -H -I --one-file-system ";
    if (set.round == Round::SlowLink) {
        return {
            {"expand_all", ours(ExpandAllHeadless)},
            {"fdfind_folders", peer(fdfind + "-t d . " + tree)},
            {"fdfind_folders_j64", peer(fdfind + "-j 64 -t d . " + tree)},
        };
    }
    if (set.round == Round::Walks) {
        std::vector<std::pair<std::string, Figure>> walks = {
            {"expand_all", ours(ExpandAllHeadless)},
            {"fdfind_folders", peer(fdfind + "-t d . " + tree)},
            {"expand_all_window", ours(ExpandAllWindow)},
            {"star_key_window", ours(StarKeyWindow)},
            {"files", ours(FilesHeadless)},
            {"fdfind_files", peer(fdfind + "-t f -g '*' " + tree)},
        };
        // Goes in just after expand_all, so that it runs next to the figure it is compared with.
        if (set.floor)
            walks.insert(walks.begin() + 1, {"floor_folders", peer(floor + " folders " + tree)});
        return walks;
    }
    return {
        {"expand_all", ours(ExpandAllHeadless)},
        {"floor_folders", peer(floor + " folders " + tree)},
        {"find_folders", peer("find " + tree + " -xdev -type d | sort")},
        {"fdfind_folders", peer(fdfind + "-t d . " + tree)},
        {"expand_all_window", ours(ExpandAllWindow)},
        {"star_key_window", ours(StarKeyWindow)},
        {"files", ours(FilesHeadless)},
        {"floor_files", peer(floor + " files " + tree)},
        {"find_files", peer("find " + tree + " -type f | sort")},
        {"fdfind_files", peer(fdfind + "-t f -g '*' " + tree)},
        {"save", ours(SaveHeadless)},
        {"open", ours(OpenHeadless)},
        {"open_window", ours(OpenWindow)},
        {"wc", peer("wc -l " + catalogue)},
        {"find", ours(FindWindow)},
        {"grep", peer(std::string("grep -ci ") + kAbsentText + " " + catalogue, 1)},
    };
}

}  // namespace

void SetFloorWalker(std::string path) { floorWalker = std::move(path); }

void SetFdFind(std::string command) { fdFind = std::move(command); }

std::string FigureName(const DataSet& set, const std::string& figure)
{
    return set.name + "/" + figure;
}

void RegisterFigures(const std::vector<DataSet>& sets, int rounds, bool warmUp)
{
    // A warm-up round first, not counted: the folder trees and the catalogues into the cache.
    for (int round = warmUp ? 0 : 1; round <= rounds; ++round) {
        // The rounds are the outer loop, so the repeats of one figure lie apart in time, and a
        // slow spell of the machine does not fall on all of them.
        for (const DataSet& set : sets) {
            for (auto& [figure, run] : FiguresOf(set)) {
                // Counted rounds share one name, so their results can be gathered by it; the
                // prefix keeps the warm-up out. With 3 rounds and a warm-up each figure is
                // registered 4 times.
                const std::string name = (round == 0 ? "warmup/" : "") + FigureName(set, figure);
                // One iteration, or the library would repeat the command until it had run long
                // enough for its liking. Manual time makes it use SetIterationTime; its own clock
                // would count the preparation and the checks.
                benchmark::RegisterBenchmark(name.c_str(), run)
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
}

}  // namespace tarvel::bench
