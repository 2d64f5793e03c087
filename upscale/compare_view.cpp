/*
 * Cuts the same centred part out of an original photo and its upscaled file, brings both to one
 * size, and shows them in a dialog with a movable split. The crops are computed first by a free
 * function that needs no widget; the dialog takes them finished and reads no file itself. The
 * slider drives the split in thousandths of the picture's width. Both buttons close the dialog as
 * accepted, so the choice to revert reaches the caller only through the signal.
 */
#include "upscale/compare_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessory {

ComparisonCrops comparison_crops(const std::string& original_path, const std::string& upscaled_path, int view_w,
                                 int view_h) {
    int ow = 0, oh = 0, uw = 0, uh = 0;
    probe_size(original_path, ow, oh);
    probe_size(upscaled_path, uw, uh);
    if (ow <= 0 || oh <= 0 || uw <= 0 || uh <= 0) throw ImagingError("image has no pixels");
    const double sx = double(uw) / ow, sy = double(uh) / oh;
    // The box is chosen on the original's pixel grid so both sides show exactly the same part.
    const int bw = std::clamp(static_cast<int>(std::floor(std::max(1, view_w) / sx)), 1, ow);
    // With a 4000x3200 upscale of a 1000x800 original and a 900x600 view, the scale is 4, the box
    // 225x150 at (387, 325), and the upscaled crop spans x 1548 to 2448, 900 pixels.
    const int bh = std::clamp(static_cast<int>(std::floor(std::max(1, view_h) / sy)), 1, oh);
    const int bx = (ow - bw) / 2, by = (oh - bh) / 2;
    const int ux0 = std::clamp(static_cast<int>(std::lround(bx * sx)), 0, uw - 1);
    const int uy0 = std::clamp(static_cast<int>(std::lround(by * sy)), 0, uh - 1);
    // Since ux0 is at most uw - 1, the lower bound ux0 + 1 stays within uw and the crop is at
    // least one pixel wide.
    const int ux1 = std::clamp(static_cast<int>(std::lround((bx + bw) * sx)), ux0 + 1, uw);
    const int uy1 = std::clamp(static_cast<int>(std::lround((by + bh) * sy)), uy0 + 1, uh);

    ComparisonCrops c;
    const PhotoWindow up = decode_rgb_window(upscaled_path, ux0, uy0, ux1, uy1);
    c.after = crop(up.pixels, ux0 - up.x0, uy0 - up.y0, ux1 - up.x0, uy1 - up.y0);
    // A margin around the box gives the filter its neighbours at the box's edges.
    constexpr int kMargin = 4;
    const PhotoWindow orig = decode_rgb_window(original_path, std::max(0, bx - kMargin), std::max(0, by - kMargin),
                                               std::min(ow, bx + bw + kMargin), std::min(oh, by + bh + kMargin));
    // The target size comes from the finished crop, not from the box times the scale, so rounding
    // cannot make the two pictures differ in size.
    c.before = resize_region_lanczos(orig.pixels, bx - orig.x0, by - orig.y0, bx + bw - orig.x0, by + bh - orig.y0,
                                     c.after.width, c.after.height);
    return c;
}

namespace {

// Both pictures over one another: the original left of the split, the upscaled file right.
class SplitView : public QWidget {
public:
    SplitView(QWidget* parent, const ComparisonCrops& crops)
        : QWidget(parent), before_(to_qimage(crops.before)), after_(to_qimage(crops.after)) {
        setFixedSize(after_.size());
    }
    void set_split(int permille) {
        split_ = permille;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, after_);
        // At width 900, a split of 500 puts the line at x = 450.
        const int x = static_cast<int>(std::lround(width() * split_ / 1000.0));
        p.drawImage(QRect(0, 0, x, height()), before_, QRect(0, 0, x, height()));
        p.setPen(QPen(Qt::white, 1));
        p.drawLine(x, 0, x, height());
    }

private:
    QImage before_, after_;
    int split_ = 500;
};

}  // namespace

UpscaleCompareDialog::UpscaleCompareDialog(QWidget* parent, const QString& title, const ComparisonCrops& crops)
    : QDialog(parent) {
    setWindowTitle(title);
    auto* col = new QVBoxLayout(this);
    auto* heads = new QHBoxLayout;
    heads->addWidget(new QLabel("Original, enlarged (Lanczos)", this));
    heads->addStretch(1);
    heads->addWidget(new QLabel("Upscaled, 100 %", this));
    col->addLayout(heads);
    auto* view = new SplitView(this, crops);
    view->setObjectName("split_view");
    col->addWidget(view, 0, Qt::AlignHCenter);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName("split_slider");
    slider_->setRange(0, 1000);
    // Set before the connection below, so the view is not told; its own starting split must be the
    // same 500.
    slider_->setValue(500);
    connect(slider_, &QSlider::valueChanged, view, [view](int v) { view->set_split(v); });
    col->addWidget(slider_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    revert_ = new QPushButton("Revert to original", this);
    keep_ = new QPushButton("Keep", this);
    keep_->setDefault(true);
    buttons->addWidget(revert_);
    buttons->addWidget(keep_);
    col->addLayout(buttons);
    connect(keep_, &QPushButton::clicked, this, &QDialog::accept);
    connect(revert_, &QPushButton::clicked, this, [this] {
        // Emitted before accept(), so a listener hears of the revert before the dialog finishes.
        emit revertChosen();
        accept();
    });
}

int UpscaleCompareDialog::split() const { return slider_->value(); }

}  // namespace tessory
