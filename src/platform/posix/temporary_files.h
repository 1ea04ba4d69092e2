// The temporary file a save writes beside its target before the file takes the target's place.
//
//   CreateTemporaryBeside(target) -> the save writes and syncs it -> NameUnnamed (an unnamed one)
//   -> the rename over the target
//
// Where the file system allows, the file has no name until it is complete, so that a process
// killed mid-save leaves nothing behind; elsewhere it is a hidden file named after the target
// (".NAME.1a2b3c4d.tmp"). A save holds a lock on its temporary file from its creation until it has
// renamed or removed it, and each save removes the target's temporary files that no save holds:
// those a killed save left.
#pragma once

#include <cstdint>
#include <string>

#include "platform/posix/unique_fd.h"

namespace tarvel::platform {

// How a replacing file is written before it takes the target's place: unnamed where the file
// system allows (named otherwise), or named always, as where it does not.
enum class Temporaries { Unnamed, Named };

struct TemporaryFile {
    UniqueFd fd;       // open for writing, and locked
    bool named = false;
    std::string name;  // a named file's full name; empty for an unnamed one until NameUnnamed
};

// Creates the target's temporary file in the target's folder and removes what killed saves left
// of theirs. Gives the error number of the creation, errno's way.
int32_t CreateTemporaryBeside(const std::string& target, Temporaries temporaries, TemporaryFile& file);

// Gives the complete unnamed file behind fd a fresh temporary name beside the target, ready for
// the rename.
int32_t NameUnnamed(int fd, const std::string& target, std::string& temporary);

}  // namespace tarvel::platform
