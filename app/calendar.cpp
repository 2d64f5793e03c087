// Calendar mode: thirteen stored pages swapped in and out of the live composition,
// the page strip under the canvas, and the calendar generation job.
#include "app/tessory.h"

#include <QFrame>
#include <QLocale>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>
#include <string>

#include "output/page_description.h"
#include "persist/ics_import.h"
#include "persist/json_io.h"
#include "persist/project.h"
#include "ui/job_ui.h"
#include "ui/run_job.h"

namespace tessory {

namespace {

// Keeps one live composition in step with the stored calendar pages: leaving a page stores the
// composition in its slot, entering one applies the slot to the composition. Changes to the
// settings pass through _change_calendar_settings, which takes the undo step and brings grid,
// cells, canvas and strip in line. Thumbnails are drawn from the stored slots, not from the live
// composition, so a page has to be stored before its thumbnail is updated. Generation describes
// the pages first, then renders them in a job that works from those descriptions alone.
constexpr const char* EMPTY_THUMB_CELL = "#555555";

}  // namespace

// ---- Storing and loading pages -------------------------------------------------------

void TessoryV2::_cal_save_active_page() { calendar_.store_active(_current_page()); }

// Does nothing when the book has no active page. The page is applied under the size in use, since
// the calendar's pages share one size, and the caller still has to refresh the tray and draw the
// canvas.
void TessoryV2::_cal_load_active_page() {
    const std::optional<PageState> page = calendar_.active_page();
    if (!page) return;
    PageApply how;
    how.repaint = false;  // the caller repaints once the strip is in line too
    _apply_page(size_var.get(), *page, how);
}

// The new size is read from size_var, so that has to be set before this is called.
void TessoryV2::_cal_resize_all_pages_for_new_size() { calendar_.resize_all_pages(size_var.get()); }

// Sets mode, strip and ribbon directly. Going through _switch_mode would stash the live
// composition over the poster page that came with the project. No page is applied and nothing is
// painted here.
void TessoryV2::_adopt_loaded_calendar(const std::string& size, const ProjectCalendar& loaded) {
    calendar_.restore(loaded.state);
    const bool to_calendar = loaded.mode == "calendar";
    if (to_calendar) {
        // Without a stashed poster page the poster starts anew rather than as a copy of a
        // calendar page.
        _poster_state = loaded.poster_page ? *loaded.poster_page : CompositionSnapshot{size, _init_cal_page()};
    } else {
        // In poster mode the live composition is the poster itself, so nothing is set aside. A
        // stash from earlier work must not stay, because _switch_mode applies whatever it finds
        // here on the way back to the poster.
        _poster_state.reset();
    }
    _mode = to_calendar ? "calendar" : "poster";
    _show_cal_strip(to_calendar);
    ribbon_->show_mode(to_calendar);
}

// Cheap to call for the whole strip: a page whose key has not changed is skipped by
// _update_cal_strip_thumb.
void TessoryV2::_refresh_cal_strip() {
    for (int i = 0; i < static_cast<int>(_cal_pages.size()); ++i) _update_cal_strip_thumb(i);
    _update_cal_strip_highlight();
}

// ---- The date grid ---------------------------------------------------------------------

void TessoryV2::_sync_calendar_frame() {
    const CalendarSettings& st = calendar_.settings;
    // Page 0 is the cover and never carries a date grid; pages 1 to 12 are the months.
    const bool month = _mode == "calendar" && _cal_active >= 1 && _cal_active <= 12 && st.grid.style != "none";
    // Set on every call, so that leaving a month with the grid below gives the photos the full
    // height again. If the grid took 0.3 of the page, the photos would get 0.7.
    composition_.photo_height_frac = month && st.grid.style == "below" ? 1.0 - CALENDAR_GRID_BELOW_FRAC : 1.0;
    if (!month) {
        if (!editor_->grid_marks().empty()) editor_->set_grid({}, {}, std::nullopt);
        return;
    }
    int pw = 0, ph = 0;
    _page_size(pw, ph);
    std::optional<std::array<double, 4>> overlay;
    // Only the overlay style passes a rectangle of its own; for the others the optional stays
    // empty.
    if (st.grid.style == "overlay") overlay = st.grid.rect_frac;
    editor_->set_grid(calendar_grid_marks(st, _cal_active, pw, ph), st.grid.font_family, overlay);
}

// The change is made on a copy and compared with the settings in force, so a control that reports
// the value it already shows ends here without an undo step or a repaint.
void TessoryV2::_change_calendar_settings(const std::function<void(CalendarSettings&)>& change) {
    CalendarSettings next = calendar_.settings;
    change(next);
    if (next == calendar_.settings) return;
    // Has to come before the settings are replaced: in calendar mode the snapshot includes them,
    // and a later one would hold the new values.
    _push_undo();
    const int old_year = calendar_.settings.year;
    calendar_.settings = next;
    // The cover's year follows the calendar's while the user has not reworded it.
    if (next.year != old_year) {
        // While the cover is open its latest state is the live composition and the slot may lag
        // behind, so it is read from there and written back there. In every other case the slot is
        // the cover.
        PageState cover = _cal_active == 0 && _mode == "calendar" ? _current_page() : _cal_pages[0];
        // Only a first layer that is exactly the old year is changed. Going from 2025 to 2026,
        // "2025" becomes "2026", while "Our 2025" is the user's own wording and stays.
        if (!cover.text_layers.empty() && cover.text_layers[0].text == std::to_string(old_year)) {
            cover.text_layers[0].text = std::to_string(next.year);
            if (_cal_active == 0 && _mode == "calendar") {
                _set_current_page(cover);
                _sync_text_ui_from_layer();
            } else {
                _cal_pages[0] = cover;
            }
        }
    }
    cal_strip_->show_settings(calendar_.settings);
    // The poster shows neither grid nor strip, so there the stored settings are enough;
    // _switch_mode brings the frame in line when the calendar opens.
    if (_mode != "calendar") return;
    // Goes first because it sets the height left for photos, which a change of grid style alters,
    // before layouts and cells are refreshed.
    _sync_calendar_frame();
    _refresh_layouts();
    _refresh_cell_assignments();
    _refresh_tray();
    _preview_cache.clear();
    _draw_canvas();
    _refresh_cal_strip();
}

void TessoryV2::_import_calendar_dates() {
    const QString path = prompter->open_file_name(root, QString::fromUtf8("Import dates\u2026"),
                                                  {"iCalendar file (*.ics)", "All files (*.*)"}, QString());
    if (path.isEmpty()) return;
    const int year = calendar_.settings.year;
    std::string error;
    // An empty optional means the file could not be read. An empty list is a readable file without
    // dates for this year, and goes on to the message about no new dates.
    const std::optional<std::vector<CalendarEvent>> events = read_ics_events(path.toStdString(), year, &error);
    if (!events) {
        // Nothing of the file is taken.
        prompter->error(root, "Import failed", QString::fromStdString(load_error_text(path.toStdString(), error)));
        return;
    }
    const std::vector<CalendarEvent> merged = merge_events(calendar_.settings.events, *events);
    // The growth of the merged list is the number of new dates: 12 marked before and 15 after
    // gives 3. A file imported twice thus reports nothing new if the merge drops its repeats.
    const int added = static_cast<int>(merged.size() - calendar_.settings.events.size());
    prompter->info(root, "Dates imported",
                   added > 0 ? QString("%1 date(s) of %2 marked in the calendar.").arg(added).arg(year)
                             : QString("The file holds no new dates for %1.").arg(year));
    // Going through the common path makes the whole import one undo step. Capturing merged by
    // reference is fine because the change runs before the call returns.
    if (added > 0) _change_calendar_settings([&merged](CalendarSettings& s) { s.events = merged; });
}

// Of the plain description only the images are used; the rest of the page is described afresh from
// the page, the calendar settings and the page index.
PageDescription TessoryV2::_calendar_page_description(int idx, const PageState& page) const {
    const PageDescription plain = _page_description(page, true);
    return describe_calendar_page(size_var.get(), page, plain.images, calendar_.settings, idx);
}

// ---- Switching -------------------------------------------------------------------------

void TessoryV2::_switch_cal_page(int idx) {
    // Kept now because switch_to moves _cal_active, and the thumbnail of the page being left is
    // updated afterwards.
    const int before = _cal_active;
    if (!calendar_.switch_to(idx, _current_page())) return;
    // Comes after switch_to, which is handed the live page to store: the thumbnail is drawn from
    // the slot and would otherwise miss the last edits.
    _update_cal_strip_thumb(before);
    _cal_load_active_page();
    _update_cal_strip_highlight();
    // The rendered cells are keyed by photo and size, so they serve every page.
    _refresh_tray();
    _draw_canvas();
}

void TessoryV2::_switch_mode(const std::string& mode) {
    if (mode == _mode || (mode != "poster" && mode != "calendar")) return;
    const bool to_calendar = mode == "calendar";
    if (to_calendar) {
        // Taken while _mode still says poster, so the snapshot carries no calendar state, and
        // before loading the active page overwrites the live composition.
        _poster_state = _snapshot_composition();
        _mode = mode;
        // A new calendar's cover carries its year, as a text layer the user can reword.
        if (CalendarBook::normalised(_cal_pages[0]) == CalendarBook::normalised(_init_cal_page()))
            _cal_pages[0].text_layers = {_init_text_layer(std::to_string(calendar_.settings.year), {0.5, 0.12}, 300)};
        _cal_load_active_page();
        _show_cal_strip(true);
        for (int i = 0; i < static_cast<int>(_cal_pages.size()); ++i) _update_cal_strip_thumb(i);
        _update_cal_strip_highlight();
    } else {
        // The live composition is still the calendar page here. It has to be stored before the
        // poster is applied over it, or the edits since the last store are lost.
        _cal_save_active_page();
        _mode = mode;
        _show_cal_strip(false);
        if (_poster_state) {
            PageApply how;
            how.repaint = false;  // repainted below with the mode buttons
            _apply_page(_poster_state->size, CalendarBook::normalised(_poster_state->page), how);
        } else {
            // With no poster set aside the live page stays as it is and only the layout choices
            // are renewed.
            _refresh_layouts();
        }
    }
    ribbon_->show_mode(to_calendar);
    // When no poster was set aside, _apply_page has not run, and without this call the grid of the
    // month just left would stay on the canvas.
    _sync_calendar_frame();
    // The tray's per-photo warnings follow the cells of the page now shown.
    _refresh_tray();
    _preview_cache.clear();
    _draw_canvas();
}

// ---- The strip ---------------------------------------------------------------------------

void TessoryV2::_build_cal_strip() {
    if (!cal_strip_outer) return;
    QStringList names;
    for (const char* label : CALENDAR_LABELS) names << QString::fromUtf8(label);
    cal_strip_->build(cal_strip_outer, names);
    connect(cal_strip_, &CalendarStrip::pageChosen, this, &TessoryV2::_switch_cal_page);
    // Assigned only when the count is wrong, since assign replaces every picture with an empty
    // one.
    if (_cal_strip_photos.size() != CALENDAR_LABELS.size()) _cal_strip_photos.assign(CALENDAR_LABELS.size(), QPixmap());
    _update_cal_strip_highlight();
}

namespace {

// A tray picture as pixels (it is RGB888 when made by the decoder).
RgbImage rgb_from(const QImage& q) {
    const QImage img = q.format() == QImage::Format_RGB888 ? q : q.convertToFormat(QImage::Format_RGB888);
    RgbImage out(img.width(), img.height());
    // Copied row by row because QImage pads each line to a multiple of four bytes: 39 pixels take
    // 117 bytes in a line of 120, so one copy of the whole block would shear the picture.
    for (int y = 0; y < img.height(); ++y)
        std::copy_n(img.constScanLine(y), static_cast<size_t>(img.width()) * 3, out.at(0, y));
    return out;
}

}  // namespace

QWidget* TessoryV2::_build_cal_settings_bar() {
    QFrame* bar = cal_strip_->build_settings_bar(right_pane, QString::fromStdString(calendar_.settings.locale));
    bar->hide();
    // The controls are filled before their signals are connected, so setting them up cannot count
    // as a change by the user.
    cal_strip_->show_settings(calendar_.settings);
    using S = CalendarSettings;
    // Each control changes one field through _change_calendar_settings, so they all share its undo
    // step, its check for no change and its refresh.
    connect(cal_strip_, &CalendarStrip::yearChosen, this,
            [this](int y) { _change_calendar_settings([y](S& s) { s.year = y; }); });
    connect(cal_strip_, &CalendarStrip::firstWeekdayChosen, this,
            [this](int d) { _change_calendar_settings([d](S& s) { s.first_weekday = d; }); });
    connect(cal_strip_, &CalendarStrip::gridStyleChosen, this, [this](const QString& style) {
        _change_calendar_settings([style](S& s) { s.grid.style = style.toStdString(); });
    });
    connect(cal_strip_, &CalendarStrip::localeChosen, this, [this](const QString& name) {
        _change_calendar_settings([name](S& s) { s.locale = name.toStdString(); });
    });
    connect(cal_strip_, &CalendarStrip::weekNumbersChosen, this,
            [this](bool on) { _change_calendar_settings([on](S& s) { s.grid.week_numbers = on; }); });
    connect(cal_strip_, &CalendarStrip::importDatesRequested, this, &TessoryV2::_import_calendar_dates);
    return bar;
}

void TessoryV2::_show_cal_strip(bool on) {
    if (cal_strip_outer) cal_strip_outer->setVisible(on);
    if (QFrame* bar = cal_strip_->widgets().settings_bar) bar->setVisible(on);
    if (on) cal_strip_->show_settings(calendar_.settings);
}

// Lays the page out at its full pixel size and scales the cell edges down, so the thumbnail has
// the proportions of the real page. A page index outside the book throws from at().
RgbImage TessoryV2::_render_strip_thumb(int page_idx) {
    const PageState& page = _cal_pages.at(static_cast<size_t>(page_idx));
    int W = 0, H = 0;
    _page_size(W, H);
    // A page of 2480 x 3508 gives 56 * 2480 / 3508, cut down to 39 pixels. The lower bound keeps a
    // very narrow page at least one pixel wide.
    const int tw = std::max(1, static_cast<int>(CAL_THUMB_H * static_cast<long long>(W) / H));
    const int th = CAL_THUMB_H;

    Rgb bg{255, 255, 255};
    parse_hex_color(page.divider_color.empty() ? std::string("#ffffff") : page.divider_color, bg);
    // The divider colour fills the whole thumbnail first; what the cells leave uncovered then
    // shows as the dividers.
    RgbImage thumb = make_filled(tw, th, bg);
    Rgb empty_fill;
    parse_hex_color(EMPTY_THUMB_CELL, empty_fill);

    const CalendarGrid& grid = calendar_.settings.grid;
    const bool month = page_idx >= 1 && page_idx <= 12 && grid.style != "none";
    const auto cells = layout_cells(size_var.get(), page.image_count, page.layout_idx,
                                    clamp_divider_width(page.divider_width_px), W,
                                    month ? photo_area_height(grid, H) : H);
    // Scaled in whole numbers: with a real factor, 2480 x (39 / 2480) comes out just under
    // 39 and a full-page cell would miss the last column.
    const auto scale_x = [&](long long v) { return static_cast<int>(v * tw / W); };
    const auto scale_y = [&](long long v) { return static_cast<int>(v * th / H); };
    for (size_t i = 0; i < cells.size(); ++i) {
        const CellRect& c = cells[i];
        const int x0 = scale_x(c.x());
        const int y0 = scale_y(c.y());
        // The right edge is scaled, not the width, so neighbours meet. With 2480 scaled to 39,
        // cells of 0-1240 and 1240-2480 become 0-19 and 19-39; scaled widths of 19 and 19 would
        // leave a column bare. The extra pixel keeps a tiny cell from having no width.
        const int x1 = std::max(x0 + 1, scale_x(c.x() + c.w()));
        const int y1 = std::max(y0 + 1, scale_y(c.y() + c.h()));
        const ImageRef ref = i < page.cell_assignments.size() ? page.cell_assignments[i] : std::nullopt;
        // The assignment list may be shorter than the cells, and an index may lie outside the
        // photo list; both are drawn as an empty cell.
        if (!ref || *ref < 0 || *ref >= static_cast<int>(images.size())) {
            fill_rect(thumb, x0, y0, x1, y1, empty_fill);
            continue;
        }
        // The try stands inside the loop, so a photo that fails costs its own cell and not the
        // whole thumbnail.
        try {
            // The tray picture is a hundred times smaller than the preview and already in
            // memory; the preview is read only for a photo that has none.
            const ImageEntry& entry = images[static_cast<size_t>(*ref)];
            const CellState st = i < page.cell_states.size() ? page.cell_states[i] : CellState{};
            // Always the fill framing, whatever the cell's mode: the strip shows pages at a
            // glance, the letterbox would be a few grey pixels.
            if (!entry.tk_thumb.isNull()) {
                const QImage& tray = entry.tk_thumb;
                // Pans are kept in preview pixels.
                int pw = 0, ph = 0;
                preview_size(entry.orig_w, entry.orig_h, PREVIEW_MAX_SIZE, pw, ph);
                // Brings a pan from preview pixels to tray pixels: with a preview 1000 wide and a
                // tray picture 100 wide, k is 0.1 and a pan of 50 becomes 5. preview_size works
                // from the original dimensions, so the preview need not be loaded.
                const double k = pw > 0 ? static_cast<double>(tray.width()) / pw : 1.0;
                const auto box = fill_crop_box(tray.width(), tray.height(), c.w(), c.h(), st.zoom, st.pan_x * k,
                                               st.pan_y * k);
                // A few dozen pixels from a tray picture: Qt's smooth scaling costs microseconds
                // where a library resample costs milliseconds in set-up.
                const QImage part = tray.copy(box[0], box[1], box[2] - box[0], box[3] - box[1])
                                        .scaled(x1 - x0, y1 - y0, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                paste(thumb, rgb_from(part), x0, y0);
                continue;
            }
            const RgbImage* preview = _get_preview_pil(*ref);
            if (!preview || preview->empty()) continue;
            // The pans are already in this picture's pixels and need no factor.
            const auto box = fill_crop_box(preview->width, preview->height, c.w(), c.h(), st.zoom, st.pan_x, st.pan_y);
            paste(thumb, resize_region_lanczos(*preview, box[0], box[1], box[2], box[3], x1 - x0, y1 - y0), x0, y0);
        } catch (const std::exception&) {
            // That cell keeps the background.
        }
    }
    // Only the style below gets a block; an overlay grid is left out of the thumbnail.
    if (month && grid.style == "below") {
        // The date grid as a pale block: at this size its digits would be noise.
        const auto box = month_grid_box(grid, W, H);
        Rgb pale{0xe4, 0xe4, 0xe4};
        fill_rect(thumb, scale_x(box[0]), scale_y(box[1]), std::max(scale_x(box[0]) + 1, scale_x(box[0] + box[2])),
                  std::max(scale_y(box[1]) + 1, scale_y(box[1] + box[3])), pale);
    }
    return thumb;
}

std::string TessoryV2::_strip_thumb_key(int page_idx) const {
    // Everything the thumbnail is drawn from: the page, the paper, and the photos it names.
    const PageState& page = _cal_pages.at(static_cast<size_t>(page_idx));
    std::string key = size_var.get();
    const CalendarGrid& grid = calendar_.settings.grid;
    // Style and rectangle are the grid settings the drawing depends on. Year, events and language
    // are left out because the thumbnail shows no digits, so changing them redraws no month.
    key += ' ' + grid.style + ' ' + std::to_string(grid.rect_frac[0]) + ' ' + std::to_string(grid.rect_frac[1]) + ' ' +
           std::to_string(grid.rect_frac[2]) + ' ' + std::to_string(grid.rect_frac[3]);
    key += page_to_json(page).dump();
    for (const ImageRef& ref : page.cell_assignments)
        if (ref && *ref >= 0 && *ref < static_cast<int>(images.size())) {
            // The page names photos by index, and an index can come to mean another photo, so the
            // path goes in as well. The cache key changes with the tray picture, so a thumbnail is
            // redrawn when that picture arrives or is replaced.
            const ImageEntry& e = images[static_cast<size_t>(*ref)];
            key += '\n' + e.source_path() + ' ' + std::to_string(e.tk_thumb.cacheKey());
        }
    return key;
}

void TessoryV2::_update_cal_strip_thumb(int page_idx) {
    if (page_idx < 0 || page_idx >= static_cast<int>(_cal_pages.size())) return;
    // Until the strip has its labels there is nowhere to show a picture, so nothing is rendered.
    if (static_cast<size_t>(page_idx) >= _cal_thumb_labels.size()) return;
    if (_cal_thumb_keys.size() < _cal_pages.size()) _cal_thumb_keys.resize(_cal_pages.size());
    std::string key = _strip_thumb_key(page_idx);
    // A repaint that changed nothing on the page leaves its thumbnail as it is.
    if (_cal_thumb_keys[static_cast<size_t>(page_idx)] == key) return;
    try {
        const QPixmap pix = QPixmap::fromImage(to_qimage(_render_strip_thumb(page_idx)));
        if (pix.isNull()) return;
        if (_cal_strip_photos.size() < _cal_pages.size()) _cal_strip_photos.resize(_cal_pages.size());
        _cal_strip_photos[static_cast<size_t>(page_idx)] = pix;
        cal_strip_->set_thumb(page_idx, pix);
        // Stored last: after a null picture or an exception the old key stays, and the next update
        // tries again.
        _cal_thumb_keys[static_cast<size_t>(page_idx)] = std::move(key);
    } catch (const std::exception&) {
        // The slot keeps what it showed.
    }
}

// ---- Generation ----------------------------------------------------------------------------

void TessoryV2::_generate_calendar() {
    if (_generating) return;
    _cal_save_active_page();
    std::vector<CalendarPageJob> jobs = _calendar_jobs();
    if (std::none_of(jobs.begin(), jobs.end(), [](const CalendarPageJob& j) { return j.has_photo; })) {
        // Nothing would be written: no folder is made for it.
        prompter->warning(root, "Empty calendar", "No calendar page holds a photo yet. Drop photos onto its pages first.");
        return;
    }

    const std::string name = next_free_name(CALENDARS_DIR, "calendar_", "");
    const std::string folder = join_path(CALENDARS_DIR, name);
    std::error_code ec;
    std::filesystem::create_directories(CALENDARS_DIR, ec);
    // create_directory returns false without an error code when the folder is already there, hence
    // the fallback text. A folder that appeared after the name was picked is thus not written
    // into. A failure to make the parent shows up here too.
    const bool created = std::filesystem::create_directory(folder, ec);
    if (!created) {
        const std::string why = ec ? ec.message() : std::string("File exists");
        prompter->error(root, "Calendar generation failed",
                        QString::fromStdString(folder + ": " + why));
        return;
    }

    // Switched off again on both ways out, in the failure callback and in _on_calendar_done.
    _set_generate_state(true);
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

// Returns one job for every page in book order, empty ones included; has_photo tells them apart.
std::vector<CalendarPageJob> TessoryV2::_calendar_jobs() const {
    std::vector<CalendarPageJob> jobs;
    jobs.reserve(_cal_pages.size());
    for (size_t i = 0; i < _cal_pages.size(); ++i) {
        CalendarPageJob job;
        job.label = CALENDAR_LABELS[i];
        job.page_idx = static_cast<int>(i);
        // The active page comes from the live composition, so edits not yet stored are included.
        // The expression yields a temporary copy, which the const reference keeps alive for this
        // pass of the loop.
        const PageState& page = static_cast<int>(i) == _cal_active && _mode == "calendar" ? _current_page() : _cal_pages[i];
        job.page = _calendar_page_description(static_cast<int>(i), CalendarBook::normalised(page));
        job.has_photo = page_has_valid_photo(job.page);
        jobs.push_back(std::move(job));
    }
    return jobs;
}

void TessoryV2::_on_calendar_done(const QStringList& saved, const QStringList& errors, const QString& folder) {
    _set_generate_state(false);
    // The folder is filled in last, so a percent sign and digit in its name cannot be taken for a
    // placeholder.
    QString text = QString::fromUtf8("\u2713 %1 page(s) saved to:\n%2").arg(saved.size()).arg(folder);
    if (!errors.isEmpty())
        text += QString::fromUtf8("\n\n\u26a0 %1 error(s):\n").arg(errors.size()) + errors.join("\n");
    offer_to_open_folder(*prompter, root, "Calendar saved!", text, folder);
}

}  // namespace tessory
