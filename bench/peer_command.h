// The commands Tarvel's figures are compared with, run as a user would run them from a shell.
#pragma once

#include <string>

namespace tarvel::bench {

// Runs the command line with /bin/sh, its output thrown away, and gives its wall-clock time in
// seconds, process start-up included. Throws std::runtime_error when it cannot start or exits
// with a status above highestGoodExit (grep -c exits with 1 when it counts no line).
double RunPeer(const std::string& commandLine, int highestGoodExit = 0);

// The text quoted for the shell.
std::string ShellQuote(const std::string& text);

}  // namespace tarvel::bench
