/*
 * Drives photo zones the way a pointer does: a band drawn on the canvas becomes a zone, which is
 * then moved, resized, deleted, deselected or given a photo. The tests read the results back from
 * the editor's own state and from the tagged items on its canvas. Zones are stored as fractions
 * {x, y, width, height} of the page, while the pointer works in canvas pixels, so the expected
 * values convert between the two. Handles and the close button have hit boxes only after a redraw
 * with a zone selected, which is why a zone put in by hand is followed by _draw_canvas().
 */
#include <QPushButton>

#include "editor/editor_fixture.h"

namespace tessory::test {

class ZoneTest : public EditorFixture {
protected:
    void band(QPoint from, QPoint to) {
        press(from);
        drag_to(to);
        release(to);
    }
    // Centre of a handle's hit box, in canvas pixels. The boxes come from the last redraw, so a
    // zone must be selected and drawn first; at() throws for a handle that is not there.
    QPoint handle(const std::string& name) const {
        const Box b = app->_custom_zone_handles.at(name);
        return {(b[0] + b[2]) / 2, (b[1] + b[3]) / 2};
    }
    // Writes the zone straight into the editor, so no undo step is added and the tests can count
    // only the steps their gestures make. The redraw comes last because it builds the handles and
    // the close box from the two fields set above.
    void one_selected_zone(std::array<double, 4> r) {
        app->_custom_cells = {PhotoZone{r, std::nullopt, CellState{}}};
        app->_sel_custom_cell = 0;
        app->_draw_canvas();
    }
};

TEST_F(ZoneTest, ButtonTogglesTheDrawingModeAndItsLook) {
    start_editor();
    ASSERT_NE(app->_photo_zone_btn, nullptr);
    app->_photo_zone_btn->click();
    EXPECT_TRUE(app->_photo_zone_mode);
    EXPECT_EQ(app->_photo_zone_btn->text(), QString::fromUtf8("Add Photo Zone  \u2715"));
    EXPECT_TRUE(app->_photo_zone_btn->styleSheet().contains("#ff8800"));
    EXPECT_EQ(app->canvas->cursor().shape(), Qt::CrossCursor);
    app->_photo_zone_btn->click();
    EXPECT_FALSE(app->_photo_zone_mode);
    EXPECT_EQ(app->_photo_zone_btn->text(), "Add Photo Zone");
    EXPECT_TRUE(app->_photo_zone_btn->styleSheet().contains("#444444"));
    EXPECT_TRUE(app->_photo_zone_btn->styleSheet().contains("#cccccc"));
    EXPECT_EQ(app->canvas->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ZoneTest, TooSmallABandMakesNothingAndKeepsTheMode) {
    start_editor();
    app->_toggle_photo_zone_mode();
    const QPoint a = at(0.2, 0.2);
    // Seven pixels wide but 40 high: one short side is enough to reject the band. Together with
    // the 8 by 8 band of the next test this pins the limit at exactly 8 pixels.
    band(a, a + QPoint(7, 40));
    EXPECT_TRUE(app->_custom_cells.empty());
    EXPECT_TRUE(app->_photo_zone_mode);
    EXPECT_TRUE(app->_undo_stack.empty());
    EXPECT_TRUE(tagged("rubber_band").empty());
    EXPECT_EQ(app->canvas->cursor().shape(), Qt::CrossCursor);
}

TEST_F(ZoneTest, ABandOfEightPixelsMakesASelectedZone) {
    start_editor();
    const auto [w, h] = app->_get_preview_dims();
    app->_toggle_photo_zone_mode();
    const QPoint a = at(0.2, 0.2);
    press(a + QPoint(8, 8));  // drawn towards the top-left
    drag_to(a);
    const auto rb = tagged("rubber_band");
    ASSERT_EQ(rb.size(), 1u);
    EXPECT_EQ(rb[0]->outline, "#ff8800");
    EXPECT_EQ(rb[0]->width, 2.0);
    EXPECT_EQ(rb[0]->dash, (QVector<qreal>{6, 4}));
    // The press was at a + (8, 8), yet the first point is a: the band's corners are put in order,
    // top-left first, whichever way it is drawn.
    EXPECT_EQ(rb[0]->points[0], QPointF(a));
    release(a);

    ASSERT_EQ(app->_custom_cells.size(), 1u);
    const auto r = app->_custom_cells[0].rect_frac;
    // The page starts 3 pixels into the canvas, so that offset comes off before dividing by the
    // preview width. Sizes need no such correction: 8 pixels are simply 8 / w.
    EXPECT_NEAR(r[0], static_cast<double>(a.x() - 3) / w, 1e-9);
    EXPECT_NEAR(r[2], 8.0 / w, 1e-9);
    EXPECT_NEAR(r[3], 8.0 / h, 1e-9);
    EXPECT_FALSE(app->_custom_cells[0].assignment);
    EXPECT_EQ(app->_sel_custom_cell, 0);
    EXPECT_FALSE(app->_photo_zone_mode);
    EXPECT_EQ(app->_undo_stack.size(), 1u);
    EXPECT_TRUE(tagged("rubber_band").empty());
    // Selected: eight handles and the close button above the top-right corner.
    EXPECT_EQ(app->_custom_zone_handles.size(), 8u);
    EXPECT_EQ(tagged("zone_handle").size(), 8u);
    const Box b = app->_custom_cell_bboxes[0];
    // A 16 pixel square, 4 pixels clear of the corner on both axes. A zone whose top-right corner
    // is at (100, 50) gets the box {104, 30, 120, 46}.
    EXPECT_EQ(app->_custom_zone_close_bbox, (Box{b[2] + 4, b[1] - 20, b[2] + 20, b[1] - 4}));
    ASSERT_EQ(tagged("zone_empty").size(), 1u);
    EXPECT_EQ(tagged("zone_empty")[0]->width, 3.0);
    EXPECT_EQ(tagged("zone_empty")[0]->dash, (QVector<qreal>{5, 4}));
}

TEST_F(ZoneTest, ARepaintDropsTheBandButNotItsStart) {
    start_editor();
    app->_toggle_photo_zone_mode();
    const QPoint a = at(0.2, 0.2), b = at(0.4, 0.3);
    press(a);
    drag_to(b);
    ASSERT_EQ(tagged("rubber_band").size(), 1u);
    ASSERT_TRUE(app->_photo_zone_rb_id);
    // A redraw in the middle of a drag, with the button still down. The stored band id has to go
    // along with the item, or the next movement would refer to an item that is no longer on the
    // canvas.
    app->_draw_canvas();
    EXPECT_TRUE(tagged("rubber_band").empty());
    EXPECT_FALSE(app->_photo_zone_rb_id);
    // The next movement draws a single band again from the press point.
    drag_to(b + QPoint(10, 10));
    const auto rb = tagged("rubber_band");
    ASSERT_EQ(rb.size(), 1u);
    EXPECT_EQ(rb[0]->points[0], QPointF(a));
    EXPECT_EQ(rb[0]->points[1], QPointF(b + QPoint(10, 10)));
    release(b + QPoint(10, 10));
    EXPECT_EQ(app->_custom_cells.size(), 1u);
}

TEST_F(ZoneTest, ABandPastThePageIsCutToIt) {
    start_editor();
    app->_toggle_photo_zone_mode();
    // The band ends 50 pixels beyond the bottom-right corner. Its start stays near 0.8, so the cut
    // leaves about 0.2 on each axis and both sums come to 1.
    band(at(0.8, 0.8), at(1.0, 1.0) + QPoint(50, 50));
    ASSERT_EQ(app->_custom_cells.size(), 1u);
    const auto r = app->_custom_cells[0].rect_frac;
    EXPECT_NEAR(r[0] + r[2], 1.0, 1e-9);
    EXPECT_NEAR(r[1] + r[3], 1.0, 1e-9);

    // Wholly past the right edge: a sliver 0.01 wide just beyond it, still a zone.
    app->_toggle_photo_zone_mode();
    // The mode was switched on again because finishing the first zone turned it off. This band is
    // 40 pixels wide with none of it on the page, so x is held at 1.0 and the width comes from the
    // 0.01 minimum.
    band(at(1.0, 0.2) + QPoint(20, 0), at(1.0, 0.4) + QPoint(60, 0));
    ASSERT_EQ(app->_custom_cells.size(), 2u);
    const auto past = app->_custom_cells[1].rect_frac;
    EXPECT_EQ(past[0], 1.0);
    EXPECT_EQ(past[2], 0.01);
    // The vertical extent lies on the page and is kept: from 0.2 to 0.4 is a height of 0.2. The
    // tolerance allows for whole pixel positions.
    EXPECT_NEAR(past[1], 0.2, 0.01);
    EXPECT_NEAR(past[3], 0.2, 0.01);
}

TEST_F(ZoneTest, MovingStopsAtThePageEdges) {
    start_editor();
    const auto [w, h] = app->_get_preview_dims();
    one_selected_zone({0.3, 0.3, 0.2, 0.2});
    // The centre of the zone, away from the handles on its border, so the press starts a move and
    // not a resize.
    const QPoint inside = at(0.4, 0.4);
    press(inside);
    EXPECT_EQ(app->canvas->cursor().shape(), Qt::SizeAllCursor);
    drag_to(inside - QPoint(2 * w, 0));
    release(inside - QPoint(2 * w, 0));
    // Two page widths to the left would put x at 0.3 - 2 = -1.7, and it stops at 0. The pointer
    // did not move vertically, so y must be unchanged to the last bit.
    EXPECT_EQ(app->_custom_cells[0].rect_frac, (std::array<double, 4>{0.0, 0.3, 0.2, 0.2}));

    one_selected_zone({0.2, 0.2, 0.5, 0.3});
    press(at(0.3, 0.3));
    drag_to(at(0.3, 0.3) + QPoint(2 * w, 2 * h));
    release(at(0.3, 0.3) + QPoint(2 * w, 2 * h));
    // The far limit depends on the zone's size: x stops at 1 - 0.5 = 0.5 and y at 1 - 0.3 = 0.7,
    // so the zone keeps its size instead of being cut.
    EXPECT_NEAR(app->_custom_cells[0].rect_frac[0], 0.5, 1e-12);
    EXPECT_NEAR(app->_custom_cells[0].rect_frac[1], 0.7, 1e-12);
    EXPECT_EQ(app->_undo_stack.size(), 2u);
}

TEST_F(ZoneTest, NorthWestHandlePastTheSouthEastCornerLeavesTheSmallestZone) {
    start_editor();
    const auto [w, h] = app->_get_preview_dims();
    one_selected_zone({0.2, 0.3, 0.4, 0.3});
    const QPoint from = handle("nw");
    press(from);
    EXPECT_EQ(app->canvas->cursor().shape(), Qt::SizeFDiagCursor);
    drag_to(from + QPoint(w, h));
    release(from + QPoint(w, h));
    const auto r = app->_custom_cells[0].rect_frac;
    // The south-east corner is the anchor, at 0.2 + 0.4 = 0.6 and 0.3 + 0.3 = 0.6. Dragging past
    // it neither flips the zone nor pushes the corner: the size stops at 0.02, which leaves the
    // origin at 0.58 on both axes.
    EXPECT_NEAR(r[2], 0.02, 1e-9);
    EXPECT_NEAR(r[3], 0.02, 1e-9);
    EXPECT_NEAR(r[0] + r[2], 0.6, 1e-9);
    EXPECT_NEAR(r[1] + r[3], 0.6, 1e-9);
}

TEST_F(ZoneTest, EdgeHandlesStopAtTheBorder) {
    start_editor();
    const auto [w, h] = app->_get_preview_dims();
    one_selected_zone({0.2, 0.3, 0.4, 0.3});
    const QPoint from = handle("e");
    press(from);
    EXPECT_EQ(app->canvas->cursor().shape(), Qt::SizeHorCursor);
    drag_to(from + QPoint(w, h));
    release(from + QPoint(w, h));
    const auto r = app->_custom_cells[0].rect_frac;
    // The east handle changes the width alone, here to 1 - 0.2 = 0.8. The pointer also went a page
    // height down, and the exact comparisons show that this part is ignored.
    EXPECT_EQ(r[0], 0.2);
    EXPECT_NEAR(r[0] + r[2], 1.0, 1e-12);
    EXPECT_EQ(r[1], 0.3);
    EXPECT_EQ(r[3], 0.3);
}

TEST_F(ZoneTest, DeleteThenUndoRestoresTheZoneUnselected) {
    start_editor();
    one_selected_zone({0.2, 0.3, 0.4, 0.3});
    const Box c = *app->_custom_zone_close_bbox;
    click({(c[0] + c[2]) / 2, (c[1] + c[3]) / 2});
    EXPECT_TRUE(app->_custom_cells.empty());
    EXPECT_FALSE(app->_sel_custom_cell);
    app->_on_undo();
    ASSERT_EQ(app->_custom_cells.size(), 1u);
    EXPECT_EQ(app->_custom_cells[0].rect_frac, (std::array<double, 4>{0.2, 0.3, 0.4, 0.3}));
    // Undo brings back the zone but not its selection, so no handles are drawn for it.
    EXPECT_FALSE(app->_sel_custom_cell);
    EXPECT_TRUE(tagged("zone_handle").empty());
}

TEST_F(ZoneTest, PressOutsideDeselectsWithoutAnUndoStep) {
    start_editor();
    one_selected_zone({0.2, 0.3, 0.4, 0.3});
    click(at(0.9, 0.9));
    EXPECT_FALSE(app->_sel_custom_cell);
    EXPECT_TRUE(app->_undo_stack.empty());
    EXPECT_TRUE(tagged("zone_handle").empty());
}

// The later zone is drawn over the earlier one (and printed over it), so where they overlap
// it is the one the pointer is on.
TEST_F(ZoneTest, OverlappingZonesTakeADropAndAPressInTheTopmost) {
    start_editor();
    const int img = add_photo(40, 30);
    // The zones span 0.1 to 0.5 and 0.3 to 0.7 on both axes. The point 0.4 lies in both, 0.15 in
    // the first only.
    app->_custom_cells = {PhotoZone{{0.1, 0.1, 0.4, 0.4}, std::nullopt, CellState{}},
                          PhotoZone{{0.3, 0.3, 0.4, 0.4}, std::nullopt, CellState{}}};
    app->_draw_canvas();
    const QPoint overlap = at(0.4, 0.4);
    app->_start_drag(img, global(overlap));
    app->_on_drag_release(global(overlap));
    EXPECT_EQ(app->_custom_cells[1].assignment, img);
    EXPECT_FALSE(app->_custom_cells[0].assignment);
    // The page's own cell lies under the zones and must not take the photo as well.
    EXPECT_FALSE(app->cell_assignments[0]);
    // Only the lower zone has the point: it takes it.
    app->_start_drag(img, global(at(0.15, 0.15)));
    app->_on_drag_release(global(at(0.15, 0.15)));
    EXPECT_EQ(app->_custom_cells[0].assignment, img);
    // Empties the lower zone again, so that the single image and outline counted below can only
    // belong to the upper one.
    app->_custom_cells[0].assignment.reset();
    app->_draw_canvas();
    click(overlap);
    EXPECT_EQ(app->_sel_custom_cell, 1);
    // The filled zone shows its photo with a solid orange outline.
    EXPECT_EQ(tagged("zone_image").size(), 1u);
    ASSERT_EQ(tagged("zone_outline").size(), 1u);
    EXPECT_TRUE(tagged("zone_outline")[0]->dash.isEmpty());
}

TEST_F(ZoneTest, ZonesAreNotZoomedAndShowNoCellControls) {
    start_editor();
    place(0, add_photo(60, 80));
    app->_custom_cells = {PhotoZone{{0.2, 0.2, 0.3, 0.3}, 0, CellState{}}};
    app->_draw_canvas();
    // 120 is one wheel notch in Qt's units. The zone holds a photo and is under the pointer, yet
    // the notch goes through to the cell.
    wheel(at(0.3, 0.3), 120);
    EXPECT_EQ(app->_custom_cells[0].state, CellState{});
    EXPECT_NEAR(app->cell_states[0].zoom, 1.15, 1e-12);  // the cell beneath
}

}  // namespace tessory::test
