/*
 * A translucent frameless window around one label with the thumbnail; the editor makes it when a
 * tray drag starts, moves it through follow and deletes it at the drop.
 */
#include "editor/drag_ghost.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace tessory {

DragGhost::DragGhost(const QImage& thumb, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus) {
    // It must never take the pointer: the thumbnail that was pressed keeps the grab.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Showing it must not take activation from the window being dragged in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowOpacity(0.75);
    setObjectName("drag_ghost");
    setStyleSheet("#drag_ghost { background: #363636; }");
    setAutoFillBackground(true);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    label_ = new QLabel(this);
    label_->setStyleSheet("QLabel { background: #363636; border: 1px solid #000000; }");
    // A null thumbnail leaves the label without a picture.
    if (!thumb.isNull()) label_->setPixmap(QPixmap::fromImage(thumb));
    lay->addWidget(label_);
}

void DragGhost::follow(const QPoint& global_pos) {
    move(global_pos - QPoint(OFFSET, OFFSET));
}

}  // namespace tessory
