/*
 * Checks how a composition turns a page size, photo count, layout index and divider width into
 * cell rectangles, and how the photos and framings on its page follow when those change. Tests
 * fill a page by hand, call cells, fit_cells or set_page, and compare whole vectors or page
 * states, so a stray change to a neighbouring field also fails. Expected rectangles are left, top,
 * width and height in pixels. The last test joins the parts: it renumbers photos in the live page
 * and the undo history with one map, then walks back and forward through the steps.
 */
#include "model/composition.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "model/undo_history.h"

using namespace tessory;

namespace {

using CompRects = std::vector<std::array<int, 4>>;

// Reduces cells to plain arrays that compare directly with the brace lists below. Order is kept,
// because the position of a cell decides which photo it gets.
CompRects comp_rects(const std::vector<CellRect>& cells) {
    CompRects out;
    for (const CellRect& c : cells) out.push_back(c.rect);
    return out;
}

// A framing told apart by i and from the default; odd ones are in "fit" mode.
CellState comp_framing(int i) {
    // For i = 0 this gives zoom 1.25 and pans 10 and -7.5 in "fill"; for i = 1 it gives 1.75, 20
    // and -15 in "fit". Zoom and both pans differ for each i, so a framing that ends up in the
    // wrong cell cannot compare equal.
    return CellState{1.25 + 0.5 * i, 10.0 * (i + 1), -7.5 * (i + 1), i % 2 ? "fit" : "fill"};
}

// The expected framing of a cell that has none of its own. It is value-initialised, so the tests
// follow the defaults of the struct instead of repeating them.
const CellState comp_default{};

}  // namespace

// Passes only a size name, so the pixel dimensions of that size apply. Equal splits take the
// dividers off first and round down: three rows on 3508 pixels with 30-pixel gaps are (3508 - 60)
// / 3 = 1149 high, which leaves one pixel at the bottom. The large-top layout halves the full
// height instead: the top photo gets 1754, and the lower row starts at 1784 and takes the
// remaining 1724.
TEST(Composition, CellsFollowSizeCountLayoutAndDividerWidth) {
    struct Case {
        std::string size;
        int count, layout, gap;
        CompRects expected;
    };
    // On "Landscape A3" with a gap of 120, the left photo is 4961 / 2 = 2480 wide, the right
    // column starts at 2600 with the remaining 2361, and its cells are (3508 - 120) / 2 = 1694
    // high. An unknown or empty size name gives no cells, while an unknown count still gives one.
    const Case cases[] = {
        {"Portrait A4", 1, 0, 30, {{0, 0, 2480, 3508}}},
        {"Portrait A4", 3, 0, 30, {{0, 0, 2480, 1754}, {0, 1784, 1225, 1724}, {1255, 1784, 1225, 1724}}},
        {"Portrait A4", 3, 1, 30, {{0, 0, 2480, 1149}, {0, 1179, 2480, 1149}, {0, 2358, 2480, 1149}}},
        {"Square", 3, 1, 30, {{0, 0, 980, 3000}, {1010, 0, 980, 3000}, {2020, 0, 980, 3000}}},
        {"Landscape A4", 2, 0, 30, {{0, 0, 1739, 2480}, {1769, 0, 1739, 2480}}},
        {"Landscape A3", 3, 1, 120, {{0, 0, 2480, 3508}, {2600, 0, 2361, 1694}, {2600, 1814, 2361, 1694}}},
        // a layout index past the menu takes its last option
        {"Portrait A4", 4, 5, 0,
         {{0, 0, 1240, 1754}, {1240, 0, 1240, 1754}, {0, 1754, 1240, 1754}, {1240, 1754, 1240, 1754}}},
        // a count without a row of its own is laid out as one photo
        {"Portrait A4", 7, 1, 30, {{0, 0, 2480, 3508}}},
        {"Tabloid", 2, 0, 30, {}},
        {"", 1, 0, 30, {}},
    };
    for (const Case& c : cases) {
        Composition comp;
        comp.page.image_count = c.count;
        comp.page.layout_idx = c.layout;
        comp.page.divider_width_px = c.gap;
        EXPECT_EQ(comp_rects(comp.cells(c.size)), c.expected)
            << c.size << ", " << c.count << " photos, layout " << c.layout;
    }
}

