// Placeholder definitions until the canvas editor lands.
#include "app/tessory.h"

namespace tessory {
void TessoryV2::_draw_canvas() {}
void TessoryV2::_on_drag_motion(const QPoint&) {}
void TessoryV2::_on_drag_release(const QPoint&) {}
}  // namespace tessory
