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

// Runs the command line with its output and errors thrown away; true when it exits with 0.
bool RunQuietly(const std::string& commandLine);

// The first line the command line prints, without its line end; empty when it prints nothing.
std::string FirstLineOf(const std::string& commandLine);

}  // namespace tarvel::bench
