// Undo and redo: whole-composition snapshots on two stacks.
#include "app/tessory.h"

#include <QPushButton>

namespace tessory {

CompositionSnapshot TessoryV2::_snapshot_composition() const {
    return CompositionSnapshot{size_var.get(), _current_page()};
}

void TessoryV2::_restore_composition(const CompositionSnapshot& snap) {
    size_var.set(snap.size);
    _last_known_size = snap.size;
    current_layout_idx = snap.page.layout_idx;
    image_count = snap.page.image_count;
    count_var.set(image_count);
    // Comes before the sync, refresh and draw calls below, so that they work from the restored
    // page.
    _set_current_page(snap.page);
    // A selection made earlier could point at a text layer or zone that the restored page does not
    // have.
    _sel_layer.reset();
    _sel_custom_cell.reset();
    _sync_text_ui_from_layer();
    _sync_divider_controls();
    _preview_cache.clear();
    _refresh_layouts();
    _refresh_tray();
    _draw_canvas();
}

void TessoryV2::_push_undo(std::optional<std::string> size_override) {
    if (_mode == "calendar") return;
    CompositionSnapshot snap = _snapshot_composition();
    // Lets a caller that has already changed size_var record the size from before; only the label
    // is replaced, the page is taken as it stands.
    if (size_override) snap.size = *size_override;
    _undo_stack.push_back(std::move(snap));
    if (static_cast<int>(_undo_stack.size()) > _UNDO_LIMIT) _undo_stack.erase(_undo_stack.begin());
    _redo_stack.clear();
    _update_undo_redo_buttons();
}

void TessoryV2::_push_undo_coalesced(const GestureId& gesture) {
    const double now = _clock();
    // The first step of a gesture saves the state before it; steps within _COALESCE_SEC of the
    // previous one add no entry, so one undo reverts the whole run.
    if (!_coalesce_last_id || *_coalesce_last_id != gesture || now - _coalesce_last_time > _COALESCE_SEC)
        _push_undo();
    _coalesce_last_id = gesture;
    _coalesce_last_time = now;
}

void TessoryV2::_on_undo() {
    if (_undo_stack.empty() || _mode == "calendar") return;
    // The current state must be captured before _restore_composition() overwrites it.
    _redo_stack.push_back(_snapshot_composition());
    const CompositionSnapshot snap = std::move(_undo_stack.back());
    _undo_stack.pop_back();
    _restore_composition(snap);
    _update_undo_redo_buttons();
}

void TessoryV2::_on_redo() {
    if (_redo_stack.empty() || _mode == "calendar") return;
    // Pushes directly and not through _push_undo(), which would empty the redo stack about to be
    // read.
    _undo_stack.push_back(_snapshot_composition());
    const CompositionSnapshot snap = std::move(_redo_stack.back());
    _redo_stack.pop_back();
    _restore_composition(snap);
    _update_undo_redo_buttons();
}

void TessoryV2::_update_undo_redo_buttons() {
    if (_undo_btn) _undo_btn->setEnabled(!_undo_stack.empty());
    if (_redo_btn) _redo_btn->setEnabled(!_redo_stack.empty());
}

}  // namespace tessory
