/*
 * Measures how the window fares during Expand all by hooking the toolkit's pump. OneRound opens
 * the tree in a headless form, starts Expand all, and lets the hook time the gaps between pumps
 * and press Stop once a second has passed. MeasureStalledDrive repeats this with a new form each
 * time and keeps the worst of each figure.
 */
#include "bench/stalled_drive.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include "bench/bench_windows.h"

namespace tarvel::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Late enough that Expand all is waiting on the drive, early enough that it has much left to read.
constexpr auto kStopAfter = std::chrono::seconds(1);

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

StalledDrive OneRound(const std::string& tree)
{
    HeadlessTarvel tarvel(tree);
    OnDiskWithRootOpen(tarvel.form);
    StalledDrive round;
    round.rounds = 1;
    Clock::time_point lastPump = Clock::now();
    const Clock::time_point start = lastPump;
    std::optional<Clock::time_point> stopped;
    // Runs in the middle of Expand all. With pumps at 0.2, 0.9 and 1.1 s the longest gap is 0.7 s
    // and Stop is pressed at 1.1 s; if Expand all then returns at 1.4 s, endAfterStop is 0.3 s.
    tarvel.toolkit.onPump = [&] {
        if (stopped) return;
        const Clock::time_point now = Clock::now();
        round.longestGap = std::max(round.longestGap, Seconds(now - lastPump));
        lastPump = now;
        if (now - start < kStopAfter) return;
        // Set before the click, so that a pump made while the click is handled returns at once and
        // cannot press Stop again.
        stopped = now;
        tarvel.form.Toolbar1_ButtonClick(kStopButton);
    };
    tarvel.form.MNfichierDevelop_Click();
    const Clock::time_point end = Clock::now();
    // The hook refers to locals of this function that are destroyed before tarvel is, so it must
    // be gone before they are.
    tarvel.toolkit.onPump = nullptr;
    if (stopped) {
        round.endAfterStop = Seconds(end - *stopped);
    } else {
        // Without a Stop, the stretch from the last pump to the end is a gap too.
        round.longestGap = std::max(round.longestGap, Seconds(end - lastPump));
        round.endedBeforeStop = true;
    }
    std::fprintf(stderr, "  stalled drive: longest gap %.3f s, end after Stop %.3f s%s\n",
                 round.longestGap, round.endAfterStop,
                 round.endedBeforeStop ? " (ended before Stop)" : "");
    return round;
}

}  // namespace

StalledDrive MeasureStalledDrive(const std::string& tree, int rounds)
{
    StalledDrive worst;
    for (int i = 0; i < rounds; ++i) {
        const StalledDrive round = OneRound(tree);
        worst.rounds += 1;
        // Each figure is taken on its own, so the worst may mix rounds: 0.1 s and 0.3 s, then 0.2
        // s and 0.1 s, give 0.2 s and 0.3 s.
        worst.longestGap = std::max(worst.longestGap, round.longestGap);
        worst.endAfterStop = std::max(worst.endAfterStop, round.endAfterStop);
        worst.endedBeforeStop = worst.endedBeforeStop || round.endedBeforeStop;
    }
    return worst;
}

}  // namespace tarvel::bench
