// Text files over the POSIX file calls, read and written in large blocks.
//
// A created file is written to a temporary file beside its target (temporary_files.h), flushed to
// the disk and only then renamed over the target, so that a save that fails at any step leaves
// the previous file as it was. The temporary file is its owner's alone until it has the target's
// owner, group, access ACL and mode (file_attributes.h), all given before its first byte. Where a
// replacement would change what the target is, the file is written over in place instead, in a
// way that never leaves less than its previous content (in_place_writing.h): a target with other
// hard links (its other names must see the new text), one in a folder where no file can be
// created but the target may be read and written, one whose owner or group the saving user cannot
// give a new file, and one whose replacement the rename refuses (a sticky folder, a file mounted
// onto). A symbolic link is followed where the kernel's protection of shared folders would follow
// it: its target is replaced, the link stays. A target the user may not write is refused as a plain
// write would be, and one that is no regular file before it is opened.
//
// A file written in place is locked against other saves and opens for the whole write, and a file
// opened is locked against saves for as long as it is open (file_locks.h): two saves never
// interleave, and an open never reads a file half written over.
#pragma once

#include "platform/catalogue_files/in_place_writing.h"
#include "platform/catalogue_files/temporary_files.h"
#include "platform/text_files.h"

namespace tarvel::platform {

class PosixTextFiles : public TextFiles {
public:
    explicit PosixTextFiles(Temporaries temporaries = Temporaries::Unnamed, InPlaceRules rules = {})
        : temporaries_(temporaries), rules_(std::move(rules))
    {
    }

    int32_t OpenTextFile(const std::string& path, IoMode mode,
                         std::unique_ptr<TextStream>& stream) override;
    int32_t CreateTextFile(const std::string& path, std::unique_ptr<TextStream>& stream) override;

private:
    Temporaries temporaries_;
    InPlaceRules rules_;  // also how long an open waits for a file another process holds
};

// The machine's own text files, shared by every window.
TextFiles& SystemTextFiles();

}  // namespace tarvel::platform
