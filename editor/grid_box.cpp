// The overlay date grid's box on the canvas: moved by a drag inside it, resized by its
// corners, like a photo zone. The box belongs to the whole calendar, so the editor
// reports each step and its owner keeps the setting.
#include "editor/editor_internal.h"
#include "editor/page_editor.h"

namespace tessory {

namespace {
constexpr double kMinGridFrac = 0.1;  // the grid stays big enough to read and to grab
constexpr std::array<const char*, 4> kGridCorners = {"nw", "ne", "sw", "se"};
}  // namespace

bool PageEditor::press_grid(int x, int y) {
    if (!grid_overlay_frac_ || grid_marks_.empty()) return false;
    std::optional<std::string> handle;
    for (const char* name : kGridCorners) {
        const auto it = grid_handles_.find(name);
        if (it != grid_handles_.end() && box_contains(it->second, x, y)) handle = name;
    }
    if (!handle) {
        const auto [w, h] = preview_dims();
        if (!box_contains(editor::zone_box(*grid_overlay_frac_, w, h), x, y)) return false;
        handle = "move";
    }
    emit undo_step_needed();
    const auto& r = *grid_overlay_frac_;
    grid_drag_handle_ = handle;
    grid_drag_start_ = std::array<double, 6>{static_cast<double>(x), static_cast<double>(y), r[0], r[1], r[2], r[3]};
    set_cursor(*handle == "move" ? "fleur" : HANDLE_CURSORS.at(*handle));
    return true;
}

bool PageEditor::drag_grid(int x, int y) {
    if (!grid_drag_start_ || !grid_drag_handle_) return false;
    const auto [w, h] = preview_dims();
    if (w <= 0 || h <= 0) return true;
    const auto& s = *grid_drag_start_;
    const double dfx = (x - s[0]) / w, dfy = (y - s[1]) / h;
    double fx = s[2], fy = s[3], fw = s[4], fh = s[5];
    const std::string& handle = *grid_drag_handle_;
    if (handle == "move") {
        fx = std::clamp(fx + dfx, 0.0, 1.0 - fw);
        fy = std::clamp(fy + dfy, 0.0, 1.0 - fh);
    } else {
        // The opposite corner stays where it was.
        double x0 = fx, y0 = fy, x1 = fx + fw, y1 = fy + fh;
        if (handle[1] == 'w') x0 = std::clamp(x0 + dfx, 0.0, x1 - kMinGridFrac);
        else x1 = std::clamp(x1 + dfx, x0 + kMinGridFrac, 1.0);
        if (handle[0] == 'n') y0 = std::clamp(y0 + dfy, 0.0, y1 - kMinGridFrac);
        else y1 = std::clamp(y1 + dfy, y0 + kMinGridFrac, 1.0);
        fx = x0, fy = y0, fw = x1 - x0, fh = y1 - y0;
    }
    emit grid_box_changed({fx, fy, fw, fh});
    return true;
}

}  // namespace tessory
