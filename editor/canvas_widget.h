// The page preview canvas. _draw_canvas rebuilds a list of drawing items; the widget
// only paints that list and forwards pointer events to the application object.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>
#include <vector>

namespace tessory {

struct CanvasItem {
    enum class Kind { Rect, Oval, Line, Text, Image };
    Kind kind = Kind::Rect;
    // Rect/Oval: two corners (x0, y0), (x1, y1); Line: the points in order;
    // Text/Image: one anchor point.
    std::vector<QPointF> points;
    QString fill;     // empty: not filled
    QString outline;  // empty: no outline
    double width = 1.0;
    QVector<qreal> dash;  // on/off lengths in pixels; empty: solid
    QString text;
    QFont font;
    QString text_color;
    // Which point of the text or image sits on the anchor: "center", "nw", "ne", "s", …
    QString anchor = "center";
    QImage image;
    // Image: the canvas pixels it covers; empty: one per image pixel. An image rendered
    // at the display's pixel ratio covers its size divided by that ratio.
    QSizeF image_size;
    bool closed = false;  // Line: closed back to its first point
    QString tag;          // optional role name for tests ("badge", "warning", "rubber_band", …)
};

class CanvasWidget : public QWidget {
    Q_OBJECT
public:
    explicit CanvasWidget(QWidget* parent = nullptr);

    std::vector<CanvasItem> items;
    QString background = "#4a4a4a";
    // The display's pixels per canvas pixel the items' images were rendered for.
    qreal items_ratio = 1.0;

    // Handlers set by the application object; positions in canvas pixels.
    std::function<void(int x, int y)> on_press, on_drag, on_release, on_hover;
    std::function<void()> on_leave;
    // One call per whole wheel notch, delta ±NOTCH: the finer deltas of touchpads and
    // smooth-scrolling wheels add up first.
    std::function<void(int x, int y, int delta)> on_wheel;
    // The display's pixels per canvas pixel changed (the window moved to another screen).
    std::function<void()> on_pixel_ratio_changed;

    static constexpr int NOTCH = 120;

    void clear_items() { items.clear(); }
    CanvasItem& add(CanvasItem item);

    // Renders the list onto an image the canvas's size (for tests and screenshots).
    QImage render_to_image() const;

    // The rectangle of the ink a text item covers, as the painter would draw it.
    static QRectF text_rect(const CanvasItem& item);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void paint_items(class QPainter& p) const;

    int wheel_rest_ = 0;  // the part of a notch turned so far, with its sign
    bool ratio_redraw_pending_ = false;
};

}  // namespace tessory
