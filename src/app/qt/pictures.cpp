#include "app/qt/pictures.h"

#include <QBitmap>

namespace tarvel::view {
namespace {

QPixmap Load(const char* name) { return QPixmap(QStringLiteral(":/pictures/") + QLatin1String(name)); }

// The folder pictures are drawn on pure red, which counts as transparent.
QPixmap LoadOnRed(const char* name)
{
    QPixmap picture = Load(name);
    picture.setMask(picture.createMaskFromColor(QColor(255, 0, 0), Qt::MaskInColor));
    return picture;
}

QPixmap Numbered(const std::vector<QPixmap>& pictures, int number)
{
    if (number < 1 || number > static_cast<int>(pictures.size())) return {};
    return pictures[static_cast<size_t>(number - 1)];
}

}  // namespace

Pictures::Pictures()
    : windowIcon_(Load("icon.xpm")),
      tree_{LoadOnRed("tree_1_closed_folder.xpm"), LoadOnRed("tree_2_open_folder.xpm"),
            LoadOnRed("tree_3_selected_folder.xpm"), LoadOnRed("tree_4_path_folder.xpm"),
            Load("tree_5_file.xpm")},
      toolbar_{Load("toolbar_1_ondisk.xpm"), Load("toolbar_2_open.xpm"), Load("toolbar_3_save.xpm"),
               Load("toolbar_4_expand.xpm"), Load("toolbar_5_files.xpm"), Load("toolbar_6_find.xpm"),
               Load("toolbar_7_next.xpm"), Load("toolbar_8_stop.xpm"), Load("toolbar_9_clear.xpm")},
      blankPage_(Load("status_blank_page.xpm"))
{
}

QPixmap Pictures::Tree(int number) const { return Numbered(tree_, number); }
QPixmap Pictures::Toolbar(int number) const { return Numbered(toolbar_, number); }

}  // namespace tarvel::view
