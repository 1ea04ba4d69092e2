// The window with a 1,000,000-node catalogue open, and commands arriving in every long loop that
// pumps: Delete (of the selected node, of the node the loop is at, of its top-level ancestor),
// Clear, Open of another catalogue, a nested Find, and all of them at once, at the loop's first
// pump, halfway and near its end. The disk is a made-up one of 10,000 folders. After each run the
// store must hold together and the model and view agree with it; the longest time between two
// passes of the event loop during each loop is the window's responsiveness, at most 50 ms for a
// loop running alone, and the longest single events (Open, Clear) are timed on their own.
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench/bench_data.h"
#include "stress_report.h"
#include "window/commanding_window.h"
#include "window/store_and_model_checks.h"

namespace {

using namespace tarvel;
using namespace tarvel::testing;
using Clock = std::chrono::steady_clock;

constexpr long kCatalogueNodes = 1'000'000;
constexpr long kOtherCatalogueNodes = 100'000;
constexpr int kTopFolders = 200;
constexpr int kSubfolders = 50;
// The longest a loop running alone may keep the window from its events: a user notices more.
constexpr double kLongestQuietGapMs = 50;

enum class Point { First, Middle, Late };
const char* NameOf(Point point)
{
    return point == Point::First    ? "first pump"
           : point == Point::Middle ? "halfway"
                                    : "near the end";
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The longest time between two passes of the event loop while it is armed.
class GapMeter {
public:
    GapMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Stamp(); });
    }
    void Start()
    {
        longest_ = {};
        last_ = Clock::now();
        timer_.start();
    }
    double StopMs()
    {
        Stamp();
        timer_.stop();
        return Seconds(longest_) * 1000;
    }

private:
    void Stamp()
    {
        const Clock::time_point now = Clock::now();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }
    QTimer timer_;
    Clock::time_point last_;
    Clock::duration longest_{};
};

class Run {
public:
    explicit Run(stress::StressReport& report) : report_(report)
    {
        bench::MakeCatalogue(catalogue_, kCatalogueNodes, 11);
        otherNodes_ =
            static_cast<int32_t>(bench::MakeCatalogue(other_, kOtherCatalogueNodes, 12).nodes);
    }

    // The window with the big catalogue open and the loop's preparation done.
    CommandingWindow& OpenWindow(Loop loop)
    {
        window_.reset();
        disk_ = std::make_unique<FakeDisk>(platform::PathStyle::Windows, DiskFolders());
        window_ =
            std::make_unique<CommandingWindow>(*disk_, std::vector<std::string>{"c: [SYSTEM]"});
        window_->show();
        window_->fileAnswer = catalogue_;
        const Clock::time_point start = Clock::now();
        window_->ClickToolbarButton(kOpenButton);
        openSeconds_ = std::max(openSeconds_, Seconds(Clock::now() - start));
        report_.Check(window_->Form().TV.Nodes.Count() == kCatalogueNodes,
                      "the big catalogue opened whole");
        PrepareLoop(*window_, loop);
        window_->Model().Flush();
        if (const Node middle = window_->Form().TV.Nodes.Item(kCatalogueNodes / 2))
            middle.SetSelected(true);
        return *window_;
    }

    // The loop alone: its pumps, and the longest gap.
    void Calibrate(Loop loop)
    {
        CommandingWindow& w = OpenWindow(loop);
        const long before = w.Pumps();
        gaps_.Start();
        RunLoop(w, loop);
        quietGapMs_[loop] = gaps_.StopMs();
        pumps_[loop] = w.Pumps() - before;
        report_.Check(quietGapMs_[loop] <= kLongestQuietGapMs,
                      std::string(NameOf(loop)) +
                          " alone: at most 50 ms between two passes of the event loop (" +
                          std::to_string(quietGapMs_[loop]) + " ms)");
        CheckWindow(w, std::string(NameOf(loop)) + " alone");
    }

