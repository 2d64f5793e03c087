/*
 * Lays out one month of a calendar and turns it into a flat list of rectangles and text lines,
 * without drawing anything. month_grid fills the rows of day cells, month_grid_box picks the pixel
 * area on the page, and month_grid_marks combines the two. No state is kept between the calls.
 * Failure travels as emptiness: a grid without rows or a box without area ends in an empty list of
 * marks, not an error.
 */
#include "output/month_grid.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cmath>

namespace tessory {

MonthGrid month_grid(int year, int month, int first_weekday, const std::string& locale,
                     const std::vector<CalendarEvent>& events) {
    MonthGrid g;
    g.year = year;
    g.month = std::clamp(month, 1, 12);
    // An unusable first weekday falls back to Monday, so the modulo steps below work on 1..7 only.
    if (first_weekday < 1 || first_weekday > 7) first_weekday = 1;
    const QLocale loc(QString::fromStdString(locale));
    g.title = (loc.standaloneMonthName(g.month, QLocale::LongFormat) + ' ' + QString::number(year)).toStdString();

    const QList<Qt::DayOfWeek> working = loc.weekdays();
    for (int c = 0; c < 7; ++c) {
        // With weeks starting on Sunday (7), c = 0 gives 7 and c = 1 wraps to 1, Monday.
        const int dow = (first_weekday - 1 + c) % 7 + 1;  // 1 = Monday … 7 = Sunday
        g.weekday_names[static_cast<size_t>(c)] = loc.standaloneDayName(dow, QLocale::ShortFormat).toStdString();
        // Weekend means outside the locale's working days, not a fixed Saturday and Sunday.
        g.weekend_column[static_cast<size_t>(c)] = !working.contains(static_cast<Qt::DayOfWeek>(dow));
    }

    const QDate first(year, g.month, 1);
    // A year QDate rejects, such as 0, leaves the title and weekday names set but no rows.
    if (!first.isValid()) return g;
    // Adding 7 keeps the remainder from going negative: a 1st on Wednesday (3) in weeks starting
    // on Sunday (7) gives 3 blanks.
    const int lead = (first.dayOfWeek() - first_weekday + 7) % 7;  // blanks before the 1st
    const int days = first.daysInMonth();
    // Rounds up to whole weeks: 3 blanks and 31 days make 5 rows, 6 blanks and 31 days make 6.
    const int n_rows = (lead + days + 6) / 7;
    g.rows.assign(static_cast<size_t>(n_rows), {});
    for (int r = 0; r < n_rows; ++r) {
        // A row's fourth cell lies in the ISO week that holds most of the row, whichever
        // day the row starts on.
        g.week_numbers.push_back(first.addDays(r * 7 - lead + 3).weekNumber());
        for (int c = 0; c < 7; ++c) {
            MonthGridDay& d = g.rows[static_cast<size_t>(r)][static_cast<size_t>(c)];
            d.weekend = g.weekend_column[static_cast<size_t>(c)];
            const int day = r * 7 + c - lead + 1;
            // Cells before the 1st or after the last day keep day 0, which month_grid_marks takes
            // as blank.
            if (day < 1 || day > days) continue;
            d.day = day;
            for (const CalendarEvent& e : events)
                if (e.year == year && e.month == g.month && e.day == day && !e.summary.empty())
                    d.event += (d.event.empty() ? "" : ", ") + e.summary;
        }
    }
    return g;
}

// Counts Unicode code points, not bytes or UTF-16 units, so a character outside the basic plane is
// never split. The ellipsis counts towards max_chars: "Anna birthday" cut to 6 takes "Anna ",
// trims the space and gives "Anna…".
std::string cut_to_chars(const std::string& text, int max_chars) {
    const QString q = QString::fromStdString(text);
    const QList<uint> cps = q.toUcs4();
    if (max_chars <= 0) return {};
    if (cps.size() <= max_chars) return text;
    QString out = QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()), max_chars - 1).trimmed();
    return (out + QChar(0x2026)).toStdString();
}

// Returns x, y, width and height. Any style other than "overlay" and "below" gets a zero box, for
// which month_grid_marks returns nothing.
std::array<int, 4> month_grid_box(const CalendarGrid& style, int pw, int ph) {
    if (style.style == "overlay") {
        const auto& f = style.rect_frac;
        return {static_cast<int>(f[0] * pw), static_cast<int>(f[1] * ph), std::max(1, static_cast<int>(f[2] * pw)),
                std::max(1, static_cast<int>(f[3] * ph))};
    }
    if (style.style == "below") {
        const int top = photo_area_height(style, ph);
        const int margin = pw / 30;
        // Half a margin stays free above the grid and a whole one under it: 3000 pixels of width
        // give a margin of 100, so 150 come off the height.
        return {margin, top + margin / 2, pw - 2 * margin, ph - top - margin * 3 / 2};
    }
    return {0, 0, 0, 0};
}

