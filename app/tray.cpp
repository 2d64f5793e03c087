// The image list and its tray: loading photos, the cards with their warnings, and
// removing a photo with every reference renumbered.
#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

#include "ui/style.h"
#include "app/tessory.h"
#include "ui/text_widgets.h"
#include "ui/ui_post.h"

namespace tessory {

namespace {

constexpr const char* CARD_BG = "#363636";
const QString IMAGE_FILTER = "Image files (*.jpg *.jpeg *.png *.bmp *.tiff *.tif *.webp)";
// From this many files on, decoding runs on worker threads behind a progress dialog.
constexpr int PARALLEL_LOAD_MIN_FILES = 3;
// A JPEG is checked at 1/8 scale and resampled on its worker, about 3 MB per worker in
// flight; other formats decode in full, with the full decodes in flight bounded by the
// imaging layer. 24 photos of 24 MP load as fast with 8 workers as with 12 on 15 cores.
constexpr int TRAY_LOAD_WORKERS = 8;

QLabel* card_label(QWidget* parent, const QString& text, const QFont& font, const QString& fg,
                   const QString& bg = CARD_BG) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);  // a file may be named "<b>…"
    l->setFont(font);
    l->setStyleSheet(QString("QLabel { color: %1; background: %2; }").arg(fg, bg));
    return l;
}

// The thumbnail starts a drag on a left press; Qt keeps the mouse grab on it, and the
// application's event filter forwards the moves and the release.
class ThumbLabel : public QLabel {
public:
    ThumbLabel(QWidget* parent, std::function<void(const QPoint&)> on_press)
        : QLabel(parent), on_press_(std::move(on_press)) {}

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && on_press_) on_press_(e->globalPosition().toPoint());
        QLabel::mousePressEvent(e);
    }

private:
    std::function<void(const QPoint&)> on_press_;
};

struct Decoded {
    bool ok = false;
    ImageEntry entry;
    QString error;
};

// Verifies one file end to end and makes its thumbnail; any thread.
Decoded decode_one(const QString& path) {
    Decoded d;
    try {
        const VerifiedPhoto photo = verify_and_thumbnail(path.toStdString());
        d.entry.path = path.toStdString();
        d.entry.orig_w = photo.width;
        d.entry.orig_h = photo.height;
        d.entry.tk_thumb = to_qimage(photo.thumbnail);
        d.ok = true;
    } catch (const std::exception& e) {
        d.error = QFileInfo(path).fileName() + ": " + QString::fromUtf8(e.what());
    }
    return d;
}

void collect(std::vector<Decoded>& decoded, std::vector<ImageEntry>& entries, QStringList& errors) {
    for (Decoded& d : decoded) {
        if (d.ok)
            entries.push_back(std::move(d.entry));
        else if (!d.error.isEmpty())
            errors << d.error;
    }
}

// Counted in characters, not UTF-16 units: a name with emoji is cut where it would be
// counted by eye, and never inside a surrogate pair.
QString shown_name(const QString& name) {
    const QList<uint> chars = name.toUcs4();
    if (chars.size() <= 21) return name;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), 18) + QChar(0x2026);
}

}  // namespace

