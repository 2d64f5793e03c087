/*
 * Covers the store behind the calendar: thirteen pages, the index of the active one and an
 * optional stashed poster page. The page being edited lives with the caller: switch_to first
 * stores that live page in the active slot and then moves the index, store_active stores it
 * without moving, and active_page hands back a page ready for editing. resize_all_pages refits the
 * layouts and cells for another paper size. Most checks compare whole PageState values, so a field
 * changed by accident fails as well.
 */
#include "model/calendar_book.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

using namespace tessory;

namespace {

// A page edited away from a new one in every field, told apart by tag.
PageState cb_edited(int tag) {
    PageState p;
    p.image_count = 2;
    p.layout_idx = 1;
    // One filled and one empty cell, to agree with image_count.
    p.cell_assignments = {tag, std::nullopt};
    p.cell_states = {CellState{2.0, 1.0 * tag, -3.0, "fit"}, CellState{}};
    p.text_layers = {_init_text_layer("page " + std::to_string(tag))};
    p.divider_color = "#202020";
    p.divider_width_px = tag;
    return p;
}

// Different for each i, so a framing that lands in the wrong cell is noticed: 0 gives 1.5 and 4.0,
// 1 gives 2.5 and 8.0.
CellState cb_framing(int i) { return CellState{1.5 + i, 4.0 * (i + 1), 0.0, "fill"}; }

}  // namespace

TEST(CalendarBook, StartsWithThirteenNewPagesAndTheCoverActive) {
    const CalendarBook book;
    ASSERT_EQ(book.pages.size(), 13u);
    for (size_t i = 0; i < book.pages.size(); ++i) {
        const PageState& p = book.pages[i];
        EXPECT_EQ(p.image_count, 1) << CALENDAR_LABELS[i];
        EXPECT_EQ(p.layout_idx, 0) << CALENDAR_LABELS[i];
        EXPECT_EQ(p.cell_assignments, std::vector<ImageRef>{std::nullopt}) << CALENDAR_LABELS[i];
        EXPECT_EQ(p.cell_states, std::vector<CellState>{CellState{}}) << CALENDAR_LABELS[i];
        EXPECT_EQ(p.text_layers, std::vector<TextLayer>{_init_text_layer()}) << CALENDAR_LABELS[i];
        EXPECT_EQ(p.divider_color, "#ffffff") << CALENDAR_LABELS[i];
        EXPECT_EQ(p.divider_width_px, DIVIDER_PX) << CALENDAR_LABELS[i];
        EXPECT_TRUE(p.custom_cells.empty()) << CALENDAR_LABELS[i];
    }
    EXPECT_EQ(book.active, 0);
    EXPECT_STREQ(CALENDAR_LABELS[book.active], "Cover");
    // The cover takes slot 0, so a month's slot equals its number.
    EXPECT_STREQ(CALENDAR_LABELS[12], "December");
    EXPECT_FALSE(book.poster_state.has_value());
}

TEST(CalendarBook, SwitchStoresTheLivePageAndOpensTheOther) {
    CalendarBook book;
    // The page passed in is the content of the page being left, so tag 1 belongs to slot 0 and not
    // to slot 3.
    ASSERT_TRUE(book.switch_to(3, cb_edited(1)));
    EXPECT_EQ(book.active, 3);
    EXPECT_EQ(book.pages[0], cb_edited(1));
    EXPECT_EQ(book.active_page(), _init_cal_page());

    ASSERT_TRUE(book.switch_to(0, cb_edited(2)));
    EXPECT_EQ(book.active, 0);
    EXPECT_EQ(book.pages[3], cb_edited(2));
    // Going back returns what was stored on the way out, while tag 2 went to slot 3.
    EXPECT_EQ(book.active_page(), cb_edited(1));
    for (int i : {1, 2, 4, 12}) EXPECT_EQ(book.pages[static_cast<size_t>(i)], _init_cal_page()) << i;
}

TEST(CalendarBook, SwitchRefusesTheActivePageAndMissingOnes) {
    CalendarBook book;
    ASSERT_TRUE(book.switch_to(5, cb_edited(1)));
    const std::vector<PageState> before = book.pages;
    // The active page itself, one below the range, the first index past the end, and one far
    // beyond it.
    for (int idx : {5, -1, 13, 100}) {
        EXPECT_FALSE(book.switch_to(idx, cb_edited(9))) << idx;
        EXPECT_EQ(book.active, 5) << idx;
        EXPECT_EQ(book.pages, before) << idx << ": the live page is not stored";
    }
}

TEST(CalendarBook, ActivePageHasAtLeastOneTextLayer) {
    CalendarBook book;
    PageState bare = cb_edited(4);
    bare.text_layers.clear();
    book.store_active(bare);

    PageState want = bare;
    want.text_layers = {_init_text_layer()};
    // The missing layer is added to the returned page only; reading does not alter the book.
    EXPECT_EQ(book.active_page(), want);
    EXPECT_TRUE(book.pages[0].text_layers.empty()) << "the stored page stays as it was kept";

    PageState two = cb_edited(4);
    two.text_layers.push_back(_init_text_layer("second", {0.1, 0.1}));
    book.store_active(two);
    EXPECT_EQ(book.active_page(), two);
}

