/*
 * Draws a list of items and hands mouse and wheel input to optional callbacks; it keeps no
 * knowledge of what the items mean. One painting routine serves both the screen and the image
 * export, going through the items in list order, so later ones cover earlier ones. Positions are
 * in logical pixels, while the display's pixel ratio matters for the export's size and for asking
 * the owner to rebuild its items. Wheel turns are gathered across events until they fill whole
 * notches.
 */
#include "editor/canvas_widget.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tessory {

CanvasWidget::CanvasWidget(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt sends moves only while a button is down, and on_hover would never fire.
    setMouseTracking(true);
    // Qt no longer clears the background, so paint_items has to cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

// The reference is to the stored item, so it can still be changed after adding. No repaint is
// requested here.
CanvasItem& CanvasWidget::add(CanvasItem item) {
    items.push_back(std::move(item));
    return items.back();
}

namespace {
// Starts centred on both axes, then each compass letter overrides one. A 40 x 20 box anchored at
// (100, 50) starts at (100, 50) for "nw", (80, 50) for "n" and (60, 30) for "se".
QPointF anchored_origin(const QPointF& anchor, const QSizeF& size, const QString& where) {
    double x = anchor.x() - size.width() / 2.0, y = anchor.y() - size.height() / 2.0;
    // Must return early: the letter 'e' in "center" would otherwise count as east.
    if (where == "center") return {x, y};
    if (where.contains('w')) x = anchor.x();
    if (where.contains('e')) x = anchor.x() - size.width();
    if (where.startsWith('n')) y = anchor.y();
    if (where.startsWith('s')) y = anchor.y() - size.height();
    return {x, y};
}

QPen make_pen(const CanvasItem& it) {
    if (it.outline.isEmpty()) return Qt::NoPen;
    QPen pen{QColor(it.outline)};
    pen.setWidthF(it.width);
    pen.setJoinStyle(Qt::MiterJoin);
    if (!it.dash.isEmpty()) {
        // Qt's dash pattern is in units of the pen width.
        QVector<qreal> d;
        // A dash of 6 pixels on a pen 2 wide becomes 3 units. The lower bound of 1 avoids dividing
        // by a zero width.
        for (qreal v : it.dash) d << v / std::max(1.0, it.width);
        pen.setDashPattern(d);
    }
    return pen;
}
}  // namespace

QRectF CanvasWidget::text_rect(const CanvasItem& item) {
    const QFontMetricsF fm(item.font);
    const QSizeF size(fm.horizontalAdvance(item.text), fm.lineSpacing());
    // An item without points is anchored at (0, 0).
    const QPointF origin = anchored_origin(item.points.empty() ? QPointF() : item.points[0], size,
                                           item.anchor);
    return {origin, size};
}

void CanvasWidget::paint_items(QPainter& p) const {
    p.fillRect(QRect(0, 0, width(), height()), QColor(background));
    for (const CanvasItem& it : items) {
        switch (it.kind) {
        case CanvasItem::Kind::Rect:
        case CanvasItem::Kind::Oval: {
            if (it.points.size() < 2) break;
            // The two corners may come in either order.
            const QRectF r = QRectF(it.points[0], it.points[1]).normalized();
            p.setPen(make_pen(it));
            p.setBrush(it.fill.isEmpty() ? QBrush(Qt::NoBrush) : QBrush(QColor(it.fill)));
            p.setRenderHint(QPainter::Antialiasing, it.kind == CanvasItem::Kind::Oval);
            if (it.kind == CanvasItem::Kind::Rect) {
                // Outline drawn inside the box edges, fill covering [x0, x1) x [y0, y1).
                if (!it.fill.isEmpty()) p.fillRect(r, QColor(it.fill));
                if (!it.outline.isEmpty()) {
                    p.setBrush(Qt::NoBrush);
                    // Qt centres a pen on its path, so the path moves in by half the width: for a
                    // box from 10 to 20 and a width of 2 it runs from 11 to 19, inking 10 to 12
                    // and 18 to 20.
                    const double half = it.width / 2.0;
                    p.drawRect(r.adjusted(half, half, -half, -half));
                }
            } else {
                p.drawEllipse(r);
            }
            break;
        }
        case CanvasItem::Kind::Line: {
            if (it.points.size() < 2) break;
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(make_pen(it));
            p.setBrush(Qt::NoBrush);
            QPolygonF poly;
            for (const auto& pt : it.points) poly << pt;
            if (!it.closed && poly.size() >= 2) {
                // A line covers its points up to, not including, the last one, like the
                // rectangles' [x0, x1): the cells' edge lines otherwise poked one white
                // pixel into the divider crossings and onto the page's shadow.
                QPointF& end = poly.last();
                const QPointF d = end - poly[poly.size() - 2];
                // From (0, 0) to (10, 5) there are 10 steps, so the end moves back by (1, 0.5) to
                // (9, 4.5). Segments shorter than one pixel stay as they are, which also avoids
                // dividing by zero.
                const double steps = std::max(std::abs(d.x()), std::abs(d.y()));
                if (steps >= 1.0) end -= d / steps;
            }
            if (it.closed) p.drawPolygon(poly);
            else p.drawPolyline(poly);
            break;
        }
        case CanvasItem::Kind::Text: {
            p.setRenderHint(QPainter::TextAntialiasing, true);
            p.setFont(it.font);
            p.setPen(QColor(it.text_color.isEmpty() ? QString("#000000") : it.text_color));
            const QRectF r = text_rect(it);
            const QFontMetricsF fm(it.font);
            // drawText places the baseline, hence the ascent added to the top.
            p.drawText(QPointF(r.left(), r.top() + fm.ascent()), it.text);
            break;
        }
        case CanvasItem::Kind::Image: {
            if (it.image.isNull() || it.points.empty()) break;
            const QSizeF size = it.image_size.isEmpty() ? QSizeF(it.image.size()) : it.image_size;
            const QPointF o = anchored_origin(it.points[0], size, it.anchor);
            p.drawImage(QRectF(o, size), it.image);
            break;
        }
        }
    }
}

QImage CanvasWidget::render_to_image() const {
    // At the display's pixel ratio, as the screen shows it.
    const qreal ratio = devicePixelRatioF();
    // At least one pixel each way, since a painter cannot open on an empty image.
    QImage img(std::max(1, qRound(width() * ratio)), std::max(1, qRound(height() * ratio)), QImage::Format_RGB32);
    img.setDevicePixelRatio(ratio);
    QPainter p(&img);
    paint_items(p);
    return img;
}

void CanvasWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint_items(p);
    // Moved to a screen of another pixel ratio: the images are rendered anew for it, after
    // this paint, since rebuilding the items repaints.
    if (devicePixelRatioF() != items_ratio && on_pixel_ratio_changed && !ratio_redraw_pending_) {
        // Further paints before the queued call runs must not queue another.
        ratio_redraw_pending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the callback, so a later paint can ask again if items_ratio still
                // differs.
                ratio_redraw_pending_ = false;
                if (on_pixel_ratio_changed) on_pixel_ratio_changed();
            },
            Qt::QueuedConnection);
    }
}

