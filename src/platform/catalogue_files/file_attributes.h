// What a replacing file takes from the file it replaces before any of its content is written, so
// that the replacement is whose the old file was and shows its content to no one the old file did
// not: its owner and group, its permission bits and its access ACL (or the lack of one, where the
// folder's default ACL gave the new file one).
//
// The ACL is copied as the kernel keeps it, the system.posix_acl_access extended attribute, byte
// for byte: nothing in it needs reading, so no ACL library is needed for it.
#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace tarvel::platform {

// Gives the file open on `to` the attributes of the file open on `from`, which `old` describes.
// 0, or the error number of the first that could not be given (a user may not give a file to
// another user, nor to a group of which the user is no member): the file is then no replacement.
int32_t GiveAttributes(int from, const struct stat& old, int to);

}  // namespace tarvel::platform