void TessoryV2::_select_images() {
    const QStringList files = prompter->open_file_names(root, "Select Images", {IMAGE_FILTER}, QString());
    if (files.isEmpty()) return;
    if (files.size() < PARALLEL_LOAD_MIN_FILES) {
        _load_image_files(files);
        return;
    }

    // Decode on worker threads; the dialog's event loop keeps the window painted.
    // Results are applied here, in the dialog's order, once every worker is done or
    // the user cancelled (then only the files finished so far are kept).
    struct Job {
        QStringList files;
        std::vector<Decoded> results;
        std::vector<char> done;
        std::atomic<int> next{0};
        std::atomic<int> finished{0};
        std::atomic<bool> cancel{false};
        std::mutex mutex;
    };
    auto job = std::make_shared<Job>();
    job->files = files;
    job->results.resize(files.size());
    job->done.assign(files.size(), 0);
    const int total = static_cast<int>(files.size());
    const int workers = std::clamp(QThread::idealThreadCount(), 1, std::min(TRAY_LOAD_WORKERS, total));

    QProgressDialog progress(QString("Loading images\u2026 0/%1").arg(total), "Cancel", 0, total, root);
    progress.setWindowTitle("Select Images");
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);

    QEventLoop loop;
    std::atomic<int> live_workers{workers};
    for (int w = 0; w < workers; ++w) {
        run_in_background([job, &loop, &live_workers, &progress, total] {
            for (;;) {
                if (job->cancel) break;
                const int i = job->next++;
                if (i >= total) break;
                // at(): a non-const index would detach the shared list from several threads.
                Decoded d = decode_one(job->files.at(i));
                {
                    const std::lock_guard<std::mutex> lock(job->mutex);
                    job->results[i] = std::move(d);
                    job->done[i] = 1;
                }
                const int n = ++job->finished;
                post_to_ui(&progress, [&progress, n, total] {
                    progress.setValue(n);
                    progress.setLabelText(QString("Loading images\u2026 %1/%2").arg(n).arg(total));
                });
            }
            // The last worker out wakes the UI thread; the loop outlives every worker.
            if (--live_workers == 0) post_to_ui(&loop, [&loop] { loop.quit(); });
        });
    }
    connect(&progress, &QProgressDialog::canceled, &loop, [job] { job->cancel = true; });
    progress.show();
    loop.exec();
    progress.hide();

    std::vector<Decoded> decoded;
    {
        const std::lock_guard<std::mutex> lock(job->mutex);
        for (int i = 0; i < total; ++i)
            if (job->done[i]) decoded.push_back(std::move(job->results[i]));
    }
    std::vector<ImageEntry> entries;
    QStringList errors;
    collect(decoded, entries, errors);
    _add_loaded_images(std::move(entries), errors);
}

QStringList TessoryV2::_load_image_files(const QStringList& files) {
    std::vector<Decoded> decoded;
    decoded.reserve(files.size());
    for (const QString& f : files) decoded.push_back(decode_one(f));
    std::vector<ImageEntry> entries;
    QStringList errors;
    collect(decoded, entries, errors);
    _add_loaded_images(std::move(entries), errors);
    return errors;
}

void TessoryV2::_add_loaded_images(std::vector<ImageEntry> entries, const QStringList& errors) {
    if (!errors.isEmpty()) prompter->error(root, "Could not load image(s)", errors.join("\n"));
    if (entries.empty()) return;
    const bool fresh = images.empty();
    for (ImageEntry& e : entries) images.push_back(std::move(e));
    _preview_cache.clear();
    if (fresh) {
        image_count = std::min(static_cast<int>(images.size()), 4);
        current_layout_idx = 0;
        count_var.set(image_count);
        _refresh_layouts();
        _refresh_cell_assignments(true);
    } else {
        _refresh_cell_assignments();
    }
    _refresh_tray();
    _update_scale_recommendation();
    _draw_canvas();
}

