/*
 * Turns the collected medians and the notes of the long rounds into a Markdown table, and answers
 * whether the printed figures kept their bars. One Table passes through WalkRows, MemoryRows and
 * SlowRows and prints each row as it is added, so the order of the calls is the order of the rows.
 * Walk times are looked up in the RunCollector as set name, slash, figure name; memory and the
 * stalled drive come from RealDiskRounds. A comparison lacking runs on either side is dropped and
 * counts as no miss.
 */
#include "bench/real_disks_table.h"

#include <cstdio>

namespace tarvel::bench {
namespace {

constexpr double kFdBar = 1.0;        // a walk over the newest fd's, on every tree
constexpr double kGrowthBar = 11;     // warm, for ten times the folders
constexpr double kWindowBar = 1.5;    // the window over headless
constexpr double kMemoryBar = 100;    // bytes a node beyond its text, after Expand all
constexpr double kSlowLinkBar = 0.4;  // Expand all over fd at its default threads, on a slow link
constexpr double kLongestGapBar = 0.25;   // seconds between two pumps, on a stalled drive
constexpr double kEndAfterStopBar = 0.5;  // seconds

// The set is the part of a benchmark's name before the slash and must match the name its runs were
// registered under; the label only ends the row's text.
struct Tree {
    const char* set;
    const char* label;
};

constexpr Tree kTrees[] = {
    {"large", "balanced, 100,000 folders, warm"},
    {"deep", "deep random, 100,000 folders, warm"},
    {"million", "1,000,000 folders, warm"},
    {"cold-balanced", "balanced, 100,000 folders, cold"},
    {"cold-deep", "deep random, 100,000 folders, cold"},
    {"cold-million", "1,000,000 folders, cold"},
};

std::string Format(const char* format, double value)
{
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Seconds(double seconds) { return Format("%.2f s", seconds); }
std::string Milliseconds(double seconds) { return Format("%.0f ms", seconds * 1e3); }

// One row; a bar left empty holds the figure to nothing.
struct Row {
    std::string figure;
    std::string ours;
    std::string peer;
    std::string theirs;
    std::string ratio;
    std::string bar;
    bool met = true;
};

// The last cell stays blank without a bar, yet met is returned all the same, so a row without a
// bar must leave it true.
bool Print(const Row& row)
{
    std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", row.figure.c_str(), row.ours.c_str(),
                row.peer.c_str(), row.theirs.c_str(), row.ratio.c_str(), row.bar.c_str(),
                row.bar.empty() ? ""
                : row.met       ? "yes"
                                : "**no**");
    return row.met;
}

class Table {
public:
    explicit Table(const RunCollector& runs) : runs_(runs) {}

    // Ours over theirs, at most the bar (none: 0); nothing when either was not measured.
    void Ratio(const std::string& figure, const std::string& ours, const std::string& peer,
               const std::string& theirs, double bar)
    {
        if (!runs_.RunCount(ours) || !runs_.RunCount(theirs)) return;
        // The bar is held against the unrounded ratio: with a bar of 1, a ratio of 1.004 is
        // printed as 1.00 and still misses.
        const double ratio = runs_.Median(ours) / runs_.Median(theirs);
        // A row under another of the same figure leaves its time to the first.
        Add({figure, figure.empty() ? "" : Seconds(runs_.Median(ours)), peer,
             Seconds(runs_.Median(theirs)), Format("%.2f", ratio),
             bar > 0 ? "≤ " + Format("%g", bar) : "", bar <= 0 || ratio <= bar});
    }

    // The figure on ten times the folders over the same on the tenth, beside fd's growth.
    void Growth(const std::string& figure, const std::string& ours, const std::string& theirs)
    {
        // A tenth walked in 0.5 s and the million in 5.4 s give ×10.8, within the bar of 11;
        // strictly linear growth would be ×10. The peer's growth is shown beside ours but not held
        // to the bar.
        const auto growth = [this](const std::string& figure) {
            return runs_.Median("million/" + figure) / runs_.Median("million-tenth/" + figure);
        };
        // Median throws for a name without runs, so all four are checked before growth is called.
        for (const char* set : {"million/", "million-tenth/"})
            if (!runs_.RunCount(set + ours) || !runs_.RunCount(set + theirs)) return;
        Add({figure, "×" + Format("%.1f", growth(ours)), "fd's, the same",
             "×" + Format("%.1f", growth(theirs)), "", "≤ ×" + Format("%g", kGrowthBar),
             growth(ours) <= kGrowthBar});
    }

