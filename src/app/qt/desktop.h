// Whether the window can be shown at all. Qt ends the process with abort() when no platform plugin
// starts (no display named, a display that does not answer, a plugin that cannot load), so the
// program asks first, and a desktop that is missing is one line and an exit status, not a crash.
#pragma once

namespace tarvel::view {

// The one line the program says when there is no desktop to open the window on.
inline constexpr const char* kNoDesktopMessage =
    "tarvel: needs a graphical desktop, and none answers here (see DISPLAY, WAYLAND_DISPLAY, "
    "QT_QPA_PLATFORM)";

// Whether the environment names a desktop or a Qt platform at all; costs nothing.
bool DesktopNamed();

// Whether Qt's platform starts here: it is started once in a child process, where an abort ends
// only the child. Costs one start of the platform. When no child can be made, Qt is left to try.
bool PlatformStarts();

}  // namespace tarvel::view
