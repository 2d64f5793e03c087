/*
 * Holds the calendar's pages while one of them is edited outside as the live page. The stored copy
 * of the active page may lag behind, so switch_to writes the live one back before moving on, and
 * state puts it into the snapshot without changing the book.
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
    store_active(live);
    active = idx;
    return true;
}

void CalendarBook::resize_all_pages(const std::string& size) {
    for (PageState& page : pages) {
        const auto& options = layout_options(size, page.image_count);
        if (options.empty()) continue;
        // A page whose layout index is too high takes the last option: index 6 among 4 layouts
        // becomes 3.
        page.layout_idx = std::clamp(page.layout_idx, 0, static_cast<int>(options.size()) - 1);
        fit_cells_to_layout(page, size);
    }
}

CalendarState CalendarBook::state(const PageState& live) const {
    CalendarState out{pages, active, settings, std::nullopt, {}};
    if (valid(active)) out.pages[static_cast<size_t>(active)] = live;
    if (poster_state) {
        out.poster_page = poster_state->page;
        out.poster_size = poster_state->size;
    }
    return out;
}

bool CalendarBook::restore(const CalendarState& state) {
    // Checked before anything is assigned, so a refused state leaves the book as it was.
    if (static_cast<int>(state.pages.size()) != PAGES || state.active < 0 || state.active >= PAGES) return false;
    pages = state.pages;
    active = state.active;
    settings = state.settings;
    poster_state.reset();
    if (state.poster_page) poster_state = CompositionSnapshot{state.poster_size, *state.poster_page, std::nullopt};
    return true;
}

bool CalendarBook::has_content() const {
    const PageState fresh = _init_cal_page();
    for (const PageState& page : pages)
        if (normalised(page) != normalised(fresh)) return true;
    return !settings.events.empty();
}

PageState CalendarBook::normalised(PageState page) {
    if (page.text_layers.empty()) page.text_layers.push_back(_init_text_layer());
    return page;
}

}  // namespace tessory
