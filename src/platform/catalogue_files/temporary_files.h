// The temporary file a save writes beside its target before the file takes the target's place.
//
//   CreateTemporaryBeside(target) -> the target's attributes given to it (file_attributes.h)
//   -> RemoveLeftTemporaries(target) -> the save writes and syncs it -> NameUnnamed (an unnamed
//   one) -> the rename over the target; or DiscardTemporary at any step
//
// Where the file system allows, the file has no name until it is complete, so that a process
// killed mid-save leaves nothing behind; elsewhere it is a hidden file named after the target
// (".NAME.1a2b3c4d.tmp"). A save holds a lock on its temporary file from its creation until it has
// renamed or removed it, and each save removes the target's temporary files that no save holds:
// those a killed save left.
#pragma once

#include <cstdint>
#include <string>

#include "platform/catalogue_files/unique_fd.h"

namespace tarvel::platform {

// How a replacing file is written before it takes the target's place: unnamed where the file
// system allows (named otherwise), or named always, as where it does not.
enum class Temporaries { Unnamed, Named };

// Who may read a new temporary file: its owner alone, until it is given the attributes of the file
// it replaces, or whoever the umask and the folder's default ACL let read any new file.
enum class Readers { OwnerOnly, AsAnyNewFile };

struct TemporaryFile {
    UniqueFd fd;  // open for reading and writing, and locked
    bool named = false;
    std::string name;  // a named file's full name; empty for an unnamed one until NameUnnamed
};

// Creates the target's temporary file in the target's folder. Gives the error number of the
// creation, errno's way.
int32_t CreateTemporaryBeside(const std::string& target, Temporaries temporaries, Readers readers,
                              TemporaryFile& file);

// Removes what killed saves left of their temporary files for the target.
void RemoveLeftTemporaries(const std::string& target);

// Removes a temporary file that is not to take the target's place, and closes it.
void DiscardTemporary(TemporaryFile& file);

// Gives the complete unnamed file behind fd a fresh temporary name beside the target, ready for
// the rename.
int32_t NameUnnamed(int fd, const std::string& target, std::string& temporary);

}  // namespace tarvel::platform
