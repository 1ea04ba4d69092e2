// The program itself as it starts, the tarvel program built beside this test program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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
    std::vector<std::string> variables = {"QT_QPA_PLATFORM=offscreen"};
    for (char** variable = environ; *variable; ++variable) variables.emplace_back(*variable);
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

}  // namespace
}  // namespace tarvel::testing
