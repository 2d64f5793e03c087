// Pieces the editor's files share: canvas geometry and the text and zone branches of
// the canvas gestures, which the press/drag/wheel dispatch in gestures.cpp calls in order.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "app/tessory.h"

namespace tessory::editor {

// A zone's rect_frac on a page previewed at w x h, in canvas pixels.
inline Box zone_box(const std::array<double, 4>& r, int w, int h) {
    return {POSTER_OFF + static_cast<int>(r[0] * w), POSTER_OFF + static_cast<int>(r[1] * h),
            POSTER_OFF + static_cast<int>((r[0] + r[2]) * w),
            POSTER_OFF + static_cast<int>((r[1] + r[3]) * h)};
}

// The largest region of the cell's shape (ratio = width / height) inside a W x H photo.
inline void fill_base(double W, double H, double ratio, double& base_w, double& base_h) {
    if (W / H > ratio) {
        base_w = H * ratio;
        base_h = H;
    } else {
        base_w = W;
        base_h = W / ratio;
    }
}

inline double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// Text branches (text_layers.cpp). press_text covers press steps 2 to 5 and returns
// true when the press was taken.
bool press_text(TessoryV2& app, int x, int y);
bool drag_text_resize(TessoryV2& app, int x, int y);
bool drag_text_move(TessoryV2& app, int x, int y);
bool scroll_text(TessoryV2& app, int x, int y, int delta);

// Zone branches (zones.cpp). press_zone covers press steps 6 to 9.
bool press_zone(TessoryV2& app, int x, int y);
bool drag_zone_resize(TessoryV2& app, int x, int y);
bool drag_zone_move(TessoryV2& app, int x, int y);
bool drag_rubber_band(TessoryV2& app, int x, int y);
void delete_rubber_band(TessoryV2& app);

}  // namespace tessory::editor
