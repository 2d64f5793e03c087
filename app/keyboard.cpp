// Editing from the keyboard: Delete, Escape and the arrow keys over the page.
#include "app/tessory.h"

#include <QKeyEvent>

#include <algorithm>

#include "editor/canvas_widget.h"

namespace tessory {

namespace {
// An unset, negative or outdated index counts as no selection, so after a true answer the list can
// be indexed with it.
bool valid_index(const std::optional<int>& i, size_t size) { return i && *i >= 0 && *i < static_cast<int>(size); }
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
}  // namespace

// A selected text box comes before a selected zone, and one call removes one item. The undo step
// is pushed before the erase, and the index is cleared because it would now mean the next item.
void TessoryV2::_delete_selection() {
    if (valid_index(_sel_layer, _text_layers.size())) {
        _push_undo();
        _text_layers.erase(_text_layers.begin() + *_sel_layer);
        _sel_layer.reset();
        _sync_text_ui_from_layer();
        _draw_canvas();
        return;
    }
    if (valid_index(_sel_custom_cell, _custom_cells.size())) {
        _push_undo();
        _custom_cells.erase(_custom_cells.begin() + *_sel_custom_cell);
        _sel_custom_cell.reset();
        _draw_canvas();
    }
}

void TessoryV2::_select_none() {
    // Read before the selections are cleared, as it decides whether a redraw is needed.
    const bool had = _photo_zone_mode || _sel_layer || _sel_custom_cell;
    if (_photo_zone_mode) _set_photo_zone_mode(false);
    if (_sel_layer) {
        _sel_layer.reset();
        _sync_text_ui_from_layer();
    }
    _sel_custom_cell.reset();
    if (had) _draw_canvas();
}

void TessoryV2::_nudge_selection(int dx, int dy) {
    const auto [w, h] = _get_preview_dims();
    if (w <= 0 || h <= 0) return;
    // Positions are fractions of the page: on a preview 400 pixels wide, a step of 10 adds 0.025.
    const double fx = static_cast<double>(dx) / w, fy = static_cast<double>(dy) / h;
    // Held down, the key repeats: one undo step for the run, as a drag is one.
    if (valid_index(_sel_layer, _text_layers.size())) {
        TextLayer& t = _text_layers[*_sel_layer];
        const std::array<double, 2> to{clamp01(t.pos_frac[0] + fx), clamp01(t.pos_frac[1] + fy)};
        // At the page edge nothing moves, and no undo step is added.
        if (to == t.pos_frac) return;
        _push_undo_coalesced({"nudge_text", *_sel_layer});
        t.pos_frac = to;
        _draw_canvas();
        return;
    }
    if (valid_index(_sel_custom_cell, _custom_cells.size())) {
        auto& r = _custom_cells[*_sel_custom_cell].rect_frac;
        // r[2] is the zone's width: at 0.3 its left edge stops at 0.7. std::max keeps the upper
        // limit from falling below 0, which std::clamp does not allow.
        const double nx = std::clamp(r[0] + fx, 0.0, std::max(0.0, 1.0 - r[2]));
        const double ny = std::clamp(r[1] + fy, 0.0, std::max(0.0, 1.0 - r[3]));
        if (nx == r[0] && ny == r[1]) return;
        _push_undo_coalesced({"nudge_zone", *_sel_custom_cell});
        r[0] = nx;
        r[1] = ny;
        _draw_canvas();
    }
}

// An arrow key counts as handled even with nothing selected; other keys go back to the caller as
// unhandled.
bool TessoryV2::_on_canvas_key(QKeyEvent* event) {
    // One preview pixel a press, ten with Shift.
    const int step = (event->modifiers() & Qt::ShiftModifier) ? 10 : 1;
    switch (event->key()) {
    case Qt::Key_Left: _nudge_selection(-step, 0); return true;
    case Qt::Key_Right: _nudge_selection(step, 0); return true;
    case Qt::Key_Up: _nudge_selection(0, -step); return true;
    case Qt::Key_Down: _nudge_selection(0, step); return true;
    default: return false;
    }
}

}  // namespace tessory
