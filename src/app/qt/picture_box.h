// A picture of 16 x 16 points on its own, as the status bar's panels show them: painted from the
// icon's 32-pixel version where the screen has two pixels to a point, so it stays sharp.
#pragma once

#include <QIcon>
#include <QWidget>

namespace tarvel::view {

class PictureBox : public QWidget {
    Q_OBJECT

public:
    explicit PictureBox(QIcon picture, QWidget* parent = nullptr);

    const QIcon& Picture() const { return picture_; }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon picture_;
};

}  // namespace tarvel::view
