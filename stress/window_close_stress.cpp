// Closing the window in the middle of each long loop, or while a box of the search is up, many
// times, each in a program of its own: Tarvel's start-up run by a child of this program, the
// window closed during a pump picked at random, and the child's exit checked (normal, code 0,
// nothing from the sanitizers, within a minute). Then the real tarvel program under a virtual X
// server with a window manager: OnDisk and Expand all on the machine's own drive, then Files or a
// Find, from the keyboard and the toolbar, the window closed by the window manager (Alt+F4) after
// a random delay, many times. A run counts only if closes came while the work was going on: in
// every loop and box among the children, and while walking in some runs of the real program.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <chrono>
#include <ctime>
#include <map>
#include <cstdlib>
#include <random>
#include <string>

#include "bench/bench_data.h"
#include "stress_report.h"
#include "window/closing_scenarios.h"

namespace {

using namespace tarvel;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool SanitizerSpoke(const QByteArray& err)
{
    return err.contains("Sanitizer") || err.contains("runtime error");
}

struct ChildResult {
    bool ended = false;
    bool clean = false;  // normal exit, code 0, nothing from the sanitizers
    bool closedInLoop = false;
    QByteArray err;
};

ChildResult RunChild(const QString& loop, long closeAt, const QString& drive)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--close-during"), loop, QString::number(closeAt), drive});
    ChildResult result;
    if (!child.waitForStarted() || !child.waitForFinished(60'000)) {
        child.kill();
        child.waitForFinished();
        return result;
    }
    result.ended = true;
    const QByteArray out = child.readAllStandardOutput();
    result.err = child.readAllStandardError();
    result.clean = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                   !SanitizerSpoke(result.err);
    result.closedInLoop =
        out.contains(testing::kClosedDuringTheLoop) || out.contains(testing::kClosedWithTheBoxUp);
    return result;
}

// The close scenarios in children, round after round, until the time is up. Each closes at a random
// pump of the first hundred, or of as many as the loop was seen to reach: a loop that ended before
// its chosen pump narrows the choice for the next round.
void CloseInChildren(stress::StressReport& report, std::mt19937& random)
{
    const QString drive = QDir::current().absoluteFilePath(QStringLiteral("drive"));
    bench::MakeFolderTree(drive.toStdString(), {20'000, 2}, 21);
    std::vector<QString> scenarios;
    for (const char* loop : testing::kClosingLoops) scenarios.push_back(QString::fromLatin1(loop));
    for (const char* box : testing::kClosingBoxes) scenarios.push_back(QString::fromLatin1(box));
    std::map<QString, long> reach;
    std::map<QString, int> closedIn;
    int runs = 0, clean = 0, closedInLoop = 0, hung = 0;
    const Clock::time_point start = Clock::now();
    do {
        for (const QString& scenario : scenarios) {
            long& pumps = reach.try_emplace(scenario, 100).first->second;
            const long closeAt = std::uniform_int_distribution<long>(1, pumps)(random);
            const ChildResult result = RunChild(scenario, closeAt, drive);
            ++runs;
            hung += !result.ended;
            clean += result.clean;
            closedInLoop += result.closedInLoop;
            closedIn[scenario] += result.closedInLoop;
            if (result.ended && !result.closedInLoop) pumps = std::max(1L, closeAt - 1);
            report.Check(result.ended, scenario.toStdString() + ": the program ended");
            report.Check(!result.ended || result.clean,
                         scenario.toStdString() + " closed at pump " + std::to_string(closeAt) +
                             ": exit code 0, nothing from the sanitizers\n" +
                             result.err.toStdString());
        }
    } while (Seconds(Clock::now() - start) < stress::StressSeconds());
    for (const QString& scenario : scenarios) {
        report.Figure("child programs closed during " + scenario.toStdString(),
                      double(closedIn[scenario]));
        report.Check(closedIn[scenario] > 0,
                     scenario.toStdString() + ": some child was closed during it");
    }
    report.Figure("child programs closed during a loop or with a box up", double(closedInLoop));
    report.Figure("child programs whose loop ended before the chosen pump",
                  double(runs - closedInLoop));
    report.Figure("child programs that ended with exit code 0", double(clean));
    report.Figure("child programs that hung", double(hung));
    bench::RemoveTree(drive.toStdString());
}

// One virtual X server with openbox, and in it the real program started again and again: OnDisk
// and Expand all from the File menu; then, by turns, nothing more, Stop and the Files button, or
// Stop and a Find of a text no folder has; a random delay; Alt+F4 from the window manager, again
// each second while the program runs (the first may go to a box the loop opened), at most five
// times. Each run prints "run <mode> <exit code> <delay> <busy|idle> <closes> <sanitizer lines>".
const char* kXScript = R"SH(
tarvel=$1; deadline=$2; seed=$3
RANDOM=$seed
openbox >/dev/null 2>&1 &
sleep 1
# The session bus library that the X platform of Qt loads keeps one block to the end, in every run,
# closed mid-walk or not: that leak is not Tarvel's.
printf 'leak:libdbus-1.so\n' > lsan.supp
export LSAN_OPTIONS="suppressions=$PWD/lsan.supp:print_suppressions=0"
menu() { xdotool key --clearmodifiers alt+f; sleep 0.2; for i in $(seq 2 $1); do xdotool key Down; done; xdotool key Return; }
cpu() { awk '{print $14+$15}' /proc/$1/stat 2>/dev/null; }
while [ "$(date +%s)" -lt "$deadline" ]; do
  modes=(expand files find); mode=${modes[$((RANDOM % 3))]}
  "$tarvel" 2>err.txt & pid=$!
  wid=$(timeout 30 xdotool search --sync --onlyvisible --pid $pid --name '^Tarvel$' | head -1)
  if [ -z "$wid" ]; then echo "nowindow"; kill $pid; wait $pid; continue; fi
  xdotool windowactivate --sync $wid >/dev/null 2>&1; sleep 0.3
  menu 1; sleep 0.5; menu 4
  if [ $mode != expand ]; then
    sleep 1; menu 8; sleep 0.3
    if [ $mode = files ]; then xdotool mousemove --window $wid 225 45 click 1
    else menu 6; sleep 0.5; xdotool type zzqq; xdotool key Return; fi
  fi
  delay=$(printf '0.%03d' $((RANDOM % 1000)))
  sleep $delay
  t1=$(cpu $pid); sleep 0.1; t2=$(cpu $pid)
  busy=idle; [ -n "$t1" ] && [ "$t2" != "$t1" ] && busy=busy
  closes=0
  while kill -0 $pid 2>/dev/null && [ $closes -lt 5 ]; do
    xdotool windowactivate --sync $wid >/dev/null 2>&1; xdotool key alt+F4; closes=$((closes + 1))
    for i in $(seq 1 10); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  done
  for i in $(seq 1 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  if kill -0 $pid 2>/dev/null; then echo "hung $mode $delay $busy"; kill -9 $pid; wait $pid; continue; fi
  wait $pid; code=$?
  echo "run $mode $code $delay $busy $closes $(grep -c -E 'Sanitizer|runtime error' err.txt)"
done
)SH";

void CloseTheRealProgram(stress::StressReport& report, uint32_t seed)
{
    const QString tarvel =
        QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../src/tarvel"))
            .absoluteFilePath();
    if (!report.Check(QFileInfo(tarvel).isExecutable(),
                      "the real program is built beside the stress programs"))
        return;
    for (const char* tool : {"xvfb-run", "openbox", "xdotool"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            report.Figure("the real program under a virtual X server",
                          std::string("skipped: no ") + tool);
            return;
        }
    const long deadline = static_cast<long>(std::time(nullptr) + stress::StressSeconds());
    QProcess x;
    QStringList arguments{QStringLiteral("-a"),
                          QStringLiteral("-s"),
                          QStringLiteral("-screen 0 1024x768x24"),
                          QStringLiteral("bash"),
                          QStringLiteral("-c"),
                          QString::fromLatin1(kXScript),
                          QStringLiteral("script"),
                          tarvel,
                          QString::number(deadline),
                          QString::number(seed)};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    x.setProcessEnvironment(environment);
    x.start(QStringLiteral("xvfb-run"), arguments);
    if (!x.waitForStarted() ||
        !x.waitForFinished(static_cast<int>((stress::StressSeconds() + 120) * 1000))) {
        x.kill();
        x.waitForFinished();
        report.Check(false, "the virtual X server's run ended");
        return;
    }
    int runs = 0, clean = 0, busy = 0, hung = 0, noWindow = 0, closedTwice = 0;
    std::map<std::string, int> byMode;
    for (const QByteArray& line : x.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words[0] == "nowindow") ++noWindow;
        if (words[0] == "hung") ++hung;
        if (words[0] != "run" || words.size() < 7) continue;
        ++runs;
        ++byMode[words[1].toStdString()];
        busy += words[4] == "busy";
        closedTwice += words[5] != "1";
        const bool ok = words[2] == "0" && words[6] == "0";
        clean += ok;
        report.Check(ok, "the real program closed " + words[3].toStdString() + " s into " +
                             words[1].toStdString() + ": " + line.toStdString());
    }
    report.Check(hung == 0, "the real program never hung after Alt+F4");
    report.Check(runs > 0, "the real program ran under the virtual X server");
    report.Check(busy > 0, "some runs of the real program were closed while still walking");
    report.Figure("real program runs closed by Alt+F4", double(runs));
    for (const auto& [mode, count] : byMode)
        report.Figure("real program runs closed during " + mode, double(count));
    report.Figure("real program runs that needed more than one Alt+F4", double(closedTwice));
    report.Figure("real program runs still walking when closed", double(busy));
    report.Figure("real program runs that ended with exit code 0", double(clean));
    report.Figure("real program runs that hung", double(hung));
    report.Figure("real program runs whose window never showed", double(noWindow));
    report.Figure("leaks not counted in the real program",
                  std::string("libdbus-1 (one block, also when closed idle)"));
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && std::string_view(argv[1]) == "--close-during")
        return testing::RunClosingScenario(argc, argv);
    QCoreApplication app(argc, argv);
    stress::StressReport report("window_close");
    std::mt19937 random(20261222);
    CloseInChildren(report, random);
    CloseTheRealProgram(report, random());
    return report.ExitCode();
}
