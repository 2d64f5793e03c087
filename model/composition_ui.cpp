// The live composition of the application object: its grid and its cell lists.
#include "app/tessory.h"

namespace tessory {

int TessoryV2::_divider_gap_px() const { return _divider_width_px; }

void TessoryV2::_page_size(int& pw, int& ph) const {
    // The fallback label is in the size table, so pw and ph are set either way; _current_cells()
    // relies on that when it passes them uninitialised.
    if (!poster_size(size_var.get(), pw, ph)) poster_size("Portrait A4", pw, ph);
}

std::vector<CellRect> TessoryV2::_current_cells(int pw, int ph) const {
    return layout_cells(size_var.get(), image_count, current_layout_idx, _divider_gap_px(), pw, ph);
}

std::vector<CellRect> TessoryV2::_current_cells() const {
    int pw, ph;
    _page_size(pw, ph);
    return _current_cells(pw, ph);
}

void TessoryV2::_refresh_cell_assignments(bool reset) {
    // The count follows size_var, image_count and current_layout_idx, so those must hold their new
    // values before this call.
    const size_t n = _current_cells().size();
    if (reset) {
        cell_assignments.assign(n, std::nullopt);
        cell_states.assign(n, _init_cell_state());
        return;
    }
    // Cells keep their photo and framing by position.
    cell_states.resize(cell_assignments.size());
    // Going from 2 cells to 4, positions 0 and 1 stay and 2 and 3 start empty; going to 1 drops
    // position 1 with its photo reference.
    cell_assignments.resize(n, std::nullopt);
    cell_states.resize(n, _init_cell_state());
}

PageState TessoryV2::_current_page() const {
    // Copies the live fields one by one; a field added to PageState has to be added here and in
    // _set_current_page(), or snapshots would lose it.
    PageState p;
    p.image_count = image_count;
    p.layout_idx = current_layout_idx;
    p.cell_assignments = cell_assignments;
    p.cell_states = cell_states;
    p.text_layers = _text_layers;
    p.divider_color = _divider_color;
    p.divider_width_px = _divider_width_px;
    p.custom_cells = _custom_cells;
    return p;
}

void TessoryV2::_set_current_page(const PageState& p) {
    image_count = p.image_count;
    current_layout_idx = p.layout_idx;
    cell_assignments = p.cell_assignments;
    cell_states = p.cell_states;
    if (cell_states.size() < cell_assignments.size()) cell_states.resize(cell_assignments.size());
    _text_layers = p.text_layers;
    _divider_color = p.divider_color.empty() ? "#ffffff" : p.divider_color;
    _divider_width_px = clamp_divider_width(p.divider_width_px);
    _custom_cells = p.custom_cells;
}

}  // namespace tessory
