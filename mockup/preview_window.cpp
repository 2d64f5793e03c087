/*
 * Renders the page into a frame photograph twice, first from cached previews and then at full
 * size. A timer polls the page; a change of page, frame or shading goes through rerender, which
 * raises a generation counter and requests the quick job, whose success leads to the full one.
 * Each kind runs one job at a time, with a busy flag and an "again" flag for requests made
 * meanwhile. Jobs work on copies, and their handlers compare generations before showing a result.
 * Saving writes the current full render, or makes one when there is none.
 */
#include "mockup/preview_window.h"

#include "mockup/add_flow_ui.h"
#include "model/layouts.h"
#include "output/compositor.h"
#include "ui/prompter.h"
#include "ui/run_job.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace tessory {

namespace {

constexpr int ICON_W = 120, ICON_H = 90;
// The full render is shown reduced to this; "Save…" writes it at its own size.
constexpr int SHOWN_SIDE = 1600;

const QString ADD_LINE = QStringLiteral("+ Add new mockup\u2026");

std::string orientation_of(const PageDescription& page) { return _orientation_key(page.pw, page.ph); }

// An image whose longer side is within SHOWN_SIDE keeps its size. Otherwise both sides take the
// same factor and round to nearest: 6000 x 4000 gives k = 0.2667 and so 1600 x 1067. The floor of
// 1 keeps the short side of a very thin image from becoming zero.
RgbImage reduced_for_display(const RgbImage& img) {
    const int side = std::max(img.width, img.height);
    if (side <= SHOWN_SIDE) return img;
    const double k = static_cast<double>(SHOWN_SIDE) / side;
    return resize_lanczos(img, std::max(1, static_cast<int>(img.width * k + 0.5)),
                          std::max(1, static_cast<int>(img.height * k + 0.5)));
}

// The add tile: a dashed outline with a plus, the size of a frame's thumbnail.
QIcon add_icon() {
    QPixmap pix(ICON_W, ICON_H);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor("#999999"), 2, Qt::DashLine));
    p.drawRoundedRect(QRectF(4, 4, ICON_W - 8, ICON_H - 8), 6, 6);
    p.setPen(QPen(QColor("#777777"), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(ICON_W / 2.0 - 14, ICON_H / 2.0), QPointF(ICON_W / 2.0 + 14, ICON_H / 2.0));
    p.drawLine(QPointF(ICON_W / 2.0, ICON_H / 2.0 - 14), QPointF(ICON_W / 2.0, ICON_H / 2.0 + 14));
    return QIcon(pix);
}

bool same_source(const PageImageSource& a, const PageImageSource& b) {
    return a.path == b.path && a.preview_w == b.preview_w && a.preview_h == b.preview_h;
}

}  // namespace

// The image lists must match in order too, because assignments refer to photos by index into them.
// The size test comes first so that the loop can index b with a's positions. check_page renders
// again only on a difference found here, so a field that alters the painted page has to be
// compared.
bool same_page(const PageDescription& a, const PageDescription& b) {
    if (a.images.size() != b.images.size()) return false;
    for (size_t i = 0; i < a.images.size(); ++i)
        if (!same_source(a.images[i], b.images[i])) return false;
    return a.pw == b.pw && a.ph == b.ph && a.cells == b.cells && a.cell_assignments == b.cell_assignments &&
           a.cell_states == b.cell_states && a.zones == b.zones && a.text_layers == b.text_layers &&
           a.divider_color == b.divider_color && a.calendar == b.calendar;
}

// ---- The image area ------------------------------------------------------------------------

MockupView::MockupView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(320, 240);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void MockupView::set_image(const QImage& image) {
    image_ = image;
    update();
}

void MockupView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor("#2b2b2b"));
    if (image_.isNull()) return;
    // Fits the whole image and centres it, enlarging a small one too. A 1600 x 1200 image in an
    // 880 x 480 view is drawn at 640 x 480, with 120 pixels of background on either side.
    const QSize fitted = image_.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image_);
}

// ---- The window ----------------------------------------------------------------------------

