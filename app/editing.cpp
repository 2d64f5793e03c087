// The live composition, undo and redo, and bringing every control in line after a page
// was replaced: the application object's side of the state owners in model/.
#include "app/tessory.h"

#include <QAction>
#include <QPushButton>

namespace tessory {

// ---- The composition ---------------------------------------------------------------------

int TessoryV2::_divider_gap_px() const { return _divider_width_px; }

void TessoryV2::_page_size(int& pw, int& ph) const { page_size_or_default(size_var.get(), pw, ph); }

std::vector<CellRect> TessoryV2::_current_cells(int pw, int ph) const {
    return composition_.cells(size_var.get(), pw, ph);
}

std::vector<CellRect> TessoryV2::_current_cells() const { return composition_.cells(size_var.get()); }

void TessoryV2::_refresh_cell_assignments(bool reset) { composition_.fit_cells(size_var.get(), reset); }

PageState TessoryV2::_current_page() const { return composition_.page; }

void TessoryV2::_set_current_page(const PageState& page) { composition_.set_page(page); }

void TessoryV2::_apply_page(const std::string& size, const PageState& page, const PageApply& how) {
    const std::string size_before = size_var.get();
    size_var.set(size);
    _last_known_size = size;
    _set_current_page(page);
    count_var.set(image_count);
    _sel_layer.reset();
    if (!how.keep_zone_selection) _sel_custom_cell.reset();
    if (how.forget_history) undo_.clear();
    _update_undo_redo_buttons();
    _sync_text_ui_from_layer();
    _sync_divider_controls();
    _refresh_layouts();
    if (how.fit_cells) _refresh_cell_assignments();
    if (!how.repaint) return;
    _refresh_tray();
    if (how.scale_recommendation) _update_scale_recommendation();
    _preview_cache.clear();
    _draw_canvas();
    // The calendar has one size: the other pages' thumbnails take the new shape too.
    if (_mode == "calendar" && size_var.get() != size_before)
        for (int i = 0; i < CalendarBook::PAGES; ++i) _update_cal_strip_thumb(i);
}

// ---- Undo and redo -----------------------------------------------------------------------

CompositionSnapshot TessoryV2::_snapshot_composition() const {
    return CompositionSnapshot{size_var.get(), _current_page()};
}

void TessoryV2::_restore_composition(const CompositionSnapshot& snap) { _apply_page(snap.size, snap.page, {}); }

void TessoryV2::_push_undo(std::optional<std::string> size_override) {
    if (_mode == "calendar") return;
    CompositionSnapshot snap = _snapshot_composition();
    if (size_override) snap.size = *size_override;
    undo_.push(std::move(snap));
    _update_undo_redo_buttons();
}

void TessoryV2::_push_undo_coalesced(const GestureId& gesture) {
    if (undo_.starts_step(gesture)) _push_undo();
}

void TessoryV2::_on_undo() {
    if (_mode == "calendar") return;
    const std::optional<CompositionSnapshot> snap = undo_.undo(_snapshot_composition());
    if (!snap) return;
    _restore_composition(*snap);
    _update_undo_redo_buttons();
}

void TessoryV2::_on_redo() {
    if (_mode == "calendar") return;
    const std::optional<CompositionSnapshot> snap = undo_.redo(_snapshot_composition());
    if (!snap) return;
    _restore_composition(*snap);
    _update_undo_redo_buttons();
}

void TessoryV2::_update_undo_redo_buttons() {
    if (_undo_btn) _undo_btn->setEnabled(undo_.can_undo());
    if (_redo_btn) _redo_btn->setEnabled(undo_.can_redo());
    if (_undo_action) _undo_action->setEnabled(undo_.can_undo());
    if (_redo_action) _redo_action->setEnabled(undo_.can_redo());
}

}  // namespace tessory
