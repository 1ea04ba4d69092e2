// Text files for a window whose test saves and opens no catalogue: every open or creation fails
// the test, so that a test reaching the disk's files without saying so is caught.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/text_files.h"

namespace tarvel::testing {

class NoTextFiles final : public platform::TextFiles {
public:
    int32_t OpenTextFile(const std::string& path, platform::IoMode,
                         std::unique_ptr<platform::TextStream>&) override
    {
        ADD_FAILURE() << "opened " << path << " through a window given no text files";
        return ENOENT;
    }
    int32_t CreateTextFile(const std::string& path, std::unique_ptr<platform::TextStream>&) override
    {
        ADD_FAILURE() << "created " << path << " through a window given no text files";
        return EACCES;
    }
};

// The one instance, for windows given no text files of their own.
inline platform::TextFiles& NoCatalogueFiles()
{
    static NoTextFiles none;
    return none;
}

}  // namespace tarvel::testing
