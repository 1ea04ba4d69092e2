/*
 * Turns a mount table's text into the list of mounts, the set of mount points and the list of
 * drive roots. Reading and parsing are separate, so text from a file and text handed in take the
 * same path: lines are cut into fields, the mount point and type are unescaped, and the sets are
 * built from the mounts kept. Parse only adds to the members, so it must run once on each table.
 */
#include "platform/disk_reading/mount_table.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace tarvel::platform {
namespace {

// The whole file, read to its end: files under /proc report no size, so no size is asked for.
bool ReadWholeFile(const std::string& path, std::string& out)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    std::array<char, 16384> chunk;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n > 0) {
            out.append(chunk.data(), static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

// The fields of one line, split at single spaces (the table escapes the spaces inside a field).
std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (start <= line.size()) {
        const size_t end = line.find(' ', start);
        const size_t stop = end == std::string_view::npos ? line.size() : end;
        if (stop > start) fields.push_back(line.substr(start, stop - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return fields;
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

}  // namespace

MountTable::MountTable() : MountTable(std::string(kDefaultPath)) {}

MountTable::MountTable(const std::string& path)
{
    std::string text;
    // A read that fails midway may leave part of the table; it is dropped, and the table then
    // holds the root "/" alone.
    if (!ReadWholeFile(path, text)) text.clear();
    Parse(text);
}

MountTable MountTable::FromText(std::string_view text)
{
    // The default constructor would already have parsed the machine's own table, and this text
    // would be added to it.
    MountTable table{Unread{}};
    table.Parse(text);
    return table;
}

std::string MountTable::DecodeField(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // An escape needs three octal digits after the backslash, else the backslash is kept as it
        // stands: "\040" gives 0*64 + 4*8 + 0 = 32, a space.
        if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) &&
            IsOctal(field[i + 2]) && IsOctal(field[i + 3])) {
            const int value =
                (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            out += static_cast<char>(static_cast<unsigned char>(value & 0xFF));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

bool MountTable::IsPseudoFileSystem(std::string_view type)
{
    static const std::unordered_set<std::string_view> pseudo = {
        // The kernel's views of itself.
        "proc",
        "sysfs",
        "cgroup",
        "cgroup2",
        "devpts",
        "devtmpfs",
        "mqueue",
        "tracefs",
        "debugfs",
        "securityfs",
        "pstore",
        "bpf",
        "configfs",
        "fusectl",
        "hugetlbfs",
        "autofs",
        "binfmt_misc",
        "efivarfs",
        "rpc_pipefs",
        "nsfs",
        "selinuxfs",
        "sockfs",
        "pipefs",
        "anon_inodefs",
        "nfsd",
        "rootfs",
        // Memory, gone at power-off.
        "tmpfs",
        "ramfs",
        // Layers and images the system mounts for its own packages and containers.
        "overlay",
        "squashfs",
        "fuse.snapfuse",
        "fuse.lxcfs",
        "fuse.portal",
    };
    return pseudo.count(type) != 0;
}

void MountTable::Parse(std::string_view text)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::vector<std::string_view> fields = SplitFields(text.substr(start, end - start));
        start = end + 1;

        // id, parent id, major:minor, root, mount point, options, optional fields..., "-",
        // type, source, super options.
        if (fields.size() < 8) continue;
        // The optional fields vary in number, so the type is found from the "-": with none it is
        // at 6 and the type at 7, with one at 7 and 8.
        size_t separator = 6;
        while (separator < fields.size() && fields[separator] != "-") ++separator;
        if (separator + 1 >= fields.size()) continue;
        // Unescaped only after the split, so that a space in a folder's name does not cut the
        // field.
        std::string point = DecodeField(fields[4]);
        if (point.empty() || point.front() != '/') continue;
        mounts_.push_back({std::move(point), DecodeField(fields[separator + 1])});
    }

    // The root comes first whatever its type, even when no line could be used.
    driveRoots_.push_back("/");
    std::unordered_set<std::string> listed = {"/"};
    for (const Mount& mount : mounts_) {
        mountPoints_.insert(mount.point);
        if (IsPseudoFileSystem(mount.type)) continue;
        // Marked as listed only after the type check, so a point with an autofs line and then a
        // disk's line is still listed, once.
        if (listed.insert(mount.point).second) driveRoots_.push_back(mount.point);
    }
}

}  // namespace tarvel::platform