TEST(CalendarBook, NoActivePageWhenTheIndexIsOutOfRange) {
    CalendarBook book;
    const std::vector<PageState> before = book.pages;
    for (int idx : {-1, 13}) {
        // active is a plain field that can be set to anything, so reading and storing both have to
        // check it.
        book.active = idx;
        EXPECT_FALSE(book.active_page().has_value()) << idx;
        book.store_active(cb_edited(1));
        EXPECT_EQ(book.pages, before) << idx;
    }
}

TEST(CalendarBook, NewPaperSizeClampsLayoutsAndFitsCells) {
    const ImageRef none = std::nullopt;
    const CellState d{};
    struct Case {
        const char* what;
        int count, layout;
        std::vector<ImageRef> refs;
        std::vector<CellState> states;
        int want_layout;
        std::vector<ImageRef> want_refs;
        std::vector<CellState> want_states;
    };
    // Resizing to square paper moves an index past the end of the menu to the last layout: 3
    // becomes 1 for three photos, 2 becomes 0 for four. The cell lists are then cut or filled up
    // to the number of cells, new cells being empty with default framing.
    const Case cases[] = {
        {"three photos on the fourth portrait layout", 3, 3, {0, 1, 2}, {cb_framing(0), cb_framing(1), cb_framing(2)},
         1, {0, 1, 2}, {cb_framing(0), cb_framing(1), cb_framing(2)}},
        {"two photos keep their layout and gain a cell", 2, 1, {4}, {cb_framing(4)}, 1, {4, none},
         {cb_framing(4), d}},
        {"four photos lose the cells past the grid", 4, 2, {0, 1, 2, 3, 4, 5}, std::vector<CellState>(6, cb_framing(1)),
         0, {0, 1, 2, 3}, std::vector<CellState>(4, cb_framing(1))},
        {"a negative index becomes the first layout", 1, -2, {3, 1}, {cb_framing(3), cb_framing(1)}, 0, {3},
         {cb_framing(3)}},
        {"a count without a row has the one-photo menu", 7, 1, {2}, {}, 0, {2}, {d}},
    };
    CalendarBook book;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The cases share one book, one page each, so a single resize call has to treat every page
        // by its own count.
        PageState& p = book.pages[i];
        p.image_count = cases[i].count;
        p.layout_idx = cases[i].layout;
        p.cell_assignments = cases[i].refs;
        p.cell_states = cases[i].states;
        p.divider_color = "#abcdef";
    }
    const std::vector<PageState> before = book.pages;

    book.resize_all_pages("Square");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Starting from a copy means that all other fields must survive, including the count of 7,
        // which stays although the page ends up with one cell.
        PageState want = before[i];
        want.layout_idx = c.want_layout;
        want.cell_assignments = c.want_refs;
        want.cell_states = c.want_states;
        EXPECT_EQ(book.pages[i], want) << c.what;
    }
    // A new page already has the first layout and one cell, so the resize has nothing to change on
    // it.
    for (size_t i = std::size(cases); i < book.pages.size(); ++i)
        EXPECT_EQ(book.pages[i], _init_cal_page()) << CALENDAR_LABELS[i];
}

TEST(CalendarBook, UnknownPaperSizeLeavesEveryPage) {
    CalendarBook book;
    book.pages[2] = cb_edited(2);
    // An index this high would be lowered by any known size, so a resize that went ahead would
    // show.
    book.pages[2].layout_idx = 7;
    const std::vector<PageState> before = book.pages;
    book.resize_all_pages("Tabloid");
    EXPECT_EQ(book.pages, before);
}

TEST(CalendarBook, StashedPosterPageIsKeptAsGiven) {
    CalendarBook book;
    CompositionSnapshot poster{"Landscape A3", cb_edited(3)};
    // No text layers, an odd divider and a high layout index: values that the page functions would
    // fill in or clamp if they ever treated the stash as a page.
    poster.page.text_layers.clear();
    poster.page.divider_width_px = 500;
    poster.page.divider_color.clear();
    poster.page.layout_idx = 9;
    poster.page.custom_cells = {PhotoZone{{0.2, 0.2, 0.2, 0.2}, 0, cb_framing(2)}};
    book.poster_state = poster;

    // Each operation that stores, resizes or reads pages runs once before the stash is compared.
    ASSERT_TRUE(book.switch_to(4, cb_edited(1)));
    book.store_active(cb_edited(2));
    book.resize_all_pages("Portrait A3");
    ASSERT_TRUE(book.active_page());
    EXPECT_EQ(book.poster_state, poster);
}