// With explicit dimensions the size name still picks the layout. The same upright 101 x 203 page
// is split into rows under "Portrait A4" and into columns under "Landscape A4", and an unknown
// name gives no cells even though the pixels are known.
TEST(Composition, CellsOnAGivenPageSize) {
    Composition comp;
    comp.page.image_count = 2;
    comp.page.divider_width_px = 10;
    EXPECT_EQ(comp_rects(comp.cells("Portrait A4", 101, 203)), (CompRects{{0, 0, 101, 96}, {0, 106, 101, 96}}));
    EXPECT_EQ(comp_rects(comp.cells("Landscape A4", 101, 203)), (CompRects{{0, 0, 45, 203}, {55, 0, 45, 203}}));
    EXPECT_TRUE(comp.cells("Tabloid", 101, 203).empty());
}

// Unlike cells, which returns nothing for an unknown size, this lookup falls back to 2480 x 3508.
// Names must match exactly, so a lower-case name counts as unknown.
TEST(Composition, UnknownSizeHasThePortraitA4Page) {
    struct Case {
        std::string size;
        int w, h;
    };
    const Case cases[] = {
        {"Portrait A4", 2480, 3508}, {"Landscape A3", 4961, 3508}, {"Square", 3000, 3000},
        {"Tabloid", 2480, 3508},     {"", 2480, 3508},             {"portrait a4", 2480, 3508},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that both outputs are written on the fallback path too.
        int w = -1, h = -1;
        page_size_or_default(c.size, w, h);
        EXPECT_EQ(w, c.w) << '"' << c.size << '"';
        EXPECT_EQ(h, c.h) << '"' << c.size << '"';
    }
}

// fit_cells brings both vectors to the number of cells the layout gives. Entries keep their index
// and nothing moves up to fill a hole, so {2, none, 0} on a three-cell page stays as it is.
TEST(Composition, FitCellsKeepsPhotosAndFramingByPosition) {
    const ImageRef none = std::nullopt;
    const CellState f0 = comp_framing(0), f1 = comp_framing(1), f2 = comp_framing(2), f3 = comp_framing(3);
    struct Case {
        const char* what;
        std::string size;
        int count, layout;
        std::vector<ImageRef> refs;
        std::vector<CellState> states;
        std::vector<ImageRef> want_refs;
        std::vector<CellState> want_states;
    };
    // A framing counts only where an assignment exists at the same index: photos {0} with framings
    // {f0, f1, f2} on three cells give f0 and two defaults, not f1 and f2.
    const Case cases[] = {
        {"fewer cells keep the first ones", "Portrait A4", 2, 0, {0, 1, 2, 3}, {f0, f1, f2, f3}, {0, 1}, {f0, f1}},
        {"more cells are added empty with the default framing", "Portrait A4", 4, 0, {3, 1}, {f3, f1},
         {3, 1, none, none}, {f3, f1, comp_default, comp_default}},
        {"the same number of cells changes nothing", "Portrait A4", 3, 1, {2, none, 0}, {f0, f1, f2},
         {2, none, 0}, {f0, f1, f2}},
        {"a missing framing becomes the default", "Portrait A4", 3, 0, {0, 1, 2}, {f0},
         {0, 1, 2}, {f0, comp_default, comp_default}},
        {"framings beyond the photos do not pass to new cells", "Portrait A4", 3, 0, {0}, {f0, f1, f2},
         {0, none, none}, {f0, comp_default, comp_default}},
        {"a layout index past the menu counts the last option", "Portrait A4", 2, 9, {0}, {f0},
         {0, none}, {f0, comp_default}},
        {"a count without a row has one cell", "Square", 6, 0, {0, 1}, {f0, f1}, {0}, {f0}},
        {"another size lays out the same count", "Square", 3, 1, {0, 1, 2, 3}, {f0, f1, f2, f3},
         {0, 1, 2}, {f0, f1, f2}},
    };
    for (const Case& c : cases) {
        Composition comp;
        comp.page.image_count = c.count;
        comp.page.layout_idx = c.layout;
        comp.page.cell_assignments = c.refs;
        comp.page.cell_states = c.states;
        comp.page.text_layers = {_init_text_layer("kept")};
        comp.fit_cells(c.size);
        EXPECT_EQ(comp.page.cell_assignments, c.want_refs) << c.what;
        EXPECT_EQ(comp.page.cell_states, c.want_states) << c.what;
        // An index past the menu is limited during lookup only. With layout 9 and two photos, the
        // last option decides the cell count while the page still holds 9.
        EXPECT_EQ(comp.page.layout_idx, c.layout) << c.what << ": the stored index stays";
        EXPECT_EQ(comp.page.text_layers, std::vector<TextLayer>{_init_text_layer("kept")}) << c.what;
    }
}

