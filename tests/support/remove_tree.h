// Removes a folder tree through descriptors relative to each folder, so that a tree deeper than
// PATH_MAX, which no full path reaches, goes as well.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarvel::testing {

// Everything inside the open folder; the descriptor stays open. False when anything stayed.
inline bool RemoveContents(int folderFd)
{
    std::vector<std::string> names;
    const int listFd = ::dup(folderFd);
    if (listFd < 0) return false;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return false;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    bool all = true;
    for (const std::string& name : names) {
        struct stat st;
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
        if (S_ISDIR(st.st_mode)) {
            const int fd =
                ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                all = false;
                continue;
            }
            all &= RemoveContents(fd);
            ::close(fd);
            all &= ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) == 0;
        } else {
            all &= ::unlinkat(folderFd, name.c_str(), 0) == 0;
        }
    }
    return all;
}

// The folder and everything in it.
inline bool RemoveTree(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool all = RemoveContents(fd);
    ::close(fd);
    return all && ::rmdir(path.c_str()) == 0;
}

}  // namespace tarvel::testing
