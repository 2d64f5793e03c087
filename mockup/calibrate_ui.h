// The "Calibrate mockup" dialog: the user clicks the four corners of a frame's insert
// on a reduced copy of the photograph.
#pragma once

#include "mockup/perspective.h"
#include "output/imaging.h"

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace tessory {

// The photograph at its shown size with the numbered corner markers.
class CalibrationCanvas : public QWidget {
    Q_OBJECT
public:
    CalibrationCanvas(const QImage& shown, QWidget* parent);
    void set_points(const std::vector<QPoint>& points);

signals:
    void pressed(QPoint pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage shown_;
    std::vector<QPoint> points_;
};

class CalibrateDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int MAX_SHOWN = 700;
    static constexpr const char* CORNER_LABELS[4] = {"top-left", "top-right", "bottom-right",
                                                     "bottom-left"};

    // The shown size of a w x h photograph: at most 700 on each side, never enlarged.
    static QSize shown_size_for(int w, int h);

    CalibrateDialog(const RgbImage& photo, QWidget* parent);

    CalibrationCanvas* canvas() const { return canvas_; }
    QSize shown_size() const { return shown_; }
    const std::vector<QPoint>& points() const { return points_; }
    QLabel* instruction_label() const { return instruction_; }
    QPushButton* undo_button() const { return undo_btn_; }
    QPushButton* save_button() const { return save_btn_; }
    QPushButton* cancel_button() const { return cancel_btn_; }

    // Set by "Save": [x / dw, y / dh] per point; empty after "Cancel" or closing.
    const std::optional<CornerFracs>& corners() const { return result_; }

private:
    void add_point(QPoint pos);
    void undo_point();
    void save();
    void redraw();

    QSize shown_;
    std::vector<QPoint> points_;
    std::optional<CornerFracs> result_;
    CalibrationCanvas* canvas_ = nullptr;
    QLabel* instruction_ = nullptr;
    QPushButton* undo_btn_ = nullptr;
    QPushButton* save_btn_ = nullptr;
    QPushButton* cancel_btn_ = nullptr;
};

// Runs the dialog modally over parent; the four fractions, or nothing when cancelled.
std::optional<CornerFracs> _calibrate_mockup_corners(QWidget* parent, const RgbImage& photo);

}  // namespace tessory
