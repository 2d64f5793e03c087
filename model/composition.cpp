/*
 * Turns a page's layout choice into cell rectangles and keeps its cell lists in step, both through
 * layout_cells with the page's own values, so that after fitting, list entry i belongs to
 * rectangle i.
 */
#include "model/composition.h"

#include <cmath>

namespace tessory {

void page_size_or_default(const std::string& size, int& pw, int& ph) {
    if (!poster_size(size, pw, ph)) poster_size("Portrait A4", pw, ph);
}

void fit_cells_to_layout(PageState& page, const std::string& size, bool reset) {
    int pw = 0, ph = 0;
    page_size_or_default(size, pw, ph);
    const size_t n =
        layout_cells(size, page.image_count, page.layout_idx, page.divider_width_px, pw, ph).size();
    if (reset) {
        page.cell_assignments.assign(n, std::nullopt);
        page.cell_states.assign(n, _init_cell_state());
        return;
    }
    // The framings are first matched to the old assignments; otherwise surplus ones left past the
    // last cell would pass to the new cells added below.
    page.cell_states.resize(page.cell_assignments.size());
    page.cell_assignments.resize(n, std::nullopt);
    page.cell_states.resize(n, _init_cell_state());
}

std::vector<CellRect> Composition::cells(const std::string& size, int pw, int ph) const {
    // A share of 0.68 on a page 3508 px high gives the photos 2385 px.
    const int photo_h = photo_height_frac == 1.0 ? ph : static_cast<int>(std::lround(ph * photo_height_frac));
    return layout_cells(size, page.image_count, page.layout_idx, page.divider_width_px, pw, photo_h);
}

std::vector<CellRect> Composition::cells(const std::string& size) const {
    int pw = 0, ph = 0;
    page_size_or_default(size, pw, ph);
    return cells(size, pw, ph);
}

void Composition::set_page(const PageState& p) {
    page = p;
    if (page.cell_states.size() < page.cell_assignments.size()) page.cell_states.resize(page.cell_assignments.size());
    if (page.divider_color.empty()) page.divider_color = "#ffffff";
    page.divider_width_px = clamp_divider_width(p.divider_width_px);
}

}  // namespace tessory
