#include "app/command_line.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace tarvel {
namespace {

constexpr int kWriteFailed = 1;
constexpr int kRefused = 2;

constexpr std::string_view kHelp =
    "Usage: tarvel [--help | --version]\n"
    "\n"
    "Tarvel reads the folder structure of a disk (a removable medium, a network\n"
    "share, another machine's drive) into a tree, adds the files whose names match\n"
    "a filter, and saves the tree to a plain-text catalogue file (.TV). Opened\n"
    "again, the catalogue can be browsed and searched while the disk is not there.\n"
    "\n"
    "Run without arguments, tarvel opens its window on the graphical desktop; the\n"
    "window holds all its commands.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "The manual page tells more: man tarvel\n";

// The argument as a terminal can show it safely: control characters and bytes that are not
// UTF-8 are written as \xHH, so that a refused argument cannot drive the terminal.
std::string Printable(std::string_view argument)
{
    std::string shown;
    for (size_t at = 0; at < argument.size();) {
        char32_t character = 0;
        size_t length = text::DecodeUtf8(argument, at, character);
        const bool control = character < 0x20 || (character >= 0x7f && character < 0xa0);
        if (length == 0 || control || character == '\\') {
            length = length ? length : 1;
            for (size_t byte = at; byte < at + length; ++byte) {
                char escaped[5];
                const auto code = static_cast<unsigned char>(argument[byte]);
                std::snprintf(escaped, sizeof escaped, "\\x%02x", code);
                shown += escaped;
            }
        } else {
            shown.append(argument.substr(at, length));
        }
        at += length;
    }
    return shown;
}

// Standard output may be a closed pipe or a full disk: the text was not given, and the status
// says so.
int Print(std::string_view text)
{
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) == 0 && written) return 0;
    std::perror("tarvel: standard output");
    return kWriteFailed;
}

}  // namespace

std::optional<int> AnswerCommandLine(int argc, char** argv)
{
    bool help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") {
            help = true;
        } else if (argument != "--version") {
            std::fprintf(
                stderr,
                "tarvel: unknown argument \"%s\"; tarvel takes --help or --version, or none\n",
                Printable(argument).c_str());
            return kRefused;
        }
    }
    if (argc <= 1) return std::nullopt;
    return help ? Print(kHelp) : Print("tarvel " TARVEL_VERSION "\n");
}

}  // namespace tarvel
