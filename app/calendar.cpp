// Calendar mode: thirteen stored pages swapped in and out of the live composition,
// the page strip under the canvas, and the calendar generation job.
#include "app/tessory.h"

#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <functional>

#include "ui/job_ui.h"
#include "ui/run_job.h"

namespace tessory {

namespace {

constexpr const char* STRIP_BG = "#1a1a1a";
constexpr const char* SLOT_BG = "#2a2a2a";
constexpr const char* SLOT_ACTIVE_BG = "#0C447C";
constexpr const char* THUMB_BG = "#444444";
constexpr const char* THUMB_ACTIVE_BG = "#333333";
constexpr const char* NAME_FG = "#aaaaaa";
constexpr const char* EMPTY_THUMB_CELL = "#555555";

// Forwards one kind of event of the widgets it watches to a callback; the callback
// says whether the event is consumed.
class EventHook : public QObject {
public:
    EventHook(QObject* parent, QEvent::Type type, std::function<bool(QEvent*)> fn)
        : QObject(parent), type_(type), fn_(std::move(fn)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == type_ && fn_(event)) return true;
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type type_;
    std::function<bool(QEvent*)> fn_;
};

QString mode_button_style(bool current) {
    const QString bg = current ? "#0C447C" : "#444444";
    const QString fg = current ? "#ffffff" : "#888888";
    return QString("QPushButton { background: %1; color: %2; border: none; padding: 3px 9px; }"
                   "QPushButton:disabled { background: %1; color: %2; }")
        .arg(bg, fg);
}

}  // namespace

// ---- Storing and loading pages -------------------------------------------------------

void TessoryV2::_cal_save_active_page() { calendar_.store_active(_current_page()); }

void TessoryV2::_cal_load_active_page() {
    const std::optional<PageState> page = calendar_.active_page();
    if (!page) return;
    PageApply how;
    how.repaint = false;  // the caller repaints once the strip is in line too
    _apply_page(size_var.get(), *page, how);
}

void TessoryV2::_cal_resize_all_pages_for_new_size() { calendar_.resize_all_pages(size_var.get()); }

// ---- Switching -------------------------------------------------------------------------

void TessoryV2::_switch_cal_page(int idx) {
    const int before = _cal_active;
    if (!calendar_.switch_to(idx, _current_page())) return;
    _update_cal_strip_thumb(before);
    _cal_load_active_page();
    _update_cal_strip_highlight();
    _preview_cache.clear();
    _refresh_tray();
    _draw_canvas();
}

void TessoryV2::_switch_mode(const std::string& mode) {
    if (mode == _mode || (mode != "poster" && mode != "calendar")) return;
    undo_.clear();
    _update_undo_redo_buttons();
    const bool to_calendar = mode == "calendar";
    if (to_calendar) {
        _poster_state = _snapshot_composition();
        _mode = mode;
        _cal_load_active_page();
        if (cal_strip_outer) cal_strip_outer->show();
        for (int i = 0; i < static_cast<int>(_cal_pages.size()); ++i) _update_cal_strip_thumb(i);
        _update_cal_strip_highlight();
    } else {
        _cal_save_active_page();
        _mode = mode;
        if (cal_strip_outer) cal_strip_outer->hide();
        if (_poster_state) {
            PageApply how;
            how.repaint = false;  // repainted below with the mode buttons
            _apply_page(_poster_state->size, CalendarBook::normalised(_poster_state->page), how);
        } else {
            _refresh_layouts();
        }
    }
    if (_mode_poster_btn) _mode_poster_btn->setStyleSheet(mode_button_style(!to_calendar));
    if (_mode_cal_btn) _mode_cal_btn->setStyleSheet(mode_button_style(to_calendar));
    // The tray's per-photo warnings follow the cells of the page now shown.
    _refresh_tray();
    _preview_cache.clear();
    _draw_canvas();
}

// ---- The strip ---------------------------------------------------------------------------

void TessoryV2::_build_cal_strip() {
    if (!cal_strip_outer) return;
    auto* outer = new QVBoxLayout(cal_strip_outer);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    _cal_strip_canvas = new QScrollArea(cal_strip_outer);
    _cal_strip_canvas->setObjectName("cal_strip_canvas");
    _cal_strip_canvas->setFrameShape(QFrame::NoFrame);
    _cal_strip_canvas->setFocusPolicy(Qt::NoFocus);
    _cal_strip_canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _cal_strip_canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _cal_strip_canvas->setWidgetResizable(false);
    _cal_strip_canvas->setStyleSheet(QString("QScrollArea, #cal_strip_inner { background: %1; }").arg(STRIP_BG));
    _cal_strip_canvas->viewport()->setStyleSheet(QString("background: %1;").arg(STRIP_BG));
    outer->addWidget(_cal_strip_canvas);

    auto* inner = new QWidget;
    inner->setObjectName("cal_strip_inner");
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(3, 4, 3, 4);
    row->setSpacing(6);
    // The inner frame always has the size of its slots: that is the scrolled extent.
    row->setSizeConstraint(QLayout::SetFixedSize);

    _cal_slot_frames.clear();
    _cal_thumb_labels.clear();
    _cal_name_labels.clear();
    for (int i = 0; i < static_cast<int>(CALENDAR_LABELS.size()); ++i) {
        auto* slot = new QFrame(inner);
        slot->setObjectName(QString("cal_slot_%1").arg(i));
        slot->setCursor(Qt::PointingHandCursor);
        // The slot's own 2 px inside; the thumbnail 2 more at its sides and top, the name
        // 1 above and 2 below.
        auto* col = new QVBoxLayout(slot);
        col->setContentsMargins(2, 2, 2, 2);
        col->setSpacing(0);

        auto* thumb = new QLabel(slot);
        thumb->setObjectName(QString("cal_thumb_%1").arg(i));
        thumb->setAlignment(Qt::AlignCenter);
        auto* thumb_row = new QHBoxLayout;
        thumb_row->setContentsMargins(2, 2, 2, 0);
        thumb_row->addWidget(thumb, 0, Qt::AlignHCenter);
        col->addLayout(thumb_row);

        auto* name = new QLabel(QString::fromUtf8(CALENDAR_LABELS[static_cast<size_t>(i)]), slot);
        name->setObjectName(QString("cal_name_%1").arg(i));
        name->setFont(QFont("Arial", 7));
        name->setAlignment(Qt::AlignCenter);
        name->setContentsMargins(0, 1, 0, 2);
        col->addWidget(name, 0, Qt::AlignHCenter);

        auto* click = new EventHook(slot, QEvent::MouseButtonPress, [this, i](QEvent* e) {
            if (static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton) return false;
            _switch_cal_page(i);
            return true;
        });
        for (QWidget* w : {static_cast<QWidget*>(slot), static_cast<QWidget*>(thumb),
                           static_cast<QWidget*>(name)})
            w->installEventFilter(click);

        row->addWidget(slot);
        _cal_slot_frames.push_back(slot);
        _cal_thumb_labels.push_back(thumb);
        _cal_name_labels.push_back(name);
    }
    _cal_strip_canvas->setWidget(inner);

    auto* wheel = new EventHook(_cal_strip_canvas, QEvent::Wheel, [this](QEvent* e) {
        _on_cal_strip_hscroll(static_cast<QWheelEvent*>(e)->angleDelta().y());
        return true;
    });
    _cal_strip_canvas->viewport()->installEventFilter(wheel);
    _cal_strip_canvas->installEventFilter(wheel);
    for (QFrame* slot : _cal_slot_frames) slot->installEventFilter(wheel);
    for (QLabel* l : _cal_thumb_labels) l->installEventFilter(wheel);
    for (QLabel* l : _cal_name_labels) l->installEventFilter(wheel);
    inner->installEventFilter(wheel);

    if (_cal_strip_photos.size() != CALENDAR_LABELS.size()) _cal_strip_photos.assign(CALENDAR_LABELS.size(), QPixmap());
    _update_cal_strip_highlight();
}

void TessoryV2::_on_cal_strip_hscroll(int delta) {
    if (!_cal_strip_canvas) return;
    // One unit per notch; a unit is a tenth of the visible width, as for a plain canvas.
    const int units = static_cast<int>(std::trunc(-delta / 120.0));
    if (units == 0) return;
    const int unit_px = std::max(1, _cal_strip_canvas->viewport()->width() / 10);
    QScrollBar* bar = _cal_strip_canvas->horizontalScrollBar();
    bar->setValue(bar->value() + units * unit_px);
}

void TessoryV2::_update_cal_strip_highlight() {
    for (size_t i = 0; i < _cal_slot_frames.size(); ++i) {
        const bool active = static_cast<int>(i) == _cal_active;
        const char* bg = active ? SLOT_ACTIVE_BG : SLOT_BG;
        _cal_slot_frames[i]->setStyleSheet(QString("#cal_slot_%1 { background: %2; }").arg(i).arg(bg));
        _cal_name_labels[i]->setStyleSheet(
            QString("background: %1; color: %2;").arg(bg, active ? "#ffffff" : NAME_FG));
        _cal_thumb_labels[i]->setStyleSheet(
            QString("background: %1;").arg(active ? THUMB_ACTIVE_BG : THUMB_BG));
    }
}

RgbImage TessoryV2::_render_strip_thumb(int page_idx) {
    const PageState& page = _cal_pages.at(static_cast<size_t>(page_idx));
    int W = 0, H = 0;
    _page_size(W, H);
    const int tw = std::max(1, static_cast<int>(CAL_THUMB_H * static_cast<long long>(W) / H));
    const int th = CAL_THUMB_H;

    Rgb bg{255, 255, 255};
    parse_hex_color(page.divider_color.empty() ? std::string("#ffffff") : page.divider_color, bg);
    RgbImage thumb = make_filled(tw, th, bg);
    Rgb empty_fill;
    parse_hex_color(EMPTY_THUMB_CELL, empty_fill);

    const auto cells = layout_cells(size_var.get(), page.image_count, page.layout_idx,
                                    clamp_divider_width(page.divider_width_px), W, H);
    // Scaled in whole numbers: with a real factor, 2480 x (39 / 2480) comes out just under
    // 39 and a full-page cell would miss the last column.
    const auto scale_x = [&](long long v) { return static_cast<int>(v * tw / W); };
    const auto scale_y = [&](long long v) { return static_cast<int>(v * th / H); };
    for (size_t i = 0; i < cells.size(); ++i) {
        const CellRect& c = cells[i];
        const int x0 = scale_x(c.x());
        const int y0 = scale_y(c.y());
        const int x1 = std::max(x0 + 1, scale_x(c.x() + c.w()));
        const int y1 = std::max(y0 + 1, scale_y(c.y() + c.h()));
        const ImageRef ref = i < page.cell_assignments.size() ? page.cell_assignments[i] : std::nullopt;
        if (!ref || *ref < 0 || *ref >= static_cast<int>(images.size())) {
            fill_rect(thumb, x0, y0, x1, y1, empty_fill);
            continue;
        }
        try {
            const RgbImage* preview = _get_preview_pil(*ref);
            if (!preview || preview->empty()) continue;
            const CellState st = i < page.cell_states.size() ? page.cell_states[i] : CellState{};
            // Always the fill framing, whatever the cell's mode: the strip shows pages at a
            // glance, the letterbox would be a few grey pixels.
            const auto box =
                fill_crop_box(preview->width, preview->height, c.w(), c.h(), st.zoom, st.pan_x, st.pan_y);
            paste(thumb, resize_region_lanczos(*preview, box[0], box[1], box[2], box[3], x1 - x0, y1 - y0), x0,
                  y0);
        } catch (const std::exception&) {
            // That cell keeps the background.
        }
    }
    return thumb;
}

void TessoryV2::_update_cal_strip_thumb(int page_idx) {
    if (page_idx < 0 || page_idx >= static_cast<int>(_cal_pages.size())) return;
    if (static_cast<size_t>(page_idx) >= _cal_thumb_labels.size()) return;
    try {
        const QPixmap pix = QPixmap::fromImage(to_qimage(_render_strip_thumb(page_idx)));
        if (pix.isNull()) return;
        if (_cal_strip_photos.size() < _cal_pages.size()) _cal_strip_photos.resize(_cal_pages.size());
        _cal_strip_photos[static_cast<size_t>(page_idx)] = pix;
        QLabel* label = _cal_thumb_labels[static_cast<size_t>(page_idx)];
        label->setPixmap(pix);
        label->setFixedSize(pix.size());
    } catch (const std::exception&) {
        // The slot keeps what it showed.
    }
}

// ---- Generation ----------------------------------------------------------------------------

void TessoryV2::_generate_calendar() {
    if (_generating) return;
    _cal_save_active_page();

    const std::string name = next_free_name(CALENDARS_DIR, "calendar_", "");
    const std::string folder = join_path(CALENDARS_DIR, name);
    std::error_code ec;
    std::filesystem::create_directories(CALENDARS_DIR, ec);
    const bool created = std::filesystem::create_directory(folder, ec);
    if (!created) {
        const std::string why = ec ? ec.message() : std::string("File exists");
        prompter->error(root, "Calendar generation failed",
                        QString::fromStdString(folder + ": " + why));
        return;
    }

    _set_generate_state(true);
    std::vector<CalendarPageJob> jobs;
    jobs.reserve(_cal_pages.size());
    for (size_t i = 0; i < _cal_pages.size(); ++i) {
        CalendarPageJob job;
        job.label = CALENDAR_LABELS[i];
        job.page_idx = static_cast<int>(i);
        job.page = _page_description(CalendarBook::normalised(_cal_pages[i]), true);
        job.has_photo = page_has_valid_photo(job.page);
        jobs.push_back(std::move(job));
    }
    run_job(
        this, {prompter, root, "Calendar generation failed", [this](const QString&) { _set_generate_state(false); }},
        [jobs = std::move(jobs), folder](const JobLink&) { return render_calendar_pages(jobs, folder); },
        [this, folder](const CalendarResult& result) {
            QStringList saved, errors;
            for (const auto& s : result.saved) saved << QString::fromStdString(s);
            for (const auto& e : result.errors) errors << QString::fromStdString(e);
            _on_calendar_done(saved, errors, QString::fromStdString(folder));
        });
}

void TessoryV2::_on_calendar_done(const QStringList& saved, const QStringList& errors, const QString& folder) {
    _set_generate_state(false);
    QString text = QString::fromUtf8("\u2713 %1 page(s) saved to:\n%2").arg(saved.size()).arg(folder);
    if (!errors.isEmpty())
        text += QString::fromUtf8("\n\n\u26a0 %1 error(s):\n").arg(errors.size()) + errors.join("\n");
    offer_to_open_folder(*prompter, root, "Calendar saved!", text, folder);
}

}  // namespace tessory
