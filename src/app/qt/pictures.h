// The window's pictures, drawn at 16 x 16 and built in as resources.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <vector>

namespace tarvel::view {

class Pictures {
public:
    Pictures();

    QIcon WindowIcon() const { return windowIcon_; }
    // The tree's pictures by image number, 1 to 5; a null pixmap for any other number.
    QPixmap Tree(int number) const;
    // The toolbar's pictures by number, 1 to 9.
    QPixmap Toolbar(int number) const;
    QPixmap BlankPage() const { return blankPage_; }

private:
    QIcon windowIcon_;
    std::vector<QPixmap> tree_;
    std::vector<QPixmap> toolbar_;
    QPixmap blankPage_;
};

}  // namespace tarvel::view
