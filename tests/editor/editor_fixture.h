// A running window with a canvas area of a fixed size, photos registered directly in
// the image list (their previews decode on first use), and pointer events sent to the
// canvas as the windowing system would.
#pragma once

#include <QApplication>
#include <QFrame>
#include <QMouseEvent>
#include <QWheelEvent>

#include <vector>

#include "editor/canvas_widget.h"
#include "support/app_fixture.h"

namespace tessory::test {

// Gives editor tests a started app whose state they set directly and whose canvas they drive with
// synthetic input. start_editor comes first, because the other helpers reach through app and its
// canvas. After that, set_layout chooses the cells and add_photo returns an index that place puts
// into one of them; set_layout and place both end in a redraw. The helpers at and cell_centre turn
// page fractions and cell numbers into canvas points for the mouse and wheel helpers, and tagged
// reads back what was drawn.
class EditorFixture : public AppFixture {
protected:
    void start_editor(QSize area = {1000, 800}) {
        start_app();
        ASSERT_NE(app->canvas, nullptr);
        set_area(area);
    }

    void set_area(QSize area) {
        app->canvas_frame->setFixedSize(area);
        app->_draw_canvas();
    }

    // Registers a photo file with the pixel size the print estimate uses.
    int add_photo(int w, int h, const QString& color = "#3366aa", int orig_w = 0, int orig_h = 0) {
        // The name comes from the list length, so a test that clears images writes p0.png again.
        const QString name = QString("p%1.png").arg(app->images.size());
        ImageEntry e;
        e.path = make_photo(name, w, h, color).toStdString();
        e.orig_w = orig_w ? orig_w : w;
        e.orig_h = orig_h ? orig_h : h;
        app->images.push_back(e);
        return static_cast<int>(app->images.size()) - 1;
    }

    // A label that is not among the options leaves index 0 selected.
    void set_layout(const std::string& size, int count, const std::string& label, int divider = 30) {
        app->size_var.set(size);
        app->_last_known_size = size;
        app->image_count = count;
        const auto& opts = layout_options(size, count);
        app->current_layout_idx = 0;
        for (size_t i = 0; i < opts.size(); ++i)
            if (opts[i].label == label) app->current_layout_idx = static_cast<int>(i);
        app->_divider_width_px = divider;
        app->_refresh_cell_assignments();
        app->_draw_canvas();
    }

    // Writes the cell directly and records no undo step, so a test can count the steps of its
    // gesture alone.
    void place(int cell, int image, CellState st = {}) {
        app->cell_assignments[cell] = image;
        app->cell_states[cell] = st;
        app->_draw_canvas();
    }

    // The pointers refer into canvas->items; fetch them again after a redraw.
    std::vector<const CanvasItem*> tagged(const QString& tag) const {
        std::vector<const CanvasItem*> out;
        for (const CanvasItem& it : app->canvas->items)
            if (it.tag == tag) out.push_back(&it);
        return out;
    }

    // Canvas point of a page fraction.
    QPoint at(double fx, double fy) const {
        const auto [w, h] = app->_get_preview_dims();
        return {POSTER_OFF + static_cast<int>(fx * w), POSTER_OFF + static_cast<int>(fy * h)};
    }

    // The centre of grid cell i on the canvas.
    QPoint cell_centre(int i) const {
        // Cells are in page pixels, so the centre is divided by the page size before at scales it.
        // A cell filling a page shown at 525 x 744 gives (265, 375).
        int pw, ph;
        app->_page_size(pw, ph);
        const CellRect c = app->_current_cells()[i];
        return at((c.x() + c.w() / 2.0) / pw, (c.y() + c.h() / 2.0) / ph);
    }

    QPoint global(QPoint p) const { return app->canvas->mapToGlobal(p); }

    // button is the one that changed and buttons are those held down, so a drag move has NoButton
    // with LeftButton held, and a hover has neither.
    void send_mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(p), QPointF(global(p)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(app->canvas, &e);
    }
    void press(QPoint p) { send_mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton); }
    void drag_to(QPoint p) { send_mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
    void release(QPoint p) { send_mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
    void hover(QPoint p) { send_mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
    void click(QPoint p) {
        press(p);
        release(p);
    }
    void drag(QPoint from, QPoint to) {
        press(from);
        drag_to(to);
        release(to);
    }
    void wheel(QPoint p, int delta) {
        // The pixel delta stays empty; the angle delta carries the step, 120 being one wheel
        // notch.
        QWheelEvent e(QPointF(p), QPointF(global(p)), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(app->canvas, &e);
    }
};

}  // namespace tessory::test
