// Mouse input on the page preview: the tray drag, hover, wheel zoom, and the press /
// drag / release dispatch with the cell branches (pan, swap, fit/fill, remove).
#include <QCursor>

#include <algorithm>

#include "app/tessory.h"
#include "editor/canvas_widget.h"
#include "editor/drag_ghost.h"
#include "editor/editor_internal.h"

namespace tessory {

namespace {

using tessory::box_contains;

bool cell_has_entry(const TessoryV2& app, int cell) {
    return cell >= 0 && cell < static_cast<int>(app.cell_assignments.size()) &&
           app.cell_assignments[cell].has_value();
}

// Cell lists may be shorter than the grid; a gesture that writes a cell makes room first.
void ensure_cell_slot(TessoryV2& app, int cell) {
    if (cell >= static_cast<int>(app.cell_assignments.size())) app.cell_assignments.resize(cell + 1);
    if (app.cell_states.size() < app.cell_assignments.size()) app.cell_states.resize(app.cell_assignments.size());
}

}  // namespace

// ---- Tray drag -------------------------------------------------------------------------

void TessoryV2::_start_drag(int image_idx, const QPoint& global_pos) {
    if (image_idx < 0 || image_idx >= static_cast<int>(images.size())) return;
    if (_drag_ghost) {
        _drag_ghost->close();
        delete _drag_ghost;
        _drag_ghost = nullptr;
    }
    _drag_image_idx = image_idx;
    _drag_ghost = new DragGhost(images[image_idx].tk_thumb, root);
    _drag_ghost->follow(global_pos);
    _drag_ghost->show();
}

void TessoryV2::_on_drag_motion(const QPoint& global_pos) {
    if (_drag_ghost) _drag_ghost->follow(global_pos);
}

void TessoryV2::_on_drag_release(const QPoint& global_pos) {
    if (!_drag_ghost) return;
    _drag_ghost->close();
    _drag_ghost->deleteLater();
    _drag_ghost = nullptr;
    const std::optional<int> idx = _drag_image_idx;
    _drag_image_idx.reset();
    if (!idx || *idx < 0 || *idx >= static_cast<int>(images.size())) return;

    if (const auto zone = _custom_cell_at_screen_pos(global_pos.x(), global_pos.y())) {
        _push_undo();
        _custom_cells[*zone].assignment = *idx;
        _custom_cells[*zone].state = _init_cell_state();
        _preview_cache.clear();
        _draw_canvas();
        return;
    }
    if (const auto cell = _cell_at_screen_pos(global_pos.x(), global_pos.y())) {
        _push_undo();
        ensure_cell_slot(*this, *cell);
        cell_assignments[*cell] = *idx;
        cell_states[*cell] = _init_cell_state();
        _evict_image_cache(*idx);
        _draw_canvas();
    }
    // Anywhere else the drop is abandoned without an undo step.
}

// ---- Hit tests -------------------------------------------------------------------------

std::optional<int> TessoryV2::_cell_at_canvas_pos(int x, int y) const {
    const int px = x - POSTER_OFF, py = y - POSTER_OFF;
    if (px < 0 || py < 0) return std::nullopt;
    const auto [w, h] = _get_preview_dims();
    int pw, ph;
    _page_size(pw, ph);
    const double sx = static_cast<double>(w) / pw, sy = static_cast<double>(h) / ph;
    const auto cells = _current_cells(pw, ph);
    // First match wins, so a shared edge belongs to the lower index.
    for (int i = 0; i < static_cast<int>(cells.size()); ++i) {
        const CellRect& c = cells[i];
        if (static_cast<int>(c.x() * sx) <= px && px <= static_cast<int>((c.x() + c.w()) * sx) &&
            static_cast<int>(c.y() * sy) <= py && py <= static_cast<int>((c.y() + c.h()) * sy))
            return i;
    }
    return std::nullopt;
}

std::optional<int> TessoryV2::_cell_at_screen_pos(int sx, int sy) const {
    if (!canvas) return std::nullopt;
    const QPoint p = canvas->mapFromGlobal(QPoint(sx, sy));
    return _cell_at_canvas_pos(p.x(), p.y());
}

std::optional<int> TessoryV2::_custom_cell_at_screen_pos(int sx, int sy) const {
    if (!canvas) return std::nullopt;
    const QPoint p = canvas->mapFromGlobal(QPoint(sx, sy));
    const auto [w, h] = _get_preview_dims();
    for (int k = 0; k < static_cast<int>(_custom_cells.size()); ++k)
        if (box_contains(editor::zone_box(_custom_cells[k].rect_frac, w, h), p.x(), p.y())) return k;
    return std::nullopt;
}

// ---- Hover and wheel -------------------------------------------------------------------

void TessoryV2::_on_canvas_hover(int x, int y) {
    const auto cell = _cell_at_canvas_pos(x, y);
    const std::optional<int> hover = cell && cell_has_entry(*this, *cell) ? cell : std::nullopt;
    if (hover == _hover_cell_idx) return;
    _hover_cell_idx = hover;
    _draw_canvas();
}

void TessoryV2::_on_canvas_leave() {
    if (!_hover_cell_idx) return;
    _hover_cell_idx.reset();
    _draw_canvas();
}

void TessoryV2::_on_cell_scroll(int x, int y, int delta) {
    if (delta == 0) return;
    if (editor::scroll_text(*this, x, y, delta)) return;
    const auto cell = _cell_at_canvas_pos(x, y);
    if (!cell || !cell_has_entry(*this, *cell)) return;
    ensure_cell_slot(*this, *cell);
    CellState& st = cell_states[*cell];
    if (st.mode == "fit") return;
    _push_undo_coalesced({"zoom", *cell});
    const double z = delta > 0 ? st.zoom * ZOOM_STEP : st.zoom / ZOOM_STEP;
    // The crop centre stays; only the bounds of the new zoom can move it.
    cell_states[*cell].zoom = std::min(MAX_ZOOM, std::max(1.0, z));
    _clamp_pan(*cell);
    _evict_cell_cache(*cell);
    _draw_canvas();
}

// ---- Press, drag, release --------------------------------------------------------------

void TessoryV2::_on_cell_press(int x, int y) {
    if (_photo_zone_mode) {
        _photo_zone_rb_start = std::array<int, 2>{x, y};
        return;
    }
    if (editor::press_text(*this, x, y)) return;
    if (editor::press_zone(*this, x, y)) return;

    for (const auto& [cell, box] : _cell_remove_bboxes) {
        if (box_contains(box, x, y)) {
            _remove_cell_image(cell);
            return;
        }
    }
    for (const auto& [cell, box] : _cell_fitfill_bboxes) {
        if (box_contains(box, x, y)) {
            _toggle_cell_mode(cell);
            return;
        }
    }
    const auto cell = _cell_at_canvas_pos(x, y);
    if (!cell || !cell_has_entry(*this, *cell)) return;
    ensure_cell_slot(*this, *cell);
    const CellState& st = cell_states[*cell];
    if (st.mode == "fit") return;
    _push_undo();
    _pan_cell_idx = *cell;
    _pan_start = std::array<double, 4>{static_cast<double>(x), static_cast<double>(y), st.pan_x, st.pan_y};
    _pan_orig = std::array<double, 2>{st.pan_x, st.pan_y};
    _set_canvas_cursor("fleur");
}

void TessoryV2::_on_cell_drag(int x, int y) {
    if (editor::drag_zone_resize(*this, x, y)) return;
    if (editor::drag_zone_move(*this, x, y)) return;
    if (editor::drag_text_resize(*this, x, y)) return;
    if (editor::drag_rubber_band(*this, x, y)) return;
    if (editor::drag_text_move(*this, x, y)) return;
    if (!_pan_cell_idx || !_pan_start) return;

    const int cell = *_pan_cell_idx;
    const auto cells = _current_cells();
    if (cell >= static_cast<int>(cells.size()) || !cell_has_entry(*this, cell)) return;
    const RgbImage* pil = _get_preview_pil(*cell_assignments[cell]);
    if (!pil || pil->empty()) return;
    ensure_cell_slot(*this, cell);
    const double dx = x - (*_pan_start)[0], dy = y - (*_pan_start)[1];
    const auto [w, h] = _get_preview_dims();
    int pw, ph;
    _page_size(pw, ph);
    const CellRect& r = cells[cell];
    const int pv_w = std::max(1, static_cast<int>(static_cast<double>(r.w()) * w / pw));
    const int pv_h = std::max(1, static_cast<int>(static_cast<double>(r.h()) * h / ph));
    double base_w, base_h;
    editor::fill_base(pil->width, pil->height, static_cast<double>(r.w()) / r.h(), base_w, base_h);
    CellState& st = cell_states[cell];
    // Preview-image pixels shown per canvas pixel, so the photo follows the pointer.
    const double scale_x = base_w / st.zoom / pv_w, scale_y = base_h / st.zoom / pv_h;
    st.pan_x = (*_pan_start)[2] - dx * scale_x;
    st.pan_y = (*_pan_start)[3] - dy * scale_y;
    _clamp_pan(cell);
    _evict_cell_cache(cell);
    _draw_canvas();
}

void TessoryV2::_on_cell_release(int x, int y) {
    if (_photo_zone_mode && _photo_zone_rb_start) {
        _finalize_photo_zone(x, y);
        _photo_zone_rb_start.reset();
        return;
    }
    if (_pan_cell_idx) {
        const int src = *_pan_cell_idx;
        const auto target = _cell_at_canvas_pos(x, y);
        if (target && *target != src) {
            ensure_cell_slot(*this, std::max(src, *target));
            if (_pan_orig) {
                cell_states[src].pan_x = (*_pan_orig)[0];
                cell_states[src].pan_y = (*_pan_orig)[1];
            }
            std::swap(cell_assignments[src], cell_assignments[*target]);
            std::swap(cell_states[src], cell_states[*target]);
            _evict_cell_cache(src);
            _evict_cell_cache(*target);
            _draw_canvas();
        }
    }
    _pan_cell_idx.reset();
    _pan_start.reset();
    _pan_orig.reset();
    _text_dragging_layer.reset();
    _text_drag_start.reset();
    _text_resize_idx.reset();
    _text_resize_handle.reset();
    _text_resize_start.reset();
    _zone_move_idx.reset();
    _zone_move_start.reset();
    _zone_resize_idx.reset();
    _zone_resize_handle.reset();
    _zone_resize_start.reset();
    _set_canvas_cursor("");
}

// ---- Cell operations -------------------------------------------------------------------

void TessoryV2::_set_cell_mode(int cell, const std::string& mode) {
    if (cell < 0 || cell >= static_cast<int>(cell_states.size())) return;
    cell_states[cell].mode = mode;
    _evict_cell_cache(cell);
    _draw_canvas();
}

void TessoryV2::_toggle_cell_mode(int cell) {
    if (cell < 0 || cell >= static_cast<int>(cell_states.size())) return;
    _push_undo();
    const std::string& mode = cell_states[cell].mode;
    _set_cell_mode(cell, mode == "fill" || mode.empty() ? "fit" : "fill");
}

void TessoryV2::_remove_cell_image(int cell) {
    if (cell < 0 || cell >= static_cast<int>(cell_assignments.size())) return;
    _push_undo();
    _evict_cell_cache(cell);
    ensure_cell_slot(*this, cell);
    cell_assignments[cell] = std::nullopt;
    cell_states[cell] = _init_cell_state();
    _draw_canvas();
}

void TessoryV2::_set_canvas_cursor(const std::string& name) {
    if (!canvas) return;
    static const std::map<std::string, Qt::CursorShape> shapes = {
        {"size_nw_se", Qt::SizeFDiagCursor}, {"size_ne_sw", Qt::SizeBDiagCursor},
        {"size_ns", Qt::SizeVerCursor},      {"size_we", Qt::SizeHorCursor},
        {"fleur", Qt::SizeAllCursor},        {"crosshair", Qt::CrossCursor}};
    const auto it = shapes.find(name);
    if (it == shapes.end()) {
        // The default pointer, which in zone-drawing mode is the crosshair.
        if (_photo_zone_mode) canvas->setCursor(Qt::CrossCursor);
        else canvas->unsetCursor();
    } else {
        canvas->setCursor(it->second);
    }
}

}  // namespace tessory
