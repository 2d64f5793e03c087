/*
 * Drives the editor through its pointer gestures: drags from the tray, wheel zoom, panning, swaps
 * between cells and clicks on the controls drawn over a cell. Each test sets up a page, sends
 * events at canvas or screen points, then reads the editor's state directly. The undo stack is
 * checked almost throughout, because a gesture should record one step if it changes the
 * composition and none if it does not. Control boxes are filled in by drawing, so a test hovers or
 * redraws before it looks them up.
 */
#include <QLabel>

#include "editor/drag_ghost.h"
#include "editor/editor_fixture.h"

namespace tessory::test {

class GestureTest : public EditorFixture {
protected:
    // A 2 x 2 page on "Portrait A4" with one photo in cell 0.
    void two_by_two() {
        // The editor must exist before a layout or photo can be set. Nothing here records an undo
        // step, so the tests count steps from zero.
        start_editor();
        set_layout("Portrait A4", 4, "2 \u00d7 2");
        photo = add_photo(300, 200, "#3366aa");
        other = add_photo(200, 300, "#aa3366");
        place(0, photo);
    }
    // A whole tray drag in screen coordinates: it starts 40 pixels right of and below the target,
    // moves onto it and is released there.
    void drop(int image, QPoint canvas_point) {
        app->_start_drag(image, global(canvas_point) + QPoint(40, 40));
        app->_on_drag_motion(global(canvas_point));
        app->_on_drag_release(global(canvas_point));
    }
    // Indexes into app->images, -1 until two_by_two() has run.
    int photo = -1, other = -1;
};

// The ghost's corner sits 20 pixels left of and above the pointer, at the start and after each
// motion. The release takes its own position: it lands at g, although the last motion was 7 and 3
// pixels further on.
TEST_F(GestureTest, TrayDragShowsAFloatingThumbnailThatFollowsThePointer) {
    two_by_two();
    // Only the size of this image is compared later, so its pixels are left unset.
    app->images[photo].tk_thumb = QImage(30, 20, QImage::Format_RGB888);
    const QPoint g = global(cell_centre(1));
    app->_start_drag(photo, g);
    ASSERT_NE(app->_drag_ghost, nullptr);
    DragGhost* ghost = app->_drag_ghost;
    EXPECT_TRUE(ghost->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(ghost->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_NEAR(ghost->windowOpacity(), 0.75, 0.01);
    EXPECT_EQ(ghost->pos(), g - QPoint(20, 20));
    ASSERT_FALSE(ghost->label()->pixmap().isNull());
    EXPECT_EQ(ghost->label()->pixmap().size(), QSize(30, 20));
    app->_on_drag_motion(g + QPoint(7, 3));
    EXPECT_EQ(ghost->pos(), g + QPoint(7, 3) - QPoint(20, 20));
    app->_on_drag_release(g);
    EXPECT_EQ(app->_drag_ghost, nullptr);
    EXPECT_FALSE(app->_drag_image_idx);
    EXPECT_EQ(app->cell_assignments[1], photo);
}

TEST_F(GestureTest, DropOnACellReplacesItsPhotoAndFramingInOneStep) {
    two_by_two();
    // A framing unlike the default in zoom, pan and mode, so that a leftover from the replaced
    // photo would show.
    app->cell_states[0] = CellState{2.0, 5.0, 0.0, "fit"};
    drop(other, cell_centre(0));
    EXPECT_EQ(app->cell_assignments[0], other);
    EXPECT_EQ(app->cell_states[0], CellState{});
    EXPECT_EQ(app->_undo_stack.size(), 1u);
}

TEST_F(GestureTest, DropOnAZoneOverACellFillsTheZone) {
    two_by_two();
    // The zone covers 0.1 to 0.4 of the page both ways, so the drop at 0.2 lies in the zone and in
    // cell 0 beneath it.
    app->_custom_cells.push_back(PhotoZone{{0.1, 0.1, 0.3, 0.3}, std::nullopt, CellState{}});
    app->_draw_canvas();
    ASSERT_FALSE(app->_preview_cache.empty());
    drop(other, at(0.2, 0.2));
    EXPECT_EQ(app->_custom_cells[0].assignment, other);
    EXPECT_EQ(app->cell_assignments[0], photo);
    EXPECT_EQ(app->_undo_stack.size(), 1u);
    EXPECT_EQ(tagged("zone_image").size(), 1u);
}

TEST_F(GestureTest, DropOnAGapOrOutsideThePageRecordsNothing) {
    two_by_two();
    const auto before = app->_snapshot_composition();
    drop(other, at(0.5, 0.3));           // the vertical divider gap
    drop(other, at(1.0, 1.0) + QPoint(3, 3));  // beyond the page
    drop(other, QPoint(-30, -30));       // outside the canvas
    EXPECT_EQ(app->_snapshot_composition(), before);
    EXPECT_TRUE(app->_undo_stack.empty());
}

TEST_F(GestureTest, WheelZoomsInFactorsOf115WithinOneToFourAsOneStep) {
    two_by_two();
    const QPoint p = cell_centre(0);
    std::vector<double> zooms;
    for (int i = 0; i < 10; ++i) {
        wheel(p, 120);
        zooms.push_back(app->cell_states[0].zoom);
    }
    // Nine steps give 1.15^9, about 3.518; the tenth would give 4.046 and is cut to 4. One step
    // back divides the cut value: 4 / 1.15 is about 3.478.
    EXPECT_NEAR(zooms[0], 1.15, 1e-12);
    EXPECT_NEAR(zooms[8], 3.518, 1e-3);
    EXPECT_EQ(zooms[9], 4.0);
    wheel(p, 120);
    EXPECT_EQ(app->cell_states[0].zoom, 4.0);
    wheel(p, -120);
    EXPECT_NEAR(app->cell_states[0].zoom, 3.478, 1e-3);
    // Less than 0.8 s between the steps (the clock stands still): one undo step.
    EXPECT_EQ(app->_undo_stack.size(), 1u);
    app->_on_undo();
    EXPECT_EQ(app->cell_states[0].zoom, 1.0);
}

TEST_F(GestureTest, ZoomingOutPullsThePanBackIntoTheNewBounds) {
    two_by_two();
    app->cell_states[0].zoom = 4.0;
    // Far more than the photo allows, so _clamp_pan leaves the largest pan possible at zoom 4. One
    // step out shrinks that range, and the stored pan has to land on the new limit.
    app->cell_states[0].pan_y = 1000.0;
    app->_clamp_pan(0);
    const double deep = app->cell_states[0].pan_y;
    ASSERT_GT(deep, 0.0);
    wheel(cell_centre(0), -120);
    EXPECT_DOUBLE_EQ(app->cell_states[0].pan_y, app->_get_pan_bounds(0).second);
    EXPECT_LT(app->cell_states[0].pan_y, deep);
}

TEST_F(GestureTest, WheelOverAnEmptyOrFitCellDoesNothing) {
    two_by_two();
    place(1, other, CellState{1.0, 0, 0, "fit"});
    const auto before = app->_snapshot_composition();
    wheel(cell_centre(1), 120);  // fit
    wheel(cell_centre(2), 120);  // empty
    wheel(at(0.5, 0.3), 120);    // the gap
    EXPECT_EQ(app->_snapshot_composition(), before);
    EXPECT_TRUE(app->_undo_stack.empty());
}

// A plain click changes nothing, so it records no step: an undo after it would otherwise
// do nothing visible, and the step would throw away what redo could bring back.
TEST_F(GestureTest, PlainClicksChangeNothingAndRecordNoStep) {
    two_by_two();
    app->_custom_cells.push_back(PhotoZone{{0.55, 0.55, 0.3, 0.3}, std::nullopt, CellState{}});
    app->_text_layers = {_init_text_layer("Hello", {0.25, 0.75})};
    app->_draw_canvas();
    // Zooming and undoing leaves one step to redo. A click that wrongly recorded a step would
    // clear it, which the count after the loop would reveal.
    wheel(cell_centre(0), 120);
    app->_on_undo();
    ASSERT_TRUE(app->_undo_stack.empty());
    ASSERT_EQ(app->_redo_stack.size(), 1u);
    const auto before = app->_snapshot_composition();
    const Box text = *app->_text_layer_bboxes[0];
    const QPoint on_text{(text[0] + text[2]) / 2, (text[1] + text[3]) / 2};
    // The round passes over a cell, the text and the zone and ends on the cell, so the zone must
    // be deselected by then.
    for (const QPoint p : {cell_centre(0), on_text, at(0.7, 0.7), on_text, cell_centre(0)}) {
        click(p);
        EXPECT_EQ(app->_snapshot_composition(), before);
    }
    EXPECT_EQ(app->_sel_custom_cell, std::nullopt);
    EXPECT_TRUE(app->_undo_stack.empty());
    EXPECT_EQ(app->_redo_stack.size(), 1u);
    EXPECT_FALSE(app->_pan_cell_idx);
    EXPECT_EQ(app->canvas->cursor().shape(), Qt::ArrowCursor);

    // The first movement that changes the pan records the one step of the gesture.
    press(cell_centre(0));
    // A move to the press point leaves the pan as it was, so no step is recorded yet.
    drag_to(cell_centre(0));
    EXPECT_TRUE(app->_undo_stack.empty());
    // Set behind the gesture's back to give the photo room to pan both ways. The two moves that
    // follow must share one undo step, and that step empties the redo stack.
    app->cell_states[0].zoom = 2.0;
    drag_to(cell_centre(0) + QPoint(6, 4));
    drag_to(cell_centre(0) + QPoint(12, 8));
    release(cell_centre(0) + QPoint(12, 8));
    ASSERT_EQ(app->_undo_stack.size(), 1u);
    EXPECT_TRUE(app->_redo_stack.empty());
    EXPECT_NE(app->cell_states[0].pan_x, 0.0);
}

TEST_F(GestureTest, PanFollowsThePointerInPreviewPixels) {
    start_editor();
    place(0, add_photo(1200, 800));  // landscape in a portrait page: moves sideways only
    const QPoint p = cell_centre(0);
    press(p);
    EXPECT_EQ(app->canvas->cursor().shape(), Qt::SizeAllCursor);
    drag_to(p + QPoint(10, 10));
    const auto [w, h] = app->_get_preview_dims();
    // Base crop 800 x 2480/3508 wide, shown over the page's preview width.
    const double per_canvas_px = 800.0 * 2480 / 3508 / w;
    EXPECT_NEAR(app->cell_states[0].pan_x, -10 * per_canvas_px, 1e-9);
    EXPECT_EQ(app->cell_states[0].pan_y, 0.0);
    // Renders away from the default framing are made anew, never kept.
    EXPECT_TRUE(app->_preview_cache.empty());
    // Far to the left, the pan stops at its positive sideways limit, the first of the pair; the
    // second is the vertical one.
    drag_to(p + QPoint(-100000, 0));
    EXPECT_DOUBLE_EQ(app->cell_states[0].pan_x, app->_get_pan_bounds(0).first);
    release(p);
    EXPECT_EQ(app->_undo_stack.size(), 1u);
    EXPECT_EQ(app->canvas->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(GestureTest, DraggingACellOntoAnEmptyCellMovesItWithItsFraming) {
    two_by_two();
    const CellState framed{2.0, 12.0, -8.0, "fill"};
    place(0, photo, framed);
    drag(cell_centre(0), cell_centre(3));
    EXPECT_FALSE(app->cell_assignments[0]);
    EXPECT_EQ(app->cell_states[0], CellState{});
    EXPECT_EQ(app->cell_assignments[3], photo);
    EXPECT_EQ(app->cell_states[3], framed);
    ASSERT_EQ(app->_undo_stack.size(), 1u);
    app->_on_undo();
    EXPECT_EQ(app->cell_assignments[0], photo);
    EXPECT_EQ(app->cell_states[0], framed);
    EXPECT_FALSE(app->cell_assignments[3]);
}

// Leaving a cell turns a pan into a swap, so the first part of the drag has already moved the
// photo. The swap must carry the pan from before the press, 10, and not the value reached on the
// way. Both cells trade their complete framing, and the whole gesture is one undo step.
TEST_F(GestureTest, SwapPutsBackThePanOfThePanningGesture) {
    two_by_two();
    place(0, photo, CellState{2.0, 10.0, 0.0, "fill"});
    const CellState second{1.0, 0.0, 3.0, "fit"};
    place(1, other, second);
    press(cell_centre(0));
    drag_to(cell_centre(0) + QPoint(-20, 0));
    ASSERT_NE(app->cell_states[0].pan_x, 10.0);
    drag_to(cell_centre(1));
    release(cell_centre(1));
    EXPECT_EQ(app->cell_assignments[1], photo);
    EXPECT_EQ(app->cell_states[1], (CellState{2.0, 10.0, 0.0, "fill"}));
    EXPECT_EQ(app->cell_assignments[0], other);
    EXPECT_EQ(app->cell_states[0], second);
    EXPECT_EQ(app->_undo_stack.size(), 1u);
}

TEST_F(GestureTest, AFitCellCannotBeDragged) {
    two_by_two();
    place(0, photo, CellState{1.0, 0, 0, "fit"});
    drag(cell_centre(0), cell_centre(3));
    EXPECT_EQ(app->cell_assignments[0], photo);
    EXPECT_TRUE(app->_undo_stack.empty());
}

TEST_F(GestureTest, AnEdgeSharedAtDividerWidthZeroBelongsToTheLowerIndex) {
    start_editor();
    set_layout("Portrait A4", 2, "Left / Right", 0);
    const auto [w, h] = app->_get_preview_dims();
    const CellRect c0 = app->_current_cells()[0];
    // The page starts 3 pixels into the canvas, and page units are scaled by w / 2480. With no
    // divider this column belongs to both cells, and the lower index wins; one pixel further right
    // is cell 1 alone.
    const int edge = 3 + static_cast<int>(c0.w() * (static_cast<double>(w) / 2480));
    EXPECT_EQ(app->_cell_at_canvas_pos(edge, 100), 0);
    EXPECT_EQ(app->_cell_at_canvas_pos(edge + 1, 100), 1);
    EXPECT_EQ(app->_cell_at_canvas_pos(edge - 1, 100), 0);
    EXPECT_FALSE(app->_cell_at_canvas_pos(2, 100));
    EXPECT_FALSE(app->_cell_at_canvas_pos(3 + w + 1, 100));
    // The same test from screen coordinates.
    EXPECT_EQ(app->_cell_at_screen_pos(global({edge + 1, 100}).x(), global({edge + 1, 100}).y()), 1);
}

TEST_F(GestureTest, RemoveButtonEmptiesTheHoveredCell) {
    two_by_two();
    app->cell_states[0].zoom = 2.0;
    hover(cell_centre(0));
    ASSERT_EQ(app->_cell_remove_bboxes.count(0), 1u);
    // Copied because the click changes the cell and with it the boxes on show.
    const Box b = app->_cell_remove_bboxes[0];
    click({(b[0] + b[2]) / 2, (b[1] + b[3]) / 2});
    EXPECT_FALSE(app->cell_assignments[0]);
    EXPECT_EQ(app->cell_states[0], CellState{});
    // Emptying a cell does not remove the photo from the list of loaded images.
    EXPECT_EQ(app->images.size(), 2u);
    EXPECT_EQ(app->_undo_stack.size(), 1u);
}

TEST_F(GestureTest, FitFillBadgeTogglesTheModeAndKeepsTheZoom) {
    two_by_two();
    wheel(cell_centre(0), 120);
    hover(cell_centre(0));
    ASSERT_EQ(app->_cell_fitfill_bboxes.count(0), 1u);
    const Box b = app->_cell_fitfill_bboxes[0];
    const QPoint badge{(b[0] + b[2]) / 2, (b[1] + b[3]) / 2};
    click(badge);
    EXPECT_EQ(app->cell_states[0].mode, "fit");
    EXPECT_EQ(tagged("badge_text")[0]->text, "Fit");
    EXPECT_TRUE(tagged("zoom_badge").empty());
    // The cache key records the photo and whether it was fitted. A fit render is kept even though
    // the cell still stores zoom 1.15, since fit does not apply that zoom.
    bool fit_cached = false;
    for (const auto& [k, v] : app->_preview_cache) fit_cached |= k.image == photo && k.fit;
    EXPECT_TRUE(fit_cached);
    click(badge);
    EXPECT_EQ(app->cell_states[0].mode, "fill");
    EXPECT_NEAR(app->cell_states[0].zoom, 1.15, 1e-12);
    // One step for the wheel and one for each click on the badge.
    EXPECT_EQ(app->_undo_stack.size(), 3u);
}

}  // namespace tessory::test
