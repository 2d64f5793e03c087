// The month grid kernel: days in their cells for known months, names and weekends from
// the locale, and the marks that draw it.
#include "output/month_grid.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tessory;

namespace {

// The day numbers row by row, 0 for a blank cell.
std::vector<std::vector<int>> days_of(const MonthGrid& g) {
    std::vector<std::vector<int>> out;
    for (const auto& row : g.rows) {
        std::vector<int> r;
        for (const auto& d : row) r.push_back(d.day);
        out.push_back(r);
    }
    return out;
}

}  // namespace

TEST(MonthGrid, February2028FromMondayHasFiveRowsAndTwentyNineDays) {
    const MonthGrid g = month_grid(2028, 2, 1, "en_GB");
    EXPECT_EQ(g.title, "February 2028");
    ASSERT_EQ(g.rows.size(), 5u);
    EXPECT_EQ(days_of(g).front(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));  // the 1st is a Tuesday
    EXPECT_EQ(days_of(g).back(), (std::vector<int>{28, 29, 0, 0, 0, 0, 0}));
    int count = 0;
    for (const auto& row : g.rows)
        for (const auto& d : row) count += d.day ? 1 : 0;
    EXPECT_EQ(count, 29);
    EXPECT_EQ(g.week_numbers, (std::vector<int>{5, 6, 7, 8, 9}));
    EXPECT_EQ(g.weekday_names[0], "Mon");
    EXPECT_EQ(g.weekend_column, (std::array<bool, 7>{false, false, false, false, false, true, true}));
    EXPECT_TRUE(g.rows[0][5].weekend);   // Saturday the 5th
    EXPECT_FALSE(g.rows[0][1].weekend);  // Tuesday the 1st
}

TEST(MonthGrid, MonthsTakeTheRowsTheyNeedFromEitherFirstWeekday) {
    struct Case {
        int year, month, first_weekday;
        size_t rows;
        int lead;  // blank cells before the 1st
        int first_week;
    };
    const Case cases[] = {
        {2028, 1, 1, 6, 5, 52},   // a Saturday 1st with 31 days: six rows, the first in 2027's last week
        {2028, 1, 7, 6, 6, 52},   // the same from Sunday: the 1st is the last cell of row one
        {2028, 2, 7, 5, 2, 5},    // Sunday start: the row from Sun 30 Jan is mostly ISO week 5
        {2027, 8, 1, 6, 6, 30},   // a Sunday 1st from Monday: the last cell of row one
        {2027, 8, 7, 5, 0, 31},
        {2026, 2, 7, 4, 0, 6},    // four rows: February 2026 starts on a Sunday
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << " from " << c.first_weekday);
        const MonthGrid g = month_grid(c.year, c.month, c.first_weekday, "en_GB");
        ASSERT_EQ(g.rows.size(), c.rows);
        const auto& first_row = g.rows[0];
        const auto it = std::find_if(first_row.begin(), first_row.end(), [](const MonthGridDay& d) { return d.day; });
        EXPECT_EQ(it - first_row.begin(), c.lead);
        EXPECT_EQ(it->day, 1);
        EXPECT_EQ(g.week_numbers.front(), c.first_week);
    }
}

TEST(MonthGrid, NamesAndWeekendsComeFromTheLocale) {
    const MonthGrid de = month_grid(2028, 3, 1, "de_DE");
    EXPECT_EQ(de.title, "M\u00e4rz 2028");
    EXPECT_EQ(de.weekday_names[0].substr(0, 2), "Mo");
    EXPECT_EQ(de.weekday_names[6].substr(0, 2), "So");

    const MonthGrid us = month_grid(2028, 3, 7, "en_US");
    EXPECT_EQ(us.title, "March 2028");
    EXPECT_EQ(us.weekday_names[0], "Sun");
    EXPECT_EQ(us.weekend_column, (std::array<bool, 7>{true, false, false, false, false, false, true}));

    // A locale whose weekend is Friday and Saturday.
    const MonthGrid il = month_grid(2028, 3, 7, "he_IL");
    EXPECT_EQ(il.weekend_column, (std::array<bool, 7>{false, false, false, false, false, true, true}));
}

TEST(MonthGrid, MarksDrawEveryDayInsideTheBoxWithEventsCut) {
    CalendarGrid style;
    style.week_numbers = true;
    const MonthGrid g = month_grid(2028, 12, 1, "en_GB",
                                   {{2028, 12, 25, "Christmas Day with a summary far too long for one cell"},
                                    {2027, 12, 25, "last year"}});
    const std::array<int, 4> box{100, 2000, 2000, 900};
    const auto marks = month_grid_marks(g, style, box, true);
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks[0].kind, GridMark::Kind::Rect);
    EXPECT_LT(marks[0].alpha, 1.0);
    int days = 0, weeks = 0;
    for (const GridMark& m : marks) {
        if (m.kind != GridMark::Kind::Text) continue;
        EXPECT_GE(m.x, box[0]);
        EXPECT_LE(m.x, box[0] + box[2]);
        EXPECT_GE(m.y, box[1]);
        EXPECT_LE(m.y, box[1] + box[3]);
        if (m.text == "25" && m.color == style.color) ++days;
        if (m.text == "48" || m.text == "52") ++weeks;
    }
    EXPECT_EQ(days, 1);
    EXPECT_EQ(weeks, 2);  // ISO weeks 48 and 52 start rows of December 2028
    const auto event = std::find_if(marks.begin(), marks.end(),
                                    [](const GridMark& m) { return m.text.rfind("Christmas", 0) == 0; });
    ASSERT_NE(event, marks.end());
    EXPECT_LT(event->text.size(), 30u);
    EXPECT_EQ(event->text.substr(event->text.size() - 3), "\u2026");
    EXPECT_EQ(std::count_if(marks.begin(), marks.end(), [](const GridMark& m) { return m.text == "last year"; }), 0);

    EXPECT_TRUE(month_grid_marks(g, style, {0, 0, 0, 0}, false).empty());
    CalendarGrid none = style;
    none.style = "none";
    EXPECT_EQ(month_grid_box(none, 2480, 3508), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(photo_area_height(style, 3508), 2385);  // 68 % of the page
}
