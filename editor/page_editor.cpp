// The editor's construction, its canvas, the window-wide tray drag handlers and the page
// geometry the other files share; preview.cpp, gestures.cpp, text_layers.cpp and zones.cpp
// hold the rest of its members.
#include "editor/page_editor.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include "editor/canvas_widget.h"
#include "ui/style.h"

namespace tessory {

// in_ holds references and page_ refers into the composition, so edits here change the owner's
// live page directly.
PageEditor::PageEditor(const Inputs& inputs, QObject* parent)
    : QObject(parent), in_(inputs), page_(inputs.composition.page) {
    // Installed on the application, not the canvas, so the filter sees mouse events bound for any
    // widget.
    if (qApp) qApp->installEventFilter(this);
}

PageEditor::~PageEditor() {
    if (qApp) qApp->removeEventFilter(this);
    // The canvas may outlive the editor while the window comes down; it must not call back.
    if (canvas_guard_) {
        CanvasWidget& cv = *canvas_guard_;
        cv.on_press = cv.on_drag = cv.on_release = cv.on_hover = nullptr;
        cv.on_leave = nullptr;
        cv.on_wheel = nullptr;
        cv.on_pixel_ratio_changed = nullptr;
    }
}

void PageEditor::build(QWidget* host, QWidget* window) {
    host_ = host;
    window_ = window;
    // The host owns the canvas as its parent; the editor never deletes it.
    CanvasWidget* canvas = new CanvasWidget(host);
    canvas->background = CANVAS_BG;
    canvas->setFocusPolicy(Qt::NoFocus);
    canvas->on_wheel = [this](int x, int y, int delta) { wheel(x, y, delta); };
    canvas->on_press = [this](int x, int y) { press(x, y); };
    canvas->on_drag = [this](int x, int y) { drag(x, y); };
    canvas->on_release = [this](int x, int y) { release(x, y); };
    canvas->on_hover = [this](int x, int y) { hover(x, y); };
    canvas->on_leave = [this] { leave(); };
    canvas->on_pixel_ratio_changed = [this] { draw(); };
    w_.canvas = canvas;
    canvas_guard_ = canvas;
}

bool PageEditor::eventFilter(QObject* watched, QEvent* event) {
    // Every event of the application passes here, so the ghost is tested first.
    if (s_._drag_ghost) {
        if (event->type() == QEvent::MouseMove) {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->buttons() & Qt::LeftButton) drag_motion(me->globalPosition().toPoint());
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            // One release can pass the filter again for another receiver; drag_release clears the
            // ghost, so only the first pass drops the photo.
            if (me->button() == Qt::LeftButton) drag_release(me->globalPosition().toPoint());
        }
    }
    // The base returns false, so the events are only watched and still reach their widgets.
    return QObject::eventFilter(watched, event);
}

void PageEditor::page_size(int& pw, int& ph) const { page_size_or_default(in_.size.get(), pw, ph); }

std::vector<CellRect> PageEditor::current_cells(int pw, int ph) const {
    return in_.composition.cells(in_.size.get(), pw, ph);
}

std::vector<CellRect> PageEditor::current_cells() const { return in_.composition.cells(in_.size.get()); }

void PageEditor::set_grid(std::vector<GridMark> marks, std::string font,
                          std::optional<std::array<double, 4>> overlay_frac) {
    // Does not repaint; the new grid shows at the next draw. A grid drag under way is undisturbed,
    // as drag_grid works from the box stored at the press.
    grid_marks_ = std::move(marks);
    grid_font_ = std::move(font);
    grid_overlay_frac_ = overlay_frac;
}

}  // namespace tessory
