// The image list: loading photos into it and removing one with every reference
// renumbered; the tray shows it.
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "app/tessory.h"
#include "editor/canvas_widget.h"
#include "ui/ui_post.h"

namespace tessory {

namespace {

// HEIC, HEIF and AVIF appear where the installed libvips reads them.
QString image_filter() { return "Image files (" + QString::fromStdString(image_file_patterns()) + ")"; }
// From this many files on, decoding runs on worker threads behind a progress dialog.
constexpr int PARALLEL_LOAD_MIN_FILES = 3;
// A JPEG is checked at 1/8 scale and resampled on its worker, about 3 MB per worker in
// flight; other formats decode in full, with the full decodes in flight bounded by the
// imaging layer. 24 photos of 24 MP load as fast with 8 workers as with 12 on 15 cores.
constexpr int TRAY_LOAD_WORKERS = 8;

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

// An upscaled photo's badge: the scale while AI Upscale is ticked, else "AI". A file
// whose name tells its scale shows that one instead (see _upscale_marks).
QString upscaled_badge(bool upscale_on, const std::string& scale) {
    if (!upscale_on || scale.empty() || scale == "Auto") return QString("AI");
    return QString::fromStdString(scale);
}

}  // namespace

void TessoryV2::_select_images() {
    const QStringList files = prompter->open_file_names(root, "Select Images", {image_filter()}, QString());
    _load_images(files);
}

void TessoryV2::_drop_files(const QStringList& files, const QPoint& global_pos) {
    for (const QString& f : files)
        if (f.endsWith(".tsr", Qt::CaseInsensitive)) {
            // A project replaces the page: the first one dropped is opened, the rest ignored.
            _open_project_path(f);
            return;
        }
    const size_t before = images.size();
    _load_images(files);
    if (images.size() == before) return;
    // The first photo that came in goes where it was dropped, as a tray drag would put it;
    // the others wait in the tray.
    const QPoint on_canvas = canvas ? canvas->mapFromGlobal(global_pos) : QPoint(-1, -1);
    if (!canvas || !canvas->rect().contains(on_canvas)) return;
    _start_drag(static_cast<int>(before), global_pos);
    _on_drag_release(global_pos);
}

void TessoryV2::_load_images(const QStringList& files) {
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
    // With no photos there are no cards to measure against the cells.
    tray_->refresh(images, images.empty() ? std::vector<CellRect>() : _current_cells(),
                   upscaled_badge(upscale_var.get(), scale_var.get()), _upscale_marks());
    // The cards are made anew: Tab goes through their remove buttons in the tray's
    // place, between "+ Select Images" and the count buttons, not after everything.
    QWidget* prev = _select_images_btn;
    if (!prev || !tray_frame) return;
    for (QPushButton* remove : tray_frame->findChildren<QPushButton*>("remove")) {
        QWidget::setTabOrder(prev, remove);
        prev = remove;
    }
    if (!_count_btns.empty()) QWidget::setTabOrder(prev, _count_btns.front());
}

QWidget* TessoryV2::_build_thumb_widget(int idx, const std::vector<CellRect>& cells) {
    const std::vector<UpscaleMark> marks = _upscale_marks();
    return tray_->build_card(idx, images[idx], cells, upscaled_badge(upscale_var.get(), scale_var.get()),
                             marks[size_t(idx)]);
}

void TessoryV2::_remove_image(int idx) {
    if (idx < 0 || idx >= static_cast<int>(images.size())) return;
    const bool calendar = _mode == "calendar";
    if (calendar) _cal_save_active_page();
    // A calendar page that never showed the photo keeps its count and layout.
    const PageState& shown = composition_.page;
    const bool showed_it =
        std::find(shown.cell_assignments.begin(), shown.cell_assignments.end(), ImageRef(idx)) !=
            shown.cell_assignments.end() ||
        std::any_of(shown.custom_cells.begin(), shown.custom_cells.end(),
                    [idx](const PhotoZone& z) { return z.assignment == ImageRef(idx); });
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
    for (auto* stack : {&_undo_stack, &_redo_stack})
        for (CompositionSnapshot& snap : *stack) {
            remap_page(snap.page, map);
            if (!snap.calendar) continue;
            for (PageState& page : snap.calendar->pages) remap_page(page, map);
            if (snap.calendar->poster_page) remap_page(*snap.calendar->poster_page, map);
        }

    if (calendar) _cal_load_active_page();

    if (!calendar || showed_it) {
        image_count = images.empty() ? 1 : std::min(static_cast<int>(images.size()), 4);
        count_var.set(image_count);
        current_layout_idx = 0;
    }
    _refresh_layouts();
    _refresh_cell_assignments();
    _refresh_tray();
    _update_scale_recommendation();
    _draw_canvas();
    // Every page's references moved down: each thumbnail is drawn again from its page.
    if (calendar) _refresh_cal_strip();
}

void TessoryV2::_update_tray_scroll() { tray_->update_scroll(); }

void TessoryV2::_on_tray_scroll(int delta) { tray_->scroll(delta); }

}  // namespace tessory
