// The program's command line. The window takes no arguments and keeps none; on a terminal the
// program answers --help and --version on its standard output, with no display needed, and
// refuses anything else in one line.
#pragma once

#include <optional>

namespace tarvel {

// The exit status when the arguments were answered here (help, version or a refusal), or nothing
// when the program goes on to open its window.
std::optional<int> AnswerCommandLine(int argc, char** argv);

}  // namespace tarvel
