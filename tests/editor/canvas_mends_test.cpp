// The editing surface at its borders and under less common input: controls of boxes at
// the page's edge, the print estimate of fit cells, touchpad wheels, the controls after a
// drop, and high-density screens.
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <cmath>

#include "editor/editor_fixture.h"

namespace tessory::test {

class CanvasMendsTest : public EditorFixture {
protected:
    static QPoint centre_of(const Box& b) { return {(b[0] + b[2]) / 2, (b[1] + b[3]) / 2}; }
    bool on_canvas(const Box& b) const {
        return b[0] >= 0 && b[1] >= 0 && b[2] < app->canvas->width() && b[3] < app->canvas->height();
    }
    static bool overlap(const Box& a, const Box& b) {
        return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
    }
    void real_click(QPoint p) { QTest::mouseClick(app->canvas, Qt::LeftButton, Qt::NoModifier, p); }
};

// A box touching the page's top and right edges used to have its close button drawn past
// the canvas, where no click could reach it.
TEST_F(CanvasMendsTest, CloseButtonOfATextBoxAtThePageTopRightIsDrawnAndClickable) {
    start_editor();
    app->_text_layers = {_init_text_layer("Corner", {0.97, 0.03})};
    app->_sel_layer = 0;
    app->_draw_canvas();
    ASSERT_TRUE(app->_text_close_bbox);
    const Box close = *app->_text_close_bbox;
    EXPECT_TRUE(on_canvas(close)) << close[0] << "," << close[1] << " " << close[2] << "," << close[3];
    for (const auto& [name, b] : app->_text_box_handles) {
        EXPECT_TRUE(on_canvas(b)) << name;
        EXPECT_FALSE(overlap(b, close)) << name;
    }
    // Painted where it is pressed: the red of the button left of its ×.
    const QImage shown = app->canvas->render_to_image();
    const QPoint c = centre_of(close);
    EXPECT_EQ(shown.pixelColor((QPointF(c - QPoint(6, 0)) * shown.devicePixelRatio()).toPoint()).name(), "#cc3333");

    real_click(c);
    EXPECT_TRUE(app->_text_layers.empty());
    EXPECT_FALSE(app->_sel_layer);
    EXPECT_EQ(app->_undo_stack.size(), 1u);
}

TEST_F(CanvasMendsTest, HandlesAndCloseButtonOfAZoneInThePageCornerWork) {
    start_editor();
    app->_custom_cells = {PhotoZone{{0.8, 0.0, 0.2, 0.2}, std::nullopt, CellState{}}};
    app->_sel_custom_cell = 0;
    app->_draw_canvas();
    ASSERT_TRUE(app->_custom_zone_close_bbox);
    const Box close = *app->_custom_zone_close_bbox;
    EXPECT_TRUE(on_canvas(close));
    ASSERT_EQ(app->_custom_zone_handles.size(), 8u);
    for (const auto& [name, b] : app->_custom_zone_handles) {
        EXPECT_TRUE(on_canvas(b)) << name;
        EXPECT_FALSE(overlap(b, close)) << name;
    }
    // The corner handle takes a press that reaches it.
    const QPoint ne = centre_of(app->_custom_zone_handles.at("ne"));
    QTest::mousePress(app->canvas, Qt::LeftButton, Qt::NoModifier, ne);
    EXPECT_EQ(app->_zone_resize_handle.value_or(""), "ne");
    QTest::mouseRelease(app->canvas, Qt::LeftButton, Qt::NoModifier, ne);
    ASSERT_EQ(app->_sel_custom_cell, 0);
    real_click(centre_of(*app->_custom_zone_close_bbox));
    EXPECT_TRUE(app->_custom_cells.empty());
    EXPECT_EQ(app->_undo_stack.size(), 1u);
}

// A box away from the edges keeps its button beyond the top-right corner.
TEST_F(CanvasMendsTest, CloseButtonAwayFromTheEdgesStaysOutsideTheCorner) {
    start_editor();
    app->_custom_cells = {PhotoZone{{0.3, 0.3, 0.2, 0.2}, std::nullopt, CellState{}}};
    app->_sel_custom_cell = 0;
    app->_draw_canvas();
    const Box b = app->_custom_cell_bboxes[0];
    EXPECT_EQ(app->_custom_zone_close_bbox, (Box{b[2] + 4, b[1] - 20, b[2] + 20, b[1] - 4}));
    EXPECT_EQ(app->_custom_zone_handles.at("nw"), (Box{b[0] - 5, b[1] - 5, b[0] + 5, b[1] + 5}));
}

// A fit cell shows the whole photo: its longer side against the cell sets the scale, and
// the stored zoom is not applied. The figure once divided by that zoom and used the
// cover's shorter side.
TEST_F(CanvasMendsTest, FitCellWarningFollowsTheFitScale) {
    struct Case {
        int orig_w, orig_h;
        CellState state;
        QString text;  // empty: no warning
    };
    const Case cases[] = {
        {700, 990, CellState{2.0, 0.0, 0.0, "fit"}, QString::fromUtf8("\u26a0 ~171 DPI \u2014 may be soft")},
        {700, 990, CellState{1.0, 0.0, 0.0, "fit"}, QString::fromUtf8("\u26a0 ~171 DPI \u2014 may be soft")},
        // The same photo filled: the shorter side, and the zoom counts.
        {700, 990, CellState{1.0, 0.0, 0.0, "fill"}, QString::fromUtf8("\u26a0 ~170 DPI \u2014 may be soft")},
        {700, 990, CellState{2.0, 0.0, 0.0, "fill"}, QString::fromUtf8("\u26a0 ~85 DPI \u2014 too pixelated")},
        // A panorama shrinks to fit the cell's width: plenty of pixels.
        {3000, 600, CellState{1.0, 0.0, 0.0, "fit"}, ""},
        {3000, 600, CellState{1.0, 0.0, 0.0, "fill"}, QString::fromUtf8("\u26a0 ~103 DPI \u2014 too pixelated")},
    };
    start_editor();
    set_layout("Portrait A4", 4, "2 \u00d7 2");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.orig_w << " x " << c.orig_h << ", " << c.state.mode << " at zoom "
                                        << c.state.zoom);
        app->images.clear();
        app->_preview_pil.clear();
        app->_preview_cache.clear();
        place(0, add_photo(70, 99, "#3366aa", c.orig_w, c.orig_h), c.state);
        const auto warn = tagged("warning");
        if (c.text.isEmpty()) {
            EXPECT_TRUE(warn.empty());
            continue;
        }
        ASSERT_EQ(warn.size(), 1u);
        EXPECT_EQ(warn[0]->text, c.text);
    }
}

