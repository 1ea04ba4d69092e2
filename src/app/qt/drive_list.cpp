#include "app/qt/drive_list.h"

#include <QAbstractItemView>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "app/qt/display_text.h"

namespace tarvel::view {
namespace {

// The text, or as many of its first characters as fit the width whole.
QString FittingStart(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width) return text;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype fits = 0;
    for (qsizetype end = characters.toNextBoundary(); end > 0; end = characters.toNextBoundary()) {
        if (metrics.horizontalAdvance(text.left(end)) > width) break;
        fits = end;
    }
    return text.left(fits);
}

}  // namespace

std::string DriveName(std::string_view root, char separator)
{
    std::string_view folder = root;
    if (folder.ends_with(separator)) folder.remove_suffix(1);
    const size_t last = folder.rfind(separator);
    if (last == std::string_view::npos) return std::string(root);
    return std::string(folder.substr(last + 1));
}

DriveList::DriveList(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    connect(this, &QComboBox::currentIndexChanged, this, &DriveList::Chosen);
}

void DriveList::SetDrives(const std::vector<std::string>& roots, char separator, int chosen)
{
    clear();
    names_.clear();
    for (const std::string& root : roots) {
        addItem(DisplayText(root));
        names_.push_back(DisplayText(DriveName(root, separator)));
    }
    setCurrentIndex(chosen);
    Chosen(currentIndex());
    // The open list is as wide as its longest root, however narrow the closed list is.
    constexpr int kMargin = 24;
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + kMargin);
}

QString DriveList::ShownText() const
{
    const int index = currentIndex();
    return index >= 0 && index < static_cast<int>(names_.size())
               ? names_[static_cast<size_t>(index)]
               : QString();
}

void DriveList::Chosen(int) { setToolTip(currentText()); }

// As the list paints itself, with the drive's name in place of its root, given all the room
// between the frame and the arrow. The name is cut after the last whole character that fits: in
// three characters' room an ellipsis would take the place of the letters that tell drives apart.
void DriveList::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const int frame = style()->pixelMetric(QStyle::PM_ComboBoxFrameWidth, &option, this);
    const QRect arrow =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    const QRect room(frame + 1, 0, std::max(0, arrow.left() - frame - 1), height());
    painter.drawItemText(room, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(),
                         FittingStart(ShownText(), fontMetrics(), room.width()),
                         QPalette::ButtonText);
}

}  // namespace tarvel::view
