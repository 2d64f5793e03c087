// The floating copy of a tray thumbnail that follows the pointer during a tray drag.
#pragma once

#include <QImage>
#include <QWidget>

class QLabel;

namespace tessory {

class DragGhost : public QWidget {
    Q_OBJECT
public:
    // Its top-left corner sits this far up and left of the pointer.
    static constexpr int OFFSET = 20;

    explicit DragGhost(const QImage& thumb, QWidget* parent = nullptr);

    void follow(const QPoint& global_pos);
    QLabel* label() const { return label_; }

private:
    QLabel* label_ = nullptr;
};

}  // namespace tessory
