// Geometry the editor's files share, as functions of their inputs alone: where the page
// sits on the canvas, which cell a point falls in, how far a filled photo may pan.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "editor/canvas_geometry.h"
#include "model/layouts.h"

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

// The previewed page's size for a pw x ph page in a canvas area of area_w x area_h (never
// smaller than the smallest canvas), with room for the shadow and a margin.
inline std::pair<int, int> preview_dims(int area_w, int area_h, int pw, int ph) {
    const int aw = std::max(area_w, MIN_CANVAS_W), ah = std::max(area_h, MIN_CANVAS_H);
    const int margin = (POSTER_OFF + SHADOW_OFF) * 2 + 40;
    const int max_w = aw - margin, max_h = ah - margin;
    const double ratio = static_cast<double>(pw) / ph;
    int w, h;
    if (ratio > static_cast<double>(max_w) / max_h) {
        w = max_w;
        h = static_cast<int>(w / ratio);
    } else {
        h = max_h;
        w = static_cast<int>(h * ratio);
    }
    return {w, h};
}

// The cell under page point (px, py) (canvas point less POSTER_OFF) of a pw x ph page
// previewed at w x h. First match wins, so a shared edge belongs to the lower index.
inline std::optional<int> cell_at(const std::vector<CellRect>& cells, int pw, int ph, int w, int h, int px, int py) {
    if (px < 0 || py < 0) return std::nullopt;
    const double sx = static_cast<double>(w) / pw, sy = static_cast<double>(h) / ph;
    for (int i = 0; i < static_cast<int>(cells.size()); ++i) {
        const CellRect& c = cells[i];
        if (static_cast<int>(c.x() * sx) <= px && px <= static_cast<int>((c.x() + c.w()) * sx) &&
            static_cast<int>(c.y() * sy) <= py && py <= static_cast<int>((c.y() + c.h()) * sy))
            return i;
    }
    return std::nullopt;
}

// How far a filled cell's crop centre may move from the photo's centre, in preview-image
// pixels, for a photo of img_w x img_h in a cell of that shape at that zoom.
inline std::pair<double, double> pan_bounds(double img_w, double img_h, const CellRect& cell, double zoom) {
    double base_w, base_h;
    fill_base(img_w, img_h, static_cast<double>(cell.w()) / cell.h(), base_w, base_h);
    return {std::max(0.0, (img_w - base_w / zoom) / 2.0), std::max(0.0, (img_h - base_h / zoom) / 2.0)};
}

}  // namespace tessory::editor
