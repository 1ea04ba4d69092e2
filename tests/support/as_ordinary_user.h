// Runs a check as an ordinary user. Root reads any folder whatever its permissions, so as root
// the check runs in a child process that has given up root for the "nobody" user (or for any
// user and groups, by number: the kernel needs no account for them); a test of what cannot be read
// then means the same as root (in CI) as for a user. Root cannot give it up everywhere (in a user
// namespace that maps only its own user, "nobody" is no user at all): a test that needs it skips
// there, asking MayBecomeOrdinaryUser first.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace tarvel::testing {

constexpr uid_t kNobody = 65534;

// As root only: the check as that user, with that group and those supplementary groups.
inline bool AsUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups,
                   const std::function<bool()>& check)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const bool dropped = ::setgroups(groups.size(), groups.data()) == 0 &&
                             ::setresgid(gid, gid, gid) == 0 && ::setresuid(uid, uid, uid) == 0;
        ::_exit(dropped && check() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

inline bool AsOrdinaryUser(const std::function<bool()>& check)
{
    if (::geteuid() != 0) return check();
    return AsUser(kNobody, kNobody, {}, check);
}

inline bool MayBecomeOrdinaryUser()
{
    return AsOrdinaryUser([] { return true; });
}

constexpr char kNoOrdinaryUser[] = "root here cannot become an ordinary user";

}  // namespace tarvel::testing
