// A btrfs of a test's own: an image file made with mkfs.btrfs (btrfs-progs) and mounted through a
// loop device in a private mount namespace, as root; the mount, and with it the loop device, goes
// with the process. For a child process of its own (child_process.h), as private_tmpfs.h.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/private_tmpfs.h"

extern char** environ;

namespace tarvel::testing {

// Runs a program found on the PATH, its output thrown away; true when it ended with status 0.
inline bool RunQuietly(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// In a private mount namespace, as root: makes a btrfs of that many bytes in the image file and
// mounts it on the folder; gives why not.
inline bool MountBtrfs(const std::string& image, const std::string& folder, uint64_t bytes,
                       std::string& why)
{
    if (::geteuid() != 0) {
        why = "only root may mount a file system image";
        return false;
    }
    if (!RunQuietly({"mkfs.btrfs", "--version"})) {
        why = "no mkfs.btrfs here (the btrfs-progs package)";
        return false;
    }
    const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool sized = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(bytes)) == 0;
    if (fd >= 0) ::close(fd);
    if (!sized || !RunQuietly({"mkfs.btrfs", "-q", "-f", image})) {
        why = "mkfs.btrfs could not make the image";
        return false;
    }
    if (!RunQuietly({"mount", "-o", "loop", image, folder})) {
        why = "the image cannot be mounted through a loop device here";
        return false;
    }
    return true;
}

// Both: the private namespace, then the btrfs.
inline bool MountPrivateBtrfs(const std::string& image, const std::string& folder, uint64_t bytes,
                              std::string& why)
{
    if (::geteuid() != 0) {
        why = "only root may mount a file system image";
        return false;
    }
    return EnterPrivateMounts(why) && MountBtrfs(image, folder, bytes, why);
}

}  // namespace tarvel::testing
