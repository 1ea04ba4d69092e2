// Tarvel: catalogues the folder structure of a disk so that it can be browsed without the disk.
#include <QApplication>

#include "app/qt/main_window.h"
#include "platform/posix_listers.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvel"));
    tarvel::platform::PosixDriveLister drives;
    tarvel::platform::PosixDirectoryLister directory;
    tarvel::platform::PosixFileLister files(&directory);
    tarvel::view::MainWindow window(drives, directory, files);
    window.show();
    return app.exec();
}