    void Scenario(Loop loop, Command command, Point point)
    {
        const long pumps = pumps_[loop];
        const long at = point == Point::First    ? 1
                        : point == Point::Middle ? pumps / 2
                                                 : pumps - pumps / 20;
        const std::string what =
            std::string(NameOf(command)) + " during " + NameOf(loop) + ", " + NameOf(point);
        CommandingWindow& w = OpenWindow(loop);
        bool ran = false;
        std::string fault;
        w.ActAfter(at, [&] {
            ran = true;
            const Clock::time_point start = Clock::now();
            fault = RunCommand(w, loop, command, other_, otherNodes_);
            double& longest = commandSeconds_[command];
            longest = std::max(longest, Seconds(Clock::now() - start));
        });
        gaps_.Start();
        RunLoop(w, loop);
        busyGapMs_[loop] = std::max(busyGapMs_[loop], gaps_.StopMs());
        report_.Check(ran, what + ": the command arrived");
        report_.Check(fault.empty(), what + ": " + fault);
        CheckWindow(w, what);
        ++scenarios_;
    }

    // A Clear of the whole big catalogue, alone, as one event.
    void TimeClear()
    {
        CommandingWindow& w = OpenWindow(Loop::OnDisk);
        const Clock::time_point start = Clock::now();
        w.ClickToolbarButton(kClearButton);
        clearSeconds_ = Seconds(Clock::now() - start);
        report_.Check(w.Form().TV.Nodes.Count() == 0, "Clear emptied the big catalogue");
        window_.reset();
    }

    void Figures()
    {
        report_.Figure("scenarios in the table",
                       double(std::size(kLoops) * std::size(kCommands) * 3));
        report_.Figure("scenarios run", double(scenarios_));
        for (const Loop loop : kLoops) {
            const std::string name = NameOf(loop);
            report_.Figure("pumps of " + name + " alone", double(pumps_[loop]));
            report_.Figure("longest gap between events, " + name + " alone", quietGapMs_[loop],
                           "ms");
            if (busyGapMs_.contains(loop))
                report_.Figure("longest gap between events, " + name + " with commands arriving",
                               busyGapMs_[loop], "ms");
        }
        report_.Figure("longest single event: Open of the 1,000,000-node catalogue", openSeconds_,
                       "s");
        report_.Figure("longest single event: Clear of 1,000,000 nodes", clearSeconds_, "s");
        for (const auto& [command, seconds] : commandSeconds_)
            report_.Figure(std::string("longest single event: ") + NameOf(command) +
                               ", arriving in a loop",
                           seconds, "s");
    }

private:
    static std::vector<std::string> DiskFolders()
    {
        std::vector<std::string> folders;
        for (int f = 0; f < kTopFolders; ++f)
            for (int g = 0; g < kSubfolders; ++g)
                folders.push_back("C:\\F" + std::to_string(f) + "\\G" + std::to_string(g));
        return folders;
    }

    void CheckWindow(CommandingWindow& w, const std::string& what)
    {
        report_.Check(w.cursor().shape() == Qt::ArrowCursor, what + ": the pointer is back");
        const std::string storeFault = StoreFault(w.Form().TV.Nodes);
        report_.Check(storeFault.empty(), what + ": " + storeFault);
        const std::string modelFault = ModelFault(w.Model(), w.Form().TV.Nodes, *w.Tree());
        report_.Check(modelFault.empty(), what + ": " + modelFault);
    }

    stress::StressReport& report_;
    const std::string catalogue_ = "big.TV";
    const std::string other_ = "other.TV";
    int32_t otherNodes_ = 0;
    std::unique_ptr<FakeDisk> disk_;
    std::unique_ptr<CommandingWindow> window_;
    GapMeter gaps_;
    std::map<Loop, long> pumps_;
    std::map<Loop, double> quietGapMs_;
    std::map<Loop, double> busyGapMs_;
    std::map<Command, double> commandSeconds_;
    double openSeconds_ = 0;
    double clearSeconds_ = 0;
    int scenarios_ = 0;
};

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    stress::StressReport report("window_loops");
    const double budget = stress::StressSeconds();
    Run run(report);
    for (const Loop loop : kLoops) run.Calibrate(loop);
    run.TimeClear();
    // Every loop meets every command once in the first 35 runs, at points that differ from one
    // command to the next, whatever the time allowed; the next rounds move every pair on to the
    // other points while there is time.
    const Clock::time_point start = Clock::now();
    bool inTime = true;
    for (int round = 0; round < 3 && inTime; ++round)
        for (size_t c = 0; c < std::size(kCommands) && inTime; ++c)
            for (size_t l = 0; l < std::size(kLoops) && inTime; ++l) {
                run.Scenario(kLoops[l], kCommands[c], static_cast<Point>((round + c + l) % 3));
                inTime = round == 0 || Seconds(Clock::now() - start) < budget;
            }
    run.Figures();
    return report.ExitCode();
}
