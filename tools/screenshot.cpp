// Takes the README's screenshot: the real window, grabbed from the screen it runs on (an X
// server, such as a virtual one), after OnDisk and two expansions over a small demonstration
// disk that this program makes in the temporary folder and removes again.
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "app/qt/main_window.h"
#include "platform/disk_reading/posix_listers.h"
#include "platform/catalogue_files/posix_text_files.h"

namespace {

// Builds a folder tree in the temporary folder, offers it to the real window as its one drive, and
// saves a picture of that window. The work on the window is done in two timer steps that run
// inside app.exec(): the first reads the disk and opens nodes, the second grabs the screen and
// quits. The folder names are UTF-8 bytes; a literal is split after \x89 because the "d" that
// follows would be read as another hex digit.
const char* const kFolders[] = {
    "Documents/Letters",
    "Documents/Invoices 2025",
    "Documents/Taxes",
    "Music/Bach",
    "Music/Miles Davis",
    "Music/\xC3\x89"
    "dith Piaf",
    "Photos/2023 \xC3\x89t\xC3\xA9",
    "Photos/2024 No\xC3\xABl/Family",
    "Photos/2024 No\xC3\xABl/Snow",
    "Photos/Scans",
    "Projects/Garden",
    "Projects/Kitchen",
    "Software/Drivers",
    "Software/Installers",
    "Vid\xC3\xA9os/Holidays",
};

// The demonstration disk as the machine's one drive.
class DemoDrive : public tarvel::platform::DriveLister {
public:
    explicit DemoDrive(std::string root) : root_(std::move(root)) {}
    tarvel::platform::PathStyle Style() const override
    {
        return tarvel::platform::PathStyle::Posix;
    }
    int32_t Count() override { return 1; }
    // The number is ignored, since Count() gives 1 and there is one root to name.
    std::string Entry(int32_t) override { return root_; }

private:
    std::string root_;
};

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    QDir disk(QDir::tempPath() + QStringLiteral("/Backup disk"));
    disk.removeRecursively();
    // mkpath makes missing parents too, so "Music/Bach" also makes Music and the disk folder just
    // removed.
    for (const char* folder : kFolders) disk.mkpath(QString::fromUtf8(folder));

    DemoDrive drives(disk.path().toStdString());
    tarvel::platform::PosixDirectoryLister directory;
    tarvel::platform::PosixFileLister files(&directory);
    tarvel::view::MainWindow window(drives, directory, files, tarvel::platform::SystemTextFiles());
    window.show();

    const QString output = QString::fromLocal8Bit(argv[1]);
    // Keys of folders end in a slash, which path() leaves off: Photos is found under root +
    // "Photos/".
    const std::string root = disk.path().toStdString() + "/";
    // Stays 1, a failure, unless the picture is saved.
    int status = 1;
    QTimer::singleShot(500, &window, [&] {
        tarvel::Form1& form = window.Form();
        form.Toolbar1_ButtonClick(tarvel::kOnDiskButton);
        auto& nodes = form.TV.Nodes;
        if (tarvel::Node top = nodes.FindKey(root)) top.SetExpanded(true);
        if (tarvel::Node photos = nodes.FindKey(root + "Photos/")) {
            photos.SetExpanded(true);
            if (tarvel::Node noel = nodes.FindKey(root + "Photos/2024 No\xC3\xABl/")) {
                noel.SetSelected(true);
                noel.EnsureVisible();
            }
        }
        // Runs after the outer lambda has returned, so it may use only main's locals, which live
        // until exec() ends, and not form or nodes.
        QTimer::singleShot(700, &window, [&] {
            const QPixmap screen = window.screen()->grabWindow(0);
            status = screen.copy(window.frameGeometry()).save(output) ? 0 : 1;
            app.quit();
        });
    });
    app.exec();
    disk.removeRecursively();
    return status;
}