MockupPreviewWindow::MockupPreviewWindow(QWidget* parent, Prompter& prompter, MockupPreviewHooks hooks,
                                         std::vector<MockupEntry> frames, int selected)
    : QWidget(parent, Qt::Window), prompter_(prompter), hooks_(std::move(hooks)), frames_(std::move(frames)) {
    setWindowTitle(QStringLiteral("Preview Mockup"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 720);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    view_ = new MockupView(this);
    layout->addWidget(view_, 1);

    row_ = new QListWidget(this);
    row_->setViewMode(QListView::IconMode);
    row_->setFlow(QListView::LeftToRight);
    row_->setWrapping(false);
    row_->setMovement(QListView::Static);
    row_->setIconSize(QSize(ICON_W, ICON_H));
    row_->setSelectionMode(QAbstractItemView::SingleSelection);
    row_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    row_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    row_->setFont(QFont("Arial", 9));
    row_->setWordWrap(true);
    row_->setUniformItemSizes(true);
    row_->setGridSize(QSize(ICON_W + 44, ICON_H + 40));
    row_->setFixedHeight(ICON_H + 40 + 2 * row_->frameWidth() + row_->horizontalScrollBar()->sizeHint().height());
    layout->addWidget(row_);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    shading_ = new QCheckBox(QStringLiteral("Shading"), this);
    shading_->setChecked(hooks_.shading);
    shading_->setToolTip(QStringLiteral("The frame's shadow and the room's light on the print"));
    controls->addWidget(shading_);
    status_ = new QLabel(this);
    status_->setFont(QFont("Arial", 9));
    status_->setStyleSheet("color: #666666;");
    controls->addWidget(status_, 1);
    format_ = new QComboBox(this);
    format_->addItems({QStringLiteral("PNG"), QStringLiteral("JPEG")});
    format_->setCurrentIndex(hooks_.format == MockupFormat::jpeg ? 1 : 0);
    controls->addWidget(format_);
    save_btn_ = new QPushButton(QStringLiteral("Save\u2026"), this);
    controls->addWidget(save_btn_);
    save_all_btn_ = new QPushButton(QStringLiteral("Save all pages\u2026"), this);
    controls->addWidget(save_all_btn_);
    layout->addLayout(controls);

    follow_ = new QTimer(this);
    follow_->setInterval(FOLLOW_MS);
    connect(follow_, &QTimer::timeout, this, &MockupPreviewWindow::check_page);
    size_store_ = new QTimer(this);
    // Each resizeEvent of the visible window restarts this timer, so dragging an edge stores one
    // size, 400 ms after the last step.
    size_store_->setSingleShot(true);
    size_store_->setInterval(400);
    connect(size_store_, &QTimer::timeout, this, [this] {
        if (hooks_.remember_size) hooks_.remember_size(size());
    });

    auto remember = [this] {
        if (hooks_.remember_choices) hooks_.remember_choices(shading_->isChecked(), format());
    };
    connect(shading_, &QCheckBox::toggled, this, [this, remember] {
        remember();
        rerender();
    });
    connect(format_, &QComboBox::currentIndexChanged, this, remember);
    connect(save_btn_, &QPushButton::clicked, this, &MockupPreviewWindow::save);
    connect(save_all_btn_, &QPushButton::clicked, this, &MockupPreviewWindow::save_all_pages);

    // The page, its orientation and the filled row have to be in place before the rerender at the
    // end, which depends on all three. This hook is called without a test, so it must be set.
    page_ = hooks_.page();
    orientation_ = orientation_of(page_);
    save_all_btn_->setVisible(hooks_.calendar_mode && hooks_.calendar_mode());
    fill_row(selected);
    connect(row_, &QListWidget::currentRowChanged, this, &MockupPreviewWindow::on_row_changed);
    // The add tile acts when clicked or activated, so that arrowing along the row does not
    // open a file dialog.
    auto add_if_tile = [this](QListWidgetItem* item) {
        // The add tile follows the frames, so its row equals frames_.size(): row 3 when there are
        // 3 frames. The zero timer lets the list finish delivering its signal first, because
        // add_frame may refill the row, and clear() deletes the very item being reported.
        if (row_->row(item) == static_cast<int>(frames_.size()))
            QTimer::singleShot(0, this, &MockupPreviewWindow::add_frame);
    };
    connect(row_, &QListWidget::itemClicked, this, add_if_tile);
    connect(row_, &QListWidget::itemActivated, this, add_if_tile);
    follow_->start();
    rerender();
}

std::optional<MockupEntry> MockupPreviewWindow::current_frame() const {
    if (current_ < 0 || current_ >= static_cast<int>(frames_.size())) return std::nullopt;
    return frames_[static_cast<size_t>(current_)];
}

std::string MockupPreviewWindow::frame_path(const MockupEntry& e) const {
    return resolve_mockup_photo(e.file, hooks_.mockups_dir);
}

// Keeps the row in the order of frames_, so that a row number is also an index into frames_.
// Signals are blocked because clear and setCurrentRow would otherwise reach on_row_changed; the
// callers start the render themselves afterwards.
void MockupPreviewWindow::fill_row(int selected) {
    const QSignalBlocker block(row_);
    row_->clear();
    for (const MockupEntry& e : frames_) {
        auto* item = new QListWidgetItem(QString::fromStdString(mockup_display_name(e)), row_);
        item->setToolTip(item->text());
        try {
            const QImage thumb = to_qimage(load_preview(frame_path(e), std::max(ICON_W, ICON_H) * 2));
            item->setIcon(QIcon(QPixmap::fromImage(thumb)));
        } catch (const std::exception&) {
            // A photograph that cannot be read shows its name only; its render says why.
        }
    }
    auto* add = new QListWidgetItem(ADD_LINE, row_);
    add->setIcon(add_icon());
    // A selection out of range moves to the nearest frame: with 3 frames, 7 becomes 2. Without
    // frames current_ is -1 and nothing is highlighted, not even the add tile.
    current_ = frames_.empty() ? -1 : std::clamp(selected, 0, static_cast<int>(frames_.size()) - 1);
    row_->setCurrentRow(current_ >= 0 ? current_ : -1);
}

void MockupPreviewWindow::on_row_changed(int row) {
    if (row < 0 || row == static_cast<int>(frames_.size()) || row == current_) return;
    current_ = row;
    rerender();
}

void MockupPreviewWindow::add_frame() {
    const std::optional<MockupEntry> added = _add_mockup_flow(this, prompter_, orientation_, hooks_.mockups_dir);
    if (!added) {
        // After a cancel the highlight may still sit on the add tile. It returns to the current
        // frame, or to none at -1, without a new render.
        const QSignalBlocker block(row_);
        row_->setCurrentRow(current_);
        return;
    }
    frames_.push_back(*added);
    fill_row(static_cast<int>(frames_.size()) - 1);
    rerender();
}

// Has to run on the UI thread, before the job starts, since it calls the preview hook. A photo
// whose preview is null is left out of the map.
PreviewImages MockupPreviewWindow::previews_for(const PageDescription& page) const {
    PreviewImages out;
    if (!hooks_.preview) return out;
    // Only the photos the page shows: the tray may hold many more.
    auto take = [&](const ImageRef& ref) {
        // Passes over an empty cell, an index outside the page's images and a photo already taken,
        // so one used in two cells appears once.
        if (!ref || *ref < 0 || *ref >= static_cast<int>(page.images.size()) || out.count(*ref)) return;
        if (auto p = hooks_.preview(*ref)) out[*ref] = std::move(p);
    };
    for (size_t i = 0; i < page.cells.size() && i < page.cell_assignments.size(); ++i) take(page.cell_assignments[i]);
    for (const PhotoZone& z : page.zones) take(z.assignment);
    return out;
}

void MockupPreviewWindow::check_page() {
    // Done before the comparison, so that the button follows a change of mode even when the page
    // itself is unchanged.
    if (hooks_.calendar_mode) save_all_btn_->setVisible(hooks_.calendar_mode());
    PageDescription now = hooks_.page();
    if (same_page(now, page_)) return;
    page_ = std::move(now);
    const std::string orientation = orientation_of(page_);
    if (orientation != orientation_) {
        // Another paper shape: the frames made for it.
        orientation_ = orientation;
        // The library is read again because frames_ holds entries for the previous orientation. If
        // none match, fill_row sets current_ to -1 and rerender shows the hint instead of a
        // picture.
        frames_.clear();
        for (MockupEntry& e : _load_mockups(hooks_.mockups_json))
            if (e.orientation == orientation_) frames_.push_back(std::move(e));
        fill_row(0);
    }
    rerender();
}

// Outdates the renders under way, whose handlers then find that their generation differs from the
// current one. Releasing full_ as well keeps settled and save from taking the old picture for the
// present state.
void MockupPreviewWindow::rerender() {
    ++generation_;
    full_.reset();
    if (current_ < 0) {
        view_->set_image(QImage());
        status_->setText(QStringLiteral("No %1 mockup yet: add one in the row below.")
                             .arg(QString::fromStdString(orientation_)));
        return;
    }
    // A running quick job is not interrupted; its handler starts the next one when it ends. Ten
    // changes during one render therefore cost one further render, made from the latest state.
    if (quick_busy_) quick_again_ = true;
    else start_quick();
}

void MockupPreviewWindow::start_quick() {
    const std::optional<MockupEntry> frame = current_frame();
    if (!frame) return;
    quick_busy_ = true;
    quick_again_ = false;
    status_->setText(QStringLiteral("Rendering\u2026"));
    const long long gen = generation_;
    // The job gets no prompter, since show_failure decides whether a box appears. A failure still
    // serves a waiting request, but does not go on to the full render.
    run_job(
        this, {nullptr, this, {}, [this, gen](const QString& message) {
                   quick_busy_ = false;
                   if (gen == generation_) show_failure(message, true);
                   if (quick_again_) start_quick();
               }},
        [page = page_, previews = previews_for(page_), path = frame_path(*frame), corners = frame->corners_frac,
         shading = shading_->isChecked()](const JobLink&) {
            return to_qimage(render_quick_mockup(page, previews, path, corners, shading));
        },
        [this, gen](const QImage& image) {
            quick_busy_ = false;
            if (quick_again_) {
                start_quick();
                return;
            }
            // Reached when rerender found no frame: that raises the generation without setting
            // quick_again_, and the late picture must not cover the emptied view.
            if (gen != generation_) return;
            // A full render of this very state may have come first.
            if (full_generation_ != gen) {
                view_->set_image(image);
                ++quick_shown_;
            }
            start_full();
        });
}

void MockupPreviewWindow::start_full() {
    const std::optional<MockupEntry> frame = current_frame();
    if (!frame) return;
    // A request during a running job only leaves a flag. The handler then calls start_full again,
    // which copies the state of that moment, not the state when the request was made.
    if (full_busy_) {
        full_again_ = true;
        return;
    }
    full_busy_ = true;
    full_again_ = false;
    const long long gen = generation_;
    struct Full {
        std::shared_ptr<const RgbImage> image;
        QImage shown;
    };
    run_job(
        this, {nullptr, this, {}, [this, gen](const QString& message) {
                   full_busy_ = false;
                   if (gen == generation_) show_failure(message, true);
                   if (full_again_) start_full();
               }},
        [page = page_, path = frame_path(*frame), corners = frame->corners_frac,
         shading = shading_->isChecked()](const JobLink&) {
            // Sharing the pointer lets full_, full_image() and a save use the same pixels without
            // copying them. The reduced picture is made inside the job too, leaving the handler
            // little to do.
            auto image = std::make_shared<const RgbImage>(render_full_mockup(page, path, corners, shading));
            QImage shown = to_qimage(reduced_for_display(*image));
            return Full{std::move(image), std::move(shown)};
        },
        [this, gen](Full result) {
            full_busy_ = false;
            if (gen == generation_) {
                full_ = std::move(result.image);
                full_generation_ = gen;
                // A success clears the record, so a later failure of the same frame opens a box
                // again.
                reported_frame_.reset();
                view_->set_image(result.shown);
                ++full_shown_;
                status_->setText(QStringLiteral("%1 \u00d7 %2").arg(full_->width).arg(full_->height));
            }
            // An outdated render with no quick job running has to start its successor here, for
            // instance when the newer quick render failed meanwhile. While a quick job does run,
            // its success calls start_full instead.
            if (full_again_ || (gen != generation_ && !quick_busy_)) start_full();
        });
}

void MockupPreviewWindow::show_failure(const QString& message, bool report) {
    status_->setText(QString::fromUtf8("\u26a0 ") + message);
    // One box per frame that fails, not one per render of it while the page is edited.
    const std::optional<MockupEntry> frame = current_frame();
    // Holds just the last reported file, so two failing frames chosen in turn open a box at each
    // change. Without a frame the key is the empty string.
    const std::string key = frame ? frame->file : std::string();
    if (report && reported_frame_ != key) {
        reported_frame_ = key;
        prompter_.error(this, QStringLiteral("Mockup preview failed"), message);
    }
}

bool MockupPreviewWindow::settled() const {
    return !quick_busy_ && !full_busy_ && !saving_ && full_ && full_generation_ == generation_;
}

MockupFormat MockupPreviewWindow::format() const {
    return format_->currentIndex() == 1 ? MockupFormat::jpeg : MockupFormat::png;
}

// Both kinds of save share saving_, so their buttons are locked together. Success and failure
// handlers alike have to pass false here, or no further save could start.
void MockupPreviewWindow::set_saving(bool busy) {
    saving_ = busy;
    save_btn_->setEnabled(!busy);
    save_all_btn_->setEnabled(!busy);
    if (hooks_.set_busy) hooks_.set_busy(busy);
}

void MockupPreviewWindow::save() {
    if (saving_) return;
    const std::optional<MockupEntry> frame = current_frame();
    if (!frame) return;
    // Takes in an edit made since the last timer tick. If there was one, the generation rises and
    // the test below finds no ready render.
    check_page();
    if (hooks_.empty_cell && !(hooks_.calendar_mode && hooks_.calendar_mode()))
        if (const std::optional<int> empty = hooks_.empty_cell()) {
            prompter_.warning(this, QStringLiteral("Empty cell"),
                              QStringLiteral("Cell %1 has no image. Fill all cells before previewing a mockup.")
                                  .arg(*empty + 1));
            return;
        }
    set_saving(true);
    // The full render already shown is written as it is; otherwise it is made first.
    std::shared_ptr<const RgbImage> ready = full_generation_ == generation_ ? full_ : nullptr;
    // The job holds its own reference to the ready image, so an edit during the save can reset
    // full_ without freeing it. Label, folder and format are read beforehand, so later choices do
    // not affect this file.
    run_job(
        this, {&prompter_, this, QStringLiteral("Mockup preview failed"), [this](const QString&) { set_saving(false); }},
        [ready, page = page_, path = frame_path(*frame), corners = frame->corners_frac,
         shading = shading_->isChecked(), dir = hooks_.previews_dir, size = hooks_.size_label(),
         format = format()](const JobLink&) {
            if (ready) return save_mockup_preview(*ready, dir, size, format);
            return save_mockup_preview(render_full_mockup(page, path, corners, shading), dir, size, format);
        },
        [this](const std::string& name) {
            set_saving(false);
            if (hooks_.saved) hooks_.saved(name);
        });
}

void MockupPreviewWindow::save_all_pages() {
    if (saving_ || !hooks_.calendar_pages) return;
    const std::optional<MockupEntry> frame = current_frame();
    if (!frame) return;
    // The list is fixed at the click, and the window's current frame, shading and format apply to
    // all of it. An empty list returns before set_saving, so nothing needs unlocking.
    std::vector<MockupPageJob> pages = hooks_.calendar_pages();
    if (pages.empty()) {
        prompter_.info(this, QStringLiteral("Preview Mockup"), QStringLiteral("No page holds a photo yet."));
        return;
    }
    set_saving(true);
    run_job(
        this, {&prompter_, this, QStringLiteral("Mockup preview failed"), [this](const QString&) { set_saving(false); }},
        [pages = std::move(pages), path = frame_path(*frame), corners = frame->corners_frac,
         shading = shading_->isChecked(), dir = hooks_.previews_dir, format = format()](const JobLink&) {
            return render_mockup_pages(pages, path, corners, shading, dir, format);
        },
        [this](const MockupPagesResult& result) {
            set_saving(false);
            if (hooks_.pages_saved) hooks_.pages_saved(result);
        });
}

void MockupPreviewWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isVisible()) size_store_->start();
}

void MockupPreviewWindow::closeEvent(QCloseEvent* event) {
    follow_->stop();
    // Stored directly, because a pending size_store_ timer is deleted with the window and might
    // not fire.
    if (hooks_.remember_size) hooks_.remember_size(size());
    QWidget::closeEvent(event);
}

}  // namespace tessory
