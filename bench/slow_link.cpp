/*
 * Runs the slow file system as a child process and ties its mount to the object's life. The
 * constructor has Mount start the server and wait until the mount shows; an empty result means
 * served, and other text is kept as the reason in unavailable_. It then times one stat against the
 * delay asked for. server_ carries the state between the steps: above 0 it is a child still to be
 * ended and reaped, which Unmount does before it removes the folder and the log.
 */
#include "bench/slow_link.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "bench/peer_command.h"

extern char** environ;

namespace tarvel::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kMountTimeout = std::chrono::seconds(10);
// A server waiting in a stalled call ends when the call returns.
constexpr auto kEndTimeout = std::chrono::seconds(10);

// Gives 0 when the stat fails. On a mounted link the stat also costs one wait, which the
// constructor uses as its probe.
dev_t DeviceOf(const std::string& path)
{
    struct stat status = {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_dev : 0;
}

std::string FirstLineOfFile(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// True when the child ended within the time.
bool EndsWithin(pid_t child, Clock::duration timeout)
{
    // waitpid has no timeout of its own, so it is polled every 10 ms. Success also reaps the
    // child, after which its pid must not be signalled again; on false it is still unreaped and
    // may be killed.
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (::waitpid(child, nullptr, WNOHANG) == child) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

SlowLink::SlowLink(const std::string& server, const std::string& source,
                   const std::string& mountPoint, double delayMilliseconds)
    : mountPoint_(mountPoint)
{
    unavailable_ = Mount(server, source, delayMilliseconds);
    if (!unavailable_.empty()) return;
    // The link must wait as asked, or its figures would be of another disk.
    const auto start = Clock::now();
    DeviceOf(mountPoint_);
    if (Clock::now() - start < std::chrono::duration<double, std::milli>(delayMilliseconds)) {
        // A constructor that throws gets no destructor call, so the server and its folder are
        // taken down here first.
        Unmount();
        throw std::runtime_error("the slow link answers faster than its delay");
    }
}

SlowLink::~SlowLink() { Unmount(); }

void SlowLink::Unmount()
{
    if (server_ > 0) {
        ::kill(server_, SIGTERM);
        if (!EndsWithin(server_, kEndTimeout)) {
            ::kill(server_, SIGKILL);  // its mount goes with it (auto_unmount)
            ::waitpid(server_, nullptr, 0);
        }
        server_ = -1;
    }
    ::rmdir(mountPoint_.c_str());
    std::remove((mountPoint_ + ".log").c_str());
}

std::string SlowLink::Mount(const std::string& server, const std::string& source,
                            double delayMilliseconds)
{
    if (server.empty()) return "the bench was built without libfuse3 (libfuse3-dev)";
    if (::access("/dev/fuse", F_OK) != 0) return "no /dev/fuse here";
    if (!RunQuietly("command -v fusermount3")) return "no fusermount3 here (the fuse3 package)";
    ::mkdir(mountPoint_.c_str(), 0755);
    // Taken before the server starts: a mounted file system has a device number of its own, so a
    // change from this one shows that the mount is up.
    const dev_t unmounted = DeviceOf(mountPoint_);
    const std::string log = mountPoint_ + ".log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Stdout is opened on the log first and stderr then duplicated from it, so both land in one
    // file, whose first line becomes the reason if the server ends early.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const std::string delay = std::to_string(delayMilliseconds);
    const char* argv[] = {server.c_str(), delay.c_str(), source.c_str(), mountPoint_.c_str(),
                          nullptr};
    const int error =
        posix_spawn(&server_, server.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        server_ = -1;
        return "the slow file system could not be started";
    }
    const auto deadline = Clock::now() + kMountTimeout;
    while (Clock::now() < deadline) {
        if (::waitpid(server_, nullptr, WNOHANG) == server_) {
            // The child is already reaped here; forgetting its pid keeps Unmount from signalling a
            // process that has since been given the same number.
            server_ = -1;
            return "FUSE could not be mounted here: " + FirstLineOfFile(log);
        }
        if (DeviceOf(mountPoint_) != unmounted) return "";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The server may still be running at this point. server_ keeps its pid, so the destructor ends
    // it.
    return "the slow file system was not mounted within 10 s";
}

}  // namespace tarvel::bench
