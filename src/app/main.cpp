// Tarvel: catalogues the folder structure of a disk so that it can be browsed without the disk.
#include <csignal>
#include <cstdio>

#include "app/command_line.h"
#include "app/qt/application.h"
#include "app/qt/desktop.h"

int main(int argc, char* argv[])
{
    // A limit on the size of files must fail the write that passes it, which the save then tells,
    // rather than kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
    if (const std::optional<int> answered = tarvel::AnswerCommandLine(argc, argv)) return *answered;
    if (!tarvel::view::DesktopNamed() || !tarvel::view::PlatformStarts()) {
        std::fprintf(stderr, "%s\n", tarvel::view::kNoDesktopMessage);
        return 1;
    }
    // The window keeps no command line, not even Qt's own options.
    return tarvel::view::RunTarvel(1, argv);
}
