// Photo zones: the drawing mode with its rubber band, and the zone branches of the
// canvas gestures (handles, close, select and move, resize). The zones are those of
// the page being edited (_custom_cells travels with the live page).
#include <QPushButton>

#include <algorithm>

#include "app/tessory.h"
#include "editor/canvas_widget.h"
#include "editor/editor_internal.h"

namespace tessory {

namespace {

constexpr const char* RUBBER_BAND_TAG = "rubber_band";
constexpr int MIN_BAND_PX = 8;

bool valid_zone(const TessoryV2& app, std::optional<int> idx) {
    return idx && *idx >= 0 && *idx < static_cast<int>(app._custom_cells.size());
}

}  // namespace

void TessoryV2::_toggle_photo_zone_mode() { _set_photo_zone_mode(!_photo_zone_mode); }

void TessoryV2::_set_photo_zone_mode(bool on) {
    _photo_zone_mode = on;
    if (_photo_zone_btn) {
        _photo_zone_btn->setText(on ? QString::fromUtf8("Add Photo Zone  \u2715") : QString("Add Photo Zone"));
        _photo_zone_btn->setStyleSheet(
            QString("QPushButton { background: %1; color: %2; border: none; padding: 3px 7px; }"
                    "QPushButton:disabled { background: %1; color: %2; }")
                .arg(on ? "#ff8800" : "#444444", on ? "#ffffff" : "#cccccc"));
        // The longer label widens the column, which keeps its right edge in place.
        _place_canvas_buttons();
    }
    if (on) {
        _set_canvas_cursor("crosshair");
    } else {
        _set_canvas_cursor("");
        editor::delete_rubber_band(*this);
        _photo_zone_rb_start.reset();
    }
}

void TessoryV2::_finalize_photo_zone(int x, int y) {
    if (!_photo_zone_rb_start) return;
    const auto [sx, sy] = *_photo_zone_rb_start;
    const int left = std::min(sx, x), right = std::max(sx, x);
    const int top = std::min(sy, y), bottom = std::max(sy, y);
    editor::delete_rubber_band(*this);
    const auto [w, h] = _get_preview_dims();
    // Too small a band makes nothing and leaves the mode on for another try.
    if (right - left < MIN_BAND_PX || bottom - top < MIN_BAND_PX || w <= 0 || h <= 0) return;
    const double fx = editor::clamp01(static_cast<double>(left - POSTER_OFF) / w);
    const double fy = editor::clamp01(static_cast<double>(top - POSTER_OFF) / h);
    const double fx2 = editor::clamp01(static_cast<double>(right - POSTER_OFF) / w);
    const double fy2 = editor::clamp01(static_cast<double>(bottom - POSTER_OFF) / h);
    _push_undo();
    PhotoZone zone;
    zone.rect_frac = {fx, fy, std::max(0.01, fx2 - fx), std::max(0.01, fy2 - fy)};
    zone.assignment = std::nullopt;
    zone.state = _init_cell_state();
    _custom_cells.push_back(zone);
    _sel_custom_cell = static_cast<int>(_custom_cells.size()) - 1;
    _set_photo_zone_mode(false);
    _draw_canvas();
}

namespace editor {

void delete_rubber_band(TessoryV2& app) {
    if (!app.canvas) return;
    auto& items = app.canvas->items;
    const auto before = items.size();
    items.erase(std::remove_if(items.begin(), items.end(),
                               [](const CanvasItem& it) { return it.tag == RUBBER_BAND_TAG; }),
                items.end());
    app._photo_zone_rb_id.reset();
    if (items.size() != before) app.canvas->update();
}

bool drag_rubber_band(TessoryV2& app, int x, int y) {
    if (!app._photo_zone_mode || !app._photo_zone_rb_start) return false;
    delete_rubber_band(app);
    if (!app.canvas) return true;
    const auto [sx, sy] = *app._photo_zone_rb_start;
    CanvasItem band;
    band.kind = CanvasItem::Kind::Rect;
    band.points = {QPointF(std::min(sx, x), std::min(sy, y)), QPointF(std::max(sx, x), std::max(sy, y))};
    band.outline = "#ff8800";
    band.width = 2.0;
    band.dash = {6, 4};
    band.tag = RUBBER_BAND_TAG;
    app.canvas->add(std::move(band));
    app._photo_zone_rb_id = static_cast<int>(app.canvas->items.size()) - 1;
    app.canvas->update();
    return true;
}

bool press_zone(TessoryV2& app, int x, int y) {
    if (valid_zone(app, app._sel_custom_cell)) {
        const int sel = *app._sel_custom_cell;
        for (const char* name : HANDLE_ORDER) {
            const auto it = app._custom_zone_handles.find(name);
            if (it == app._custom_zone_handles.end() || !box_contains(it->second, x, y)) continue;
            app._push_undo();
            const auto& r = app._custom_cells[sel].rect_frac;
            app._zone_resize_idx = sel;
            app._zone_resize_handle = name;
            app._zone_resize_start =
                std::array<double, 6>{static_cast<double>(x), static_cast<double>(y), r[0], r[1], r[2], r[3]};
            app._set_canvas_cursor(HANDLE_CURSORS.at(name));
            return true;
        }
        if (box_contains(app._custom_zone_close_bbox, x, y)) {
            app._push_undo();
            app._custom_cells.erase(app._custom_cells.begin() + sel);
            app._sel_custom_cell.reset();
            app._draw_canvas();
            return true;
        }
    }
    // The lowest index wins where zones overlap.
    for (int k = 0; k < static_cast<int>(app._custom_cell_bboxes.size()); ++k) {
        if (!box_contains(app._custom_cell_bboxes[k], x, y) || !valid_zone(app, k)) continue;
        app._push_undo();
        const auto& r = app._custom_cells[k].rect_frac;
        app._sel_custom_cell = k;
        app._zone_move_idx = k;
        app._zone_move_start =
            std::array<double, 6>{static_cast<double>(x), static_cast<double>(y), r[0], r[1], r[2], r[3]};
        app._set_canvas_cursor("fleur");
        app._draw_canvas();
        return true;
    }
    if (app._sel_custom_cell) {
        // Deselecting a zone is not an edit: no undo step.
        app._sel_custom_cell.reset();
        app._draw_canvas();
    }
    return false;
}

bool drag_zone_move(TessoryV2& app, int x, int y) {
    if (!app._zone_move_idx || !app._zone_move_start) return false;
    if (!valid_zone(app, app._zone_move_idx)) return true;
    const auto [w, h] = app._get_preview_dims();
    if (w <= 0 || h <= 0) return true;
    const auto& s = *app._zone_move_start;
    const double dfx = (x - s[0]) / w, dfy = (y - s[1]) / h;
    const double fx = s[2], fy = s[3], fw = s[4], fh = s[5];
    app._custom_cells[*app._zone_move_idx].rect_frac = {std::max(0.0, std::min(1.0 - fw, fx + dfx)),
                                                        std::max(0.0, std::min(1.0 - fh, fy + dfy)), fw, fh};
    app._draw_canvas();
    return true;
}

bool drag_zone_resize(TessoryV2& app, int x, int y) {
    if (!app._zone_resize_idx || !app._zone_resize_handle || !app._zone_resize_start) return false;
    if (!valid_zone(app, app._zone_resize_idx)) return true;
    const auto [w, h] = app._get_preview_dims();
    if (w <= 0 || h <= 0) return true;
    const auto& s = *app._zone_resize_start;
    const std::string& handle = *app._zone_resize_handle;
    const double dfx = (x - s[0]) / w, dfy = (y - s[1]) / h;
    const double fx = s[2], fy = s[3], fw = s[4], fh = s[5];
    constexpr double m = 0.02;
    double left = fx, top = fy, width = fw, height = fh;
    if (handle.find('w') != std::string::npos) {
        const double nl = std::max(0.0, std::min(fx + fw - m, fx + dfx));
        width = fw - (nl - fx);
        left = nl;
    }
    if (handle.find('e') != std::string::npos) {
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
    app._custom_cells[*app._zone_resize_idx].rect_frac = {left, top, width, height};
    app._draw_canvas();
    return true;
}

}  // namespace editor
}  // namespace tessory
