// Mouse input on the page preview: the tray drag, hover, wheel zoom, and the press /
// drag / release dispatch with the cell branches (pan, swap, fit/fill, remove).
#include <QCursor>

#include <algorithm>

#include "editor/canvas_widget.h"
#include "editor/drag_ghost.h"
#include "editor/editor_internal.h"
#include "editor/page_editor.h"

namespace tessory {

namespace {

using tessory::box_contains;

// An index past the end of a short list counts as an empty cell, so callers may pass any cell of
// the grid.
bool cell_has_entry(const PageState& page, int cell) {
    return cell >= 0 && cell < static_cast<int>(page.cell_assignments.size()) &&
           page.cell_assignments[cell].has_value();
}

// Cell lists may be shorter than the grid; a gesture that writes a cell makes room first.
void ensure_cell_slot(PageState& page, int cell) {
    // With 3 assignments and cell 5 the list grows to 6, the new cells empty. The states then grow
    // to at least the same length, so one index serves both lists. Neither list is ever cut, and
    // the cell must not be negative.
    if (cell >= static_cast<int>(page.cell_assignments.size())) page.cell_assignments.resize(cell + 1);
    if (page.cell_states.size() < page.cell_assignments.size()) page.cell_states.resize(page.cell_assignments.size());
}

}  // namespace

// ---- Tray drag -------------------------------------------------------------------------

void PageEditor::start_drag(int image_idx, const QPoint& global_pos) {
    const std::vector<ImageEntry>& images = in_.images;
    DragGhost*& ghost = s_._drag_ghost;
    // Checked before the old ghost is touched: a bad index leaves a running drag as it was.
    if (image_idx < 0 || image_idx >= static_cast<int>(images.size())) return;
    if (ghost) {
        ghost->close();
        delete ghost;
        ghost = nullptr;
    }
    s_._drag_image_idx = image_idx;
    ghost = new DragGhost(images[image_idx].tk_thumb, window_);
    // Placed before it is shown, so the thumbnail first appears at the pointer.
    ghost->follow(global_pos);
    ghost->show();
}

void PageEditor::drag_motion(const QPoint& global_pos) {
    if (s_._drag_ghost) s_._drag_ghost->follow(global_pos);
}

void PageEditor::drag_release(const QPoint& global_pos) {
    DragGhost*& ghost = s_._drag_ghost;
    // The ghost pointer is what marks a tray drag as running. It and the index are cleared before
    // the drop is judged, so the drag ends whatever lies under the pointer.
    if (!ghost) return;
    ghost->close();
    ghost->deleteLater();
    ghost = nullptr;
    const std::optional<int> idx = s_._drag_image_idx;
    s_._drag_image_idx.reset();
    if (!idx || *idx < 0 || *idx >= static_cast<int>(in_.images.size())) return;

    // Zones are tried before grid cells: where both lie under the pointer, the zone takes the
    // photo. In either branch the undo signal precedes the first write, so the step still holds
    // the page as it was.
    if (const auto zone = zone_at_screen_pos(global_pos.x(), global_pos.y())) {
        emit undo_step_needed();
        page_.custom_cells[*zone].assignment = *idx;
        page_.custom_cells[*zone].state = _init_cell_state();
        s_._preview_cache.clear();
        hover_after_drop(global_pos);
        draw();
        return;
    }
    if (const auto cell = cell_at_screen_pos(global_pos.x(), global_pos.y())) {
        emit undo_step_needed();
        ensure_cell_slot(page_, *cell);
        page_.cell_assignments[*cell] = *idx;
        page_.cell_states[*cell] = _init_cell_state();
        evict_image_cache(*idx);
        // Set before the repaint, so that one draw shows both the new photo and its hover state.
        hover_after_drop(global_pos);
        draw();
        return;
    }
    // Anywhere else the drop is abandoned without an undo step.
    const std::optional<int> before = s_._hover_cell_idx;
    hover_after_drop(global_pos);
    if (s_._hover_cell_idx != before) draw();
}

void PageEditor::hover_after_drop(const QPoint& global_pos) {
    // The canvas saw no pointer moves while the thumbnail held the grab.
    if (!w_.canvas) return;
    const QPoint p = w_.canvas->mapFromGlobal(global_pos);
    // The cell lookup knows only the page's geometry, not the widget's edges, so a point outside
    // the canvas has to be ruled out here.
    s_._hover_cell_idx = w_.canvas->rect().contains(p) ? filled_cell_at(p.x(), p.y()) : std::nullopt;
}

std::optional<int> PageEditor::filled_cell_at(int x, int y) const {
    const auto cell = cell_at_canvas_pos(x, y);
    return cell && cell_has_entry(page_, *cell) ? cell : std::nullopt;
}

// ---- Hit tests -------------------------------------------------------------------------

std::optional<int> PageEditor::cell_at_canvas_pos(int x, int y) const {
    // Cells are measured from the page's corner, so the offset comes off first. For a page 1000
    // pixels wide previewed at 500, a cell from x 400 to 600 is hit by px 200 to 300, both ends
    // included.
    const int px = x - POSTER_OFF, py = y - POSTER_OFF;
    if (px < 0 || py < 0) return std::nullopt;
    const auto [w, h] = preview_dims();
    int pw, ph;
    page_size(pw, ph);
    return editor::cell_at(current_cells(pw, ph), pw, ph, w, h, px, py);
}

std::optional<int> PageEditor::cell_at_screen_pos(int sx, int sy) const {
    if (!w_.canvas) return std::nullopt;
    const QPoint p = w_.canvas->mapFromGlobal(QPoint(sx, sy));
    return cell_at_canvas_pos(p.x(), p.y());
}

std::optional<int> PageEditor::zone_at_screen_pos(int sx, int sy) const {
    if (!w_.canvas) return std::nullopt;
    const QPoint p = w_.canvas->mapFromGlobal(QPoint(sx, sy));
    // zone_box adds POSTER_OFF itself, so the point stays in canvas pixels here, unlike in
    // cell_at_canvas_pos.
    const auto [w, h] = preview_dims();
    const std::vector<PhotoZone>& zones = page_.custom_cells;
    // Later zones are drawn, and printed, over earlier ones: the topmost takes the drop.
    for (int k = static_cast<int>(zones.size()) - 1; k >= 0; --k)
        if (box_contains(editor::zone_box(zones[k].rect_frac, w, h), p.x(), p.y())) return k;
    return std::nullopt;
}

// ---- Hover and wheel -------------------------------------------------------------------

void PageEditor::hover(int x, int y) {
    const std::optional<int> hover = filled_cell_at(x, y);
    // Pointer moves arrive in streams; only a change of hovered cell is worth a repaint. Empty
    // cells count as no hover.
    if (hover == s_._hover_cell_idx) return;
    s_._hover_cell_idx = hover;
    draw();
}

void PageEditor::leave() {
    if (!s_._hover_cell_idx) return;
    s_._hover_cell_idx.reset();
    draw();
}

void PageEditor::wheel(int x, int y, int delta) {
    if (delta == 0) return;
    // Text gets the wheel first; only a notch it does not take can zoom the photo beneath.
    if (scroll_text(x, y, delta)) return;
    const auto cell = cell_at_canvas_pos(x, y);
    if (!cell || !cell_has_entry(page_, *cell)) return;
    // cell_has_entry vouches only for the assignment; the list of states may still be shorter.
    ensure_cell_slot(page_, *cell);
    CellState& st = page_.cell_states[*cell];
    if (st.mode == "fit") return;
    // The cell is part of the gesture's key, so successive notches on one cell can share an undo
    // step, while zooming another cell starts its own.
    emit coalesced_undo_step_needed({"zoom", *cell});
    const double z = delta > 0 ? st.zoom * ZOOM_STEP : st.zoom / ZOOM_STEP;
    // The crop centre stays; only the bounds of the new zoom can move it.
    page_.cell_states[*cell].zoom = std::min(MAX_ZOOM, std::max(1.0, z));
    // Zooming out narrows the pan range. By editor::pan_bounds, a 400 x 200 photo in a square cell
    // may pan 150 by 50 at zoom 2 but only 100 by 0 at zoom 1, so a pan valid before the notch can
    // now lie outside.
    clamp_pan(*cell);
    evict_cell_cache(*cell);
    draw();
}

// ---- Press, drag, release --------------------------------------------------------------

void PageEditor::press(int x, int y) {
    // Zone drawing claims every press, even over text, zones and buttons; release finishes the
    // band from this point.
    if (s_._photo_zone_mode) {
        s_._photo_zone_rb_start = std::array<int, 2>{x, y};
        return;
    }
    if (press_text(x, y)) return;
    if (press_zone(x, y)) return;
    if (press_grid(x, y)) return;

    // The button boxes come from the last repaint. The handler repaints, which rebuilds this map,
    // so the loop must return right after the call.
    for (const auto& [cell, box] : s_._cell_remove_bboxes) {
        if (box_contains(box, x, y)) {
            remove_cell_image(cell);
            return;
        }
    }
    for (const auto& [cell, box] : s_._cell_fitfill_bboxes) {
        if (box_contains(box, x, y)) {
            toggle_cell_mode(cell);
            return;
        }
    }
    const auto cell = cell_at_canvas_pos(x, y);
    if (!cell || !cell_has_entry(page_, *cell)) return;
    ensure_cell_slot(page_, *cell);
    const CellState& st = page_.cell_states[*cell];
    // A fitted photo starts no pan, and since release swaps only a cell being panned, it cannot be
    // dragged to another cell either.
    if (st.mode == "fit") return;
    s_._undo_step_pending = true;
    s_._pan_cell_idx = *cell;
    // Drag measures from this fixed start instead of the last move, so rounding does not add up.
    // _pan_orig keeps the same pan for release, which restores it when the drag turns out to be a
    // swap.
    s_._pan_start = std::array<double, 4>{static_cast<double>(x), static_cast<double>(y), st.pan_x, st.pan_y};
    s_._pan_orig = std::array<double, 2>{st.pan_x, st.pan_y};
    set_cursor("fleur");
}

void PageEditor::drag(int x, int y) {
    // Each branch returns true while its own gesture runs; the cell pan comes last.
    if (drag_grid(x, y)) return;
    if (drag_zone_resize(x, y)) return;
    if (drag_zone_move(x, y)) return;
    if (drag_text_resize(x, y)) return;
    if (drag_rubber_band(x, y)) return;
    if (drag_text_move(x, y)) return;
    const std::optional<std::array<double, 4>>& start = s_._pan_start;
    if (!s_._pan_cell_idx || !start) return;

    const int cell = *s_._pan_cell_idx;
    const auto cells = current_cells();
    if (cell >= static_cast<int>(cells.size()) || !cell_has_entry(page_, cell)) return;
    const RgbImage* pil = preview_image(*page_.cell_assignments[cell]);
    if (!pil || pil->empty()) return;
    ensure_cell_slot(page_, cell);
    const double dx = x - (*start)[0], dy = y - (*start)[1];
    const auto [w, h] = preview_dims();
    int pw, ph;
    page_size(pw, ph);
    const CellRect& r = cells[cell];
    // The cell's size on the canvas: 600 pixels of a 1200-pixel page previewed at 400 give 200. At
    // least 1, because the scales below divide by it.
    const int pv_w = std::max(1, static_cast<int>(static_cast<double>(r.w()) * w / pw));
    const int pv_h = std::max(1, static_cast<int>(static_cast<double>(r.h()) * h / ph));
    double base_w, base_h;
    editor::fill_base(pil->width, pil->height, static_cast<double>(r.w()) / r.h(), base_w, base_h);
    CellState& st = page_.cell_states[cell];
    // Preview-image pixels shown per canvas pixel, so the photo follows the pointer.
    const double scale_x = base_w / st.zoom / pv_w, scale_y = base_h / st.zoom / pv_h;
    const auto [mx, my] = pan_bounds(cell);
    // The pan is the crop's centre, so it moves against the pointer. With base_w 800, zoom 2 and
    // pv_w 200 the scale is 2: dragging 10 pixels right lowers pan_x by 20.
    const double pan_x = std::clamp((*start)[2] - dx * scale_x, -mx, mx);
    const double pan_y = std::clamp((*start)[3] - dy * scale_y, -my, my);
    // A drag pushing against the bound changes nothing, so it must not use up the pending undo
    // step.
    if (pan_x == st.pan_x && pan_y == st.pan_y) return;
    record_pending_step();
    st.pan_x = pan_x;
    st.pan_y = pan_y;
    evict_cell_cache(cell);
    draw();
}

void PageEditor::release(int x, int y) {
    State& s = s_;
    if (s._photo_zone_mode && s._photo_zone_rb_start) {
        finalize_photo_zone(x, y);
        s._photo_zone_rb_start.reset();
        return;
    }
    if (s._pan_cell_idx) {
        const int src = *s._pan_cell_idx;
        const auto target = cell_at_canvas_pos(x, y);
        // Letting go over the same cell or off the grid keeps the pan as dragged. An empty target
        // is allowed: the swap then simply moves the photo.
        if (target && *target != src) {
            // Does nothing if the drag already recorded its step, so one undo takes back both the
            // pan and the swap.
            record_pending_step();
            std::vector<ImageRef>& cell_assignments = page_.cell_assignments;
            std::vector<CellState>& cell_states = page_.cell_states;
            ensure_cell_slot(page_, std::max(src, *target));
            // The way to the other cell also panned the photo; that was a side effect, so the pan
            // of the press returns before the swap.
            if (s._pan_orig) {
                cell_states[src].pan_x = (*s._pan_orig)[0];
                cell_states[src].pan_y = (*s._pan_orig)[1];
            }
            std::swap(cell_assignments[src], cell_assignments[*target]);
            // The states travel with their photos, so zoom, pan and mode go along.
            std::swap(cell_states[src], cell_states[*target]);
            evict_cell_cache(src);
            evict_cell_cache(*target);
            // The pointer rests on the photo it brought: its controls show at once.
            s._hover_cell_idx = filled_cell_at(x, y);
            draw();
        }
    }
    // Every gesture ends here, whichever it was. Dropping an unused pending step keeps a plain
    // click from lending it to the next change.
    s._undo_step_pending = false;
    s._pan_cell_idx.reset();
    s._pan_start.reset();
    s._pan_orig.reset();
    s._text_dragging_layer.reset();
    s._text_drag_start.reset();
    s._text_resize_idx.reset();
    s._text_resize_handle.reset();
    s._text_resize_start.reset();
    s._zone_move_idx.reset();
    s._zone_move_start.reset();
    s._zone_resize_idx.reset();
    s._zone_resize_handle.reset();
    s._zone_resize_start.reset();
    grid_drag_handle_.reset();
    grid_drag_start_.reset();
    set_cursor("");
}

void PageEditor::record_pending_step() {
    if (!s_._undo_step_pending) return;
    // Cleared before the signal, so the later moves of the same drag record nothing more. Call
    // this before writing to the page.
    s_._undo_step_pending = false;
    emit undo_step_needed();
}

// ---- Cell operations -------------------------------------------------------------------

void PageEditor::set_cell_mode(int cell, const std::string& mode) {
    // Asks for no undo step; a caller that wants one emits it first, as toggle_cell_mode does.
    if (cell < 0 || cell >= static_cast<int>(page_.cell_states.size())) return;
    page_.cell_states[cell].mode = mode;
    evict_cell_cache(cell);
    draw();
}

void PageEditor::toggle_cell_mode(int cell) {
    if (cell < 0 || cell >= static_cast<int>(page_.cell_states.size())) return;
    emit undo_step_needed();
    // An empty mode counts as "fill", so its first toggle gives "fit".
    const std::string& mode = page_.cell_states[cell].mode;
    set_cell_mode(cell, mode == "fill" || mode.empty() ? "fit" : "fill");
}

void PageEditor::remove_cell_image(int cell) {
    if (cell < 0 || cell >= static_cast<int>(page_.cell_assignments.size())) return;
    emit undo_step_needed();
    evict_cell_cache(cell);
    ensure_cell_slot(page_, cell);
    // The slot is emptied, not erased: erasing would shift the photos of all later cells.
    page_.cell_assignments[cell] = std::nullopt;
    page_.cell_states[cell] = _init_cell_state();
    draw();
}

void PageEditor::set_cursor(const std::string& name) {
    CanvasWidget* canvas = w_.canvas;
    if (!canvas) return;
    static const std::map<std::string, Qt::CursorShape> shapes = {
        {"size_nw_se", Qt::SizeFDiagCursor}, {"size_ne_sw", Qt::SizeBDiagCursor},
        {"size_ns", Qt::SizeVerCursor},      {"size_we", Qt::SizeHorCursor},
        {"fleur", Qt::SizeAllCursor},        {"crosshair", Qt::CrossCursor}};
    const auto it = shapes.find(name);
    // Any name not in the table, such as the empty one release passes, means the default pointer.
    if (it == shapes.end()) {
        // The default pointer, which in zone-drawing mode is the crosshair.
        if (s_._photo_zone_mode) canvas->setCursor(Qt::CrossCursor);
        else canvas->unsetCursor();
    } else {
        canvas->setCursor(it->second);
    }
}

}  // namespace tessory
