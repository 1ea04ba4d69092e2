// Runs a step in a child process of its own, for what a test must not do to its own process (a
// file-size limit, failing system calls, a private mount) or cannot be sure will end (an open that
// may block): the child's result comes back as text, and a child that does not end in time is
// killed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace tarvel::testing {

// What the step gave, or nothing when the child did not end by itself within the seconds given.
inline std::optional<std::string> InChildProcess(const std::function<std::string()>& step,
                                                 int seconds = 60)
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        const std::string result = step();
        for (size_t done = 0; done < result.size();) {
            const ssize_t written = ::write(out[1], result.data() + done, result.size() - done);
            if (written <= 0) ::_exit(1);
            done += static_cast<size_t>(written);
        }
        ::_exit(0);
    }
    ::close(out[1]);
    if (child < 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string result;
    bool ended = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{out[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0) break;
        char block[4096];
        const ssize_t got = ::read(out[0], block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ended = got == 0;
            break;
        }
        result.append(block, static_cast<size_t>(got));
    }
    ::close(out[0]);
    if (!ended) ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return result;
}

}  // namespace tarvel::testing