void CanvasWidget::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && on_press) on_press(e->position().x(), e->position().y());
}

void CanvasWidget::mouseMoveEvent(QMouseEvent* e) {
    const int x = e->position().x(), y = e->position().y();
    if (e->buttons() & Qt::LeftButton) {
        if (on_drag) on_drag(x, y);
    } else if (on_hover) {
        on_hover(x, y);
    }
}

void CanvasWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && on_release) on_release(e->position().x(), e->position().y());
}

void CanvasWidget::wheelEvent(QWheelEvent* e) {
    e->accept();
    const int delta = e->angleDelta().y();
    // A new touchpad gesture does not inherit the unfinished notch of the last one.
    if (e->phase() == Qt::ScrollBegin) wheel_rest_ = 0;
    if (delta == 0) return;
    // A turn the other way starts afresh rather than first paying back the rest.
    if ((delta > 0) != (wheel_rest_ > 0)) wheel_rest_ = 0;
    wheel_rest_ += delta;
    const int x = e->position().x(), y = e->position().y();
    while (std::abs(wheel_rest_) >= NOTCH) {
        const int step = wheel_rest_ > 0 ? NOTCH : -NOTCH;
        // Taken off even without a callback, so the loop ends. A turn of two and a half notches
        // gives two calls and leaves half a notch for the next event.
        wheel_rest_ -= step;
        if (on_wheel) on_wheel(x, y, step);
    }
}

void CanvasWidget::leaveEvent(QEvent*) {
    wheel_rest_ = 0;
    if (on_leave) on_leave();
}

}  // namespace tessory
