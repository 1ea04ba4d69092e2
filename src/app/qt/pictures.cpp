#include "app/qt/pictures.h"

#include <QBitmap>
#include <QPixmap>

#include "tree/image_numbers.h"

namespace tarvel::view {
namespace {

enum class Background { OwnTransparency, PureRed };

QPixmap LoadPixmap(const QString& file, Background background)
{
    QPixmap picture(QStringLiteral(":/pictures/") + file);
    // The folder pictures are drawn on pure red, which counts as transparent.
    if (background == Background::PureRed)
        picture.setMask(picture.createMaskFromColor(QColor(255, 0, 0), Qt::MaskInColor));
    return picture;
}

// The picture NAME.xpm with its twice as detailed NAME_32.xpm.
QIcon Load(const char* name, Background background = Background::OwnTransparency)
{
    QIcon icon;
    icon.addPixmap(LoadPixmap(QLatin1String(name) + QStringLiteral(".xpm"), background));
    icon.addPixmap(LoadPixmap(QLatin1String(name) + QStringLiteral("_32.xpm"), background));
    return icon;
}

// The tree's pictures, each at the place its number names.
std::vector<QIcon> TreePictures()
{
    std::vector<QIcon> pictures(tree::kPictureCount);
    const auto put = [&](int number, const char* name, Background background) {
        pictures[static_cast<size_t>(number - 1)] = Load(name, background);
    };
    put(tree::kClosedFolderImage, "tree_1_closed_folder", Background::PureRed);
    put(tree::kOpenFolderImage, "tree_2_open_folder", Background::PureRed);
    put(tree::kSelectedFolderImage, "tree_3_selected_folder", Background::PureRed);
    put(tree::kPathImage, "tree_4_path_folder", Background::PureRed);
    put(tree::kFileImage, "tree_5_file", Background::OwnTransparency);
    return pictures;
}

QIcon Numbered(const std::vector<QIcon>& pictures, int number)
{
    if (number < 1 || number > static_cast<int>(pictures.size())) return {};
    return pictures[static_cast<size_t>(number - 1)];
}

}  // namespace

// The toolbar's pictures three to a line, as its buttons stand.
// clang-format off
Pictures::Pictures()
    : windowIcon_(Load("icon")), tree_(TreePictures()),
      toolbar_{Load("toolbar_1_ondisk"), Load("toolbar_2_open"),  Load("toolbar_3_save"),
               Load("toolbar_4_expand"), Load("toolbar_5_files"), Load("toolbar_6_find"),
               Load("toolbar_7_next"),   Load("toolbar_8_stop"),  Load("toolbar_9_clear")},
      blankPage_(Load("status_blank_page"))
// clang-format on
{
}

QIcon Pictures::Tree(int number) const { return Numbered(tree_, number); }
QIcon Pictures::Toolbar(int number) const { return Numbered(toolbar_, number); }

}  // namespace tarvel::view
