// Calendar mode's record: thirteen pages (the cover and the twelve months), which one is
// being edited, and the poster page set aside while the calendar is open. No widgets.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/records.h"

namespace tessory {

inline const std::array<const char*, 13> CALENDAR_LABELS = {
    "Cover", "January", "February", "March",     "April",   "May",     "June",
    "July",  "August",  "September", "October", "November", "December"};

class CalendarBook {
public:
    static constexpr int PAGES = 13;

    CalendarBook();  // thirteen new pages (_init_cal_page), the cover active

    std::vector<PageState> pages;
    int active = 0;
    CalendarSettings settings;
    // The poster page and its size while calendar mode is on.
    std::optional<CompositionSnapshot> poster_state;

    bool valid(int idx) const { return idx >= 0 && idx < static_cast<int>(pages.size()); }

    // Keeps the live page as the active one (nothing when the index is out of range).
    void store_active(const PageState& live);
    // The active page as the editor takes it (see normalised); nothing when out of range.
    std::optional<PageState> active_page() const;
    // Stores `live` into the active page and makes idx the active one; false, changing
    // nothing, when idx is the active page already or out of range.
    bool switch_to(int idx, const PageState& live);
    // After a change of paper size: each page's layout index within the size's menu, and
    // its cell lists fitted to the layout.
    void resize_all_pages(const std::string& size);

    // The whole calendar with `live` as its active page and the poster set aside, and
    // back: a state with other than PAGES pages or an active index out of range changes
    // nothing and gives false.
    CalendarState state(const PageState& live) const;
    bool restore(const CalendarState& state);
    // False while every page is as a new calendar has it and no event is imported.
    bool has_content() const;

    // A stored page read back: an empty text list becomes one default layer, as for any
    // page loaded from a record.
    static PageState normalised(PageState page);
};

}  // namespace tessory
