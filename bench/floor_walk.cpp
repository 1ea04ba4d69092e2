// The floor for a folder walk: the least a program can do to visit every folder of a tree.
// Each folder is opened relative to its parent (openat, fdopendir) and read once with readdir;
// an entry's type comes from d_type alone (no stat, no sort, no change of directory, no path
// strings). Symbolic links are not followed, as Tarvel's listers do not follow them.
//
//   tarvel_floor_walk folders DIR   prints the number of folders below DIR
//   tarvel_floor_walk files DIR     prints the number of regular files below DIR
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

struct Counts {
    long folders = 0;
    long files = 0;
};

bool IsDots(const char* name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Walks the folder open on fd, then closes it.
void Walk(int fd, Counts& counts)
{
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type == DT_REG) {
            ++counts.files;
        } else if (entry->d_type == DT_DIR && !IsDots(entry->d_name)) {
            ++counts.folders;
            const int child = ::openat(::dirfd(dir), entry->d_name,
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) Walk(child, counts);
        }
    }
    ::closedir(dir);
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 3 || (std::strcmp(argv[1], "folders") != 0 && std::strcmp(argv[1], "files") != 0)) {
        std::fprintf(stderr, "usage: %s folders|files DIR\n", argv[0]);
        return 2;
    }
    const int fd = ::open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[2]);
        return 1;
    }
    Counts counts;
    Walk(fd, counts);
    std::printf("%ld\n", std::strcmp(argv[1], "folders") == 0 ? counts.folders : counts.files);
    return 0;
}
