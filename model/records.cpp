/*
 * Builds default records and renumbers photo references when photos leave the list.
 * removal_remap() and skip_remap() make an old-to-new index map, and remap_page() runs such a map
 * over a page's cells and photo zones through remap_ref().
 */
#include "model/records.h"

namespace tessory {

CellState _init_cell_state() { return CellState{}; }

TextLayer _init_text_layer(std::string text, std::array<double, 2> pos_frac, int size_pt,
                           std::string color, std::string font_family,
                           std::array<double, 2> box_frac) {
    TextLayer t;
    t.text = std::move(text);
    t.pos_frac = pos_frac;
    t.size_pt = size_pt;
    t.color = std::move(color);
    t.font_family = std::move(font_family);
    t.box_frac = box_frac;
    return t;
}

PageState _init_cal_page() {
    PageState p;
    p.text_layers.push_back(_init_text_layer());
    return p;
}

ImageRemap removal_remap(int n, int k) {
    ImageRemap map(n > 0 ? n : 0);
    for (int i = 0; i < n; ++i) {
        // For n = 4 and k = 1 the map is 0, null, 1, 2; entry k keeps the null it was created
        // with.
        if (i < k) map[i] = i;
        else if (i > k) map[i] = i - 1;
    }
    return map;
}

ImageRemap skip_remap(const std::vector<bool>& skipped) {
    ImageRemap map(skipped.size());
    // Counts the kept records only: skipped {false, true, false} gives 0, null, 1.
    int next = 0;
    for (size_t i = 0; i < skipped.size(); ++i)
        if (!skipped[i]) map[i] = next++;
    return map;
}

void remap_ref(ImageRef& ref, CellState& state, const ImageRemap& map) {
    if (!ref || *ref < 0) return;
    if (*ref >= static_cast<int>(map.size())) {
        // Past the list (drawn empty): it still moves down with the photos removed.
        long removed = 0;
        for (const ImageRef& m : map) removed += !m.has_value();
        // A map of 4 that drops one photo turns reference 6 into 5.
        ref = *ref - static_cast<int>(removed);
        return;
    }
    ref = map[*ref];
    if (!ref) state = CellState{};
}

void remap_page(PageState& page, const ImageRemap& map) {
    // The loop below indexes both lists by cell, so each assignment needs a framing.
    if (page.cell_states.size() < page.cell_assignments.size())
        page.cell_states.resize(page.cell_assignments.size());
    for (size_t i = 0; i < page.cell_assignments.size(); ++i)
        remap_ref(page.cell_assignments[i], page.cell_states[i], map);
    for (auto& zone : page.custom_cells) remap_ref(zone.assignment, zone.state, map);
}

}  // namespace tessory