// A thumbnail dragged with real pointer events onto two overlapping zones: the one drawn on
// top takes it, and the cell controls under the pointer show without another move.
TEST_F(CanvasMendsTest, ARealDropOnOverlappingZonesFillsTheTopmost) {
    start_editor();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    load_photos({make_photo("a.png", 60, 40), make_photo("b.png", 40, 60)});
    QApplication::processEvents();
    place(0, 0);
    app->_custom_cells = {PhotoZone{{0.1, 0.1, 0.4, 0.4}, std::nullopt, CellState{}},
                          PhotoZone{{0.3, 0.3, 0.4, 0.4}, std::nullopt, CellState{}}};
    app->_draw_canvas();
    auto* thumb = app->_tray_layout->itemAt(1)->widget()->findChild<QLabel*>("thumb");
    ASSERT_NE(thumb, nullptr);
    const QPoint overlap = global(at(0.4, 0.4));

    QTest::mousePress(thumb, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_NE(app->_drag_ghost, nullptr);
    QTest::mouseMove(thumb, thumb->mapFromGlobal(overlap));
    QTest::mouseRelease(thumb, Qt::LeftButton, Qt::NoModifier, thumb->mapFromGlobal(overlap));
    EXPECT_EQ(app->_custom_cells[1].assignment, 1);
    EXPECT_FALSE(app->_custom_cells[0].assignment);
    EXPECT_EQ(app->cell_assignments[0], 0);
    EXPECT_EQ(app->_undo_stack.size(), 1u);
    // The pointer rests over the filled cell beneath: its controls are there already.
    EXPECT_EQ(app->_hover_cell_idx, 0);
    EXPECT_EQ(app->_cell_remove_bboxes.count(0), 1u);

    // A press there selects the topmost zone too.
    QTest::mouseClick(app->canvas, Qt::LeftButton, Qt::NoModifier, at(0.4, 0.4));
    EXPECT_EQ(app->_sel_custom_cell, 1);
}

// Touchpads and smooth wheels send a notch in parts; each part used to zoom a whole step.
TEST_F(CanvasMendsTest, SmallWheelDeltasAddUpToWholeSteps) {
    start_editor();
    set_layout("Portrait A4", 4, "2 \u00d7 2");
    place(0, add_photo(300, 200));
    const QPoint p = cell_centre(0);
    struct Turn {
        int delta;
        double zoom_after;
    };
    const double z = 1.15;
    const Turn turns[] = {
        {30, 1.0}, {30, 1.0}, {30, 1.0}, {30, z},  // four quarters: one step
        {90, z},   {-60, z},                       // reversing drops the part turned so far
        {-60, 1.0},                                // two halves back: one step
        {240, z * z},                              // two notches at once: two steps
        {119, z * z},
    };
    for (const Turn& t : turns) {
        wheel(p, t.delta);
        EXPECT_NEAR(app->cell_states[0].zoom, t.zoom_after, 1e-9) << t.delta;
    }
    // A text box's size follows the same notches.
    app->_text_layers = {_init_text_layer("Size", {0.75, 0.75})};
    app->_draw_canvas();
    const Box b = *app->_text_layer_bboxes[0];
    for (int i = 0; i < 3; ++i) wheel(centre_of(b), 40);
    EXPECT_EQ(app->_text_layers[0].size_pt, 126);
}

// The canvas saw no pointer moves while a thumbnail was dragged, so the Fit/Fill badge and
// ✕ of the cell the photo landed in waited for the next move.
TEST_F(CanvasMendsTest, HoverControlsShowRightAfterADropAndASwap) {
    start_editor();
    set_layout("Portrait A4", 4, "2 \u00d7 2");
    const int a = add_photo(300, 200), b = add_photo(200, 300);
    place(0, a);
    hover(cell_centre(0));
    ASSERT_EQ(app->_cell_fitfill_bboxes.count(0), 1u);

    app->_start_drag(b, global(cell_centre(3)) + QPoint(40, 40));
    app->_on_drag_release(global(cell_centre(3)));
    ASSERT_EQ(app->cell_assignments[3], b);
    EXPECT_EQ(app->_hover_cell_idx, 3);
    EXPECT_EQ(app->_cell_fitfill_bboxes.count(3), 1u);
    EXPECT_EQ(app->_cell_remove_bboxes.count(3), 1u);
    EXPECT_EQ(app->_cell_fitfill_bboxes.count(0), 0u);
    EXPECT_EQ(tagged("badge").size(), 1u);
    EXPECT_EQ(tagged("remove").size(), 1u);

    // Swapped onto an empty cell: the controls follow the photo.
    drag(cell_centre(3), cell_centre(1));
    ASSERT_EQ(app->cell_assignments[1], b);
    EXPECT_EQ(app->_cell_remove_bboxes.count(1), 1u);
    EXPECT_EQ(app->_cell_remove_bboxes.count(3), 0u);
    real_click(centre_of(app->_cell_remove_bboxes.at(1)));
    EXPECT_FALSE(app->cell_assignments[1]);

    // A drop outside the canvas leaves no controls behind.
    hover(cell_centre(0));
    app->_start_drag(b, global(cell_centre(0)));
    app->_on_drag_release(global(QPoint(-50, -50)));
    EXPECT_FALSE(app->_hover_cell_idx);
    EXPECT_TRUE(tagged("badge").empty());
}

// The photos are rendered in the display's pixels. Run at a scale factor of 2 (its own
// test entry sets QT_SCALE_FACTOR), the page preview keeps its detail: every canvas pixel
// is two by two screen pixels of the photo, not one pixel enlarged.
TEST_F(CanvasMendsTest, PhotosArePaintedAtTheDisplaysPixelRatio) {
    start_editor();
    const double wanted =
        qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0;
    const qreal ratio = app->canvas->devicePixelRatioF();
    ASSERT_DOUBLE_EQ(ratio, wanted);
    set_layout("Portrait A4", 4, "2 \u00d7 2");
    place(0, add_photo(50, 70));
    auto pics = tagged("cell_image");
    ASSERT_EQ(pics.size(), 1u);
    const QSizeF cell = pics[0]->image_size;
    const QSize device(static_cast<int>(std::lround(cell.width() * ratio)),
                       static_cast<int>(std::lround(cell.height() * ratio)));
    EXPECT_EQ(pics[0]->image.size(), device);

    // Columns one pixel wide, alternating, at the cell's density on the screen.
    QImage stripes(device, QImage::Format_RGB888);
    for (int x = 0; x < device.width(); ++x)
        for (int y = 0; y < device.height(); ++y) stripes.setPixelColor(x, y, x % 2 ? Qt::white : Qt::black);
    const QString path = photos_dir() + "/stripes.png";
    ASSERT_TRUE(stripes.save(path));
    ImageEntry e;
    e.path = path.toStdString();
    e.orig_w = device.width();
    e.orig_h = device.height();
    app->images.push_back(e);
    place(0, static_cast<int>(app->images.size()) - 1);
    pics = tagged("cell_image");
    ASSERT_EQ(pics.size(), 1u);

    // What the screen shows: neighbouring pixels across the photo's middle alternate.
    const QImage shown = app->canvas->grab().toImage();
    ASSERT_EQ(shown.width(), static_cast<int>(std::lround(app->canvas->width() * ratio)));
    const QPointF o = pics[0]->points[0];
    const int y = static_cast<int>((o.y() + cell.height() / 2) * ratio);
    const int x0 = static_cast<int>((o.x() + cell.width() / 4) * ratio);
    int changes = 0;
    for (int x = x0; x < x0 + 40; ++x)
        changes += (shown.pixelColor(x, y).lightness() > 127) != (shown.pixelColor(x + 1, y).lightness() > 127);
    EXPECT_GE(changes, 36);
}

}  // namespace tessory::test
