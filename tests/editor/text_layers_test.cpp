/*
 * Exercises text layers on the canvas: adding, typing, selecting, moving, resizing by handle or
 * wheel, and deleting. Positions and box sizes are stored as fractions of the page, while presses
 * need canvas pixels, so the tests take their points from the boxes left by the last draw. After
 * changing layers directly, a test must redraw before it asks for a box or handle. Blank layers
 * get special care, as they vanish when deselected and shift the indexes of those after them.
 */
#include <QLineEdit>

#include "ui/text_size_box.h"
#include "editor/editor_fixture.h"
#include "output/fonts.h"

namespace tessory::test {

class TextLayerTest : public EditorFixture {
protected:
    // The layer must have been drawn with visible text: an empty one has no box to dereference.
    QPoint box_centre(int i) const {
        const Box b = *app->_text_layer_bboxes.at(i);
        return {(b[0] + b[2]) / 2, (b[1] + b[3]) / 2};
    }
    // Handles belong to the selected layer, so one must be selected and drawn first.
    QPoint handle(const std::string& name) const {
        const Box b = app->_text_box_handles.at(name);
        return {(b[0] + b[2]) / 2, (b[1] + b[3]) / 2};
    }
    // Replaces all layers without recording an undo step; the redraw fills the boxes and handles
    // that the gestures aim at.
    void one_selected_layer(const std::string& text, std::array<double, 2> pos = {0.5, 0.5}) {
        app->_text_layers = {_init_text_layer(text, pos)};
        app->_sel_layer = 0;
        app->_draw_canvas();
    }
};

TEST_F(TextLayerTest, NewLayersStackUpwardsAndStopAtOneTenth) {
    start_editor();
    for (int i = 0; i < 11; ++i) app->_add_text_layer();
    // Each layer starts 0.1 above the one before. The tenth would land at 0.03, so it and the
    // eleventh stay at 0.1.
    const double expected[] = {0.93, 0.83, 0.73, 0.63, 0.53, 0.43, 0.33, 0.23, 0.13, 0.1, 0.1};
    ASSERT_EQ(app->_text_layers.size(), 11u);
    for (int i = 0; i < 11; ++i) {
        EXPECT_NEAR(app->_text_layers[i].pos_frac[1], expected[i], 1e-9) << i;
        EXPECT_EQ(app->_text_layers[i].pos_frac[0], 0.5);
    }
    EXPECT_EQ(app->_sel_layer, 10);
    EXPECT_EQ(app->_undo_stack.size(), 11u);
    // Born empty: no box until the first character is typed.
    EXPECT_FALSE(app->_text_layer_bboxes.back());
}

TEST_F(TextLayerTest, TypingGoesIntoTheSelectedLayer) {
    start_editor();
    app->_add_text_layer();
    ASSERT_NE(app->text_entry, nullptr);
    app->text_entry->setText("Summer");
    // Called directly, so the test does not depend on which signal of the entry is connected to
    // it.
    app->_on_text_entry_changed();
    EXPECT_EQ(app->_text_layers[0].text, "Summer");
    EXPECT_TRUE(app->_text_layer_bboxes[0]);
    EXPECT_EQ(tagged("text_handle").size(), 8u);
    EXPECT_EQ(tagged("text_box")[0]->outline, "#44aaff");
    EXPECT_EQ(app->_undo_stack.size(), 1u);  // typing records nothing
}

TEST_F(TextLayerTest, PressingAnotherBoxDeletesABlankSelectedLayer) {
    start_editor();
    app->_text_layers = {_init_text_layer(" ", {0.5, 0.2}), _init_text_layer("B", {0.5, 0.5}),
                         _init_text_layer("C", {0.5, 0.8})};
    app->_sel_layer = 0;
    app->_draw_canvas();
    const QPoint p = box_centre(2);
    press(p);
    // Layer 0 held only a space and is deleted during the press, so "C" slides from index 2 to 1.
    // The selection and the drag must both use the new index, or they would point past the end.
    ASSERT_EQ(app->_text_layers.size(), 2u);
    EXPECT_EQ(app->_sel_layer, 1);
    EXPECT_EQ(app->_text_layers[1].text, "C");
    EXPECT_EQ(app->_text_dragging_layer, 1);
    EXPECT_EQ(app->canvas->cursor().shape(), Qt::SizeAllCursor);
    release(p);
}

// Boxes over one another: the later layer is drawn on top, and takes the press and the wheel.
TEST_F(TextLayerTest, TheTopmostOfOverlappingBoxesTakesThePressAndTheWheel) {
    start_editor();
    app->_text_layers = {_init_text_layer("Below", {0.5, 0.5}), _init_text_layer("Above", {0.5, 0.5})};
    app->_sel_layer.reset();
    app->_draw_canvas();
    const QPoint p = box_centre(1);
    // Confirms that the point lies in the lower box too; otherwise the test would say nothing
    // about which one wins.
    ASSERT_TRUE(box_contains(app->_text_layer_bboxes[0], p.x(), p.y()));
    press(p);
    EXPECT_EQ(app->_sel_layer, 1);
    release(p);
    const int below = app->_text_layers[0].size_pt, above = app->_text_layers[1].size_pt;
    wheel(p, 120);
    EXPECT_EQ(app->_text_layers[0].size_pt, below);
    EXPECT_EQ(app->_text_layers[1].size_pt, above + 6);
}

TEST_F(TextLayerTest, PressElsewhereDeselectsAndDropsABlankLayer) {
    start_editor();
    app->_text_layers = {_init_text_layer("Keep", {0.5, 0.2}), _init_text_layer("", {0.5, 0.6})};
    app->_sel_layer = 0;
    app->_draw_canvas();
    click(at(0.1, 0.9));
    EXPECT_FALSE(app->_sel_layer);
    EXPECT_EQ(app->_text_layers.size(), 2u);  // the one deselected had words
    EXPECT_TRUE(app->_undo_stack.empty());  // deselecting words changes nothing
    // Now the blank layer is the selected one, and the same click removes it. That changes the
    // composition, so it is recorded.
    app->_sel_layer = 1;
    click(at(0.1, 0.9));
    EXPECT_EQ(app->_text_layers.size(), 1u);
    EXPECT_EQ(app->_undo_stack.size(), 1u);
}

TEST_F(TextLayerTest, WheelChangesTheSizeBySixWithinTwentyAndSixHundred) {
    struct Case {
        int size;
        int delta;
        int expected;
    };
    // The result is cut to the range after the step: 596 + 6 gives 600, 22 - 6 gives 20, and a
    // size of 8, already below the range, is raised to 20.
    const Case cases[] = {{596, 120, 600}, {600, 120, 600}, {22, -120, 20}, {20, -120, 20}, {8, -120, 20},
                          {120, 120, 126}, {120, -120, 114}};
    start_editor();
    for (const Case& c : cases) {
        app->_text_layers = {_init_text_layer("Size", {0.5, 0.5}, c.size)};
        // Starts unselected, to show that the wheel also selects the box it turns over.
        app->_sel_layer.reset();
        app->_draw_canvas();
        wheel(box_centre(0), c.delta);
        EXPECT_EQ(app->_text_layers[0].size_pt, c.expected) << c.size << " " << c.delta;
        EXPECT_EQ(app->_sel_layer, 0);
    }
}

TEST_F(TextLayerTest, WheelOverATextBoxLeavesTheCellBeneathAlone) {
    start_editor();
    place(0, add_photo(60, 80));
    app->_text_layers = {_init_text_layer("Over", {0.5, 0.5})};
    app->_draw_canvas();
    wheel(box_centre(0), 120);
    EXPECT_EQ(app->cell_states[0].zoom, 1.0);
    EXPECT_EQ(app->_text_layers[0].size_pt, 126);
}

TEST_F(TextLayerTest, HandlesStopAtThePageEdgeAndAtTheMinimumWidth) {
    start_editor();
    const auto [w, h] = app->_get_preview_dims();
    one_selected_layer("Stretch");
    // "se" far past the right and bottom edges: the box ends on them.
    QPoint from = handle("se");
    press(from);
    EXPECT_EQ(app->canvas->cursor().shape(), Qt::SizeFDiagCursor);
    drag_to(from + QPoint(3 * w, 3 * h));
    release(from + QPoint(3 * w, 3 * h));
    // A reference into the layer list, valid only until one_selected_layer replaces the list
    // below.
    const TextLayer& t = app->_text_layers[0];
    EXPECT_NEAR(t.pos_frac[0] + t.box_frac[0] / 2, 1.0, 1e-9);
    EXPECT_NEAR(t.pos_frac[1] + t.box_frac[1] / 2, 1.0, 1e-9);
    EXPECT_NEAR(t.pos_frac[0] - t.box_frac[0] / 2, 0.3, 1e-9);  // left edge unmoved
    // The box now runs from 0.3 to 1.0 across, 0.7 of the page's 2480 pixels. The font size is
    // fitted to the box in page pixels, not preview pixels.
    EXPECT_EQ(t.size_pt, _fit_text_size_to_box("Stretch", "Arial", static_cast<int>(t.box_frac[0] * 2480),
                                               static_cast<int>(t.box_frac[1] * 3508)));
    EXPECT_EQ(app->canvas->cursor().shape(), Qt::ArrowCursor);

    // "w" past the right edge leaves the smallest width, its right edge in place.
    one_selected_layer("Stretch");
    from = handle("w");
    press(from);
    EXPECT_EQ(app->canvas->cursor().shape(), Qt::SizeHorCursor);
    drag_to(from + QPoint(3 * w, 0));
    release(from + QPoint(3 * w, 0));
    EXPECT_NEAR(app->_text_layers[0].box_frac[0], 0.02, 1e-9);
    // Half the smallest width of 0.02 is 0.01, so the centre sits at 0.69 and the right edge stays
    // at its original 0.7.
    EXPECT_NEAR(app->_text_layers[0].pos_frac[0] + 0.01, 0.7, 1e-9);
    EXPECT_NEAR(app->_text_layers[0].box_frac[1], 0.08, 1e-9);
    // One step for each of the two handle drags.
    EXPECT_EQ(app->_undo_stack.size(), 2u);
}

TEST_F(TextLayerTest, AHandleDragShowsTheFittedSizeInTheRibbon) {
    start_editor();
    const auto [w, h] = app->_get_preview_dims();
    one_selected_layer("Grow");
    ASSERT_EQ(app->_size_sb->text(), "120");
    const QPoint from = handle("se");
    press(from);
    drag_to(from + QPoint(w / 4, h / 8));
    release(from + QPoint(w / 4, h / 8));
    const int fitted = app->_text_layers[0].size_pt;
    ASSERT_NE(fitted, 120);
    EXPECT_EQ(app->_size_sb->text(), QString::number(fitted));
    // Leaving the size box commits what it shows, which must not undo the fit.
    emit app->_size_sb->editingFinished();
    EXPECT_EQ(app->_text_layers[0].size_pt, fitted);
}

TEST_F(TextLayerTest, MovingClampsTheCentreAndTheTextStaysOnThePage) {
    start_editor();
    const auto [w, h] = app->_get_preview_dims();
    one_selected_layer("Corner");
    const QPoint from = box_centre(0);
    press(from);
    drag_to(from + QPoint(2 * w, 2 * h));
    // The stored centre may reach the very corner, where half the text would hang off the page.
    // Drawing shifts the text inwards instead, so its rectangle ends at the page edges; the 3 is
    // the page's offset on the canvas.
    EXPECT_EQ(app->_text_layers[0].pos_frac, (std::array<double, 2>{1.0, 1.0}));
    release(from + QPoint(2 * w, 2 * h));
    ASSERT_EQ(tagged("text").size(), 1u);
    const QRectF r = CanvasWidget::text_rect(*tagged("text")[0]);
    EXPECT_TRUE(QRectF(3, 3, w, h).contains(r));
    EXPECT_NEAR(r.right(), 3 + w, 1.0);
    EXPECT_NEAR(r.bottom(), 3 + h, 1.0);
}

TEST_F(TextLayerTest, CloseButtonDeletesAndUndoRestoresUnselected) {
    start_editor();
    one_selected_layer("Bye");
    ASSERT_TRUE(app->_text_close_bbox);
    const Box c = *app->_text_close_bbox;
    const Box b = *app->_text_layer_bboxes[0];
    // The button is 16 pixels square, set 4 pixels to the right of the box and 4 above it.
    EXPECT_EQ(c, (Box{b[2] + 4, b[1] - 20, b[2] + 20, b[1] - 4}));
    click({(c[0] + c[2]) / 2, (c[1] + c[3]) / 2});
    EXPECT_TRUE(app->_text_layers.empty());
    EXPECT_FALSE(app->_sel_layer);
    app->_on_undo();
    ASSERT_EQ(app->_text_layers.size(), 1u);
    EXPECT_EQ(app->_text_layers[0].text, "Bye");
    // Undo brings back the layer but not its selection, so no handles are drawn.
    EXPECT_FALSE(app->_sel_layer);
    EXPECT_TRUE(tagged("text_handle").empty());
}

}  // namespace tessory::test
