// Photo zones: the drawing mode with its rubber band, and the zone branches of the
// canvas gestures (handles, close, select and move, resize). The zones are those of
// the page being edited (_custom_cells travels with the live page).
#include <algorithm>

#include "editor/canvas_widget.h"
#include "editor/editor_internal.h"
#include "editor/page_editor.h"

namespace tessory {

namespace {

// drag_rubber_band marks the band with this tag and delete_rubber_band finds it by the same one.
constexpr const char* RUBBER_BAND_TAG = "rubber_band";
// Measured in canvas pixels on each side: a band 8 by 8 makes a zone, one 7 by 50 doesn't.
constexpr int MIN_BAND_PX = 8;

// As with text layers, an empty, negative or outdated index fails, so it is tested before each use
// of a stored one.
bool valid_zone(const PageState& page, std::optional<int> idx) {
    return idx && *idx >= 0 && *idx < static_cast<int>(page.custom_cells.size());
}

}  // namespace

void PageEditor::toggle_photo_zone_mode() { set_photo_zone_mode(!s_._photo_zone_mode); }

// Switching off also drops a band in progress: its outline leaves the canvas and its start point
// is cleared, so later movements are no longer taken by drag_rubber_band.
void PageEditor::set_photo_zone_mode(bool on) {
    s_._photo_zone_mode = on;
    emit photo_zone_mode_changed(on);
    if (on) {
        set_cursor("crosshair");
    } else {
        set_cursor("");
        delete_rubber_band();
        s_._photo_zone_rb_start.reset();
    }
}

// Does nothing unless a band was started.
void PageEditor::finalize_photo_zone(int x, int y) {
    if (!s_._photo_zone_rb_start) return;
    const auto [sx, sy] = *s_._photo_zone_rb_start;
    // Sorting the corners lets the user draw in any direction, for instance from bottom right to
    // top left.
    const int left = std::min(sx, x), right = std::max(sx, x);
    const int top = std::min(sy, y), bottom = std::max(sy, y);
    // Removed before the size test, so the outline goes away whether or not a zone is made.
    delete_rubber_band();
    const auto [w, h] = preview_dims();
    // Too small a band makes nothing and leaves the mode on for another try.
    if (right - left < MIN_BAND_PX || bottom - top < MIN_BAND_PX || w <= 0 || h <= 0) return;
    // Band corners are canvas pixels, so the page's offset comes off first: on a preview 400 wide,
    // an edge 100 pixels past the offset becomes 0.25. Clamping cuts a band begun in the margin to
    // the page's edge.
    const double fx = editor::clamp01(static_cast<double>(left - POSTER_OFF) / w);
    const double fy = editor::clamp01(static_cast<double>(top - POSTER_OFF) / h);
    const double fx2 = editor::clamp01(static_cast<double>(right - POSTER_OFF) / w);
    const double fy2 = editor::clamp01(static_cast<double>(bottom - POSTER_OFF) / h);
    // Asked for only once the band is accepted, and before the zone is added.
    emit undo_step_needed();
    PhotoZone zone;
    // Stored as left, top, width, height. The floor of 0.01 keeps a zone from having no width or
    // height when clamping brings both edges to the same value.
    zone.rect_frac = {fx, fy, std::max(0.01, fx2 - fx), std::max(0.01, fy2 - fy)};
    zone.assignment = std::nullopt;
    zone.state = _init_cell_state();
    page_.custom_cells.push_back(zone);
    s_._sel_custom_cell = static_cast<int>(page_.custom_cells.size()) - 1;
    // Leaves the mode after one zone, which also clears the band's start point.
    set_photo_zone_mode(false);
    draw();
}

// Goes by the tag and not by the stored index, so it still finds the band if other items were
// added or removed meanwhile.
void PageEditor::delete_rubber_band() {
    CanvasWidget* canvas = w_.canvas;
    if (!canvas) return;
    auto& items = canvas->items;
    const auto before = items.size();
    // The remaining items keep their order, and with it which one is drawn over which.
    items.erase(std::remove_if(items.begin(), items.end(),
                               [](const CanvasItem& it) { return it.tag == RUBBER_BAND_TAG; }),
                items.end());
    s_._photo_zone_rb_id.reset();
    if (items.size() != before) canvas->update();
}

// Each movement removes the old band and adds a new one, so there is never more than one. True
// means the movement belongs to the band, even without a canvas to draw on.
bool PageEditor::drag_rubber_band(int x, int y) {
    State& st = s_;
    CanvasWidget* canvas = w_.canvas;
    if (!st._photo_zone_mode || !st._photo_zone_rb_start) return false;
    delete_rubber_band();
    if (!canvas) return true;
    const auto [sx, sy] = *st._photo_zone_rb_start;
    CanvasItem band;
    band.kind = CanvasItem::Kind::Rect;
    band.points = {QPointF(std::min(sx, x), std::min(sy, y)), QPointF(std::max(sx, x), std::max(sy, y))};
    band.outline = "#ff8800";
    band.width = 2.0;
    band.dash = {6, 4};
    band.tag = RUBBER_BAND_TAG;
    canvas->add(std::move(band));
    st._photo_zone_rb_id = static_cast<int>(canvas->items.size()) - 1;
    canvas->update();
    return true;
}

// The selected zone's handles and close box come before the zones themselves, so they react even
// where another zone lies over them. Handles are tried before the close box, the reverse of
// press_text.
bool PageEditor::press_zone(int x, int y) {
    State& st = s_;
    std::vector<PhotoZone>& zones = page_.custom_cells;
    if (valid_zone(page_, st._sel_custom_cell)) {
        const int sel = *st._sel_custom_cell;
        for (const char* name : HANDLE_ORDER) {
            const auto it = st._custom_zone_handles.find(name);
            if (it == st._custom_zone_handles.end() || !box_contains(it->second, x, y)) continue;
            // Left pending until drag_zone_resize finds a changed rectangle, so a mere click on a
            // handle records nothing.
            st._undo_step_pending = true;
            const auto& r = zones[sel].rect_frac;
            st._zone_resize_idx = sel;
            st._zone_resize_handle = name;
            // The pointer, then left, top, width and height. Unlike a text layer, a zone stores
            // its corner, so the resize needs no turning from a centre.
            st._zone_resize_start =
                std::array<double, 6>{static_cast<double>(x), static_cast<double>(y), r[0], r[1], r[2], r[3]};
            set_cursor(HANDLE_CURSORS.at(name));
            return true;
        }
        if (box_contains(st._custom_zone_close_bbox, x, y)) {
            // The deletion happens right here with no drag to follow, so the step can't wait.
            emit undo_step_needed();
            zones.erase(zones.begin() + sel);
            st._sel_custom_cell.reset();
            draw();
            return true;
        }
    }
    // Where zones overlap the one drawn on top, the last, takes the press.
    for (int k = static_cast<int>(st._custom_cell_bboxes.size()) - 1; k >= 0; --k) {
        // The boxes are a separate list from the zones, so an index found there is checked before
        // it is used.
        if (!box_contains(st._custom_cell_bboxes[k], x, y) || !valid_zone(page_, k)) continue;
        // Selecting a zone deletes nothing, unlike selecting a text layer, so the step can always
        // wait for the first movement.
        st._undo_step_pending = true;
        const auto& r = zones[k].rect_frac;
        st._sel_custom_cell = k;
        st._zone_move_idx = k;
        st._zone_move_start =
            std::array<double, 6>{static_cast<double>(x), static_cast<double>(y), r[0], r[1], r[2], r[3]};
        set_cursor("fleur");
        draw();
        return true;
    }
    if (st._sel_custom_cell) {
        // Deselecting a zone is not an edit: no undo step.
        st._sel_custom_cell.reset();
        draw();
    }
    // A press that only deselected still counts as not handled.
    return false;
}

// False means no move is under way; an outdated index or an empty preview ends in true, with the
// page left as it is.
bool PageEditor::drag_zone_move(int x, int y) {
    State& st = s_;
    if (!st._zone_move_idx || !st._zone_move_start) return false;
    if (!valid_zone(page_, st._zone_move_idx)) return true;
    const auto [w, h] = preview_dims();
    if (w <= 0 || h <= 0) return true;
    const auto& s = *st._zone_move_start;
    const double dfx = (x - s[0]) / w, dfy = (y - s[1]) / h;
    const double fx = s[2], fy = s[3], fw = s[4], fh = s[5];
    // The whole zone is kept on the page, not just its centre: a zone 0.4 wide can have its left
    // edge at 0.6 at most, so starting at 0.5 and dragging by 0.3 stops at 0.6.
    const std::array<double, 4> moved = {std::max(0.0, std::min(1.0 - fw, fx + dfx)),
                                         std::max(0.0, std::min(1.0 - fh, fy + dfy)), fw, fh};
    std::array<double, 4>& rect = page_.custom_cells[*st._zone_move_idx].rect_frac;
    // A zone held against the page's edge gives the same rectangle again and again; leaving here
    // saves the undo step and the redraw.
    if (moved == rect) return true;
    record_pending_step();
    rect = moved;
    draw();
    return true;
}

// Works from the rectangle at the press, not from the last event. The letters in the handle's name
// pick the edges, so a name with two letters moves two edges.
bool PageEditor::drag_zone_resize(int x, int y) {
    State& st = s_;
    if (!st._zone_resize_idx || !st._zone_resize_handle || !st._zone_resize_start) return false;
    if (!valid_zone(page_, st._zone_resize_idx)) return true;
    const auto [w, h] = preview_dims();
    if (w <= 0 || h <= 0) return true;
    const auto& s = *st._zone_resize_start;
    const std::string& handle = *st._zone_resize_handle;
    const double dfx = (x - s[0]) / w, dfy = (y - s[1]) / h;
    const double fx = s[2], fy = s[3], fw = s[4], fh = s[5];
    constexpr double m = 0.02;
    double left = fx, top = fy, width = fw, height = fh;
    if (handle.find('w') != std::string::npos) {
        // The right edge stays fixed: with left 0.2 and width 0.5, a drag of 0.6 stops at 0.68 and
        // leaves a width of 0.02.
        const double nl = std::max(0.0, std::min(fx + fw - m, fx + dfx));
        width = fw - (nl - fx);
        left = nl;
    }
    if (handle.find('e') != std::string::npos) {
        // The right edge stops at the page's edge: left 0.2, width 0.5 and a drag of 0.4 give a
        // right edge of 1.0 and a width of 0.8.
        const double nr = std::max(left + m, std::min(1.0, fx + fw + dfx));
        width = nr - left;
    }
    if (handle.find('n') != std::string::npos) {
        const double nt = std::max(0.0, std::min(fy + fh - m, fy + dfy));
        height = fh - (nt - fy);
        top = nt;
    }
    if (handle.find('s') != std::string::npos) {
        const double nb = std::max(top + m, std::min(1.0, fy + fh + dfy));
        height = nb - top;
    }
    const std::array<double, 4> resized = {left, top, width, height};
    std::array<double, 4>& rect = page_.custom_cells[*st._zone_resize_idx].rect_frac;
    if (resized == rect) return true;
    // Has to run before the rectangle is overwritten, while the page still holds the old one.
    record_pending_step();
    rect = resized;
    draw();
    return true;
}

}  // namespace tessory
