// Tarvel: catalogues the folder structure of a disk so that it can be browsed without the disk.
#include <csignal>

#include "app/qt/application.h"

int main(int argc, char* argv[])
{
    // A limit on the size of files must fail the write that passes it, which the save then tells,
    // rather than kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
    return tarvel::view::RunTarvel(argc, argv);
}
