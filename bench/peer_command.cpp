/*
 * Runs shell command lines through /bin/sh and takes from them a wall-clock time, a first line of
 * output or a plain success. RunPeer spawns the shell itself and reaps it, so its clock spans
 * start, run and exit; the other two go through system and popen, untimed.
 */
#include "bench/peer_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace tarvel::bench {

std::string ShellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) {
        // Within single quotes the shell takes all but the quote literally, so a quote closes the
        // string, adds an escaped one and reopens it: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

bool RunQuietly(const std::string& commandLine)
{
    return std::system((commandLine + " >/dev/null 2>&1").c_str()) == 0;
}

std::string FirstLineOf(const std::string& commandLine)
{
    std::string line;
    if (std::FILE* pipe = ::popen((commandLine + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        if (std::fgets(buffer, sizeof buffer, pipe)) line = buffer;
        ::pclose(pipe);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    return line;
}

double RunPeer(const std::string& commandLine, int highestGoodExit)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard error is left alone, so a failing peer's message still shows.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"/bin/sh", "-c", commandLine.c_str(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int error =
        posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start: " + commandLine);
    int status = 0;
    // A signal can interrupt the wait, which is then taken up again.
    while (::waitpid(pid, &status, 0) < 0) {
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Death by a signal fails whatever highestGoodExit is.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > highestGoodExit)
        throw std::runtime_error("failed: " + commandLine);
    return seconds;
}

}  // namespace tarvel::bench
