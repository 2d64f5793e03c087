#include "ui/wheel_guard.h"

#include <QEvent>
#include <QWidget>

namespace tessory {

namespace {

class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (w->hasFocus()) return false;
        // Ignored, the turn goes on to the parents (a scrolled panel still scrolls).
        event->ignore();
        return true;
    }
};

}  // namespace

void wheel_only_with_focus(QWidget* w) {
    if (!w) return;
    if (w->focusPolicy() == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
    w->installEventFilter(new WheelGuard(w));
}

}  // namespace tessory
