#include "app/qt/application.h"

#include <QApplication>

#include "app/qt/main_window.h"
#include "platform/disk_reading/posix_listers.h"
#include "platform/catalogue_files/posix_text_files.h"

namespace tarvel::view {

int RunTarvel(int argc, char** argv, const ShownHook& shown)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvel"));
    // The installed desktop entry's name, by which a desktop ties the window to its entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tarvel.Tarvel"));
    platform::PosixDriveLister drives;
    platform::PosixDirectoryLister directory;
    platform::PosixFileLister files(&directory);
    MainWindow window(drives, directory, files, platform::SystemTextFiles());
    window.show();
    if (shown) shown(window);
    return app.exec();
}

}  // namespace tarvel::view
