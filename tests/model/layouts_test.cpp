/*
 * Checks the path from a poster size and photo count to cell rectangles, then the renumbering of
 * the photos that pages refer to. A size and count select a menu of labelled layout functions, an
 * index picks one, and that function divides the page's width and height around a gap. The order
 * of a menu therefore matters as much as its contents. The last test covers page records, where a
 * table from old to new photo numbers is applied to cells and zones alike.
 */
#include <gtest/gtest.h>

#include "model/layouts.h"

using namespace tessory;

namespace {
// Keeps just the rectangles, so that a whole layout compares with a plain list of x, y, width and
// height.
std::vector<std::array<int, 4>> rects(const std::vector<CellRect>& cells) {
    std::vector<std::array<int, 4>> out;
    for (const auto& c : cells) out.push_back(c.rect);
    return out;
}
using R = std::vector<std::array<int, 4>>;
}  // namespace

// An odd page of 101 x 203 brings out the rounding. Two rows with gap 10 get (203 - 10) / 2 = 96
// each, the second starts at 106, and the last pixel row stays empty. The large-top layout instead
// gives the top 203 / 2 = 101 without taking off the gap, and the lower cells fill the rest, 203 -
// 111 = 92. A full page ignores its gap.
TEST(Layouts, WorkedValuesOn101x203) {
    struct Case { LayoutFunction fn; int gap; R expected; };
    const Case cases[] = {
        {_2_rows, 10, {{0, 0, 101, 96}, {0, 106, 101, 96}}},
        {_2_cols, 10, {{0, 0, 45, 203}, {55, 0, 45, 203}}},
        {_large_top_2_bottom, 10, {{0, 0, 101, 101}, {0, 111, 45, 92}, {55, 111, 45, 92}}},
        {_3_rows, 10, {{0, 0, 101, 61}, {0, 71, 101, 61}, {0, 142, 101, 61}}},
        {_3_cols, 10, {{0, 0, 27, 203}, {37, 0, 27, 203}, {74, 0, 27, 203}}},
        {_large_left_2_right, 10, {{0, 0, 50, 203}, {60, 0, 41, 96}, {60, 106, 41, 96}}},
        {_2x2_grid, 10, {{0, 0, 45, 96}, {55, 0, 45, 96}, {0, 106, 45, 96}, {55, 106, 45, 96}}},
        {_2x2_grid, 0, {{0, 0, 50, 101}, {50, 0, 50, 101}, {0, 101, 50, 101}, {50, 101, 50, 101}}},
        {_3_rows, 60, {{0, 0, 101, 27}, {0, 87, 101, 27}, {0, 174, 101, 27}}},
        {_full_page, 77, {{0, 0, 101, 203}}},
        {_2_cols, 0, {{0, 0, 50, 203}, {50, 0, 50, 203}}},
    };
    for (const auto& c : cases) EXPECT_EQ(rects(c.fn(101, 203, c.gap)), c.expected);
}

// Compares labels and function pointers together, so a right label on the wrong function fails
// too. Portrait sizes offer the stacked pair first, while landscape and square offer the
// side-by-side pair first.
TEST(Layouts, SizesAndTheMenuOfEveryCountInOrder) {
    using Menu = std::vector<std::pair<std::string, LayoutFunction>>;
    const Menu one{{"Full page", _full_page}}, four{{"2 \u00d7 2", _2x2_grid}};
    const Menu tb_lr{{"Top / Bottom", _2_rows}, {"Left / Right", _2_cols}};
    const Menu lr_tb{{"Left / Right", _2_cols}, {"Top / Bottom", _2_rows}};
    const Menu portrait3{{"Large top, 2 bottom", _large_top_2_bottom}, {"3 rows", _3_rows}};
    const Menu landscape3{{"3 columns", _3_cols}, {"Large left, 2 right", _large_left_2_right}};
    const Menu square3{{"Large top, 2 bottom", _large_top_2_bottom}, {"3 columns", _3_cols}};
    struct Size {
        std::string label;
        int w, h;
        std::array<Menu, 4> menus;  // for 1 to 4 photos
    };
    const Size table[] = {
        {"Portrait A4", 2480, 3508, {one, tb_lr, portrait3, four}},
        {"Landscape A4", 3508, 2480, {one, lr_tb, landscape3, four}},
        {"Portrait A3", 3508, 4961, {one, tb_lr, portrait3, four}},
        {"Landscape A3", 4961, 3508, {one, lr_tb, landscape3, four}},
        {"Square", 3000, 3000, {one, lr_tb, square3, four}},
    };
    // The size list may be longer than this table, but its first five entries must be these in
    // this order. The assertion also guards the indexing below.
    ASSERT_GE(POSTER_SIZES().size(), std::size(table));
    for (size_t s = 0; s < std::size(table); ++s) {
        const Size& t = table[s];
        EXPECT_EQ(POSTER_SIZES()[s].label, t.label);
        EXPECT_EQ(POSTER_SIZES()[s].width, t.w) << t.label;
        EXPECT_EQ(POSTER_SIZES()[s].height, t.h) << t.label;
        for (int count = 1; count <= 4; ++count) {
            Menu got;
            for (const auto& o : layout_options(t.label, count)) got.emplace_back(o.label, o.fn);
            EXPECT_EQ(got, t.menus[count - 1]) << t.label << ", " << count << " photos";
        }
    }
}

