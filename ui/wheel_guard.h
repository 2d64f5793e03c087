// Lists that change their choice on a wheel turn only while they have the keyboard focus.
#pragma once

class QWidget;

namespace tessory {

// Wheel turns over w are handed on to its parents unless w has the focus, so a pointer
// passing over it on its way elsewhere changes nothing. The wheel no longer gives w the
// focus by itself.
void wheel_only_with_focus(QWidget* w);

}  // namespace tessory
