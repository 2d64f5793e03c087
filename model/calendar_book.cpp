/*
 * Holds the calendar's pages by value and moves page state between them and the editor:
 * switch_to() files the live page under the old index, then active_page() hands out a copy of the
 * new one. A paper size change goes through resize_all_pages().
 */
#include "model/calendar_book.h"

#include <algorithm>

#include "model/composition.h"
#include "model/layouts.h"

namespace tessory {

CalendarBook::CalendarBook() : pages(PAGES, _init_cal_page()) {}

void CalendarBook::store_active(const PageState& live) {
    if (valid(active)) pages[static_cast<size_t>(active)] = live;
}

std::optional<PageState> CalendarBook::active_page() const {
    if (!valid(active)) return std::nullopt;
    return normalised(pages[static_cast<size_t>(active)]);
}

bool CalendarBook::switch_to(int idx, const PageState& live) {
    if (idx == active || !valid(idx)) return false;
    // Must come before active changes, or the live page would overwrite the one being opened.
    store_active(live);
    active = idx;
    return true;
}

void CalendarBook::resize_all_pages(const std::string& size) {
    for (PageState& page : pages) {
        const auto& options = layout_options(size, page.image_count);
        if (options.empty()) continue;
        // With two options, a stored index of 3 becomes 1.
        page.layout_idx = std::clamp(page.layout_idx, 0, static_cast<int>(options.size()) - 1);
        fit_cells_to_layout(page, size);
    }
}

PageState CalendarBook::normalised(PageState page) {
    if (page.text_layers.empty()) page.text_layers.push_back(_init_text_layer());
    return page;
}

}  // namespace tessory
