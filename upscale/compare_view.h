// The before/after view of an upscaled photo: the same part of the original, enlarged
// by Lanczos, and of the upscaled file at 100 %, with a split slider between them and
// the choice "Keep" or "Revert to original".
#pragma once

#include <QDialog>
#include <QImage>

#include "output/imaging.h"

class QPushButton;
class QSlider;

namespace tessory {

// The two pictures the view compares, of equal size: at most view_w x view_h pixels of
// the upscaled file around its centre, and the original's matching box enlarged to that
// size. Throws ImagingError when either file cannot be read.
struct ComparisonCrops {
    RgbImage before;  // the original, enlarged by Lanczos
    RgbImage after;   // the upscaled file at 100 %
};
ComparisonCrops comparison_crops(const std::string& original_path, const std::string& upscaled_path, int view_w,
                                 int view_h);

class UpscaleCompareDialog : public QDialog {
    Q_OBJECT

public:
    UpscaleCompareDialog(QWidget* parent, const QString& title, const ComparisonCrops& crops);

    QSlider* slider() const { return slider_; }
    QPushButton* keep_button() const { return keep_; }
    QPushButton* revert_button() const { return revert_; }
    // The split's place, 0 (all upscaled) to 1000 (all original).
    int split() const;

signals:
    void revertChosen();

private:
    QSlider* slider_ = nullptr;
    QPushButton* keep_ = nullptr;
    QPushButton* revert_ = nullptr;
};

}  // namespace tessory