// With the reset flag the layout still sets the number of cells, but old contents do not survive
// even in cells that remain. One photo on a four-cell page becomes four empty cells; three photos
// on a one-cell page become one.
TEST(Composition, FitCellsWithResetEmptiesEveryCell) {
    struct Case {
        int count;
        std::vector<ImageRef> refs;
        size_t cells;
    };
    const Case cases[] = {{2, {0, 1}, 2}, {4, {2}, 4}, {1, {0, 1, 2}, 1}};
    for (const Case& c : cases) {
        Composition comp;
        comp.page.image_count = c.count;
        comp.page.cell_assignments = c.refs;
        // The framings start away from the default, so a reset that cleared only the photos would
        // fail.
        comp.page.cell_states.assign(c.refs.size(), comp_framing(3));
        comp.fit_cells("Portrait A4", true);
        EXPECT_EQ(comp.page.cell_assignments, std::vector<ImageRef>(c.cells, std::nullopt)) << c.count;
        EXPECT_EQ(comp.page.cell_states, std::vector<CellState>(c.cells, comp_default)) << c.count;
    }
}

// set_page replaces the whole page and completes the stored one: missing framings become the
// default, an empty colour becomes white, and the divider width is limited to the range 0 to 120.
TEST(Composition, SetPageReadsAStoredPageBack) {
    PageState stored;
    stored.image_count = 3;
    stored.layout_idx = 1;
    stored.cell_assignments = {1, std::nullopt, 0};
    // One framing for three assignments leaves two for set_page to add.
    stored.cell_states = {comp_framing(1)};
    stored.text_layers = {_init_text_layer("A"), _init_text_layer("B", {0.2, 0.3})};
    stored.custom_cells = {PhotoZone{{0.5, 0.5, 0.2, 0.1}, 2, comp_framing(2)}};

    struct Case {
        std::string color;
        int width;
        std::string want_color;
        int want_width;
    };
    const Case cases[] = {
        {"", 30, "#ffffff", 30},         {"#123456", 0, "#123456", 0},    {"#123456", 120, "#123456", 120},
        {"#123456", 121, "#123456", 120}, {"#123456", -5, "#123456", 0},  {"#123456", INT_MAX, "#123456", 120},
        {"", INT_MIN, "#ffffff", 0},
    };
    for (const Case& c : cases) {
        Composition comp;
        // Content of an earlier page must be gone afterwards; appending to it would fail the full
        // comparison below.
        comp.page.text_layers = {_init_text_layer("old")};
        comp.page.custom_cells = {PhotoZone{}};
        PageState in = stored;
        in.divider_color = c.color;
        in.divider_width_px = c.width;
        comp.set_page(in);

        PageState want = stored;
        want.cell_states = {comp_framing(1), comp_default, comp_default};
        want.divider_color = c.want_color;
        want.divider_width_px = c.want_width;
        EXPECT_EQ(comp.page, want) << '"' << c.color << "\", " << c.width;
    }
}

