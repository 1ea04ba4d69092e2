// A file's access ACL as the kernel keeps it (the system.posix_acl_access attribute): set from a
// list of entries and read back as bytes, so that a test can give a file an ACL and see that a
// save kept it, with no ACL tool.
#pragma once

#include <sys/xattr.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarvel::testing {

// The entry kinds and the id of the entries that name no one, as the kernel numbers them.
enum AclTag : uint16_t {
    kAclOwner = 0x01,
    kAclUser = 0x02,
    kAclGroupOwner = 0x04,
    kAclGroup = 0x08,
    kAclMask = 0x10,
    kAclOther = 0x20
};
constexpr uint32_t kAclNoId = 0xFFFFFFFF;

struct AclEntry {
    AclTag tag;
    uint16_t permissions;  // 4 read, 2 write, 1 execute
    uint32_t id = kAclNoId;
};

// The attribute's bytes: a version, then each entry, little-endian; the kernel wants the entries
// in the order of their tags, then of their ids.
inline std::string AclBytes(const std::vector<AclEntry>& entries)
{
    std::string bytes;
    const auto put = [&](uint64_t value, int size) {
        for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const AclEntry& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return bytes;
}

// False where the file system keeps no ACLs.
inline bool SetAcl(const std::string& path, const std::vector<AclEntry>& entries,
                   const char* which = "system.posix_acl_access")
{
    const std::string bytes = AclBytes(entries);
    return ::setxattr(path.c_str(), which, bytes.data(), bytes.size(), 0) == 0;
}

// Empty when the file has none.
inline std::string AccessAclOf(const std::string& path)
{
    char bytes[1024];
    const ssize_t size = ::getxattr(path.c_str(), "system.posix_acl_access", bytes, sizeof bytes);
    return size > 0 ? std::string(bytes, static_cast<size_t>(size)) : std::string();
}

}  // namespace tarvel::testing
