// Placeholder definitions until the ribbon, sidebar and tray land.
#include "app/tessory.h"

namespace tessory {
void TessoryV2::_build_sidebar() {}
void TessoryV2::_build_bottom_bar() {}
void TessoryV2::_build_canvas() {}
void TessoryV2::_place_canvas_buttons() {}
void TessoryV2::_on_canvas_frame_resize() {}
void TessoryV2::_refresh_layouts() {}
void TessoryV2::_sync_divider_controls() {}
void TessoryV2::_sync_text_ui_from_layer() {}
void TessoryV2::_refresh_tray() {}
}  // namespace tessory
namespace tessory { void TessoryV2::_select_images() {} }
