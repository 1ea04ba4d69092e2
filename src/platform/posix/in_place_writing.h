// Writing a file's new content over the file itself, for the files a save must not replace by
// another one (one with other hard links, whose other names must see the new content, or one in a
// folder where no file can be created). A failure never leaves less than the previous content:
//
//   the new content whole (in memory) -> the file-size limit -> the previous content read aside
//   -> the new size reserved on the disk -> the new content written and the file cut to length
//
// Up to the reservation nothing is written, so a file system without room for the new content, a
// quota or a size limit fails the save with the file as it was. Where the file system cannot
// reserve, or a write fails all the same (copy-on-write file systems, reflinked files), the
// previous content is written back, and the caller is told whether that worked.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text_files.h"

namespace tarvel::platform {

// Writes content over the regular file open for reading and writing on fd; says in previous what a
// failure left of the file.
int32_t WriteInPlace(int fd, std::string_view content, PreviousFile& previous);

}  // namespace tarvel::platform