int photo_area_height(const CalendarGrid& style, int ph) {
    if (style.style != "below") return ph;
    // The same expression as Composition::cells with its share set to 1 - the grid's.
    const double frac = 1.0 - CALENDAR_GRID_BELOW_FRAC;
    return static_cast<int>(std::lround(ph * frac));
}

// Text marks carry the middle of their column as x and no width or height.
std::vector<GridMark> month_grid_marks(const MonthGrid& grid, const CalendarGrid& style,
                                       const std::array<int, 4>& box, bool backdrop) {
    std::vector<GridMark> marks;
    const auto [bx, by, bw, bh] = box;
    if (bw <= 0 || bh <= 0 || grid.rows.empty()) return marks;
    // Goes in first, so that marks painted in list order put the text over it.
    if (backdrop) marks.push_back({GridMark::Kind::Rect, bx, by, bw, bh, {}, 0, "#ffffff", 0.78});

    const auto text = [&](int cx, int cy, std::string s, int size, const std::string& color) {
        // Boxes too small for legible text drop it here, as do empty strings.
        if (s.empty() || size < 1) return;
        marks.push_back({GridMark::Kind::Text, cx, cy, 0, 0, std::move(s), size, color, 1.0});
    };
    const int pad = std::max(1, std::min(bw, bh) / 40);
    const int x0 = bx + pad, w = bw - 2 * pad, y0 = by + pad, h = bh - 2 * pad;
    const int n_rows = static_cast<int>(grid.rows.size());
    // Heights in proportion: the title 1.6 day rows' worth at six rows, the header 0.8;
    // fewer rows make each row taller, not the title.
    const double unit = h / (6.0 + 1.6 + 0.8);
    const int title_h = static_cast<int>(unit * 1.6), head_h = static_cast<int>(unit * 0.8);
    const double row_h = (h - title_h - head_h) / static_cast<double>(n_rows);
    const double week_col = style.week_numbers ? 0.6 : 0.0;
    // Week numbers take a strip 0.6 of a column wide on the left: w = 770 gives columns of about
    // 101.3 and starts the days 60 pixels in.
    const double col_w = w / (7.0 + week_col);
    const int grid_x = x0 + static_cast<int>(week_col * col_w);

    const int title_size = std::min(static_cast<int>(title_h * 0.72), static_cast<int>(w / 9.0));
    text(bx + bw / 2, y0 + title_h / 2, grid.title, title_size, style.color);

    const int head_size = std::min(static_cast<int>(head_h * 0.6), static_cast<int>(col_w * 0.32));
    const int head_y = y0 + title_h + head_h / 2;
    for (int c = 0; c < 7; ++c)
        text(grid_x + static_cast<int>((c + 0.5) * col_w), head_y, grid.weekday_names[static_cast<size_t>(c)],
             head_size, grid.weekend_column[static_cast<size_t>(c)] ? style.accent_color : style.color);

    const int day_size = std::min(static_cast<int>(row_h * 0.42), static_cast<int>(col_w * 0.42));
    // At least 1, as the next step divides by it.
    const int event_size = std::max(1, static_cast<int>(std::min(row_h * 0.16, col_w * 0.16)));
    // Characters of an event line that fit a cell, counted at an average glyph of about
    // half the size: the same count for the canvas and the output.
    const int event_chars = static_cast<int>(col_w * 0.92 / (event_size * 0.55));
    const int rows_y = y0 + title_h + head_h;
    // With any event in the month every number moves up alike, keeping the rows even.
    const bool has_events = std::any_of(grid.rows.begin(), grid.rows.end(), [](const auto& row) {
        return std::any_of(row.begin(), row.end(), [](const MonthGridDay& d) { return !d.event.empty(); });
    });
    for (int r = 0; r < n_rows; ++r) {
        // Computed from the row index each time, so rounding does not add up: rows of 121.8 start
        // at 0, 121 and 243.
        const int top = rows_y + static_cast<int>(r * row_h);
        const auto& row = grid.rows[static_cast<size_t>(r)];
        const int num_y = top + static_cast<int>(row_h * (has_events ? 0.38 : 0.5));
        if (style.week_numbers)
            text(x0 + static_cast<int>(week_col * col_w / 2), num_y, std::to_string(grid.week_numbers[static_cast<size_t>(r)]),
                 std::max(1, day_size * 3 / 5), style.accent_color);
        for (int c = 0; c < 7; ++c) {
            const MonthGridDay& d = row[static_cast<size_t>(c)];
            if (d.day == 0) continue;
            const int cx = grid_x + static_cast<int>((c + 0.5) * col_w);
            text(cx, num_y, std::to_string(d.day), day_size, d.weekend ? style.accent_color : style.color);
            if (!d.event.empty())
                text(cx, top + static_cast<int>(row_h * 0.78), cut_to_chars(d.event, event_chars), event_size,
                     style.accent_color);
        }
    }
    return marks;
}

}  // namespace tessory