// The history holds the start, the live page takes a new colour, the photo is removed from both,
// and the next push records that middle state before a zoom edit. Two undos must give the middle
// and then the start, both in the new numbering, and two redos must lead back to the latest page.
TEST(Composition, RemovedPhotoRenumbersTheLivePageAndItsHistory) {
    // Three photos; cells hold 0, 2 and 1, a zone holds 1.
    PageState start;
    start.image_count = 3;
    start.cell_assignments = {0, 2, 1};
    start.cell_states = {comp_framing(0), comp_framing(2), comp_framing(1)};
    start.divider_color = "#000000";
    start.custom_cells = {PhotoZone{{0.1, 0.1, 0.3, 0.3}, 1, comp_framing(3)}};

    const ImageRef none = std::nullopt;
    struct Case {
        int removed;
        std::vector<ImageRef> refs;
        std::vector<CellState> states;
        ImageRef zone;
        CellState zone_state;
    };
    // Removing photo 0 turns cells {0, 2, 1} into {none, 1, 0}. The cell that held it loses its
    // framing as well, while the others keep theirs, since they still show the same photo under a
    // lower number.
    const Case cases[] = {
        {0, {none, 1, 0}, {comp_default, comp_framing(2), comp_framing(1)}, 0, comp_framing(3)},
        {1, {0, 1, none}, {comp_framing(0), comp_framing(2), comp_default}, none, comp_default},
        {2, {0, none, 1}, {comp_framing(0), comp_default, comp_framing(1)}, 1, comp_framing(3)},
    };
    for (const Case& c : cases) {
        Composition comp;
        comp.set_page(start);
        UndoHistory history;
        // Captures comp by reference, so each call records the page as it is at that moment.
        auto snapshot = [&] { return CompositionSnapshot{"Portrait A4", comp.page}; };

        history.push(snapshot());
        comp.page.divider_color = "#ff0000";

        // As the application removes a photo: the live page and every recorded step.
        const ImageRemap map = removal_remap(3, c.removed);
        // One map must reach the live page and both stacks. A step left in the old numbering would
        // show a different photo after an undo, or name photo 2 in a list that now ends at 1.
        remap_page(comp.page, map);
        for (CompositionSnapshot& s : history.undo_stack) remap_page(s.page, map);
        for (CompositionSnapshot& s : history.redo_stack) remap_page(s.page, map);

        history.push(snapshot());
        comp.page.cell_states[0].zoom = 3.0;
        const PageState latest = comp.page;

        PageState want_start = start;
        want_start.cell_assignments = c.refs;
        want_start.cell_states = c.states;
        want_start.custom_cells[0].assignment = c.zone;
        want_start.custom_cells[0].state = c.zone_state;
        PageState want_middle = want_start;
        want_middle.divider_color = "#ff0000";

        auto undone = history.undo(snapshot());
        // An empty result has to stop the test here, because the next line dereferences it.
        ASSERT_TRUE(undone) << c.removed;
        comp.set_page(undone->page);
        EXPECT_EQ(comp.page, want_middle) << "photo " << c.removed << " removed";

        undone = history.undo(snapshot());
        ASSERT_TRUE(undone) << c.removed;
        comp.set_page(undone->page);
        EXPECT_EQ(comp.page, want_start) << "photo " << c.removed << " removed";

        // The undos stored the latest page first and the middle one second, so redo returns them
        // in reverse: the middle, then the latest.
        for (int i = 0; i < 2; ++i) {
            auto redone = history.redo(snapshot());
            ASSERT_TRUE(redone) << c.removed;
            comp.set_page(redone->page);
        }
        EXPECT_EQ(comp.page, latest) << "photo " << c.removed << " removed";
    }
}
