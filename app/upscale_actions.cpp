// Upscaling on the application object: which engines exist, the Topaz hint, the job and
// the scale recommendation; the upscale panel and the sidebar show them.
#include "app/tessory.h"

#include "ui/style.h"
#include "ui/run_job.h"
#include "upscale/topaz.h"
#include "upscale/upscale_job.h"

namespace tessory {

namespace {
// Hands every report of the worker to the UI thread; reports that arrive after the
// window is gone go nowhere.
class PostingObserver : public UpscaleObserver {
public:
    PostingObserver(const JobLink& link, TessoryV2* app, const UpscaleJob& job) : link_(link), app_(app), job_(job) {}
    void progress(const std::string& text) override {
        link_.to_ui([app = app_, t = qs(text)] { app->_set_upscale_progress(t, UPSCALE_GREY); });
    }
    void error_box(const std::string& title, const std::string& text) override {
        link_.to_ui([app = app_, ti = qs(title), te = qs(text)] { app->prompter->error(app->root, ti, te); });
    }
    void image_upscaled(int position, const std::string& out_path) override {
        std::string input;
        for (const auto& [pos, path] : job_.items)
            if (pos == position) input = path;
        link_.to_ui([app = app_, position, input, p = qs(out_path)] {
            // A photo removed (or a project opened) during the job shifts the list: the
            // result must not replace whichever photo now holds that position.
            if (position < 0 || position >= static_cast<int>(app->images.size()) ||
                app->images[position].path != input)
                return;
            app->_on_image_upscaled(position, p);
        });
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

std::vector<std::string> TessoryV2::_available_engines() const {
    return available_engines(_topaz_photo_ai_path.has_value(), _topaz_gigapixel_path.has_value());
}

QString TessoryV2::_topaz_status_text() const {
    return qs(topaz_status_text(_topaz_photo_ai_path.has_value(), _topaz_gigapixel_path.has_value()));
}

bool TessoryV2::_topaz_notice_visible() const {
    return _topaz_platform && topaz_hint_visible(_topaz_photo_ai_path.has_value(), _topaz_gigapixel_path.has_value());
}

void TessoryV2::_refresh_upscale_ui() {
    upscale_panel_->set_engines(_available_engines(), qs(engine_var.get()));
    sidebar_->set_topaz_notice(_topaz_status_text(), _topaz_notice_visible());
}

void TessoryV2::_set_upscale_progress(const QString& text, const char* color) {
    upscale_panel_->set_progress(text, color);
}

void TessoryV2::_start_upscale() {
    if (_upscaling) return;
    if (images.empty()) {
        prompter->warning(root, "No images", "Load some images first.");
        return;
    }
    _upscaling = true;
    upscale_panel_->set_running(true);
    _set_upscale_progress("Starting\u2026", UPSCALE_GREY);

    UpscaleJob job;
    job.engine = engine_var.get();
    job.scale = QString::fromStdString(scale_var.get()).remove(QChar(0x00d7)).toStdString();
    for (int i = 0; i < static_cast<int>(images.size()); ++i) {
        const ImageEntry& e = images[i];
        if (!e.upscaled_path || e.upscaled_path->empty()) job.items.emplace_back(i, e.path);
        job.paths_in_use.push_back(e.path);
        if (e.upscaled_path) job.paths_in_use.push_back(*e.upscaled_path);
    }
    if (job.items.empty()) {
        _upscaling = false;
        upscale_panel_->set_running(false);
        _set_upscale_progress("All images already upscaled", UPSCALE_GREEN);
        return;
    }
    job.topaz_photo_ai_path = _topaz_photo_ai_path;
    job.topaz_gigapixel_path = _topaz_gigapixel_path;
    job.upscale_dir = UPSCALE_DIR;
    job.model_path = REALESRGAN_MODEL_PATH;
    // Only one job runs at a time, so the session slot has one user. Every failure is
    // reported per photo; the job always ends with completed().
    run_job(
        this, {prompter, root, "Upscale failed", [this](const QString&) { _on_upscale_complete(); }},
        [job, slot = _onnx_session, app = this](const JobLink& link) {
            PostingObserver observer(link, app, job);
            _run_upscale(job, *slot, observer);
        },
        [] {});
}

void TessoryV2::_on_image_upscaled(int img_idx, const QString& out_path) {
    if (img_idx < 0 || img_idx >= static_cast<int>(images.size())) return;
    ImageEntry& e = images[img_idx];
    e.path = out_path.toStdString();
    e.upscaled_path = out_path.toStdString();
    try {
        // Checked and thumbnailed as the tray loads a photo, without holding it at full size.
        const VerifiedPhoto photo = verify_and_thumbnail(e.path);
        e.orig_w = photo.width;
        e.orig_h = photo.height;
        e.tk_thumb = to_qimage(photo.thumbnail);
    } catch (const std::exception&) {
        // The old size and thumbnail stay.
    }
    _evict_image_cache(img_idx);
    _preview_pil.erase(img_idx);
    _refresh_tray();
    _draw_canvas();
}

void TessoryV2::_on_upscale_complete() {
    _upscaling = false;
    upscale_panel_->set_running(false);
    int upscaled = 0;
    for (const ImageEntry& e : images)
        if (e.upscaled_path && !e.upscaled_path->empty()) ++upscaled;
    _set_upscale_progress(qs(upscale_complete_text(upscaled, static_cast<int>(images.size()))), UPSCALE_GREEN);
    upscale_panel_->show_open_folder();
}

void TessoryV2::_update_scale_recommendation() {
    if (!_scale_recommend_lbl) return;
    std::vector<std::pair<int, int>> sizes;
    for (const ImageEntry& e : images) sizes.emplace_back(e.orig_w, e.orig_h);
    const ScaleRecommendation r = scale_recommendation(sizes, _current_cells());
    switch (r.action) {
    case ScaleRecommendation::Action::Keep:
        return;
    case ScaleRecommendation::Action::Clear:
        upscale_panel_->clear_recommendation();
        return;
    case ScaleRecommendation::Action::HighEnough:
    case ScaleRecommendation::Action::Recommend:
        if (r.action == ScaleRecommendation::Action::Recommend) scale_var.set(r.recommended);
        upscale_panel_->set_recommendation(qs(r.label_text), qs(r.label_color));
        return;
    }
}

void TessoryV2::_resolve_topaz_paths() {
    const TopazPaths found = tessory::_resolve_topaz_paths(_settings);
    _topaz_photo_ai_path = found.photo_ai;
    _topaz_gigapixel_path = found.gigapixel;
}

void TessoryV2::_locate_topaz() {
    const QString path = prompter->open_file_name(root, TOPAZ_LOCATE_TITLE,
                                                  {"Executable (*.exe)", "All files (*.*)"}, QString());
    if (path.isEmpty()) return;
    const TopazProduct* product = classify_topaz_executable(path.toStdString());
    if (!product) {
        prompter->warning(root, TOPAZ_UNRECOGNIZED_TITLE, TOPAZ_UNRECOGNIZED_TEXT);
        return;
    }
    if (product == &topaz_photo_ai()) _topaz_photo_ai_path = path.toStdString();
    else _topaz_gigapixel_path = path.toStdString();
    _settings[product->settings_key] = path.toStdString();
    const bool written = _save_settings(_settings);
    _refresh_upscale_ui();
    if (written) prompter->info(root, TOPAZ_LOCATED_TITLE, qs(topaz_located_text(path.toStdString())));
}

void TessoryV2::_maybe_prompt_topaz_locate() {
    if (!_topaz_platform) return;
    if (!should_prompt_topaz_locate({_topaz_photo_ai_path, _topaz_gigapixel_path}, _settings)) return;
    // Recorded before asking, so the question comes once whatever the answer.
    _settings[TOPAZ_PROMPT_DISMISSED_KEY] = true;
    _save_settings(_settings);
    if (prompter->ask_yes_no(root, TOPAZ_PROMPT_TITLE, TOPAZ_PROMPT_TEXT)) _locate_topaz();
}

}  // namespace tessory
