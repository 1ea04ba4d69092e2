// A slow link of the benchmark's own: a read-only FUSE file system that passes a real folder
// through and waits a fixed time in every lookup (and stat), every open and every listing, as a
// NAS share or a USB 2 stick does, and as a network drive that stalls does when the wait is long.
//
//   tarvel_slow_fs DELAY_MS SOURCE MOUNTPOINT   serves SOURCE at MOUNTPOINT until SIGTERM
//
// Nothing is cached by the kernel (entries and attributes expire at once, no listing is kept),
// so that every run pays the link again, and a path walked from the root looks up every folder
// on its way, as on a share that checks each name with its server. Requests are served by many
// threads, so that many reads in flight overlap their waits as they would on a real link.
#define FUSE_USE_VERSION 312
#include <fuse3/fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Enough threads that the file system is never what the walkers wait on: the bench's peers run
// up to 64 reads at once.
constexpr unsigned kMaxThreads = 256;

struct Served {
    int source = -1;  // the real folder, opened once
    std::chrono::microseconds delay{0};
};

Served served;

void Wait() { std::this_thread::sleep_for(served.delay); }

// FUSE paths start with "/"; the real one is relative to the source folder.
const char* Relative(const char* path) { return path[1] ? path + 1 : "."; }

int Failed() { return -errno; }

void* Init(fuse_conn_info* connection, fuse_config* config)
{
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->use_ino = 1;
    // A listing gives names and types only: each entry is looked up on its own, as it is asked.
    connection->want &= ~static_cast<unsigned>(FUSE_CAP_READDIRPLUS);
    return nullptr;
}

int GetAttr(const char* path, struct stat* status, fuse_file_info*)
{
    Wait();
    return ::fstatat(served.source, Relative(path), status, AT_SYMLINK_NOFOLLOW) == 0 ? 0
                                                                                      : Failed();
}

int ReadLink(const char* path, char* buffer, size_t size)
{
    const ssize_t length = ::readlinkat(served.source, Relative(path), buffer, size - 1);
    if (length < 0) return Failed();
    buffer[length] = 0;
    return 0;
}

int OpenDir(const char* path, fuse_file_info* file)
{
    Wait();
    const int fd =
        ::openat(served.source, Relative(path), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Failed();
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        const int error = errno;
        ::close(fd);
        return -error;
    }
    file->fh = reinterpret_cast<uintptr_t>(folder);
    return 0;
}

// The whole listing in one call (offsets of 0): the library keeps it for the kernel's later
// requests, so a listing waits once.
int ReadDir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* file,
            fuse_readdir_flags)
{
    Wait();
    DIR* folder = reinterpret_cast<DIR*>(file->fh);
    ::rewinddir(folder);
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        struct stat status = {};
        status.st_ino = entry->d_ino;
        status.st_mode = DTTOIF(entry->d_type);
        if (fill(buffer, entry->d_name, &status, 0, static_cast<fuse_fill_dir_flags>(0)) != 0)
            return -ENOMEM;
    }
    return errno ? Failed() : 0;
}

int ReleaseDir(const char*, fuse_file_info* file)
{
    ::closedir(reinterpret_cast<DIR*>(file->fh));
    return 0;
}

int Open(const char* path, fuse_file_info* file)
{
    if ((file->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
    Wait();
    const int fd = ::openat(served.source, Relative(path), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Failed();
    file->fh = static_cast<uint64_t>(fd);
    return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file)
{
    const ssize_t read = ::pread(static_cast<int>(file->fh), buffer, size, offset);
    return read < 0 ? Failed() : static_cast<int>(read);
}

int Release(const char*, fuse_file_info* file)
{
    ::close(static_cast<int>(file->fh));
    return 0;
}

int StatFs(const char*, struct statvfs* status)
{
    return ::fstatvfs(served.source, status) == 0 ? 0 : Failed();
}

fuse_operations Operations()
{
    fuse_operations operations{};
    operations.init = Init;
    operations.getattr = GetAttr;
    operations.readlink = ReadLink;
    operations.opendir = OpenDir;
    operations.readdir = ReadDir;
    operations.releasedir = ReleaseDir;
    operations.open = Open;
    operations.read = Read;
    operations.release = Release;
    operations.statfs = StatFs;
    return operations;
}

int Serve(const char* mountPoint)
{
    // Unmounted even when the process is killed, and ended when the bench that started it ends.
    char program[] = "tarvel_slow_fs";
    char option[] = "-o";
    char options[] = "ro,auto_unmount,fsname=tarvel-slow-link,subtype=tarvel-slow-link";
    char* argv[] = {program, option, options, nullptr};
    fuse_args args = FUSE_ARGS_INIT(3, argv);
    const fuse_operations operations = Operations();
    fuse* fs = fuse_new(&args, &operations, sizeof operations, nullptr);
    if (!fs) return 1;
    int status = 1;
    if (fuse_mount(fs, mountPoint) == 0) {
        if (fuse_set_signal_handlers(fuse_get_session(fs)) == 0) {
            fuse_loop_config* loop = fuse_loop_cfg_create();
            fuse_loop_cfg_set_max_threads(loop, kMaxThreads);
            fuse_loop_cfg_set_idle_threads(loop, kMaxThreads);
            status = fuse_loop_mt(fs, loop) == 0 ? 0 : 1;
            fuse_loop_cfg_destroy(loop);
            fuse_remove_signal_handlers(fuse_get_session(fs));
        }
        fuse_unmount(fs);
    }
    fuse_destroy(fs);
    return status;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DELAY_MS SOURCE MOUNTPOINT\n", argv[0]);
        return 2;
    }
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    served.delay = std::chrono::microseconds(std::llround(std::atof(argv[1]) * 1000));
    served.source = ::open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (served.source < 0) {
        std::perror(argv[2]);
        return 1;
    }
    return Serve(argv[3]);
}
