// A month's date grid: which day sits in which cell, in the locale's words, and the marks
// that draw it into a box of the page. One description serves the canvas and the output
// (the preview is the output scaled). Pure functions: any thread, no exceptions beyond
// std::bad_alloc.
#pragma once

#include "model/calendar_settings.h"

#include <array>
#include <string>
#include <vector>

namespace tessory {

struct MonthGridDay {
    int day = 0;  // 0: a day of the neighbouring month, left blank
    bool weekend = false;
    std::string event;  // the summaries of the day's events, joined
};

struct MonthGrid {
    int year = 0;
    int month = 0;
    std::string title;                           // the month's standalone name and the year
    std::array<std::string, 7> weekday_names;    // short names, from the first weekday on
    std::array<bool, 7> weekend_column{};        // the locale's weekend days
    std::vector<std::array<MonthGridDay, 7>> rows;  // as many weeks as the month needs
    std::vector<int> week_numbers;               // the ISO week most of each row lies in
};

// The grid of month (1..12) of year, weeks starting on first_weekday (1 = Monday …
// 7 = Sunday; anything else counts as Monday), with names and weekends from the locale
// ("en_GB", "de_DE"; an unknown name gives Qt's nearest match), events on their days.
MonthGrid month_grid(int year, int month, int first_weekday, const std::string& locale,
                     const std::vector<CalendarEvent>& events = {});

// One thing to draw, in page pixels: a filled rectangle, or a line of text centred on
// (x, y) at a pixel size.
struct GridMark {
    enum class Kind { Rect, Text } kind = Kind::Text;
    int x = 0, y = 0, w = 0, h = 0;  // Rect: corner and size; Text: centre (w, h unused)
    std::string text;
    int size_px = 0;
    std::string color;   // "#rrggbb"
    double alpha = 1.0;  // Rect only
    bool operator==(const GridMark&) const = default;
};

// The marks of `grid` laid out in the box {x, y, w, h}: a translucent backdrop when
// asked, the title, the weekday header, the day numbers (weekends in the accent colour),
// ISO week numbers when the style asks for them, and each day's events cut to fit.
std::vector<GridMark> month_grid_marks(const MonthGrid& grid, const CalendarGrid& style,
                                       const std::array<int, 4>& box, bool backdrop);

// Where the month grid goes on a month page of pw x ph: {x, y, w, h} in page pixels; the
// whole box is empty (all 0) for the style "none".
std::array<int, 4> month_grid_box(const CalendarGrid& style, int pw, int ph);

// The height the photos are laid out in on such a page: the part above a "below" grid,
// the whole page otherwise.
int photo_area_height(const CalendarGrid& style, int ph);

// `text` cut to at most max_chars characters (not bytes), an ellipsis marking the cut.
std::string cut_to_chars(const std::string& text, int max_chars);

}  // namespace tessory
