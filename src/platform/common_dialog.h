// The window's one open and save dialog, as the catalogue commands set it up. Its properties live
// on between uses: what a use does not set stays as the previous use left it (the last chosen
// file name, the last title). The toolkit shows it (Toolkit::ShowFileDialog).
#pragma once

#include <string>

namespace tarvel::platform {

// Dialog option: the read-only check box is hidden.
constexpr int cdlOFNHideReadOnly = 4;

enum class FileDialogKind { Open, Save };

struct CommonDialog {
    int Flags = 0;
    // Pairs of a description and a pattern, every element separated by "|": "Fichiers TV|*.TV".
    std::string Filter;
    int FilterIndex = 0;      // 1-based: the pair offered first
    std::string DialogTitle;  // empty: the system's own title
    std::string FileName;     // the full path of the chosen file, as bytes
    std::string FileTitle;    // its name without the folder
};

}  // namespace tarvel::platform
