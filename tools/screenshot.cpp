// Takes the README's screenshot: the real window over this machine's disks, after OnDisk and
// two expansions, grabbed from the screen it runs on (an X server, such as a virtual one).
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "app/qt/main_window.h"
#include "platform/posix_listers.h"

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    tarvel::platform::PosixDriveLister drives;
    tarvel::platform::PosixDirectoryLister directory;
    tarvel::platform::PosixFileLister files;
    tarvel::view::MainWindow window(drives, directory, files);
    window.show();

    const QString output = QString::fromLocal8Bit(argv[1]);
    int status = 1;
    QTimer::singleShot(500, &window, [&] {
        tarvel::Form1& form = window.Form();
        form.CBdrive.listIndex = 0;  // the root file system
        form.Toolbar1_ButtonClick(tarvel::kOnDiskButton);
        auto& nodes = form.TV.Nodes;
        if (tarvel::Node root = nodes.Item(1)) root.SetExpanded(true);
        if (tarvel::Node usr = nodes.FindKey("/usr/")) {
            usr.SetExpanded(true);
            if (tarvel::Node share = nodes.FindKey("/usr/share/")) share.SetSelected(true);
        }
        QTimer::singleShot(700, &window, [&] {
            const QPixmap screen = window.screen()->grabWindow(0);
            status = screen.copy(window.frameGeometry()).save(output) ? 0 : 1;
            app.quit();
        });
    });
    app.exec();
    return status;
}
