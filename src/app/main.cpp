// Tarvel: catalogues the folder structure of a disk so that it can be browsed without the disk.
#include "app/qt/application.h"

int main(int argc, char* argv[]) { return tarvel::view::RunTarvel(argc, argv); }
