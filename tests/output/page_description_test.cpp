/*
 * Checks how a page's stored state becomes the description it is composed from. Each table row is
 * built into a PageState, which goes through describe_page twice, with the calendar flag off and
 * on, and then through first_empty_cell. Paper size, grid and gap have to be worked out from the
 * label, photo count, layout index and divider, while photos, framings, zones, text layers and
 * colour must come back unchanged.
 */
#include "output/page_description.h"

#include <gtest/gtest.h>

#include <string>

namespace tessory {
namespace {

struct PageCase {
    const char* what;
    std::string size;
    int image_count, layout_idx, divider;
    std::vector<ImageRef> assignments;
    LayoutFunction layout;  // the grid expected; nullptr: none
    // The gap expected after clamping: a divider of -40 gives 0 and 500 gives MAX_DIVIDER_PX. The
    // unknown label expects 0 although its divider is 30.
    int pw, ph, gap;
    // Index of the first cell without a photo. A cell past the end of the list counts as empty, so
    // three cells with the list {0} give 1. Without a grid the answer is nullopt, even if the list
    // starts with an empty entry.
    std::optional<int> empty;
};

const PageCase kPages[] = {
    {"one photo", "Portrait A4", 1, 0, 30, {0}, _full_page, 2480, 3508, 30, std::nullopt},
    {"index past the end takes the last", "Portrait A4", 2, 9, 30, {0, 1}, _2_cols, 2480, 3508, 30, std::nullopt},
    {"negative index takes the first", "Landscape A4", 2, -3, 30, {std::nullopt, 1}, _2_cols, 3508, 2480, 30, 0},
    {"second of three, middle empty", "Landscape A3", 3, 1, 30, {2, std::nullopt, 0}, _large_left_2_right, 4961,
     3508, 30, 1},
    {"list shorter than the grid", "Square", 3, 0, 10, {0}, _large_top_2_bottom, 3000, 3000, 10, 1},
    {"no list at all", "Landscape A4", 2, 0, 30, {}, _2_cols, 3508, 2480, 30, 0},
    {"divider below range", "Portrait A3", 4, 0, -40, {3, 2, 1, 0}, _2x2_grid, 3508, 4961, 0, std::nullopt},
    {"divider above range", "Portrait A3", 4, 0, 500, {3, 2, 1, 0}, _2x2_grid, 3508, 4961, MAX_DIVIDER_PX,
     std::nullopt},
    {"last of four empty", "Portrait A3", 4, 0, 30, {0, 1, 2, std::nullopt}, _2x2_grid, 3508, 4961, 30, 3},
    {"count without a row lays out one", "Square", 6, 3, 30, {1, 0}, _full_page, 3000, 3000, 30, std::nullopt},
    {"unknown label: A4 paper, no grid", "Poster XL", 2, 0, 30, {std::nullopt}, nullptr, 2480, 3508, 0,
     std::nullopt},
};

PageState page_of(const PageCase& c) {
    PageState p;
    p.image_count = c.image_count;
    p.layout_idx = c.layout_idx;
    p.divider_width_px = c.divider;
    p.cell_assignments = c.assignments;
    // Framings, layers and zones are carried over as they are, whatever their number; a
    // zone's photo does not fill an empty grid cell.
    p.cell_states = {CellState{1.5, 12.0, -7.5, "fit"}};
    p.text_layers = {_init_text_layer("Title", {0.2, 0.8}, 90, "#102030", "Georgia")};
    p.custom_cells = {PhotoZone{{0.1, 0.2, 0.3, 0.4}, 1, CellState{2.0, 1.0, 2.0, "fill"}},
                      PhotoZone{{0.5, 0.5, 0.2, 0.2}, std::nullopt, CellState{}}};
    p.divider_color = "#abcdef";
    return p;
}

TEST(PageDescription, TableOfPages) {
    // Some rows assign photos 2 and 3 although there are two here: indexes must pass through
    // unchecked, and so must the 0 by 0 preview size.
    const std::vector<PageImageSource> images = {{"/photos/a.jpg", 1200, 800}, {"/photos/b_upscaled.png", 0, 0}};
    for (const PageCase& c : kPages) {
        SCOPED_TRACE(c.what);
        const PageState page = page_of(c);
        for (const bool calendar : {false, true}) {
            const PageDescription d = describe_page(c.size, page, images, calendar);
            EXPECT_EQ(d.pw, c.pw);
            EXPECT_EQ(d.ph, c.ph);
            // The expected size and gap go into the layout, so an unclamped divider would show as
            // different cells.
            EXPECT_EQ(d.cells, c.layout ? c.layout(c.pw, c.ph, c.gap) : std::vector<CellRect>{});
            EXPECT_EQ(d.cell_assignments, page.cell_assignments);
            EXPECT_EQ(d.cell_states, page.cell_states);
            EXPECT_EQ(d.zones, page.custom_cells);
            EXPECT_EQ(d.text_layers, page.text_layers);
            EXPECT_EQ(d.divider_color, "#abcdef");
            EXPECT_EQ(d.calendar, calendar);
            // Fatal on a mismatch, because the loop below indexes d.images up to the input's size.
            ASSERT_EQ(d.images.size(), images.size());
            for (size_t i = 0; i < images.size(); ++i) {
                EXPECT_EQ(d.images[i].path, images[i].path);
                EXPECT_EQ(d.images[i].preview_w, images[i].preview_w);
                EXPECT_EQ(d.images[i].preview_h, images[i].preview_h);
            }
        }
        EXPECT_EQ(first_empty_cell(c.size, page), c.empty);
    }
}

}  // namespace
}  // namespace tessory
