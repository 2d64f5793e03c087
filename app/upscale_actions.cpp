// Upscaling on the application object: which engines exist, the Topaz hint, the job and
// the scale recommendation; the upscale panel and the sidebar show them.
#include "app/tessory.h"

#include "ui/style.h"

#include <QFileInfo>
#include <QLabel>
#include "ui/run_job.h"
#include "upscale/compare_view.h"
#include "upscale/topaz.h"
#include "upscale/upscale_job.h"

namespace tessory {

namespace {
// Hands every report of the worker to the UI thread; reports that arrive after the
// window is gone go nowhere.
class PostingObserver : public UpscaleObserver {
public:
    // Runs on the worker. The job is kept by reference, so the UpscaleJob passed in must outlive
    // the observer; _start_upscale gives it the copy held by the worker's own lambda.
    PostingObserver(const JobLink& link, TessoryV2* app, const UpscaleJob& job) : link_(link), app_(app), job_(job) {}
    void progress(const std::string& text) override {
        // The text becomes an owned QString before posting, because the reference may be gone by
        // the time the UI thread runs the lambda. The other reports do the same.
        link_.to_ui([app = app_, t = qs(text)] { app->_set_upscale_progress(t, UPSCALE_GREY); });
    }
    void error_box(const std::string& title, const std::string& text) override {
        link_.to_ui([app = app_, ti = qs(title), te = qs(text)] { app->prompter->error(app->root, ti, te); });
    }
    void image_upscaled(int position, const std::string& out_path) override {
        // A report without size and thumbnail goes the same way with a default VerifiedPhoto, so
        // the check for a shifted list is made in one place.
        image_verified(position, out_path, VerifiedPhoto{});
    }
    void image_verified(int position, const std::string& out_path, const VerifiedPhoto& photo) override {
        std::string input;
        // Finds the file this position had when the job was built. It is looked up in job_.items,
        // which the worker may read, and not in app->images, which belongs to the UI thread and
        // may have changed since.
        for (const auto& [pos, path] : job_.items)
            if (pos == position) input = path;
        link_.to_ui([app = app_, position, input, p = qs(out_path), photo] {
            // A photo removed (or a project opened) during the job shifts the list: the
            // result must not replace whichever photo now holds that position.
            if (position < 0 || position >= static_cast<int>(app->images.size()) ||
                app->images[position].path != input)
                return;
            app->_on_image_upscaled(position, p, photo);
        });
    }
    void summary_line(const std::string& line) override {
        // Lines gather on the application object and are shown only when _on_upscale_complete
        // joins them, so a line has to be posted before completed().
        link_.to_ui([app = app_, l = qs(line)] { app->_upscale_summary << l; });
    }
    void completed() override {
        link_.to_ui([app = app_] { app->_on_upscale_complete(); });
    }

private:
    JobLink link_;
    TessoryV2* app_;  // only used on the UI thread, while the link's owner lives
    const UpscaleJob& job_;
};
}  // namespace

namespace {

// The recommendation line from the photos as they are now.
void refresh_recommendation_label(TessoryV2& app, UpscalePanel& panel) {
    // Both vectors get one entry per photo in list order, so the same index in each means the same
    // photo.
    std::vector<std::optional<double>> coverages;
    std::vector<bool> upscaled;
    for (int i = 0; i < static_cast<int>(app.images.size()); ++i) {
        coverages.push_back(app._photo_coverage(i));
        // A path that is present but empty counts as not upscaled; the rest of the file applies
        // the same test.
        upscaled.push_back(app.images[size_t(i)].upscaled_path && !app.images[size_t(i)].upscaled_path->empty());
    }
    const ScaleRecommendation r = placed_scale_recommendation(coverages, upscaled);
    switch (r.action) {
    // Keep leaves whatever the panel shows now; only Clear empties it.
    case ScaleRecommendation::Action::Keep:
        return;
    case ScaleRecommendation::Action::Clear:
        panel.clear_recommendation();
        return;
    case ScaleRecommendation::Action::HighEnough:
    case ScaleRecommendation::Action::Recommend:
        // Only a suggestion: the scale stays the user's choice ("Auto" picks per photo).
        panel.set_recommendation(qs(r.label_text), qs(r.label_color));
        return;
    }
}

}  // namespace

// Only whether a path is known matters here, not the path itself; _topaz_status_text and
// _topaz_notice_visible ask in the same way, so the three agree with each other.
std::vector<std::string> TessoryV2::_available_engines() const {
    return available_engines(_topaz_photo_ai_path.has_value(), _topaz_gigapixel_path.has_value());
}

QString TessoryV2::_topaz_status_text() const {
    return qs(topaz_status_text(_topaz_photo_ai_path.has_value(), _topaz_gigapixel_path.has_value()));
}

// The platform is tested first: where _topaz_platform is false the notice stays hidden, whatever
// paths are known.
bool TessoryV2::_topaz_notice_visible() const {
    return _topaz_platform && topaz_hint_visible(_topaz_photo_ai_path.has_value(), _topaz_gigapixel_path.has_value());
}

// Has to be called after a Topaz path changes, as neither widget reads the paths itself.
// _locate_topaz does so; _resolve_topaz_paths leaves it to its caller.
void TessoryV2::_refresh_upscale_ui() {
    upscale_panel_->set_engines(_available_engines(), qs(engine_var.get()));
    sidebar_->set_topaz_notice(_topaz_status_text(), _topaz_notice_visible());
}

void TessoryV2::_set_upscale_progress(const QString& text, const char* color) {
    upscale_panel_->set_progress(text, color);
}

// Coverage is computed afresh from the photo's pixel size, the current cells and the assignments,
// so it changes with the layout and after an upscale or a revert. A value of 1.0 stands for 300
// dpi, as _upscale_marks converts it. An index outside the list gives nullopt.
std::optional<double> TessoryV2::_photo_coverage(int idx) const {
    if (idx < 0 || idx >= static_cast<int>(images.size())) return std::nullopt;
    const ImageEntry& e = images[size_t(idx)];
    return photo_coverage(idx, e.orig_w, e.orig_h, _current_cells(), cell_assignments);
}

// Decides in a fixed order: an upscaled photo is never ticked, then the user's own tick wins, and
// only without one does coverage decide. With no tick set, 0.5 (150 dpi) gives true, 1.0 gives
// false, and no coverage gives false.
bool TessoryV2::_upscale_ticked(int idx) const {
    if (idx < 0 || idx >= static_cast<int>(images.size())) return false;
    const ImageEntry& e = images[size_t(idx)];
    if (e.upscaled_path && !e.upscaled_path->empty()) return false;
    if (e.upscale_tick) return *e.upscale_tick;
    const std::optional<double> c = _photo_coverage(idx);
    return c && *c < 1.0;
}

// Stores an explicit choice, which from then on overrides the coverage rule in both directions. An
// upscaled photo accepts the value but still reports as not ticked.
void TessoryV2::_set_upscale_tick(int idx, bool on) {
    if (idx < 0 || idx >= static_cast<int>(images.size())) return;
    images[size_t(idx)].upscale_tick = on;
}

// Gives one mark per photo, at the photo's own index. The ticks come from _upscale_ticked, the
// same test _start_upscale uses, so the marks show what a run would pick.
std::vector<UpscaleMark> TessoryV2::_upscale_marks() const {
    std::vector<UpscaleMark> marks(images.size());
    const bool shown = upscale_var.get();
    for (int i = 0; i < static_cast<int>(images.size()); ++i) {
        UpscaleMark& m = marks[size_t(i)];
        const std::optional<double> c = _photo_coverage(i);
        m.shown = shown && c.has_value();
        if (c) {
            // The cast drops the fraction: coverage 0.999 gives 299.7 and shows as 299, in line
            // with needs being true, where rounding would show 300.
            m.dpi = static_cast<int>(300.0 * *c);
            m.needs = *c < 1.0;
        }
        m.ticked = _upscale_ticked(i);
        // The scale the file was made at, from its name: "…_4x_upscaled…".
        const ImageEntry& e = images[size_t(i)];
        if (shown && e.upscaled_path) {
            const QString name = QFileInfo(qs(*e.upscaled_path)).fileName();
            // A file name with neither marker leaves the badge as it was constructed.
            if (name.contains("_4x_upscaled")) m.badge = "4\u00d7";
            else if (name.contains("_2x_upscaled")) m.badge = "2\u00d7";
        }
    }
    return marks;
}

// Builds the job on the UI thread from the photos as they are now, then hands a copy to the
// worker. From here until _on_upscale_complete, _upscaling stays true and blocks a second start.
// The one exception is a run with nothing to do, which resets the state itself.
void TessoryV2::_start_upscale() {
    if (_upscaling) return;
    if (images.empty()) {
        prompter->warning(root, "No images", "Load some images first.");
        return;
    }
    _upscaling = true;
    upscale_panel_->set_running(true);
    _set_upscale_progress("Starting\u2026", UPSCALE_GREY);
    // Cleared before the loop below, which already adds the lines for skipped photos; the worker's
    // lines follow them.
    _upscale_summary.clear();

    UpscaleJob job;
    job.engine = engine_var.get();
    // "2×" or "4×" is the user's choice for every photo; "Auto" picks per photo.
    const std::string chosen = QString::fromStdString(scale_var.get()).remove(QChar(0x00d7)).toStdString();
    const bool auto_scale = chosen != "2" && chosen != "4";
    job.scale = auto_scale ? "2" : chosen;
    bool any_open = false;
    for (int i = 0; i < static_cast<int>(images.size()); ++i) {
        const ImageEntry& e = images[i];
        const bool upscaled = e.upscaled_path && !e.upscaled_path->empty();
        // Collected ahead of both continue statements, so the list also names the photos this run
        // skips, with their upscaled files.
        job.paths_in_use.push_back(e.path);
        if (e.upscaled_path) job.paths_in_use.push_back(*e.upscaled_path);
        if (upscaled) continue;
        any_open = true;
        const std::optional<double> c = _photo_coverage(i);
        const QString name = QFileInfo(qs(e.path)).fileName();
        if (!_upscale_ticked(i)) {
            // Enough resolution is given as the reason when coverage is 1.0 or more, for example
            // "already 375 dpi here" at 1.25. Otherwise the photo was unticked by hand or has no
            // coverage.
            if (c && *c >= 1.0)
                _upscale_summary << QString("%1: skipped \u2014 already %2 dpi here").arg(name).arg(int(300.0 * *c));
            else
                _upscale_summary << QString("%1: skipped \u2014 not ticked").arg(name);
            continue;
        }
        // items and scales grow together: entry n of scales belongs to entry n of items. The
        // position stored here is the one image_verified later looks up.
        job.items.emplace_back(i, e.path);
        // A photo ticked by hand may have no coverage; it is passed to needed_scale as 0.0.
        job.scales.push_back(auto_scale ? std::to_string(needed_scale(c.value_or(0.0))) : chosen);
    }
    // No worker starts in this case, so no completed() will come and the running state must be
    // undone here.
    if (job.items.empty()) {
        _upscaling = false;
        upscale_panel_->set_running(false);
        if (!any_open) {
            _upscale_summary.clear();
            _set_upscale_progress("All images already upscaled", UPSCALE_GREEN);
        } else {
            _set_upscale_progress("No photo ticked for upscaling\n" + _upscale_summary.join("\n"), UPSCALE_AMBER);
        }
        return;
    }
    job.topaz_photo_ai_path = _topaz_photo_ai_path;
    job.topaz_gigapixel_path = _topaz_gigapixel_path;
    job.upscale_dir = UPSCALE_DIR;
    job.model_path = REALESRGAN_MODEL_PATH;
    // Shared by the worker's lambda and _upscale_run, so it lives on for the worker after
    // _on_upscale_complete resets the member.
    auto run = std::make_shared<UpscaleRun>();
    // The job and the run share one flag, so setting it through _upscale_run reaches the worker.
    job.cancel = run->cancel;
    _upscale_run = run;
    // Only one job runs at a time, so the session slot has one user. Every failure is
    // reported per photo; the job always ends with completed().
    run_job(
        this, {prompter, root, "Upscale failed", [this](const QString&) { _on_upscale_complete(); }},
        [job, run, slot = _onnx_session, app = this](const JobLink& link) {
            // The destructor marks the end on every way out of the lambda, exceptions included;
            // wait_ended in _confirm_stop_upscale depends on that. Being declared before the
            // observer, it runs after the observer is destroyed.
            struct Ended {
                UpscaleRun& run;
                ~Ended() { run.mark_ended(); }
            } ended{*run};
            PostingObserver observer(link, app, job);
            _run_upscale(job, *slot, observer);
        },
        [] {});
}

// Only asks for the stop. _upscaling stays true until _on_upscale_complete runs, so no new job can
// start while the old one winds down.
void TessoryV2::_cancel_upscale() {
    if (!_upscaling || !_upscale_run) return;
    *_upscale_run->cancel = true;
    upscale_panel_->set_cancelling();
    _set_upscale_progress("Cancelling\u2026", UPSCALE_GREY);
}

// Returns true when closing may go on, at once if no job runs. Only a "no" from the user gives
// false.
bool TessoryV2::_confirm_stop_upscale() {
    if (!_upscaling || !_upscale_run) return true;
    if (!prompter->ask_yes_no(root, "Upscale running",
                              "An upscale is still running. Stop it and close?\n\n"
                              "Photos already upscaled keep their results."))
        return false;
    const std::shared_ptr<UpscaleRun> run = _upscale_run;
    *run->cancel = true;
    // It stops before its next tile (or ends the Topaz program); waiting here means the
    // photo in progress leaves nothing behind when the process goes.
    run->wait_ended(std::chrono::seconds(30));
    return true;
}

// Reads the result back itself before passing it to the overload below. If that fails, the photo
// keeps its current file and the summary gets a line starting with the mark that
// _on_upscale_complete counts as trouble.
void TessoryV2::_on_image_upscaled(int img_idx, const QString& out_path) {
    if (img_idx < 0 || img_idx >= static_cast<int>(images.size())) return;
    VerifiedPhoto photo;
    try {
        photo = verify_and_thumbnail(out_path.toStdString());
    } catch (const std::exception& e) {
        // A file the program cannot read back would make the photo vanish from its cell.
        _upscale_summary << QString("\u2715 %1: failed \u2014 the result cannot be read back: %2")
                                .arg(QFileInfo(out_path).fileName(), QString::fromUtf8(e.what()));
        return;
    }
    _on_image_upscaled(img_idx, out_path, photo);
}

void TessoryV2::_on_image_upscaled(int img_idx, const QString& out_path, const VerifiedPhoto& photo) {
    if (img_idx < 0 || img_idx >= static_cast<int>(images.size())) return;
    ImageEntry& e = images[img_idx];
    // Remembers the original on the first upscale only; a later one finds original_path set and
    // keeps it. If the photo already has an upscaled file but no original, path names that
    // upscaled file, so it must not be recorded as the original.
    if (e.original_path.empty() && !(e.upscaled_path && !e.upscaled_path->empty())) e.original_path = e.path;
    e.path = out_path.toStdString();
    e.upscaled_path = out_path.toStdString();
    // Without a positive size the entry keeps its earlier dimensions and thumbnail.
    if (photo.width > 0 && photo.height > 0) {
        e.orig_w = photo.width;
        e.orig_h = photo.height;
        e.tk_thumb = to_qimage(photo.thumbnail);
    }
    // Both stores go by the photo's index and may hold the previous file's picture, so they are
    // emptied before the tray and the canvas are redrawn.
    _evict_image_cache(img_idx);
    _preview_pil.erase(img_idx);
    _refresh_tray();
    if (_scale_recommend_lbl) refresh_recommendation_label(*this, *upscale_panel_);
    _draw_canvas();
}

// Reached through completed() and also through the error callback given to run_job, so the panel
// leaves its running state either way.
void TessoryV2::_on_upscale_complete() {
    _upscaling = false;
    _upscale_run.reset();
    upscale_panel_->set_running(false);
    // Counts every upscaled photo in the list, including those from earlier runs.
    int upscaled = 0;
    for (const ImageEntry& e : images)
        if (e.upscaled_path && !e.upscaled_path->empty()) ++upscaled;
    QString text = qs(upscale_complete_text(upscaled, static_cast<int>(images.size())));
    bool trouble = false;
    // One line that starts with a cross, a warning sign or "Cancelled" turns the whole text amber.
    // Lines for skipped photos start with the file name and leave it green.
    for (const QString& line : _upscale_summary) {
        text += "\n" + line;
        trouble |= line.startsWith(QChar(0x2715)) || line.startsWith(QChar(0x26a0)) || line.startsWith("Cancelled");
    }
    _set_upscale_progress(text, trouble ? UPSCALE_AMBER : UPSCALE_GREEN);
    upscale_panel_->show_open_folder();
    if (_scale_recommend_lbl) refresh_recommendation_label(*this, *upscale_panel_);
}

void TessoryV2::_update_scale_recommendation() {
    if (!_scale_recommend_lbl) return;
    // The photos changed (or the panel opened): the last run's line speaks of others.
    if (!_upscaling) _set_upscale_progress("", UPSCALE_GREY);
    refresh_recommendation_label(*this, *upscale_panel_);
}

void TessoryV2::_open_upscale_comparison(int idx) {
    if (idx < 0 || idx >= static_cast<int>(images.size())) return;
    const ImageEntry& e = images[size_t(idx)];
    // Without an upscaled file there is nothing to compare, so the call ends silently.
    if (!e.upscaled_path || e.upscaled_path->empty()) return;
    if (e.original_path.empty()) {
        // A project names the upscaled file only; its original is not known.
        prompter->info(root, "Compare with the original",
                       "This photo was upscaled before this session; its original file is not known.");
        return;
    }
    // Cropping a large upscaled file decodes much of it: seconds, off the UI thread.
    const std::string original = e.original_path, upscaled = *e.upscaled_path;
    const QString title = "Compare \u2014 " + QFileInfo(qs(e.path)).fileName();
    run_job(
        this, {prompter, root, "Compare with the original", {}},
        [original, upscaled](const JobLink&) { return comparison_crops(original, upscaled, 720, 480); },
        [this, title, upscaled](const ComparisonCrops& crops) {
            // One comparison at a time: an earlier view is closed before the new one opens.
            if (_compare_dialog) _compare_dialog->close();
            auto* dlg = new UpscaleCompareDialog(root, title, crops);
            dlg->setAttribute(Qt::WA_DeleteOnClose);
            // The photo may move in the list while the view is open: follow it by its file.
            connect(dlg, &UpscaleCompareDialog::revertChosen, this, [this, upscaled] {
                for (int i = 0; i < static_cast<int>(images.size()); ++i)
                    if (images[size_t(i)].upscaled_path.value_or("") == upscaled) return _revert_upscale(i);
            });
            _compare_dialog = dlg;
            dlg->open();
        });
}

// Reads the original before changing any field, so a missing or damaged file leaves the photo
// upscaled as it was. A photo without a known original is left alone.
void TessoryV2::_revert_upscale(int idx) {
    if (idx < 0 || idx >= static_cast<int>(images.size())) return;
    ImageEntry& e = images[size_t(idx)];
    if (e.original_path.empty()) return;
    VerifiedPhoto photo;
    try {
        photo = verify_and_thumbnail(e.original_path);
    } catch (const std::exception& ex) {
        prompter->error(root, "Revert to original", QString::fromUtf8(ex.what()));
        return;
    }
    // The upscaled file stays on disk: it may already be in a saved project.
    e.path = e.original_path;
    // Cleared after path has taken its value; a later upscale then records the original again.
    e.original_path.clear();
    e.upscaled_path.reset();
    e.upscale_tick = false;  // chosen against: not picked again by default
    e.orig_w = photo.width;
    e.orig_h = photo.height;
    e.tk_thumb = to_qimage(photo.thumbnail);
    _evict_image_cache(idx);
    _preview_pil.erase(idx);
    _refresh_tray();
    if (_scale_recommend_lbl) refresh_recommendation_label(*this, *upscale_panel_);
    _draw_canvas();
}

void TessoryV2::_resolve_topaz_paths() {
    // The qualified name is needed: inside the member, the plain name would find the member itself
    // and not the free function.
    const TopazPaths found = tessory::_resolve_topaz_paths(_settings);
    _topaz_photo_ai_path = found.photo_ai;
    _topaz_gigapixel_path = found.gigapixel;
}

// The order matters: the path is set for this session first, then saved, then shown. A failed save
// therefore still leaves the engine usable until the program ends; only the confirmation is left
// out.
void TessoryV2::_locate_topaz() {
    const QString path = prompter->open_file_name(root, TOPAZ_LOCATE_TITLE,
                                                  {"Executable (*.exe)", "All files (*.*)"}, QString());
    if (path.isEmpty()) return;
    const TopazProduct* product = classify_topaz_executable(path.toStdString());
    if (!product) {
        prompter->warning(root, TOPAZ_UNRECOGNIZED_TITLE, TOPAZ_UNRECOGNIZED_TEXT);
        return;
    }
    // Compares addresses, so classify_topaz_executable must return the very object
    // topaz_photo_ai() refers to. Any other recognized product is stored as Gigapixel.
    if (product == &topaz_photo_ai()) _topaz_photo_ai_path = path.toStdString();
    else _topaz_gigapixel_path = path.toStdString();
    _settings[product->settings_key] = path.toStdString();
    const bool written = _save_settings(_settings);
    _refresh_upscale_ui();
    if (written) prompter->info(root, TOPAZ_LOCATED_TITLE, qs(topaz_located_text(path.toStdString())));
}

void TessoryV2::_maybe_prompt_topaz_locate() {
    if (!_topaz_platform) return;
    // Both paths must be resolved before this call, since the decision rests on them and on the
    // saved settings.
    if (!should_prompt_topaz_locate({_topaz_photo_ai_path, _topaz_gigapixel_path}, _settings)) return;
    // Recorded before asking, so the question comes once whatever the answer.
    _settings[TOPAZ_PROMPT_DISMISSED_KEY] = true;
    _save_settings(_settings);
    if (prompter->ask_yes_no(root, TOPAZ_PROMPT_TITLE, TOPAZ_PROMPT_TEXT)) _locate_topaz();
}

}  // namespace tessory
