// The live composition, undo and redo, and bringing every control in line after a page
// was replaced: the application object's side of the state owners in model/.
#include "app/tessory.h"

#include <QAction>
#include <QFrame>
#include <QPushButton>

#include <algorithm>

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
    _sync_calendar_frame();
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
    CompositionSnapshot snap{size_var.get(), _current_page(), std::nullopt};
    if (_mode == "calendar") snap.calendar = calendar_.state(snap.page);
    return snap;
}

namespace {

// The page a calendar step shows: the one it changes when that is a single other page
// than the step's own (a redo lands where the edit was made), else the step's own.
int page_to_show(const CalendarState* current, const CalendarState& target) {
    if (!current || current->pages.size() != target.pages.size()) return target.active;
    std::vector<int> changed;
    for (size_t i = 0; i < target.pages.size(); ++i)
        if (current->pages[i] != target.pages[i]) changed.push_back(static_cast<int>(i));
    if (changed.empty() || std::find(changed.begin(), changed.end(), target.active) != changed.end())
        return target.active;
    return changed.front();
}

}  // namespace

void TessoryV2::_restore_composition(const CompositionSnapshot& snap) {
    if (!snap.calendar) {
        // A step of the poster: back to poster mode if the calendar is open.
        if (_mode == "calendar") {
            _cal_save_active_page();
            _mode = "poster";
            _show_cal_strip(false);
            ribbon_->show_mode(false);
        }
        _apply_page(snap.size, snap.page, {});
        return;
    }
    std::optional<CalendarState> current;
    if (_mode == "calendar") {
        current = calendar_.state(_current_page());
    } else {
        // The poster set aside comes with the step.
        _mode = "calendar";
        _show_cal_strip(true);
        ribbon_->show_mode(true);
    }
    CalendarState target = *snap.calendar;
    target.active = page_to_show(current ? &*current : nullptr, target);
    if (!calendar_.restore(target)) return;
    _show_cal_strip(true);  // the settings bar shows the step's settings
    PageApply how;
    how.repaint = false;  // repainted below with the strip
    _apply_page(snap.size, CalendarBook::normalised(target.pages[static_cast<size_t>(target.active)]), how);
    _refresh_tray();
    _preview_cache.clear();
    _draw_canvas();
    for (int i = 0; i < CalendarBook::PAGES; ++i)
        if (!current || current->pages[static_cast<size_t>(i)] != target.pages[static_cast<size_t>(i)] ||
            current->settings != target.settings)
            _update_cal_strip_thumb(i);
    _update_cal_strip_highlight();
}

void TessoryV2::_push_undo(std::optional<std::string> size_override) {
    CompositionSnapshot snap = _snapshot_composition();
    if (size_override) snap.size = *size_override;
    undo_.push(std::move(snap));
    _update_undo_redo_buttons();
}

// Only the event that starts a step pushes a snapshot, so a whole drag or wheel run is undone at
// once.
void TessoryV2::_push_undo_coalesced(const GestureId& gesture) {
    if (undo_.starts_step(gesture)) _push_undo();
}

void TessoryV2::_on_undo() {
    const std::optional<CompositionSnapshot> snap = undo_.undo(_snapshot_composition());
    if (!snap) return;
    _restore_composition(*snap);
    _update_undo_redo_buttons();
}

void TessoryV2::_on_redo() {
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
