// The program itself as it starts, the tarvel program built beside this test program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/qt/desktop.h"
#include "support/case_names.h"
#include "support/child_process.h"
#include "support/system_call_faults.h"

extern char** environ;

namespace tarvel::testing {
namespace {

std::string ProgramPath()
{
    char self[4096];
    const ssize_t size = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (size <= 0) return {};
    const std::string tests(self, static_cast<size_t>(size));
    return tests.substr(0, tests.rfind('/')) + "/../src/tarvel";
}

// This process's environment with the variables given set to their value, or removed where the
// value is nothing.
std::vector<std::string>
EnvironmentWith(const std::map<std::string, std::optional<std::string>>& changes)
{
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        if (!changes.contains(entry.substr(0, entry.find('=')))) variables.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (value) variables.push_back(name + "=" + *value);
    return variables;
}

// None of the variables that name a desktop.
const std::map<std::string, std::optional<std::string>> kNoDesktop = {
    {"DISPLAY", std::nullopt},
    {"WAYLAND_DISPLAY", std::nullopt},
    {"QT_QPA_PLATFORM", std::nullopt}};

struct Ended {
    bool exited = false;  // by itself, not by a signal nor killed for taking too long
    int status = -1;
    std::string out;
    std::string err;
};

// How to start a program, and how long to wait for it to end.
struct Start {
    std::vector<std::string> arguments = {};
    std::vector<std::string> environment = EnvironmentWith({});
    const char* standardOutput = nullptr;      // a file to write to, in place of `out`
    std::vector<SystemCallFault> faults = {};  // system calls it cannot make
    int seconds = 30;
    std::string program = ProgramPath();
};

// Runs the program as told, its streams into `out` and `err`, and kills it when it has not ended
// in the time given.
Ended RunProgram(const Start& start)
{
    std::vector<std::string> argumentTexts = {start.program};
    argumentTexts.insert(argumentTexts.end(), start.arguments.begin(), start.arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argumentTexts) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environmentTexts = start.environment;
    std::vector<char*> envp;
    for (std::string& variable : environmentTexts) envp.push_back(variable.data());
    envp.push_back(nullptr);

    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        const int output = start.standardOutput ? ::open(start.standardOutput, O_WRONLY) : out[1];
        ::dup2(output, STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        if (!start.faults.empty() && !FailSystemCalls(start.faults)) ::_exit(126);
        ::execve(start.program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    Ended ended;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(start.seconds);
    pollfd streams[] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[] = {&ended.out, &ended.err};
    for (int open = 2; open > 0 && child > 0;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(streams, 2, static_cast<int>(left.count())) == 0) break;
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || !streams[i].revents) continue;
            char block[4096];
            const ssize_t got = ::read(streams[i].fd, block, sizeof block);
            if (got > 0) {
                texts[i]->append(block, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                streams[i].fd = -1;
                --open;
            }
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    if (child <= 0) return ended;
    // Its streams close as it exits, a moment before it can be waited for.
    int status = 0;
    pid_t waited = 0;
    while ((waited = ::waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (waited != child) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return ended;
    }
    ended.exited = WIFEXITED(status);
    ended.status = ended.exited ? WEXITSTATUS(status) : -WTERMSIG(status);
    return ended;
}

size_t LineCount(const std::string& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

size_t WidestLine(const std::string& text)
{
    size_t widest = 0;
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        widest = std::max(widest, end - start);
    }
    return widest;
}

// Whether the process ignores the signal, as its status in /proc says.
bool Ignores(pid_t process, int signal)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (!line.starts_with("SigIgn:")) continue;
        const unsigned long long ignored = std::strtoull(line.c_str() + 7, nullptr, 16);
        return (ignored >> (signal - 1)) & 1;
    }
    return false;
}

// A file-size limit must fail the write that passes it, which a save then tells, and not kill the
// program.
TEST(ProgramStart, TheProgramIgnoresTheSignalOfAFileSizeLimit)
{
    const std::string program = ProgramPath();
    ASSERT_EQ(::access(program.c_str(), X_OK), 0) << "no program at " << program;
    std::vector<std::string> variables = EnvironmentWith({{"QT_QPA_PLATFORM", "offscreen"}});
    std::vector<char*> environment;
    for (std::string& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);
    char name[] = "tarvel";
    char* arguments[] = {name, nullptr};

    // The write end goes at the exec, once the child is the program.
    int started[2];
    ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_DFL);  // an ignored signal stays ignored across the exec
        ::execve(program.c_str(), arguments, environment.data());
        ::_exit(127);
    }
    ::close(started[1]);
    char byte;
    while (::read(started[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(started[0]);
    // The program ignores it from its first steps on, or never.
    bool ignored = false;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ignored && std::chrono::steady_clock::now() < deadline &&
           ::waitpid(child, &status, WNOHANG) == 0) {
        ignored = Ignores(child, SIGXFSZ);
        if (!ignored) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(ignored);
}

// On a terminal, with no desktop: the two answers a packaged program gives, on standard output.
TEST(ProgramCommandLine, AnswersVersionAndHelpOnStandardOutputWithoutADesktop)
{
    const std::vector<std::string> environment = EnvironmentWith(kNoDesktop);
    const Ended version = RunProgram({.arguments = {"--version"}, .environment = environment});
    EXPECT_TRUE(version.exited);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tarvel " TARVEL_VERSION "\n");
    EXPECT_EQ(version.err, "");

    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"--version", "--help"}}) {
        const Ended help = RunProgram({.arguments = arguments, .environment = environment});
        EXPECT_TRUE(help.exited);
        EXPECT_EQ(help.status, 0);
        EXPECT_TRUE(help.out.starts_with("Usage: tarvel [--help | --version]\n")) << help.out;
        EXPECT_NE(help.out.find("man tarvel"), std::string::npos) << help.out;
        EXPECT_LE(LineCount(help.out), 24u) << "more than a screen";
        EXPECT_LE(WidestLine(help.out), 80u);
        EXPECT_EQ(help.err, "");
    }
}

// An answer that could not be given is a failure, not a success.
TEST(ProgramCommandLine, SaysSoWhenStandardOutputCannotBeWritten)
{
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    for (const char* argument : {"--version", "--help"}) {
        const Ended ended = RunProgram({.arguments = {argument},
                                        .environment = EnvironmentWith(kNoDesktop),
                                        .standardOutput = "/dev/full"});
        EXPECT_TRUE(ended.exited) << argument;
        EXPECT_EQ(ended.status, 1) << argument;
        EXPECT_NE(ended.err.find("standard output"), std::string::npos) << ended.err;
    }
}

struct RefusedCase {
    std::string what;
    std::vector<std::string> arguments;
    std::string shown;  // how the refused argument appears in the message
    friend void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.what; }
};

