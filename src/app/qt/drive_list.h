// The drive list: a choose-only list of drive roots, 735 twips wide, about three characters.
// Closed, it shows the chosen drive by the name a person knows it by (the root "/", else the
// mount point's last name: "USBDISK" for /media/user/USBDISK/), as much of it as fits, with the
// full root as its tooltip; the open list shows the full roots, as wide as they need, so that two
// disks of the same name are told apart there. The entries' texts are the full roots.
#pragma once

#include <QComboBox>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::view {

// The name of a drive root: the root itself when it names no folder (/ or C:\), otherwise its
// last folder's name.
std::string DriveName(std::string_view root, char separator);

class DriveList : public QComboBox {
    Q_OBJECT

public:
    explicit DriveList(QWidget* parent = nullptr);

    void SetDrives(const std::vector<std::string>& roots, char separator, int chosen);
    // What the closed list shows for the chosen drive, before it is cut to fit.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Chosen(int index);

    std::vector<QString> names_;  // by entry
};

}  // namespace tarvel::view
