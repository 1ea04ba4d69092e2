// Runs a check as an ordinary user. Root reads any folder whatever its permissions, so as root
// the check runs in a child process that has given up root for the "nobody" user; a test of what
// cannot be read then means the same as root (in CI) as for a user. Root cannot give it up
// everywhere (in a user namespace that maps only its own user, "nobody" is no user at all): a test
// that needs it skips there, asking MayBecomeOrdinaryUser first.
#pragma once

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvel::testing {

inline bool AsOrdinaryUser(const std::function<bool()>& check)
{
    if (::geteuid() != 0) return check();
    const pid_t child = ::fork();
    if (child == 0) {
        const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
        ::_exit(dropped && check() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

inline bool MayBecomeOrdinaryUser()
{
    return AsOrdinaryUser([] { return true; });
}

constexpr char kNoOrdinaryUser[] = "root here cannot become an ordinary user";

}  // namespace tarvel::testing
