// Writing a file's new content over the file itself, for the files a save must not replace by
// another one (one with other hard links, whose other names must see the new content; one in a
// folder where no file can be created; one the saving user could not give a replacement's owner
// to; one whose replacement a rename refuses). A failure never leaves less than the previous
// content:
//
//   the new content whole (in memory) -> the file locked against other saves and opens -> the
//   file-size limit -> the previous content read aside -> the room a copy-on-write disk needs
//   -> the new size reserved on the disk -> the new content written and the file cut to length
//
// Up to the reservation nothing is written, so a file held by another save, a file system without
// room for the new content, a quota or a size limit fails the save with the file as it was. Where
// the file system cannot reserve, or a write fails all the same, the previous content is written
// back, and the caller is told whether that worked.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/catalogue_files/overwrite_room.h"
#include "platform/text_files.h"

namespace tarvel::platform {

// How long a save or an open waits for another process to let go of the file.
constexpr std::chrono::milliseconds kLockWait{3000};

// What an in-place write waits for and how it judges its disk; a test can put another disk's
// answer in place of the real one.
struct InPlaceRules {
    std::chrono::milliseconds lockWait = kLockWait;
    std::function<OverwriteRoom(int fd)> roomToOverwrite = RoomToOverwrite;
};

// Writes content over the regular file open for reading and writing on fd; says in previous what a
// failure left of the file.
int32_t WriteInPlace(int fd, std::string_view content, const InPlaceRules& rules,
                     PreviousFile& previous);

// The whole content of the file open for reading on fd, from its start.
int32_t ReadWhole(int fd, std::string& content);

}  // namespace tarvel::platform
