// What a calendar shows besides its photos: the year and how its month grids look, and
// the dated events marked in them. Plain values, no widgets.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace tessory {

// Where a month page's date grid goes and how it is drawn.
struct CalendarGrid {
    std::string style = "below";  // "below" | "overlay" | "none"
    // The overlay's box as fractions of the page: x, y, w, h.
    std::array<double, 4> rect_frac{0.06, 0.6, 0.88, 0.34};
    std::string font_family = "Arial";
    std::string color = "#222222";
    std::string accent_color = "#c62828";
    bool week_numbers = false;
    bool operator==(const CalendarGrid&) const = default;
};

// One dated event from an imported calendar file.
struct CalendarEvent {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    std::string summary;
    bool operator==(const CalendarEvent&) const = default;
};

struct CalendarSettings {
    int year = 2000;
    int first_weekday = 1;  // 1 = Monday … 7 = Sunday
    std::string locale = "en_GB";
    CalendarGrid grid;
    std::vector<CalendarEvent> events;
    bool operator==(const CalendarSettings&) const = default;
};

// The share of a month page's height the "below" grid takes; the photos get the rest.
inline constexpr double CALENDAR_GRID_BELOW_FRAC = 0.32;

inline bool is_grid_style(const std::string& s) { return s == "below" || s == "overlay" || s == "none"; }

}  // namespace tessory
