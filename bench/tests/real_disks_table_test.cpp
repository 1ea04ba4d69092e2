// The table of the disks users catalogue: a figure over its bar is marked and fails the run, one
// at its bar passes, a round that was left out says why, and a figure shown beside another is
// held to nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "bench/real_disks_table.h"

namespace tarvel::bench {
namespace {

// Medians in seconds by figure: one run each.
using Figures = std::map<std::string, double>;

// Every round measured, every bar met with room to spare.
Figures AllMet()
{
    // Seconds chosen so that ours is half of fd's time and the window 1.2 times headless, which
    // leaves each case below room to push a single figure over its bar.
    Figures figures;
    for (const char* set :
         {"large", "deep", "million-tenth", "cold-balanced", "cold-deep", "cold-million"}) {
        const std::string name = set;
        figures[name + "/expand_all"] = 1;
        figures[name + "/fdfind_folders"] = 2;
        figures[name + "/expand_all_window"] = 1.2;
        figures[name + "/files"] = 1;
        figures[name + "/fdfind_files"] = 2;
    }
    figures["million/expand_all"] = 10;  // ×10 of the tenth
    figures["million/fdfind_folders"] = 20;
    figures["million/expand_all_window"] = 12;
    figures["million/files"] = 10;
    figures["million/fdfind_files"] = 20;
    figures["slow-link/expand_all"] = 3;
    figures["slow-link/fdfind_folders"] = 10;
    figures["slow-link/fdfind_folders_j64"] = 2;  // faster than ours: shown, held to nothing
    return figures;
}

// The rest of what the table needs beside the timings, again within every bar. No round is marked
// as left out, and the stalled drive has a longest gap of 0.1 s and an end 0.3 s after Stop.
RealDiskRounds Rounds()
{
    RealDiskRounds rounds;
    rounds.fd = {"fdfind", "fdfind 10.2.0", "the system's"};
    rounds.slowLinkMilliseconds = 1;
    rounds.stalledMilliseconds = 500;
    rounds.stalled = StalledDrive{3, 0.1, 0.3, false};
    ExpandAllMemory memory;
    memory.tree = "million";
    memory.nodes = 1000;
    memory.textBytes = 20'000;
    memory.readWindowPeak = 100'000;  // 100 B a node: 80 beyond its text
    rounds.memory = {memory};
    return rounds;
}

// What PrintRealDisksTable returned, and the table it wrote to stdout.
struct Printed {
    bool met;
    std::string text;
};

// Feeds made-up runs through the collector as the benchmark library would report them, so the
// table is tested without timing anything.
Printed Print(const Figures& figures, const RealDiskRounds& rounds)
{
    RunCollector runs;
    std::vector<benchmark::BenchmarkReporter::Run> reported;
    for (const auto& [name, seconds] : figures) {
        benchmark::BenchmarkReporter::Run run;
        run.run_name.function_name = name;
        run.time_unit = benchmark::kSecond;
        // The library divides the accumulated time by the iterations and scales it to the unit, so
        // with one iteration and seconds a figure of 1.2 is read back as 1.2.
        run.iterations = 1;
        run.real_accumulated_time = seconds;
        reported.push_back(run);
    }
    runs.ReportRuns(reported);
    ::testing::internal::CaptureStdout();
    // Called while stdout is captured; the capture is ended only when the text is fetched in the
    // return.
    const bool met = PrintRealDisksTable(runs, rounds);
    return {met, ::testing::internal::GetCapturedStdout()};
}

// The row that begins with the figure's name.
std::string RowOf(const std::string& text, const std::string& figure)
{
    // The leading newline ties the match to the start of a row, so a name inside another cell is
    // not taken. The result leaves out both newlines, which lets callers test how the row ends,
    // and is empty when there is no such row.
    const size_t start = text.find("\n| " + figure);
    return start == std::string::npos
               ? ""
               : text.substr(start + 1, text.find('\n', start + 1) - start - 1);
}

// The search moves on by one character, so matches that share a bar are both counted: "| yes | yes
// |" holds "| yes |" twice.
long Occurrences(const std::string& text, const std::string& part)
{
    long count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Each case changes one thing in a set that meets every bar, so a mark can come only from that
// change.
TEST(RealDisksTable, MarksEveryFigureOverItsBar)
{
    struct Case {
        const char* what;
        std::function<void(Figures&, RealDiskRounds&)> change;
        const char* row;  // the row that must be marked; none: every bar met
    };
    // Most cases sit just past a bar. Expand all at 2.02 s against fd's 2 s is over, while 2 s
    // against 2 s still passes. Growth is 11.5 s over the tenth's 1 s, and the slow link is 4.1 s
    // over 10 s, or 0.41. For memory, 130,000 bytes over 1,000 nodes is 130 each, less 20 of text:
    // 110, above the 100 allowed.
    const Case cases[] = {
        {"every bar met", [](Figures&, RealDiskRounds&) {}, nullptr},
        {"Expand all at fd's time",
         [](Figures& f, RealDiskRounds&) { f["cold-deep/expand_all"] = 2; }, nullptr},
        {"Expand all just over fd's time",
         [](Figures& f, RealDiskRounds&) { f["deep/expand_all"] = 2.02; },
         "Expand all, headless, deep random, 100,000 folders, warm"},
        {"Files over fd's time", [](Figures& f, RealDiskRounds&) { f["cold-million/files"] = 30; },
         "Files `*`, headless, 1,000,000 folders, cold"},
        {"the window over 1.5 times headless",
         [](Figures& f, RealDiskRounds&) { f["large/expand_all_window"] = 1.6; },
         "Expand all, window, balanced, 100,000 folders, warm"},
        {"growth over 11 times",
         [](Figures& f, RealDiskRounds&) { f["million/expand_all"] = 11.5; },
         "Growth of Expand all"},
        {"memory over its texts and 100 bytes",
         [](Figures&, RealDiskRounds& r) { r.memory[0].readWindowPeak = 130'000; },
         "Memory, window after Expand all, million tree"},
        {"the slow link over 0.4 times fd",
         [](Figures& f, RealDiskRounds&) { f["slow-link/expand_all"] = 4.1; },
         "Expand all, headless, 5,000 folders behind a 1 ms link"},
        {"a gap of 251 ms between two pumps",
         [](Figures&, RealDiskRounds& r) { r.stalled->longestGap = 0.251; },
         "Longest time between two pumps"},
        {"Expand all going on 501 ms after Stop",
         [](Figures&, RealDiskRounds& r) { r.stalled->endAfterStop = 0.501; },
         "Expand all's end after Stop"},
        {"Expand all ending before Stop",
         [](Figures&, RealDiskRounds& r) { r.stalled->endedBeforeStop = true; },
         "Expand all's end after Stop"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so that no change carries over into the next.
        Figures figures = AllMet();
        RealDiskRounds rounds = Rounds();
        c.change(figures, rounds);
        const Printed printed = Print(figures, rounds);
        // The returned verdict and the printed marks are checked apart, as the run fails on the
        // first and a reader sees the second.
        EXPECT_EQ(printed.met, c.row == nullptr) << c.what << "\n" << printed.text;
        if (c.row) {
            EXPECT_TRUE(RowOf(printed.text, c.row).ends_with("| **no** |")) << c.what << "\n"
                                                                            << printed.text;
        }
        // Exactly one mark: a change must not spill into other rows that use the same figure, such
        // as the window's ratio or the growth when the million tree's Expand all is slowed.
        EXPECT_EQ(Occurrences(printed.text, "**no**"), c.row ? 1 : 0) << c.what << "\n"
                                                                      << printed.text;
    }
}

TEST(RealDisksTable, ShowsEveryRoundMeasuredAndWhyOneWasLeftOut)
{
    const Printed all = Print(AllMet(), Rounds());
    // The header, then the walks of six trees, two growths, a memory, the slow link twice and the
    // stalled drive twice.
    EXPECT_EQ(Occurrences(all.text, "\n| "), 1 + 6 * 3 + 2 + 1 + 2 + 2) << all.text;
    // Two fewer than the rows above: the header has no verdict, and neither has the `-j 64` row,
    // which is only shown.
    EXPECT_EQ(Occurrences(all.text, "| yes |"), 6 * 3 + 2 + 1 + 1 + 2) << all.text;
    EXPECT_NE(all.text.find("against fd 10.2.0"), std::string::npos);
    // The ratio is ours over fd's, 3 s / 2 s = 1.50. It would be over the bar of 0.4, but the bar
    // and verdict cells stay empty.
    EXPECT_NE(all.text.find("\n|  |  | `fdfind -j 64 -t d` | 2.00 s | 1.50 |  |  |\n"),
              std::string::npos)
        << all.text;

    // Now a run with rounds left out. The prefix "million" also takes the million-tenth figures,
    // so both sides of the growth rows go, and erase gives the next iterator since the erased one
    // is no longer valid.
    Figures figures = AllMet();
    for (auto it = figures.begin(); it != figures.end();)
        it = it->first.starts_with("million") || it->first.starts_with("cold-million") ||
                     it->first.starts_with("slow")
                 ? figures.erase(it)
                 : std::next(it);
    // The reasons stand in for the figures removed above, and the stalled drive and memory results
    // are emptied to match.
    RealDiskRounds rounds = Rounds();
    rounds.millionLeftOut = "not measured (--million)";
    rounds.slowLinkLeftOut = "left out: no /dev/fuse here";
    rounds.stalled.reset();
    rounds.memory.clear();
    const Printed some = Print(figures, rounds);
    // A round that was not measured does not fail the run; its rows are absent, and a line under
    // its name gives the reason instead.
    EXPECT_TRUE(some.met) << some.text;
    EXPECT_EQ(RowOf(some.text, "Expand all, headless, 1,000,000"), "");
    EXPECT_EQ(RowOf(some.text, "Longest time"), "");
    EXPECT_NE(some.text.find("1,000,000 folders: not measured (--million)."), std::string::npos)
        << some.text;
    EXPECT_NE(some.text.find("Slow link and stalled drive: left out: no /dev/fuse here."),
              std::string::npos)
        << some.text;
}

}  // namespace
}  // namespace tarvel::bench
