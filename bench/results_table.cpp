#include "bench/results_table.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace tarvel::bench {
namespace {

double MedianOf(std::vector<double> values)
{
    if (values.empty()) throw std::runtime_error("no runs");
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string Duration(double seconds)
{
    char text[32];
    if (seconds >= 1)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else
        std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
    return text;
}

std::string Number(double value, const char* format)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A comparison of a figure of Tarvel with a peer's: the ratio must stay under the bar.
struct Comparison {
    const char* figure;
    const char* what;
    const char* peer;
    const char* peerWhat;
    double bar;
    bool strict;                        // below the bar, not merely at most
    double barWithEightProcessors = 0;  // the bar instead where the process has 8 or more
};

constexpr Comparison kComparisons[] = {
    {"expand_all", "Expand all, headless", "floor_folders", "floor walk of the folders", 1.25,
     false, 0.5},
    {"expand_all", "", "fdfind_folders", "`fdfind -H -I --one-file-system -t d`", 1.25, false},
    {"expand_all", "", "find_folders", "`find -xdev -type d \\| sort`", 1.0, true},
    {"expand_all_window", "Expand all, window", "expand_all", "Expand all, headless", 1.5, false},
    {"files", "Files `*`, headless", "floor_files", "floor walk of the files", 1.25, false},
    {"files", "", "fdfind_files", "`fdfind -H -I --one-file-system -t f -g '*'`", 1.25, false},
    {"files", "", "find_files", "`find -type f \\| sort`", 1.0, true},
    {"save", "Save, headless", "wc", "`wc -l` of the catalogue", 30, false},
    {"open", "Open, headless", "wc", "`wc -l` of the catalogue", 30, false},
    {"open_window", "Open, window", "open", "Open, headless", 1.5, false},
    {"find", "Find with no hit, window", "grep", "`grep -ci` of the catalogue", 3, false},
};

constexpr double kMemoryBar = 150;           // bytes a node, beyond its texts and keys
constexpr double kExpandAllMemoryBar = 100;  // bytes a node, beyond its text; its key included

std::string SizeOf(const DataSet& set)
{
    return std::to_string(set.folders) + " folders with " + std::to_string(set.filesPerFolder) +
           " files each; a catalogue of " + std::to_string(set.catalogueFacts.nodes) + " nodes (" +
           Number(set.catalogueFacts.bytes / 1e6, "%.1f") + " MB)";
}

// The row of one folder tree's memory after Expand all; false when it misses its bar.
bool PrintExpandAllMemoryRow(const ExpandAllMemory& figure)
{
    const double perNode = figure.BytesPerNode();
    const double texts = figure.TextBytesPerNode();
    const bool met = perNode <= texts + kExpandAllMemoryBar;
    if (figure.cold) {
        std::printf("| Memory, window after Expand all, %s tree, caches emptied first | %s B/node "
                    "| its node texts alone | %s B/node | | | | | | | |\n",
                    figure.tree.c_str(), Number(perNode, "%.0f").c_str(),
                    Number(texts, "%.0f").c_str());
        return true;
    }
    std::printf("| Memory, window after Expand all, %s tree | %s B/node | its node texts alone | "
                "%s B/node | | ≤ texts + %g | %s | | | | |\n",
                figure.tree.c_str(), Number(perNode, "%.0f").c_str(), Number(texts, "%.0f").c_str(),
                kExpandAllMemoryBar, met ? "yes" : "**no**");
    return met;
}

// Why a run has no figure, or null when it has one. Google Benchmark 1.8 replaced a run's
// error_occurred and error_message by skipped and skip_message, and its header has no version
// macro: the fields are looked for. A run skipped for any reason measured nothing.
template <typename BenchmarkRun> const std::string* WhyNotMeasured(const BenchmarkRun& run)
{
    if constexpr (requires { run.skip_message; })
        return run.skipped != decltype(run.skipped){} ? &run.skip_message : nullptr;
    else
        return run.error_occurred ? &run.error_message : nullptr;
}

}  // namespace

size_t ProcessorsToUse()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<size_t>(CPU_COUNT(&set)) : 1;
}

double MemoryFigure::BytesPerNode() const
{
    return nodes ? double(openWindowPeak - emptyWindowPeak - textAndKeyBytes) / double(nodes) : 0;
}

void RunCollector::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        const std::string name = run.run_name.function_name;
        if (const std::string* why = WhyNotMeasured(run)) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), why->c_str());
            failed_ = true;
            continue;
        }
        const double seconds =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        std::fprintf(stderr, "  %-32s %s\n", name.c_str(), Duration(seconds).c_str());
        seconds_[name].push_back(seconds);
        for (const auto& [counter, value] : run.counters) counters_[name][counter].push_back(value);
    }
}

double RunCollector::Median(const std::string& name) const
{
    const auto found = seconds_.find(name);
    if (found == seconds_.end()) throw std::runtime_error("no runs of " + name);
    return MedianOf(found->second);
}

