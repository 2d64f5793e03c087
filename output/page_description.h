// One page as the compositor paints it, built from the page's record, and the check
// "Generate Poster" makes before it starts. Pure functions of their inputs: any thread,
// no exceptions beyond std::bad_alloc.
#pragma once

#include "model/calendar_settings.h"
#include "model/layouts.h"
#include "model/records.h"
#include "output/month_grid.h"

#include <optional>
#include <string>
#include <vector>

namespace tessory {

// One photo the page refers to. `path` is the file to read (the upscaled file when one is
// recorded); the preview size is that of the editor's cached preview, 0 when none is
// cached, and sets the scale in which grid-cell pans are stored.
struct PageImageSource {
    std::string path;
    int preview_w = 0;
    int preview_h = 0;
};

struct PageDescription {
    int pw = 0, ph = 0;
    std::vector<CellRect> cells;
    std::vector<ImageRef> cell_assignments;
    std::vector<CellState> cell_states;
    std::vector<PhotoZone> zones;
    std::vector<TextLayer> text_layers;
    std::string divider_color;
    std::vector<PageImageSource> images;
    // Calendar pages: white when the colour is empty, empty cells painted grey.
    bool calendar = false;
    // Print export: the page is painted bleed_px wider on every side, the cells, zones
    // and background that touch a trim edge running on into it, and margin_px of white
    // around that for crop marks. Both 0 for the page as the editor shows it; the layout,
    // the zones and the texts keep their place on the trim (pw x ph) either way.
    int bleed_px = 0;
    int margin_px = 0;
    // A month page's date grid, drawn over the photos and under the text layers.
    std::vector<GridMark> grid_marks;
    std::string grid_font = "Arial";
};

// The page on the paper `size` (an unknown label is laid out as "Portrait A4"), its grid
// with the divider width brought into range, with every photo of `images` so that the
// page's indices keep their meaning.
PageDescription describe_page(const std::string& size, const PageState& page,
                              const std::vector<PageImageSource>& images, bool calendar);

// Calendar page page_idx (0 the cover, 1..12 the months of settings.year) as the calendar
// job composes it: a month page carries its date grid unless the style is "none", and
// under a "below" grid its photos are laid out in the part of the page above it.
PageDescription describe_calendar_page(const std::string& size, const PageState& page,
                                       const std::vector<PageImageSource>& images,
                                       const CalendarSettings& settings, int page_idx);

// The grid marks of month page page_idx on a page of pw x ph; none for the cover, an
// index out of range or the style "none".
std::vector<GridMark> calendar_grid_marks(const CalendarSettings& settings, int page_idx, int pw, int ph);

// The first grid cell on `size` that holds no photo (no assignment, or none recorded that
// far), or nullopt when every cell has one.
std::optional<int> first_empty_cell(const std::string& size, const PageState& page);

}  // namespace tessory
