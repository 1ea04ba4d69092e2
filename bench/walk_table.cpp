/*
 * Turns the medians held by a run collector into one Markdown row per data set and a single pass
 * or fail. Figures are looked up by the name "set/figure", so the names built here must match
 * those the runs were recorded under. Each ratio carries its cell text and its verdict together,
 * and the verdicts are combined while the rows are printed. A figure with no runs leaves blank
 * cells and fails nothing.
 */
#include "bench/walk_table.h"

#include <cstdio>

namespace tarvel::bench {
namespace {

constexpr double kParallelBar = 1.25;  // Tarvel's walk over the parallel walker's
constexpr double kFloorBar = 0.5;      // Expand all over the one-thread floor, warm, 8 processors
constexpr double kWindowBar = 1.5;     // the window over headless

std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

// "0.84 ≤ 1.25", marked when over; empty when a figure is missing.
struct Ratio {
    std::string text;
    bool met = true;
};

// A bar of 0: the ratio is shown, held to nothing.
Ratio Against(const RunCollector& runs, const std::string& ours, const std::string& theirs,
              double bar)
{
    // Both counts are checked before any median is taken; the empty result keeps met true.
    if (!runs.RunCount(ours) || !runs.RunCount(theirs)) return {};
    const double ratio = runs.Median(ours) / runs.Median(theirs);
    char text[48];
    if (bar <= 0) {
        std::snprintf(text, sizeof text, "%.2f", ratio);
        return {text, true};
    }
    // The unrounded ratio is judged: 1.254 against 1.25 misses, though the cell reads "**1.25 >
    // 1.25**".
    const bool met = ratio <= bar;
    std::snprintf(text, sizeof text, met ? "%.2f ≤ %g" : "**%.2f > %g**", ratio, bar);
    return {text, met};
}

std::string TimeOf(const RunCollector& runs, const std::string& name)
{
    return runs.RunCount(name) ? Seconds(runs.Median(name)) : "";
}

}  // namespace

bool PrintWalkTable(const RunCollector& runs, const std::vector<WalkRow>& rows,
                    const std::string& coldNote)
{
    const bool manyProcessors = ProcessorsToUse() >= 8;
    std::printf("\nWalks of the whole tree, %zu processors:\n\n", ProcessorsToUse());
    // The header, the alignment line and the row format below must keep the same twelve columns.
    std::printf(
        "| Shape | Cache | Expand all, headless | `fdfind -t d` | Ratio | Floor walk | Ratio "
        "| Expand all, window | Ratio | Files `*`, headless | `fdfind -t f` | Ratio |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    bool allMet = true;
    for (const WalkRow& row : rows) {
        const auto name = [&row](const char* figure) { return row.setName + "/" + figure; };
        // Without a headless Expand all the whole row is dropped, so its Files figures are neither
        // shown nor judged.
        if (!runs.RunCount(name("expand_all"))) continue;
        const Ratio parallel =
            Against(runs, name("expand_all"), name("fdfind_folders"), kParallelBar);
        // Below 8 processors the floor's bar is the one-thread figure's own; it is a warm one.
        const double floorBar = row.cache != "warm" ? 0 : manyProcessors ? kFloorBar : 1.25;
        // A cold row passes 0 here, so its floor ratio is printed but cannot fail the table.
        const Ratio floor = Against(runs, name("expand_all"), name("floor_folders"), floorBar);
        const Ratio window =
            Against(runs, name("expand_all_window"), name("expand_all"), kWindowBar);
        const Ratio files = Against(runs, name("files"), name("fdfind_files"), kParallelBar);
        allMet = allMet && parallel.met && floor.met && window.met && files.met;
        // The temporary strings behind these pointers live until the call ends.
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n",
                    row.shape.c_str(), row.cache.c_str(), TimeOf(runs, name("expand_all")).c_str(),
                    TimeOf(runs, name("fdfind_folders")).c_str(), parallel.text.c_str(),
                    TimeOf(runs, name("floor_folders")).c_str(), floor.text.c_str(),
                    TimeOf(runs, name("expand_all_window")).c_str(), window.text.c_str(),
                    TimeOf(runs, name("files")).c_str(), TimeOf(runs, name("fdfind_files")).c_str(),
                    files.text.c_str());
    }
    std::printf("\nCold: %s.\n", coldNote.c_str());
    // Still true when no row was printed.
    return allMet;
}

}  // namespace tarvel::bench