class RefusedArgumentTest : public ::testing::TestWithParam<RefusedCase> {};

// The window keeps no command line, Qt's own options included: any argument but the two is refused
// in one line, before a desktop is looked for, and a terminal is never sent its control bytes.
TEST_P(RefusedArgumentTest, IsRefusedInOneLineWithStatusTwo)
{
    const RefusedCase& refused = GetParam();
    const Ended ended =
        RunProgram({.arguments = refused.arguments,
                    .environment = EnvironmentWith({{"QT_QPA_PLATFORM", "offscreen"}})});
    EXPECT_TRUE(ended.exited);
    EXPECT_EQ(ended.status, 2);
    EXPECT_EQ(ended.out, "");
    EXPECT_EQ(LineCount(ended.err), 1u) << ended.err;
    EXPECT_TRUE(ended.err.starts_with("tarvel: unknown argument \"" + refused.shown + "\""))
        << ended.err;
    EXPECT_EQ(ended.err.find('\x1b'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    ProgramCommandLine, RefusedArgumentTest,
    ::testing::Values(RefusedCase{"a catalogue", {"disk.TV"}, "disk.TV"},
                      RefusedCase{"a short option", {"-h"}, "-h"},
                      RefusedCase{"another letter case", {"--Help"}, "--Help"},
                      RefusedCase{"Qt's platform option", {"-platform", "offscreen"}, "-platform"},
                      RefusedCase{"an argument after help", {"--help", "extra"}, "extra"},
                      RefusedCase{"an empty argument", {""}, ""},
                      RefusedCase{"accented letters", {"caf\xc3\xa9"}, "caf\xc3\xa9"},
                      RefusedCase{
                          "a terminal's escape", {"\x1b]0;owned\x07"}, "\\x1b]0;owned\\x07"},
                      RefusedCase{"bytes that are not UTF-8", {"\xff\\"}, "\\xff\\x5c"}),
    kCaseNameOfWhat);

struct NoDesktopCase {
    std::string what;
    std::map<std::string, std::optional<std::string>> environment;
    friend void PrintTo(const NoDesktopCase& c, std::ostream* out) { *out << c.what; }
};

class NoDesktopTest : public ::testing::TestWithParam<NoDesktopCase> {};

// Qt would abort with its own lines when its platform cannot start: the program says, in its one
// line, that it needs a desktop, and nothing else.
TEST_P(NoDesktopTest, SaysItNeedsADesktopAndEndsWithStatusOne)
{
    auto environment = kNoDesktop;
    for (const auto& [name, value] : GetParam().environment) environment[name] = value;
    const Ended ended = RunProgram({.environment = EnvironmentWith(environment)});
    EXPECT_TRUE(ended.exited) << "ended by signal " << -ended.status;
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.out, "");
    EXPECT_EQ(ended.err, std::string(view::kNoDesktopMessage) + "\n");
}

// An X display and a Wayland socket that nothing serves.
std::string UnservedDisplay()
{
    for (int number = 987;; ++number) {
        struct stat socket;
        if (::stat(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), &socket) != 0)
            return ":" + std::to_string(number);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ProgramStart, NoDesktopTest,
    ::testing::Values(
        NoDesktopCase{"none named", {}},
        NoDesktopCase{"xcb without an X server",
                      {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", UnservedDisplay()}}},
        NoDesktopCase{"a display without an X server", {{"DISPLAY", UnservedDisplay()}}},
        NoDesktopCase{
            "a Wayland socket that is not there",
            {{"WAYLAND_DISPLAY", "tarvel-no-such-socket"}, {"XDG_RUNTIME_DIR", "/nonexistent"}}},
        NoDesktopCase{"a platform Qt does not have", {{"QT_QPA_PLATFORM", "no-such-platform"}}}),
    kCaseNameOfWhat);

// The flags glibc's fork() passes to clone(); a thread is made with other flags, or with clone3.
constexpr uint64_t kForkFlags = CLONE_CHILD_SETTID | CLONE_CHILD_CLEARTID | SIGCHLD;

// Where no process can be made to try the platform in, the program goes on without the check:
// the window still opens.
TEST(ProgramStart, OpensTheWindowWhereNoProcessCanBeMadeToTryThePlatform)
{
    const std::vector<SystemCallFault> noFork = {{SYS_clone, EAGAIN, 0, kForkFlags}};
    const std::optional<std::string> forked = InChildProcess([&] {
        if (!FailSystemCalls(noFork)) return std::string("no filter");
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        return std::string(child < 0 && errno == EAGAIN ? "refused" : "forked");
    });
    ASSERT_EQ(forked, "refused") << "the filter does not stop fork(); this test would show nothing";

    const Ended window =
        RunProgram({.environment = EnvironmentWith({{"QT_QPA_PLATFORM", "offscreen"}}),
                    .faults = noFork,
                    .seconds = 3});
    EXPECT_FALSE(window.exited) << "status " << window.status << ": " << window.err;
    EXPECT_EQ(window.err.find(view::kNoDesktopMessage), std::string::npos);
}

}  // namespace
}  // namespace tarvel::testing