double RunCollector::MedianCounter(const std::string& name, const std::string& counter) const
{
    return MedianOf(counters_.at(name).at(counter));
}

size_t RunCollector::RunCount(const std::string& name) const
{
    const auto found = seconds_.find(name);
    return found == seconds_.end() ? 0 : found->second.size();
}

bool PrintTable(const RunCollector& runs, const std::vector<DataSet>& sets,
                const std::vector<MemoryFigure>& memory,
                const std::vector<ExpandAllMemory>& expandAllMemory)
{
    bool allMet = true;
    const DataSet& large = sets.front();
    const DataSet& small = sets.back();
    std::printf("\nMedians of %zu runs, each figure alternated with its peers'.\n",
                runs.RunCount(FigureName(large, "wc")));
    std::printf("Large: %s.\nSmall: %s.\n\n", SizeOf(large).c_str(), SizeOf(small).c_str());
    std::printf("| Figure | Tarvel | Compared with | Its time | Ratio | Bar | Met "
                "| Small data: Tarvel | Its time | Ratio | Growth: Tarvel, peer |\n");
    std::printf("|---|---:|---|---:|---:|---:|:-:|---:|---:|---:|---:|\n");
    const double dataGrowth =
        double(large.catalogueFacts.nodes) / double(small.catalogueFacts.nodes);
    for (const Comparison& c : kComparisons) {
        // A run filtered down to some figures shows only the rows it measured.
        const bool measured = runs.RunCount(FigureName(large, c.figure)) &&
                              runs.RunCount(FigureName(large, c.peer)) &&
                              runs.RunCount(FigureName(small, c.figure)) &&
                              runs.RunCount(FigureName(small, c.peer));
        if (!measured) continue;
        const double ours = runs.Median(FigureName(large, c.figure));
        const double theirs = runs.Median(FigureName(large, c.peer));
        const double ratio = ours / theirs;
        const double bar = c.barWithEightProcessors > 0 && ProcessorsToUse() >= 8
                               ? c.barWithEightProcessors
                               : c.bar;
        const bool met = c.strict ? ratio < bar : ratio <= bar;
        const double smallOurs = runs.Median(FigureName(small, c.figure));
        const double smallTheirs = runs.Median(FigureName(small, c.peer));
        const bool first = *c.what != 0;
        std::string time = first ? Duration(ours) : "";
        if (first && std::string(c.figure) == "save")
            time += " (+ " + Duration(runs.MedianCounter(FigureName(large, c.figure), "flush_s")) +
                    " flush)";
        // Linear: Tarvel's figure grows no faster than the data, or than its peer's on this
        // machine, but for what the caches add. The small data stays in the processor's caches
        // and the large does not, so the same instructions per node take longer on the large:
        // opening a catalogue runs 334 instructions a node at 100,000 nodes and 337 at 1,000,000,
        // counted with callgrind, yet its time grows up to 1.35 times faster than the data here.
        // A cost of n^1.5 would grow 3.2 times faster, one of n squared 10 times.
        const double growth = ours / smallOurs;
        const double peerGrowth = theirs / smallTheirs;
        const bool linear = growth <= 1.5 * std::max(dataGrowth, peerGrowth);
        allMet = allMet && met && linear;
        std::printf("| %s | %s | %s | %s | %s | %s %s | %s | %s | %s | %s | %s%s, ×%s |\n", c.what,
                    time.c_str(), c.peerWhat, Duration(theirs).c_str(),
                    Number(ratio, "%.2f").c_str(), c.strict ? "<" : "≤", Number(bar, "%g").c_str(),
                    met ? "yes" : "**no**", first ? Duration(smallOurs).c_str() : "",
                    Duration(smallTheirs).c_str(),
                    Number(smallTheirs ? smallOurs / smallTheirs : 0, "%.2f").c_str(),
                    linear ? "" : "**not linear** ", ("×" + Number(growth, "%.1f")).c_str(),
                    Number(peerGrowth, "%.1f").c_str());
    }
    if (memory.size() == 2) {
        const double perNode = memory[0].BytesPerNode();
        const bool met = perNode <= kMemoryBar;
        allMet = allMet && met;
        std::printf("| Memory, window with the catalogue open | %s B/node | beyond texts and keys "
                    "| | | ≤ %g | %s | %s B/node | | | |\n",
                    Number(perNode, "%.0f").c_str(), kMemoryBar, met ? "yes" : "**no**",
                    Number(memory[1].BytesPerNode(), "%.0f").c_str());
    }
    for (const ExpandAllMemory& figure : expandAllMemory)
        allMet = PrintExpandAllMemoryRow(figure) && allMet;
    std::printf("\nGrowth: each large figure over its small one, for %.0f times the data.\n",
                dataGrowth);
    return allMet;
}

}  // namespace tarvel::bench
