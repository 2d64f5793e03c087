/*
 * Shows a reduced photo, collects up to four clicks on it and turns them into fractions of its
 * size. The canvas only draws and reports presses; the dialog owns the points and passes them back
 * to the canvas through redraw after each change. Points are kept in the order of the prompts, so
 * the click order decides which corner each one is. The result is set only by saving with four
 * points.
 */
#include "mockup/calibrate_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessory {

namespace {

const QColor kMarker("#ff4444");

// The early return also guards the array, which has four labels. With two points placed the prompt
// asks for label 2, "bottom-right".
QString prompt_for(std::size_t placed) {
    if (placed >= 4) return QStringLiteral("All 4 corners placed \u2014 click Save");
    return QStringLiteral("Click the %1 corner of the frame's insert area")
        .arg(QLatin1String(CalibrateDialog::CORNER_LABELS[placed]));
}

}  // namespace

CalibrationCanvas::CalibrationCanvas(const QImage& shown, QWidget* parent)
    : QWidget(parent), shown_(shown) {
    // The widget is exactly as large as the image, so a mouse position is an image pixel and needs
    // no conversion.
    setFixedSize(shown_.size());
    // Qt then skips clearing the background, which works because paintEvent covers the whole
    // widget with the image.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CalibrationCanvas::set_points(const std::vector<QPoint>& points) {
    points_ = points;
    update();
}

void CalibrationCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, shown_);
    p.setRenderHint(QPainter::Antialiasing);
    QFont digits("Arial", 9, QFont::Bold);
    p.setFont(digits);
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const QPoint pt = points_[i];
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(kMarker);
        p.drawEllipse(QPointF(pt), 4, 4);
        p.setPen(kMarker);
        // A 40 by 20 box centred 12 px above the point, which keeps the number off the marker of
        // radius 4.
        p.drawText(QRectF(pt.x() - 20, pt.y() - 12 - 10, 40, 20), Qt::AlignCenter,
                   QString::number(i + 1));
    }
    if (points_.size() >= 2) {
        p.setPen(QPen(kMarker, 2));
        p.setBrush(Qt::NoBrush);
        QPolygon poly;
        for (const QPoint& pt : points_) poly << pt;
        // The outline closes only with the fourth point; two or three points give an open line.
        if (points_.size() == 4) p.drawPolygon(poly);
        else p.drawPolyline(poly);
    }
}

void CalibrationCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit pressed(event->position().toPoint());
}

// A 2800 x 2100 photo has scales 0.25 and 0.33, so 0.25 wins and gives 700 x 525. The 1.0 keeps
// small photos at their own size, and the floor of 1 saves a very thin photo from rounding down to
// nothing.
QSize CalibrateDialog::shown_size_for(int w, int h) {
    const double s = std::min({static_cast<double>(MAX_SHOWN) / w, static_cast<double>(MAX_SHOWN) / h, 1.0});
    return {std::max(1, static_cast<int>(w * s)), std::max(1, static_cast<int>(h * s))};
}

CalibrateDialog::CalibrateDialog(const RgbImage& photo, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Calibrate mockup"));
    setWindowModality(Qt::ApplicationModal);
    shown_ = shown_size_for(photo.width, photo.height);
    const RgbImage small = (shown_.width() == photo.width && shown_.height() == photo.height)
                               ? photo
                               : resize_lanczos(photo, shown_.width(), shown_.height());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    instruction_ = new QLabel(prompt_for(0), this);
    instruction_->setFont(QFont("Arial", 10));
    instruction_->setAlignment(Qt::AlignCenter);
    instruction_->setContentsMargins(0, 6, 0, 6);
    layout->addWidget(instruction_);

    canvas_ = new CalibrationCanvas(to_qimage(small), this);
    auto* canvas_row = new QHBoxLayout;
    canvas_row->setContentsMargins(8, 4, 8, 4);
    canvas_row->addWidget(canvas_);
    layout->addLayout(canvas_row);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addStretch();
    undo_btn_ = new QPushButton(QStringLiteral("Undo last point"), this);
    save_btn_ = new QPushButton(QStringLiteral("Save"), this);
    cancel_btn_ = new QPushButton(QStringLiteral("Cancel"), this);
    for (QPushButton* b : {undo_btn_, save_btn_, cancel_btn_}) {
        // Keeps the Enter key from pressing one of these buttons by accident while the user is
        // placing points.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(canvas_, &CalibrationCanvas::pressed, this, &CalibrateDialog::add_point);
    connect(undo_btn_, &QPushButton::clicked, this, &CalibrateDialog::undo_point);
    connect(save_btn_, &QPushButton::clicked, this, &CalibrateDialog::save);
    connect(cancel_btn_, &QPushButton::clicked, this, &QDialog::reject);
    // Sets the starting state: no points, with Undo and Save disabled.
    redraw();
}

// Clicks after the fourth are ignored; to correct a corner the user has to undo back to it.
void CalibrateDialog::add_point(QPoint pos) {
    if (points_.size() >= 4) return;
    points_.push_back(pos);
    redraw();
}

void CalibrateDialog::undo_point() {
    if (points_.empty()) return;
    points_.pop_back();
    redraw();
}

// Dividing by the shown size makes the result valid for the full photo too: a click at (350, 105)
// on a 700 x 525 copy gives 0.5 and 0.2. The result is stored before accept, so it is ready when
// exec returns.
void CalibrateDialog::save() {
    if (points_.size() != 4) return;
    CornerFracs out;
    for (const QPoint& p : points_)
        out.push_back({static_cast<double>(p.x()) / shown_.width(),
                       static_cast<double>(p.y()) / shown_.height()});
    result_ = std::move(out);
    accept();
}

// Has to run after every change to points_, or the markers, the prompt and the enabled buttons
// would disagree.
void CalibrateDialog::redraw() {
    canvas_->set_points(points_);
    instruction_->setText(prompt_for(points_.size()));
    undo_btn_->setEnabled(!points_.empty());
    save_btn_->setEnabled(points_.size() == 4);
}

// The return value of exec is not needed, since corners() stays empty unless save ran.
std::optional<CornerFracs> _calibrate_mockup_corners(QWidget* parent, const RgbImage& photo) {
    CalibrateDialog dialog(photo, parent);
    dialog.exec();
    return dialog.corners();
}

}  // namespace tessory