    // Print stands first because && would otherwise skip printing the rows that follow a miss.
    void Add(const Row& row) { allMet_ = Print(row) && allMet_; }
    bool AllMet() const { return allMet_; }

private:
    const RunCollector& runs_;
    bool allMet_ = true;
};

void WalkRows(Table& table)
{
    for (const Tree& tree : kTrees) {
        const auto name = [&tree](const char* figure) {
            return std::string(tree.set) + "/" + figure;
        };
        table.Ratio(std::string("Expand all, headless, ") + tree.label, name("expand_all"),
                    "`fdfind -t d`", name("fdfind_folders"), kFdBar);
        table.Ratio(std::string("Files `*`, headless, ") + tree.label, name("files"),
                    "`fdfind -t f`", name("fdfind_files"), kFdBar);
        // Tarvel's own headless time is the peer here, so the ratio shows what the window adds:
        // 1.2 s over 1.0 s gives 1.20, within 1.5.
        table.Ratio(std::string("Expand all, window, ") + tree.label, name("expand_all_window"),
                    "Expand all, headless", name("expand_all"), kWindowBar);
        // No bar: "*" reads what Expand all reads, and opens every row besides.
        table.Ratio(std::string("`*` on the root, window, ") + tree.label, name("star_key_window"),
                    "Expand all, window", name("expand_all_window"), 0);
    }
    table.Growth("Growth of Expand all, headless, 100,000 to 1,000,000 folders, warm", "expand_all",
                 "fdfind_folders");
    table.Growth("Growth of Files `*`, headless, 100,000 to 1,000,000 folders, warm", "files",
                 "fdfind_files");
}

void MemoryRows(Table& table, const std::vector<ExpandAllMemory>& memory)
{
    for (const ExpandAllMemory& figure : memory) {
        if (figure.cold) continue;
        const double perNode = figure.BytesPerNode();
        const double texts = figure.TextBytesPerNode();
        // The allowance comes on top of the texts: where they take 60 B/node, up to 160 B/node
        // passes.
        table.Add({"Memory, window after Expand all, " + figure.tree + " tree",
                   Format("%.0f B/node", perNode), "its node texts alone",
                   Format("%.0f B/node", texts), "", "≤ texts + " + Format("%g", kMemoryBar),
                   perNode <= texts + kMemoryBar});
    }
}

void SlowRows(Table& table, const RealDiskRounds& rounds)
{
    const std::string link = Format("%g ms", rounds.slowLinkMilliseconds);
    table.Ratio("Expand all, headless, 5,000 folders behind a " + link + " link",
                "slow-link/expand_all", "`fdfind -t d`, its default threads",
                "slow-link/fdfind_folders", kSlowLinkBar);
    // The empty figure leaves the name and our time to the row above, and the bar of 0 leaves the
    // ratio unjudged.
    table.Ratio("", "slow-link/expand_all", "`fdfind -j 64 -t d`", "slow-link/fdfind_folders_j64",
                0);
    if (!rounds.stalled) return;
    const StalledDrive& stalled = *rounds.stalled;
    const std::string drive = Format("%g ms", rounds.stalledMilliseconds);
    table.Add(
        {"Longest time between two pumps, Expand all, headless, a drive of " + drive + " a call",
         Milliseconds(stalled.longestGap), "", "", "", "≤ " + Milliseconds(kLongestGapBar),
         stalled.longestGap <= kLongestGapBar});
    // A walk that ended before Stop gives no time to judge and counts as a miss, so the drive must
    // be slow enough for Stop to come first.
    table.Add({"Expand all's end after Stop, the same",
               stalled.endedBeforeStop ? "ended before Stop" : Milliseconds(stalled.endAfterStop),
               "", "", "", "≤ " + Milliseconds(kEndAfterStopBar),
               !stalled.endedBeforeStop && stalled.endAfterStop <= kEndAfterStopBar});
}

}  // namespace

bool PrintRealDisksTable(const RunCollector& runs, const RealDiskRounds& rounds)
{
    std::string fd = rounds.fd.version;
    // The prefix is seven characters long: "fdfind 10.2.0" becomes "fd 10.2.0". Other version
    // texts are printed as they stand.
    if (fd.starts_with("fdfind ")) fd = "fd " + fd.substr(7);
    std::printf("\nThe disks users catalogue, against %s:\n\n", fd.c_str());
    std::printf("| Figure | Tarvel | Compared with | Its time | Ratio | Bar | Met |\n");
    std::printf("|---|---:|---|---:|---:|---:|:-:|\n");
    Table table(runs);
    WalkRows(table);
    MemoryRows(table, rounds.memory);
    SlowRows(table, rounds);
    std::printf("\n`fdfind` here is %s: %s.\n", rounds.fd.version.c_str(),
                rounds.fd.origin.c_str());
    // This note can stand beside measured rows: RegisterMillion also sets it when only the cold
    // round was left out.
    if (!rounds.millionLeftOut.empty())
        std::printf("1,000,000 folders: %s.\n", rounds.millionLeftOut.c_str());
    if (!rounds.slowLinkLeftOut.empty())
        std::printf("Slow link and stalled drive: %s.\n", rounds.slowLinkLeftOut.c_str());
    if (rounds.stalled)
        std::printf("Stalled drive: the worst of %d rounds; Stop pressed in the first pump a "
                    "second into Expand all.\n",
                    rounds.stalled->rounds);
    return table.AllMet();
}

}  // namespace tarvel::bench
