// The window's pictures, built in as resources: each drawn at 16 x 16 and again at 32 x 32 from
// the same design, so that a screen of two pixels to a point shows it sharp. Each is a QIcon
// holding both sizes; Qt paints the one that fits the screen.
#pragma once

#include <QIcon>
#include <vector>

namespace tarvel::view {

class Pictures {
public:
    Pictures();

    QIcon WindowIcon() const { return windowIcon_; }
    // The tree's pictures by image number (tree/image_numbers.h); a null icon for any other.
    QIcon Tree(int number) const;
    // The toolbar's pictures by number, 1 to 9.
    QIcon Toolbar(int number) const;
    QIcon BlankPage() const { return blankPage_; }

private:
    QIcon windowIcon_;
    std::vector<QIcon> tree_;
    std::vector<QIcon> toolbar_;
    QIcon blankPage_;
};

}  // namespace tarvel::view
