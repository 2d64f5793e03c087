// The page being edited, as one record, and the grid its layout gives on a paper size.
// No widgets: the application binds its fields to this state and repaints after changes.
#pragma once

#include <string>
#include <vector>

#include "model/layouts.h"
#include "model/records.h"

namespace tessory {

// The page size for a size label; an unknown label is laid out as "Portrait A4".
void page_size_or_default(const std::string& size, int& pw, int& ph);

// Fits a page's two cell lists to the number of cells its layout has on `size`: cells keep
// their photo and framing by position, new cells are empty with the default framing, and
// with reset every cell is emptied.
void fit_cells_to_layout(PageState& page, const std::string& size, bool reset = false);

class Composition {
public:
    PageState page;
    // The share of the page's height, from the top, its grid cells are laid out in: less
    // than 1 on a calendar month page whose date grid sits below the photos.
    double photo_height_frac = 1.0;

    // The grid on size's page at pw x ph (in the order of the cell indices).
    std::vector<CellRect> cells(const std::string& size, int pw, int ph) const;
    // The grid on size's full page.
    std::vector<CellRect> cells(const std::string& size) const;

    void fit_cells(const std::string& size, bool reset = false) { fit_cells_to_layout(page, size, reset); }

    // Takes a stored page as the live one: a framing for every cell, the default divider
    // colour for an empty one, the divider width within its range.
    void set_page(const PageState& stored);
};

}  // namespace tessory
