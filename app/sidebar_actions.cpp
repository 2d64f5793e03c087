// The sidebar on the application object: its panels built and wired to the members that
// act on what they report, the image count, the upscale tick, and the deferred redraw
// after the canvas area resizes.
#include <QTimer>

#include "app/tessory.h"
#include "ui/style.h"

namespace tessory {

void TessoryV2::_build_sidebar() {
    sidebar_->build(sidebar, *tray_, *upscale_panel_,
                    {_topaz_status_text(), _topaz_notice_visible(), _available_engines()});
    _refresh_tray();

    // The panels show the variables; a choice of the user's is written back with assign().
    count_var.bind([this](const int& v) { sidebar_->set_count(v); });
    upscale_var.bind([this](const bool& v) { sidebar_->set_upscale_checked(v); });
    engine_var.bind([this](const std::string& v) { upscale_panel_->set_engine(qs(v)); });
    scale_var.bind([this](const std::string& v) { upscale_panel_->set_scale(qs(v)); });

    connect(sidebar_, &Sidebar::selectImages, this, &TessoryV2::_select_images);
    connect(sidebar_, &Sidebar::countChosen, this, [this](int n) {
        count_var.assign(n);
        _on_count_changed();
    });
    connect(sidebar_, &Sidebar::upscaleToggled, this, [this](bool on) {
        upscale_var.assign(on);
        _on_upscale_toggled();
    });
    connect(sidebar_, &Sidebar::locateTopaz, this, &TessoryV2::_locate_topaz);
    connect(sidebar_, &Sidebar::saveProject, this, &TessoryV2::_save_project);
    connect(sidebar_, &Sidebar::loadProject, this, &TessoryV2::_load_project);
    connect(sidebar_, &Sidebar::saveTemplate, this, &TessoryV2::_save_layout_as_template);
    connect(sidebar_, &Sidebar::loadTemplate, this, &TessoryV2::_load_layout_template);

    connect(upscale_panel_, &UpscalePanel::engineChosen, this,
            [this](const QString& engine) { engine_var.assign(engine.toStdString()); });
    connect(upscale_panel_, &UpscalePanel::scaleChosen, this,
            [this](const QString& scale) { scale_var.assign(scale.toStdString()); });
    connect(upscale_panel_, &UpscalePanel::runClicked, this, &TessoryV2::_start_upscale);
    connect(upscale_panel_, &UpscalePanel::cancelClicked, this, &TessoryV2::_cancel_upscale);
    connect(tray_, &TrayView::upscaleTickToggled, this, &TessoryV2::_set_upscale_tick);
    connect(tray_, &TrayView::badgeClicked, this, &TessoryV2::_open_upscale_comparison);
    connect(upscale_panel_, &UpscalePanel::openFolderClicked, this, [this] { prompter->open_folder(qs(UPSCALE_DIR)); });

    connect(tray_, &TrayView::cardPressed, this, &TessoryV2::_start_drag);
    connect(tray_, &TrayView::removeClicked, this, &TessoryV2::_remove_image);
}

void TessoryV2::_on_count_changed() {
    _push_undo();
    image_count = count_var.get();
    current_layout_idx = 0;
    _refresh_layouts();
    _refresh_cell_assignments();
    _refresh_tray();
    _draw_canvas();
}

void TessoryV2::_on_upscale_toggled() {
    if (!upscale_detail_frame) return;
    if (upscale_var.get()) _update_scale_recommendation();
    sidebar_->show_upscale_panel(upscale_var.get());
    _refresh_tray();  // the cards' upscale ticks show with the panel
}

void TessoryV2::_on_canvas_frame_resize() {
    if (!_resize_job) {
        _resize_job = new QTimer(this);
        _resize_job->setSingleShot(true);
        connect(_resize_job, &QTimer::timeout, this, [this] { _draw_canvas(); });
    }
    // Restarting drops the pending redraw: a burst of resizes ends in one.
    _resize_job->start(60);
}

}  // namespace tessory
