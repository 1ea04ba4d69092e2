// A made-up Windows drive four levels deep below C:\, for the walks over its whole tree. Its
// levels: A B C | A1 A2 B1 B2 | A11 B11 B21 | A111 B211.
#pragma once

#include <string>
#include <vector>

#include "support/headless_window.h"

namespace tarvel::testing {

inline const std::vector<std::string> kFourLevelDisk = {
    "C:\\A\\A1\\A11\\A111", "C:\\A\\A2", "C:\\B\\B1\\B11", "C:\\B\\B2\\B21\\B211", "C:\\C",
};

// A headless window over that drive, connected to it (its root and top-level folders read), with
// what the connection logged, pumped and read forgotten.
struct FourLevelWindow {
    FourLevelWindow() : w(platform::PathStyle::Windows, kFourLevelDisk, {"c: [SYSTEM]"})
    {
        w.Open("C:\\");
        w.form.ConnectDrive();
        w.toolkit.log.clear();
        w.toolkit.pumps = 0;
        w.disk.folderReads.clear();
    }
    HeadlessWindow w;
};

}  // namespace tarvel::testing
