/*
 * Gathers a page's record, its image list and the paper size into the one value the compositor
 * paints from. describe_page lays the cells out over the full page. describe_calendar_page starts
 * from that result, adds the marks from calendar_grid_marks and, when there are some, lays the
 * cells out again in the height left to the photos.
 */
#include "output/page_description.h"

#include "model/composition.h"

namespace tessory {

PageDescription describe_page(const std::string& size, const PageState& page,
                              const std::vector<PageImageSource>& images, bool calendar) {
    PageDescription d;
    page_size_or_default(size, d.pw, d.ph);
    d.cells = layout_cells(size, page.image_count, page.layout_idx, clamp_divider_width(page.divider_width_px),
                           d.pw, d.ph);
    d.cell_assignments = page.cell_assignments;
    d.cell_states = page.cell_states;
    d.zones = page.custom_cells;
    d.text_layers = page.text_layers;
    d.divider_color = page.divider_color;
    d.calendar = calendar;
    d.images = images;
    return d;
}

std::vector<GridMark> calendar_grid_marks(const CalendarSettings& settings, int page_idx, int pw, int ph) {
    if (page_idx < 1 || page_idx > 12 || settings.grid.style == "none") return {};
    const MonthGrid grid =
        month_grid(settings.year, page_idx, settings.first_weekday, settings.locale, settings.events);
    return month_grid_marks(grid, settings.grid, month_grid_box(settings.grid, pw, ph),
                            settings.grid.style == "overlay");
}

PageDescription describe_calendar_page(const std::string& size, const PageState& page,
                                       const std::vector<PageImageSource>& images,
                                       const CalendarSettings& settings, int page_idx) {
    PageDescription d = describe_page(size, page, images, true);
    d.grid_marks = calendar_grid_marks(settings, page_idx, d.pw, d.ph);
    // Without marks the full-page cells from describe_page stand and grid_font keeps its default.
    if (d.grid_marks.empty()) return d;
    d.grid_font = settings.grid.font_family;
    // Only the height passed differs from the first layout; d.ph stays the full page, on which the
    // marks were placed.
    d.cells = layout_cells(size, page.image_count, page.layout_idx, clamp_divider_width(page.divider_width_px), d.pw,
                           photo_area_height(settings.grid, d.ph));
    return d;
}

std::optional<int> first_empty_cell(const std::string& size, const PageState& page) {
    int pw = 0, ph = 0;
    page_size_or_default(size, pw, ph);
    const size_t n = layout_cells(size, page.image_count, page.layout_idx, page.divider_width_px, pw, ph).size();
    // cell_assignments may be shorter than the layout, so the bounds test comes before the lookup:
    // four cells with two filled assignments give 2.
    for (size_t i = 0; i < n; ++i)
        if (i >= page.cell_assignments.size() || !page.cell_assignments[i]) return static_cast<int>(i);
    return std::nullopt;
}

}  // namespace tessory
