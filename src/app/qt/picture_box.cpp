/*
 * Draws one icon within a widget of fixed size.
 */
#include "app/qt/picture_box.h"

#include <QPainter>

namespace tarvel::view {

PictureBox::PictureBox(QIcon picture, QWidget* parent)
    : QWidget(parent), picture_(std::move(picture))
{
    // Keeps a layout from stretching or squeezing the widget.
    setFixedSize(sizeHint());
}

void PictureBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    picture_.paint(&painter, rect());
}

}  // namespace tarvel::view
