// The whole program: the application, the system's listers and text files, the window, and the
// event loop until the window has closed. main() runs it as it is; a test may pass a hook that
// drives the window once it is shown, so that what it checks is the program's own start-up and
// shutdown.
#pragma once

#include <functional>

namespace tarvel::view {

class MainWindow;

// Called once, after the window is shown and before the event loop starts.
using ShownHook = std::function<void(MainWindow&)>;

// Returns the program's exit code.
int RunTarvel(int argc, char** argv, const ShownHook& shown = {});

}  // namespace tarvel::view