void TessoryV2::_refresh_tray() {
    if (!_tray_layout) return;
    while (QLayoutItem* item = _tray_layout->takeAt(0)) {
        // Later: the rebuild can run inside an event of one of the cards (a drop
        // released over the thumbnail that started it).
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    if (images.empty()) {
        auto* placeholder = new QLabel("No images\nselected", tray_frame);
        placeholder->setObjectName("tray_placeholder");
        placeholder->setFont(arial(9));
        placeholder->setAlignment(Qt::AlignHCenter);
        placeholder->setStyleSheet(
            QString("QLabel { color: #888888; background: %1; margin-top: 20px; margin-bottom: 20px; }")
                .arg(SIDEBAR_BG));
        _tray_layout->addWidget(placeholder);
        _update_tray_scroll();
        return;
    }
    const std::vector<CellRect> cells = _current_cells();
    for (int i = 0; i < static_cast<int>(images.size()); ++i)
        _tray_layout->addWidget(_build_thumb_widget(i, cells));
    _update_tray_scroll();
}

QWidget* TessoryV2::_build_thumb_widget(int idx, const std::vector<CellRect>& cells) {
    const ImageEntry& img = images[idx];
    // The outer widget carries the card's margins (6 left and right, 3 above and below).
    auto* outer = new QWidget(tray_frame);
    outer->setObjectName("card_outer");
    outer->setStyleSheet(QString("#card_outer { background: %1; }").arg(SIDEBAR_BG));
    auto* ol = new QVBoxLayout(outer);
    ol->setContentsMargins(6, 3, 6, 3);
    ol->setSpacing(0);
    auto* card = new QFrame(outer);
    card->setObjectName("card");
    card->setStyleSheet(QString("#card { background: %1; }").arg(CARD_BG));
    ol->addWidget(card);
    auto* cl = new QVBoxLayout(card);
    cl->setContentsMargins(0, 3, 0, 3);
    cl->setSpacing(0);

    // Thumbnail and upscale badge.
    auto* thumb = new ThumbLabel(card, [this, idx](const QPoint& global) { _start_drag(idx, global); });
    thumb->setObjectName("thumb");
    thumb->setPixmap(QPixmap::fromImage(img.tk_thumb));
    thumb->setFixedSize(img.tk_thumb.size());
    thumb->setCursor(Qt::SizeAllCursor);
    thumb->setStyleSheet(QString("QLabel { background: %1; }").arg(CARD_BG));
    cl->addSpacing(4);
    cl->addWidget(thumb, 0, Qt::AlignHCenter);
    cl->addSpacing(2);
    if (img.upscaled_path && !img.upscaled_path->empty()) {
        const QString scale = upscale_var.get() ? QString::fromStdString(scale_var.get()) : QString("AI");
        auto* badge = card_label(thumb, " " + scale + " ", arial(7, true), "white", "#2ECC71");
        badge->setObjectName("badge");
        badge->adjustSize();
        badge->move(thumb->width() - badge->width(), 0);
    }

    // Name and remove button.
    auto* info = new QWidget(card);
    info->setStyleSheet(QString("QWidget { background: %1; }").arg(CARD_BG));
    auto* il = new QHBoxLayout(info);
    il->setContentsMargins(4, 0, 4, 0);
    il->setSpacing(0);
    auto* name = card_label(info, shown_name(QFileInfo(QString::fromStdString(img.path)).fileName()), arial(8),
                            "#aaaaaa");
    name->setObjectName("name");
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    il->addWidget(name, 1);
    auto* remove = new QPushButton("\u2715", info);
    remove->setObjectName("remove");
    remove->setFont(arial(8));
    remove->setCursor(Qt::PointingHandCursor);
    remove->setFocusPolicy(Qt::NoFocus);
    remove->setStyleSheet(QString("QPushButton { background: %1; color: #888888; border: none; padding: 0px 2px; }"
                                  "QPushButton:hover, QPushButton:pressed { color: white; }")
                              .arg(CARD_BG));
    il->addWidget(remove);
    // Deferred: the click's own widget goes away with the rebuild.
    connect(remove, &QPushButton::clicked, this, [this, idx] {
        QMetaObject::invokeMethod(this, [this, idx] { _remove_image(idx); }, Qt::QueuedConnection);
    });
    cl->addWidget(info);

    // Warnings against the reference cell: the cell of the same index, else the last.
    bool warned = false;
    if (!cells.empty()) {
        const CellRect& ref = idx < static_cast<int>(cells.size()) ? cells[idx] : cells.back();
        const int cw = ref.w(), ch = ref.h();
        auto add_warning = [&](const QString& text, const QString& color, const char* object_name) {
            auto* w = new WrapLabel(text, 155, Qt::AlignLeft, card);
            w->setObjectName(object_name);
            w->setFont(arial(7));
            w->setStyleSheet(QString("QLabel { color: %1; background: %2; }").arg(color, CARD_BG));
            auto* h = new QHBoxLayout;
            h->setContentsMargins(6, 0, 6, 2);
            h->addWidget(w, 0, Qt::AlignLeft);
            cl->addLayout(h);
            warned = true;
        };
        if (cw > 0 && ch > 0) {
            const double coverage =
                std::min(static_cast<double>(img.orig_w) / cw, static_cast<double>(img.orig_h) / ch);
            if (coverage < 1.0) {
                const int pct = static_cast<int>(coverage * 100);
                const bool upscaled = img.upscaled_path && !img.upscaled_path->empty();
                add_warning(upscaled ? QString("\u26a0 %1% coverage \u2014 image too small for this orientation").arg(pct)
                                     : QString("\u26a0 Low res (%1%) \u2014 upscale recommended").arg(pct),
                            WARN_FG, "warning_lowres");
            }
        }
        const bool cell_portrait = ch > cw;
        const bool photo_portrait = img.orig_h > img.orig_w;
        if (cell_portrait != photo_portrait)
            add_warning(QString("\u2194 %1 photo in %2 cell \u2014 heavy crop")
                            .arg(photo_portrait ? "portrait" : "landscape", cell_portrait ? "portrait" : "landscape"),
                        "#ff7755", "warning_orient");
    }
    if (warned) {
        cl->addSpacing(3);
    } else {
        auto* size = card_label(card, QString("%1 \u00d7 %2 px").arg(img.orig_w).arg(img.orig_h), arial(7), "#666666");
        size->setObjectName("size_line");
        auto* h = new QHBoxLayout;
        h->setContentsMargins(6, 0, 6, 4);
        h->addWidget(size, 0, Qt::AlignLeft);
        cl->addLayout(h);
    }
    return outer;
}

void TessoryV2::_remove_image(int idx) {
    if (idx < 0 || idx >= static_cast<int>(images.size())) return;
    const bool calendar = _mode == "calendar";
    if (calendar) _cal_save_active_page();
    const ImageRemap map = removal_remap(static_cast<int>(images.size()), idx);
    images.erase(images.begin() + idx);

    std::map<int, RgbImage> shifted;
    for (auto& [i, preview] : _preview_pil) {
        if (i < idx)
            shifted.emplace(i, std::move(preview));
        else if (i > idx)
            shifted.emplace(i - 1, std::move(preview));
    }
    _preview_pil = std::move(shifted);
    _preview_cache.clear();

    // One rule for every reference: the live page, the calendar pages, the stashed
    // poster page, and the history, so that no undo step names a photo that is gone.
    PageState live = _current_page();
    remap_page(live, map);
    _set_current_page(live);
    for (PageState& page : _cal_pages) remap_page(page, map);
    if (_poster_state) remap_page(_poster_state->page, map);
    for (CompositionSnapshot& snap : _undo_stack) remap_page(snap.page, map);
    for (CompositionSnapshot& snap : _redo_stack) remap_page(snap.page, map);

    if (calendar) {
        _cal_load_active_page();
        _cal_strip_photos.assign(13, QPixmap());
        for (QLabel* thumb : _cal_thumb_labels)
            if (thumb) thumb->clear();
    }

    image_count = images.empty() ? 1 : std::min(static_cast<int>(images.size()), 4);
    count_var.set(image_count);
    current_layout_idx = 0;
    _refresh_layouts();
    _refresh_cell_assignments();
    _refresh_tray();
    _draw_canvas();
}

void TessoryV2::_update_tray_scroll() {
    if (!tray_frame) return;
    // The scroll area follows the frame's size; settle it now so the range is current.
    if (tray_frame->layout()) tray_frame->layout()->activate();
    tray_frame->updateGeometry();
}

void TessoryV2::_on_tray_scroll(int delta) {
    if (!_tray_canvas) return;
    const int units = static_cast<int>(std::trunc(-delta / 120.0));
    if (units == 0) return;
    // One unit is a tenth of the visible height, as a canvas scrolls by default.
    const int unit_px = std::max(1, _tray_canvas->viewport()->height() / 10);
    QScrollBar* bar = _tray_canvas->verticalScrollBar();
    bar->setValue(bar->value() + units * unit_px);
}

}  // namespace tessory
