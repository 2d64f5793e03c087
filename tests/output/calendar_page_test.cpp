// A calendar month page as the calendar job composes it: the photos above a "below" grid,
// the grid drawn into the page, the pages the calendar is written with.
#include "output/compositor.h"
#include "output/page_description.h"

#include <gtest/gtest.h>

using namespace tessory;

namespace {

CalendarSettings settings_with(const std::string& style) {
    CalendarSettings st;
    st.year = 2028;
    st.locale = "en_GB";
    st.grid.style = style;
    st.grid.accent_color = "#ff0000";
    return st;
}

// Pixels of the box {x0, y0, x1, y1} close to the colour.
int count_near(const RgbImage& img, std::array<int, 4> box, Rgb c) {
    int n = 0;
    for (int y = box[1]; y < box[3]; ++y)
        for (int x = box[0]; x < box[2]; ++x) {
            const auto* p = img.at(x, y);
            if (std::abs(p[0] - c.r) < 12 && std::abs(p[1] - c.g) < 12 && std::abs(p[2] - c.b) < 12) ++n;
        }
    return n;
}

}  // namespace

TEST(CalendarPage, BelowGridTakesTheBottomOfAMonthPage) {
    const PageState page = _init_cal_page();  // one empty cell, painted grey
    const PageDescription d = describe_calendar_page("Square", page, {}, settings_with("below"), 2);
    ASSERT_EQ(d.cells.size(), 1u);
    EXPECT_LE(d.cells[0].y() + d.cells[0].h(), 2040);  // the photos stay in the top 68 %
    EXPECT_FALSE(d.grid_marks.empty());

    const RgbImage img = _compose_poster_image(d);
    const Rgb grey{0xd8, 0xd8, 0xd8}, ink{0x22, 0x22, 0x22}, accent{0xff, 0, 0};
    EXPECT_GT(count_near(img, {0, 100, 3000, 1900}, grey), 1000000);  // the empty cell
    EXPECT_EQ(count_near(img, {0, 2100, 90, 3000}, Rgb{255, 255, 255}), 90 * 900);  // white beside the grid
    EXPECT_GT(count_near(img, {0, 2040, 3000, 3000}, ink), 5000);     // title, names, days
    EXPECT_GT(count_near(img, {0, 2040, 3000, 3000}, accent), 1000);  // the weekends

    // The cover has no grid; "none" leaves the whole page to the photos.
    const PageDescription cover = describe_calendar_page("Square", page, {}, settings_with("below"), 0);
    EXPECT_TRUE(cover.grid_marks.empty());
    EXPECT_EQ(cover.cells[0].y() + cover.cells[0].h(), describe_page("Square", page, {}, true).cells[0].y() +
                                                           describe_page("Square", page, {}, true).cells[0].h());
    const PageDescription none = describe_calendar_page("Square", page, {}, settings_with("none"), 5);
    EXPECT_TRUE(none.grid_marks.empty());
    EXPECT_EQ(none.cells, describe_page("Square", page, {}, true).cells);

    // An overlay keeps the photos' layout and draws over them.
    const PageDescription over = describe_calendar_page("Square", page, {}, settings_with("overlay"), 5);
    EXPECT_EQ(over.cells, none.cells);
    ASSERT_FALSE(over.grid_marks.empty());
    EXPECT_EQ(over.grid_marks[0].kind, GridMark::Kind::Rect);
}

TEST(CalendarPage, MonthPagesWithADateGridAreWrittenWithoutPhotos) {
    const PageState empty = _init_cal_page();
    const struct {
        const char* style;
        int page;
        bool written;
    } cases[] = {{"below", 0, false}, {"below", 1, true}, {"overlay", 12, true}, {"none", 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.style << " page " << c.page);
        CalendarPageJob job;
        job.page = describe_calendar_page("Portrait A4", empty, {}, settings_with(c.style), c.page);
        job.has_photo = page_has_valid_photo(job.page);
        EXPECT_EQ(calendar_page_is_written(job), c.written);
    }
}