// A known size with a count outside 1 to 4 gets the full-page menu, so taking entry 0 still works
// for it.
TEST(Layouts, LookupFallsBackAndClamps) {
    EXPECT_EQ(layout_options("Portrait A4", 0)[0].label, "Full page");
    EXPECT_EQ(layout_options("Portrait A4", 5)[0].label, "Full page");
    EXPECT_EQ(layout_options("Portrait A4", 5).size(), 1u);
    EXPECT_EQ(layout_options("Landscape A3", 2)[0].label, "Left / Right");
    EXPECT_EQ(layout_options("Portrait A3", 2)[0].label, "Top / Bottom");
    EXPECT_EQ(layout_options("Square", 3)[1].label, "3 columns");
    EXPECT_EQ(layout_options("Square", 4)[0].label, "2 \u00d7 2");
    // index past the options selects the last (only) one
    EXPECT_EQ(layout_cells("Portrait A4", 1, 1, 30, 2480, 3508).size(), 1u);
    EXPECT_EQ(layout_cells("Portrait A4", 4, 1, 30, 2480, 3508).size(), 4u);
    // Index 7 is clamped to the last of the two options, 3 rows: (3508 - 2 * 30) / 3 = 1149 after
    // rounding down. The large-top layout would give a taller first cell.
    EXPECT_EQ(layout_cells("Portrait A4", 3, 7, 30, 2480, 3508)[0].rect,
              (std::array<int, 4>{0, 0, 2480, 1149}));
}

// Equal sides count as square, not as portrait or landscape.
TEST(Layouts, OrientationAndSizes) {
    EXPECT_EQ(_orientation_key(3000, 3000), "square");
    EXPECT_EQ(_orientation_key(3508, 4961), "portrait");
    EXPECT_EQ(_orientation_key(4961, 3508), "landscape");
    EXPECT_EQ(POSTER_SIZES()[0].label, "Portrait A4");
    EXPECT_EQ(size_tag("Landscape A3"), "Landscape_A3");
}

#include "model/records.h"

TEST(Renumbering, RemovalEmptiesLowersAndKeeps) {
    // Remove photo 0 of three: cell 0 held 0, cell 1 held 2, a zone held 1, and one
    // cell named 5, past the list.
    PageState page;
    page.cell_assignments = {0, 2, 5, std::nullopt};
    page.cell_states = {CellState{2.0, 1, 1, "fit"}, CellState{3.0, 0, 0, "fill"}, CellState{}, CellState{}};
    page.custom_cells = {PhotoZone{{0, 0, 0.5, 0.5}, 1, CellState{1.5, 2, 2, "fill"}}};
    // The table maps 0 to nothing, 1 to 0 and 2 to 1. The stray 5 also drops by one to 4, although
    // it names no photo before or after.
    remap_page(page, removal_remap(3, 0));
    EXPECT_EQ(page.cell_assignments, (std::vector<ImageRef>{std::nullopt, 1, 4, std::nullopt}));
    // An emptied cell loses its zoom and pan as well, so the next photo put there starts from the
    // defaults. Cells and zones that keep their photo keep their settings.
    EXPECT_EQ(page.cell_states[0], CellState{});
    EXPECT_EQ(page.cell_states[1].zoom, 3.0);
    EXPECT_EQ(page.custom_cells[0].assignment, ImageRef(0));
    EXPECT_EQ(page.custom_cells[0].state.zoom, 1.5);

    // Records 1 and 2 of four skipped on load: 3 becomes 1.
    PageState loaded;
    loaded.cell_assignments = {0, 1, 3};
    loaded.cell_states = {CellState{}, CellState{2.0, 0, 0, "fill"}, CellState{}};
    // One flag per record, true for skipped. Each kept number falls by the count of skipped
    // records before it, so 0 stays 0 and 3 becomes 3 - 2 = 1.
    remap_page(loaded, skip_remap({false, true, true, false}));
    EXPECT_EQ(loaded.cell_assignments, (std::vector<ImageRef>{0, std::nullopt, 1}));
    EXPECT_EQ(loaded.cell_states[1], CellState{});
}
