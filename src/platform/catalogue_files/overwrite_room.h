// What writing a file over in place takes from its disk. Most file systems write the new bytes
// into the file's own blocks; a copy-on-write one (btrfs, bcachefs, ZFS), or any file whose blocks
// it shares with another file (a reflinked copy), writes them to new blocks and frees the old
// ones only afterwards, so the overwrite needs free room for the new content while the old still
// takes its own. A reservation (fallocate) sets none aside for that.
#pragma once

#include <cstdint>

namespace tarvel::platform {

struct OverwriteRoom {
    bool needsNewRoom = false;  // blocks written over take new room on the disk
    uint64_t freeBytes = 0;     // the room free for the user, where they do
};

// The file system and the blocks of the file open on fd.
OverwriteRoom RoomToOverwrite(int fd);

// Whether any block of the file open on fd is shared with another file; false where the file
// system cannot tell.
bool HasSharedBlocks(int fd);

}  // namespace tarvel::platform
