// TessoryV2: the one application object. It owns the state of the running program
// and its widgets; its members are defined in the folder of the subsystem they
// belong to (this header is the map). Heavy work lives in free functions.
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/constants.h"
#include "app/paths.h"
#include "app/ribbon.h"
#include "app/sidebar.h"
#include "editor/canvas_geometry.h"
#include "editor/page_editor.h"
#include "model/calendar_book.h"
#include "model/composition.h"
#include "model/layouts.h"
#include "model/records.h"
#include "model/undo_history.h"
#include "output/calendar_strip.h"
#include "output/compositor.h"
#include "output/image_entry.h"
#include "output/imaging.h"
#include "output/print_export.h"
#include "output/tray_view.h"
#include "ui/prompter.h"
#include "ui/var.h"
#include "upscale/topaz.h"
#include "upscale/upscale_panel.h"

class QMainWindow;
class QWidget;
class QAction;
class QMenu;
class QMenuBar;
class QToolButton;
class QFrame;
class QSplitter;
class QLabel;
class QPushButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSlider;
class QScrollArea;
class QTimer;
class QButtonGroup;
class QVBoxLayout;
class QHBoxLayout;
class QAction;
class QKeyEvent;
class QMenu;
class QDialog;

namespace tessory {

class CanvasWidget;
struct LayoutTemplate;
struct ProjectCalendar;
class TileRunner;
struct UpscaleRun;
struct InstallerHooks;
struct UpdaterNetwork;
class TextSizeBox;
class DragGhost;
class MockupPreviewWindow;

// What differs between the ways a whole page comes in (undo and redo, a project, a
// template, a calendar page, the poster page back from calendar mode); see _apply_page.
struct PageApply {
    bool keep_zone_selection = false;  // a template keeps the selected photo zone
    bool forget_history = false;       // a project names other photos than the history
    bool fit_cells = false;            // a template's cell lists follow its layout
    bool scale_recommendation = false; // a project brings other photos
    bool repaint = true;               // false: the caller repaints when it is done
};

class TessoryV2 : public QObject {
    Q_OBJECT

    // The state owners; the fields below named as the program's record names them are
    // bound to them.
    Composition composition_;
    UndoHistory undo_;
    CalendarBook calendar_;

    // The panels. Each is made before the fields below that are bound into it; the sidebar
    // places the tray and the upscale panel.
    TrayView* const tray_ = new TrayView(this);
    UpscalePanel* const upscale_panel_ = new UpscalePanel(this);
    Sidebar* const sidebar_ = new Sidebar(this);
    Ribbon* const ribbon_ = new Ribbon(this);
    CalendarStrip* const cal_strip_ = new CalendarStrip(this);
    PageEditor* _make_page_editor();  // the editing surface, its requests wired to members
    PageEditor* const editor_ = _make_page_editor();

public:
    // prompter: the message boxes and dialogs (the Qt one when null); clock: wall-clock
    // seconds for undo coalescing (the system clock when empty).
    explicit TessoryV2(QMainWindow* root, Prompter* prompter = nullptr,
                       std::function<double()> clock = {});
    ~TessoryV2() override;

    static constexpr int _RECENT_COLORS_LIMIT = 1;
    static constexpr int _RECENT_SWATCHES_SHOWN = 1;

    // ---- Start-up, paths and application state -------------------------------------
    QMainWindow* root = nullptr;
    Prompter* prompter = nullptr;
    std::function<double()>& _clock = undo_.clock;
    nlohmann::ordered_json _settings = nlohmann::ordered_json::object();

    Var<std::string> size_var{"Portrait A4"};
    Var<std::string> layout_var{""};
    Var<bool> upscale_var{false};
    Var<std::string> engine_var{"Real-ESRGAN"};
    Var<std::string> scale_var{"Auto"};
    Var<int> count_var{1};

    void _build_ui();
    void _post_init_prompts();
    nlohmann::ordered_json _load_settings();
    bool _save_settings(const nlohmann::ordered_json& data);

    // Skeleton widgets.
    QSplitter* paned = nullptr;
    QFrame* sidebar = nullptr;
    QFrame* right_pane = nullptr;
    QFrame* bottom_bar = nullptr;
    QFrame* cal_strip_outer = nullptr;
    QFrame* canvas_frame = nullptr;

    QTimer* _post_init_timer = nullptr;
    QTimer* _autosave_timer = nullptr;

    // ---- Sidebar ----------------------------------------------------------------------
    QTimer* _resize_job = nullptr;
    QScrollArea* const& _tray_canvas = tray_->widgets().tray_canvas;
    QWidget* const& _tray_scrollbar = tray_->widgets().tray_scrollbar;
    QWidget* const& tray_frame = tray_->widgets().tray_frame;
    QVBoxLayout* const& _tray_layout = tray_->widgets().tray_layout;
    QFrame* const& count_preview_frame = sidebar_->widgets().count_preview_frame;
    QButtonGroup* const& _count_group = sidebar_->widgets().count_group;
    const std::vector<QPushButton*>& _count_btns = sidebar_->widgets().count_btns;
    QCheckBox* const& _upscale_chk = sidebar_->widgets().upscale_chk;
    QFrame* const& _topaz_info_row = sidebar_->widgets().topaz_info_row;
    QLabel* const& _topaz_info_label = sidebar_->widgets().topaz_info_label;
    QPushButton* const& _locate_topaz_btn = sidebar_->widgets().locate_topaz_btn;
    QFrame* const& upscale_detail_frame = sidebar_->widgets().upscale_detail_frame;
    QComboBox* const& _engine_cb = upscale_panel_->widgets().engine_cb;
    QComboBox* const& _scale_cb = upscale_panel_->widgets().scale_cb;
    QPushButton* const& _upscale_btn = upscale_panel_->widgets().upscale_btn;
    QPushButton* const& _upscale_cancel_btn = upscale_panel_->widgets().cancel_btn;
    QLabel* const& _upscale_progress = upscale_panel_->widgets().upscale_progress;
    QLabel* const& _scale_recommend_lbl = upscale_panel_->widgets().scale_recommend_lbl;
    QPushButton* const& _open_upscale_btn = upscale_panel_->widgets().open_upscale_btn;
    QPushButton* const& _select_images_btn = sidebar_->widgets().select_images_btn;
    QPushButton* const& _save_project_btn = sidebar_->widgets().save_project_btn;
    QPushButton* const& _load_project_btn = sidebar_->widgets().load_project_btn;
    QPushButton* const& _save_template_btn = sidebar_->widgets().save_template_btn;
    QPushButton* const& _load_template_btn = sidebar_->widgets().load_template_btn;
    QVBoxLayout* const& _sidebar_layout = sidebar_->widgets().sidebar_layout;

    void _build_sidebar();
    void _on_count_changed();
    void _on_upscale_toggled();
    void _on_canvas_frame_resize();

    // ---- Ribbon and canvas buttons ----------------------------------------------------
    std::string _last_known_size = "Portrait A4";
    QPushButton* const& _mode_poster_btn = ribbon_->widgets().mode_poster_btn;
    QPushButton* const& _mode_cal_btn = ribbon_->widgets().mode_cal_btn;
    QComboBox* const& _size_cb = ribbon_->widgets().size_cb;
    QComboBox* const& layout_cb = ribbon_->widgets().layout_cb;
    QPushButton* const& _divider_btn = ribbon_->widgets().divider_btn;
    QFrame* const& _divider_recent_frame = ribbon_->widgets().divider_recent_frame;
    Var<int> _divider_width_var{30};
    QSlider* const& _divider_width_scale = ribbon_->widgets().divider_width_scale;
    QLabel* const& _divider_width_value_lbl = ribbon_->widgets().divider_width_value_lbl;
    QPushButton* const& _add_text_btn = ribbon_->widgets().add_text_btn;
    QLineEdit* const& text_entry = ribbon_->widgets().text_entry;
    Var<std::string> _text_font_var{"Arial"};
    QComboBox* const& _font_cb = ribbon_->widgets().font_cb;
    Var<int> _text_size_var{120};
    TextSizeBox* const& _size_sb = ribbon_->widgets().size_sb;
    QPushButton* const& _color_btn = ribbon_->widgets().color_btn;
    QFrame* const& _text_recent_frame = ribbon_->widgets().text_recent_frame;
    QPushButton* const& _undo_btn = ribbon_->widgets().undo_btn;
    QPushButton* const& _redo_btn = ribbon_->widgets().redo_btn;
    CanvasWidget* const& canvas = editor_->widgets().canvas;
    QFrame* const& _canvas_buttons = ribbon_->widgets().canvas_buttons;
    QPushButton* const& _photo_zone_btn = ribbon_->widgets().photo_zone_btn;
    QPushButton* const& _mockup_btn = ribbon_->widgets().mockup_btn;
    QPushButton* const& _generate_btn = ribbon_->widgets().generate_btn;

    void _build_bottom_bar();
    void _build_canvas();
    void _build_canvas_widget();   // the editing surface
    void _build_canvas_buttons();  // the floating column over its top right
    // Floating over the canvas while the page leaves them room, else in the ribbon's row.
    void _place_canvas_buttons();
    void _on_size_changed();
    void _on_layout_changed();
    void _refresh_layouts();
    void _pick_divider_color();
    void _on_divider_width_changed(const QString& value_str);
    void _remember_recent_color(const QString& hexcolor);
    void _refresh_recent_color_swatches();
    void _apply_recent_divider_color(const QString& hexcolor);
    void _apply_recent_text_color(const QString& hexcolor);
    void _on_text_font_changed();
    void _on_text_size_changed();
    void _pick_text_color();
    // Swatch colour and enabled state, and the slider, from the divider fields.
    void _sync_divider_controls();
    // The ribbon's row keeps its natural size at the left of bottom_bar; the bar clips it.
    QWidget* const& _ribbon_row = ribbon_->widgets().row;
    QWidget* const& _divider_width_box = ribbon_->widgets().divider_width_box;  // the slider with its value label above
    void _relayout_ribbon_row() { ribbon_->relayout_row(); }

    // ---- Menus and help dialogs -------------------------------------------------------
    void _build_menu_bar();
    void _show_about_dialog();
    QWidget* _show_shortcuts_dialog();
    QWidget* _show_how_it_works_dialog();
    void _open_update_checker();
    // Lets tests point the updater at a local server and a fake installer.
    std::function<void(InstallerHooks&, UpdaterNetwork&)> _update_checker_setup;
    // How the program leaves for a downloaded installer: the last autosave first.
    InstallerHooks _installer_hooks();
    // File → "Exit": the window goes at once (after the last autosave).
    void _exit_program();

    // ---- Layout geometry and the composition record ------------------------------------
    int& image_count = composition_.page.image_count;
    int& current_layout_idx = composition_.page.layout_idx;
    std::vector<ImageRef>& cell_assignments = composition_.page.cell_assignments;
    std::vector<CellState>& cell_states = composition_.page.cell_states;
    std::vector<TextLayer>& _text_layers = composition_.page.text_layers;
    std::string& _divider_color = composition_.page.divider_color;
    int& _divider_width_px = composition_.page.divider_width_px;
    std::vector<PhotoZone>& _custom_cells = composition_.page.custom_cells;
    std::optional<int>& _sel_layer = editor_->state()._sel_layer;
    std::optional<int>& _sel_custom_cell = editor_->state()._sel_custom_cell;

    int _divider_gap_px() const;
    std::vector<CellRect> _current_cells(int pw, int ph) const;
    std::vector<CellRect> _current_cells() const;  // at the selected size's full page
    void _page_size(int& pw, int& ph) const;
    void _refresh_cell_assignments(bool reset = false);
    // The live page as a stored page, and back (selections cleared by the caller).
    PageState _current_page() const;
    void _set_current_page(const PageState& page);
    // Makes `page` at `size` the live page and brings every control in line with it:
    // selections, the count, text and divider controls, the layout list, the tray, the
    // canvas, and after a change of size the calendar strip.
    void _apply_page(const std::string& size, const PageState& page, const PageApply& how);

    // ---- Undo and redo ----------------------------------------------------------------
    std::vector<CompositionSnapshot>& _undo_stack = undo_.undo_stack;
    std::vector<CompositionSnapshot>& _redo_stack = undo_.redo_stack;
    static constexpr int _UNDO_LIMIT = UndoHistory::LIMIT;
    std::optional<GestureId>& _coalesce_last_id = undo_.coalesce_last_id;
    double& _coalesce_last_time = undo_.coalesce_last_time;
    static constexpr double _COALESCE_SEC = UndoHistory::COALESCE_SEC;

    CompositionSnapshot _snapshot_composition() const;
    void _restore_composition(const CompositionSnapshot& snapshot);
    void _push_undo(std::optional<std::string> size_override = std::nullopt);
    void _push_undo_coalesced(const GestureId& gesture);
    void _on_undo();
    void _on_redo();
    void _update_undo_redo_buttons();

    // ---- Canvas preview ---------------------------------------------------------------
    // The fields of these four blocks are the editor's state; the members forward to it.
    std::vector<QImage>& _cell_tk_images = editor_->state()._cell_tk_images;
    std::map<int, RgbImage>& _preview_pil = editor_->state()._preview_pil;
    std::map<PreviewKey, QImage>& _preview_cache = editor_->state()._preview_cache;
    std::map<int, Box>& _cell_fitfill_bboxes = editor_->state()._cell_fitfill_bboxes;
    std::map<int, Box>& _cell_remove_bboxes = editor_->state()._cell_remove_bboxes;

    std::pair<int, int> _get_preview_dims() const { return editor_->preview_dims(); }
    void _draw_canvas() {
        _sync_calendar_frame();
        editor_->draw();
    }
    const RgbImage* _get_preview_pil(int image_idx) { return editor_->preview_image(image_idx); }
    QImage _render_cell_preview(int image_idx, int cw, int ch, std::optional<int> cell = std::nullopt,
                                std::optional<CellState> framing = std::nullopt) {
        return editor_->render_cell(image_idx, cw, ch, cell, framing);
    }
    std::pair<double, double> _get_pan_bounds(int cell) { return editor_->pan_bounds(cell); }
    void _clamp_pan(int cell) { editor_->clamp_pan(cell); }
    void _evict_cell_cache(int cell) { editor_->evict_cell_cache(cell); }
    void _evict_image_cache(int image_idx) { editor_->evict_image_cache(image_idx); }

    // ---- Cell gestures and drag-and-drop ----------------------------------------------
    std::optional<int>& _drag_image_idx = editor_->state()._drag_image_idx;
    DragGhost*& _drag_ghost = editor_->state()._drag_ghost;
    std::optional<int>& _pan_cell_idx = editor_->state()._pan_cell_idx;
    std::optional<std::array<double, 4>>& _pan_start = editor_->state()._pan_start;
    std::optional<std::array<double, 2>>& _pan_orig = editor_->state()._pan_orig;
    std::optional<int>& _hover_cell_idx = editor_->state()._hover_cell_idx;

    void _start_drag(int image_idx, const QPoint& global_pos) { editor_->start_drag(image_idx, global_pos); }
    void _on_drag_motion(const QPoint& global_pos) { editor_->drag_motion(global_pos); }
    void _on_drag_release(const QPoint& global_pos) { editor_->drag_release(global_pos); }
    void _on_cell_scroll(int x, int y, int delta) { editor_->wheel(x, y, delta); }
    void _on_cell_press(int x, int y) { editor_->press(x, y); }
    void _on_cell_drag(int x, int y) { editor_->drag(x, y); }
    void _on_cell_release(int x, int y) { editor_->release(x, y); }
    void _on_canvas_hover(int x, int y) { editor_->hover(x, y); }
    void _on_canvas_leave() { editor_->leave(); }
    std::optional<int> _cell_at_canvas_pos(int x, int y) const { return editor_->cell_at_canvas_pos(x, y); }
    std::optional<int> _cell_at_screen_pos(int sx, int sy) const { return editor_->cell_at_screen_pos(sx, sy); }
    std::optional<int> _custom_cell_at_screen_pos(int sx, int sy) const {
        return editor_->zone_at_screen_pos(sx, sy);
    }
    void _set_cell_mode(int cell, const std::string& mode) { editor_->set_cell_mode(cell, mode); }
    void _toggle_cell_mode(int cell) { editor_->toggle_cell_mode(cell); }
    void _remove_cell_image(int cell) { editor_->remove_cell_image(cell); }
    void _set_canvas_cursor(const std::string& name) { editor_->set_cursor(name); }

    // ---- Text layers ------------------------------------------------------------------
    std::vector<std::optional<Box>>& _text_layer_bboxes = editor_->state()._text_layer_bboxes;
    std::optional<Box>& _text_close_bbox = editor_->state()._text_close_bbox;
    std::map<std::string, Box>& _text_box_handles = editor_->state()._text_box_handles;
    std::optional<int>& _text_dragging_layer = editor_->state()._text_dragging_layer;
    std::optional<std::array<double, 4>>& _text_drag_start = editor_->state()._text_drag_start;
    std::optional<int>& _text_resize_idx = editor_->state()._text_resize_idx;
    std::optional<std::string>& _text_resize_handle = editor_->state()._text_resize_handle;
    std::optional<std::array<double, 6>>& _text_resize_start = editor_->state()._text_resize_start;

    void _add_text_layer() { editor_->add_text_layer(); }
    std::optional<int> _select_text_layer(std::optional<int> idx) { return editor_->select_text_layer(idx); }
    void _sync_text_ui_from_layer();
    void _on_text_entry_changed();

    // ---- Photo zones ------------------------------------------------------------------
    bool& _photo_zone_mode = editor_->state()._photo_zone_mode;
    std::optional<std::array<int, 2>>& _photo_zone_rb_start = editor_->state()._photo_zone_rb_start;
    std::optional<int>& _photo_zone_rb_id = editor_->state()._photo_zone_rb_id;
    std::vector<Box>& _custom_cell_bboxes = editor_->state()._custom_cell_bboxes;
    std::optional<Box>& _custom_zone_close_bbox = editor_->state()._custom_zone_close_bbox;
    std::map<std::string, Box>& _custom_zone_handles = editor_->state()._custom_zone_handles;
    std::optional<int>& _zone_resize_idx = editor_->state()._zone_resize_idx;
    std::optional<std::string>& _zone_resize_handle = editor_->state()._zone_resize_handle;
    std::optional<std::array<double, 6>>& _zone_resize_start = editor_->state()._zone_resize_start;
    std::optional<int>& _zone_move_idx = editor_->state()._zone_move_idx;
    std::optional<std::array<double, 6>>& _zone_move_start = editor_->state()._zone_move_start;

    void _toggle_photo_zone_mode() { editor_->toggle_photo_zone_mode(); }
    void _set_photo_zone_mode(bool on) { editor_->set_photo_zone_mode(on); }
    void _finalize_photo_zone(int x, int y) { editor_->finalize_photo_zone(x, y); }

    // ---- Image tray and image loading ---------------------------------------------------
    std::vector<ImageEntry> images;

    void _select_images();
    // Appends the decoded files (dialog order); returns the error lines.
    QStringList _load_image_files(const QStringList& files);
    // The part of a load after decoding: the error box, then the entries in order.
    void _add_loaded_images(std::vector<ImageEntry> entries, const QStringList& errors);
    void _refresh_tray();
    QWidget* _build_thumb_widget(int idx, const std::vector<CellRect>& cells);
    void _remove_image(int idx);
    void _update_tray_scroll();
    void _on_tray_scroll(int delta);

    // ---- Poster compositor and generation -----------------------------------------------
    void _generate();
    void _set_generate_state(bool busy);
    void _on_generate_done(const QString& filename, const QString& filepath);
    // True from the start of a poster or calendar job until it reports back.
    bool _generating = false;
    // The page as the compositor takes it, at the selected size: the live page, or a
    // stored one (calendar = true: white when uncoloured, empty cells grey).
    PageDescription _page_description() const;
    PageDescription _page_description(const PageState& page, bool calendar) const;

    // ---- Calendar mode ------------------------------------------------------------------
    std::string _mode = "poster";
    std::vector<PageState>& _cal_pages = calendar_.pages;
    int& _cal_active = calendar_.active;
    std::vector<QPixmap> _cal_strip_photos;
    const std::vector<QLabel*>& _cal_thumb_labels = cal_strip_->widgets().thumb_labels;
    const std::vector<QFrame*>& _cal_slot_frames = cal_strip_->widgets().slot_frames;
    const std::vector<QLabel*>& _cal_name_labels = cal_strip_->widgets().name_labels;
    QScrollArea* const& _cal_strip_canvas = cal_strip_->widgets().canvas;
    std::optional<CompositionSnapshot>& _poster_state = calendar_.poster_state;

    CalendarSettings& calendar_settings() { return calendar_.settings; }
    const CalendarStrip::Widgets& _cal_strip_widgets() const { return cal_strip_->widgets(); }
    const std::vector<GridMark>& _canvas_grid_marks() const { return editor_->grid_marks(); }
    // The live page's frame in calendar mode: where its photos are laid out and the date
    // grid the canvas shows over it (none in poster mode and on the cover).
    void _sync_calendar_frame();
    // A calendar setting changed by the user: one undo step, then every page follows.
    void _change_calendar_settings(const std::function<void(CalendarSettings&)>& change);
    // "Import dates…": an iCalendar file's events of the calendar's year onto its grids.
    void _import_calendar_dates();
    // Calendar page idx as the calendar job composes it.
    PageDescription _calendar_page_description(int idx, const PageState& page) const;
    void _switch_mode(const std::string& mode);
    void _switch_cal_page(int idx);
    void _cal_save_active_page();
    void _cal_load_active_page();
    void _cal_resize_all_pages_for_new_size();
    void _build_cal_strip();
    // The calendar's settings above the strip, wired to _change_calendar_settings.
    QWidget* _build_cal_settings_bar();
    // The strip and its settings bar, shown in calendar mode only.
    void _show_cal_strip(bool on);
    void _on_cal_strip_hscroll(int delta) { cal_strip_->scroll_by_wheel(delta); }
    void _update_cal_strip_highlight() { cal_strip_->set_active(_cal_active); }
    RgbImage _render_strip_thumb(int page_idx);
    // Re-renders the slot's thumbnail only when what it is drawn from changed.
    void _update_cal_strip_thumb(int page_idx);
    std::string _strip_thumb_key(int page_idx) const;
    std::vector<std::string> _cal_thumb_keys;  // what each slot's thumbnail was drawn from
    // A project's calendar becomes the calendar, in the mode the project was saved in
    // (the caller applies the live page and repaints).
    void _adopt_loaded_calendar(const std::string& size, const ProjectCalendar& loaded);
    // Every slot's thumbnail and the highlight, after the pages were replaced.
    void _refresh_cal_strip();
    // One job per page, in page order, each described as the calendar job composes it.
    std::vector<CalendarPageJob> _calendar_jobs() const;
    void _generate_calendar();
    void _on_calendar_done(const QStringList& saved, const QStringList& errors, const QString& folder);

    // ---- Mockup previews ----------------------------------------------------------------
    void _preview_mockup();
    void _set_mockup_state(bool busy);
    void _on_mockup_done(const QString& filename, const QString& filepath);
    // True from the start of a mockup render until it reports back.
    bool _mockup_rendering = false;
    // The open preview window, null when closed (it deletes itself on close).
    QPointer<MockupPreviewWindow> _mockup_window;

    // ---- Project file and autosave -------------------------------------------------------
    std::optional<std::string> _last_autosave_json;

    nlohmann::ordered_json _project_to_dict() const;
    // Throws std::runtime_error when the document cannot be loaded at all.
    QStringList _apply_project_dict(const nlohmann::ordered_json& data);
    void _save_project();
    void _load_project();
    void _autosave_tick();
    // Writes the autosave once, as a tick would, without scheduling the next one.
    void _write_autosave_now();
    void _clear_autosave();
    void _check_for_autosave_recovery();

    // ---- The document: its name, unsaved changes, the way out ---------------------------
    // The file Save writes; none while the work is "Untitled".
    std::optional<std::string> _project_path;
    // The autosave-form text of the work as it was last saved, opened or started blank.
    std::string _saved_text;
    const PageState _blank_page = composition_.page;
    const std::string _blank_size = size_var.get();
    QTimer* _title_timer = nullptr;
    QAction* _undo_action = nullptr;
    QAction* _redo_action = nullptr;
    QMenu* _recent_menu = nullptr;
    bool _leaving_for_installer = false;

    QString _project_name() const;  // the file's base name, or "Untitled"
    bool _is_modified() const;
    // Something may have changed: the title follows once the event loop is idle again.
    void _note_possible_change();
    void _update_window_title();
    void _mark_saved();
    // "Save changes to {name} before {doing}?" when the work is modified; true when the
    // caller may go on (saved, or not to be saved).
    bool _maybe_save_changes(const QString& doing);
    // File → Save: the known file, or a name asked for the first time. False when nothing
    // was written.
    bool _save_document();
    // Save As: always asks for a name.
    bool _save_document_as();
    bool _write_project_to(const QString& path);
    void _new_project();
    // Opens a project file after the question about unsaved work.
    void _open_project_path(const QString& path);
    // Reads and applies one file; false (after the error box) when it could not be loaded.
    bool _read_project_into_window(const QString& path);
    void _remember_recent_project(const QString& path);
    void _refresh_recent_menu();
    // The one way every close goes: the questions, then a clean leave. False keeps the window.
    bool _may_close();

    // ---- Zooming the page view ---------------------------------------------------------
    // canvas_frame sits in this scroll area: fitted to it at zoom 1, larger when zoomed in.
    QScrollArea* _canvas_scroll = nullptr;
    double _view_zoom = 1.0;
    static constexpr double _VIEW_ZOOMS[] = {1.0, 1.5, 2.0, 3.0, 4.0};
    void _set_view_zoom(double zoom);
    void _zoom_view(int steps);  // +1 in, -1 out, through _VIEW_ZOOMS
    void _fit_canvas_frame();

    // ---- Keyboard editing ---------------------------------------------------------------
    // Removes the selected text box, else the selected photo zone (one undo step).
    void _delete_selection();
    // Escape: ends zone drawing and clears both selections.
    void _select_none();
    // Moves the selected text box or zone by (dx, dy) canvas pixels.
    void _nudge_selection(int dx, int dy);
    bool _on_canvas_key(QKeyEvent* event);

    // ---- Files from a file manager --------------------------------------------------------
    // Loads image files as "Select Images" does (the same checks, errors and progress).
    void _load_images(const QStringList& files);
    // Dropped files at a position of the window: a project opens, photos load and the first
    // goes into the cell or zone under the pointer.
    void _drop_files(const QStringList& files, const QPoint& global_pos);
    // Files named on the command line (an "Open with" from a file manager): opened as a
    // drop onto the tray is, once the start-up questions have been asked.
    void _open_files_at_start(const QStringList& files);

    // ---- Layout templates ---------------------------------------------------------------
    void _save_layout_as_template();
    void _load_layout_template();
    void _apply_template(const LayoutTemplate& tpl);

    // ---- Upscaling ----------------------------------------------------------------------
    bool _upscaling = false;
    // The model's session, empty until first use; held in a slot shared with the running
    // job so a job that outlives the window still has it.
    std::shared_ptr<std::shared_ptr<TileRunner>> _onnx_session =
        std::make_shared<std::shared_ptr<TileRunner>>();
    std::optional<std::string> _topaz_photo_ai_path;
    std::optional<std::string> _topaz_gigapixel_path;
    // Whether the Topaz programs can exist here: if not, no first-run question and no
    // notice with its "Locate Topaz…" button.
    bool _topaz_platform = TOPAZ_PLATFORM;
    bool _topaz_notice_visible() const;

    std::vector<std::string> _available_engines() const;
    QString _topaz_status_text() const;
    void _refresh_upscale_ui();
    void _start_upscale();
    void _on_image_upscaled(int img_idx, const QString& out_path);
    void _on_upscale_complete();
    void _update_scale_recommendation();
    void _resolve_topaz_paths();
    void _locate_topaz();
    void _maybe_prompt_topaz_locate();
    // The progress line's text and colour.
    void _set_upscale_progress(const QString& text, const char* color);
    // The running job (null between jobs) and the summary lines it has sent so far.
    std::shared_ptr<UpscaleRun> _upscale_run;
    QStringList _upscale_summary;
    void _on_image_upscaled(int img_idx, const QString& out_path, const VerifiedPhoto& photo);
    void _cancel_upscale();
    // Closing during a run: asks whether to stop it; yes stops it cleanly and returns true.
    bool _confirm_stop_upscale();
    // Photo idx's coverage where it sits (1.0: 300 dpi); empty without cells.
    std::optional<double> _photo_coverage(int idx) const;
    bool _upscale_ticked(int idx) const;
    void _set_upscale_tick(int idx, bool on);
    std::vector<UpscaleMark> _upscale_marks() const;
    // Before/after of an upscaled photo, with "Keep" and "Revert to original".
    void _open_upscale_comparison(int idx);
    void _revert_upscale(int idx);
    QPointer<QDialog> _compare_dialog;

    // ---- Print export, sizes of one's own, the trim view (export_actions.cpp) -----------
    QAction* _add_export_action(QMenu* file);     // File → "Export…"
    QAction* _add_trim_view_action(QMenu* view);  // View → "Show Trim and Safe Area"
    void _add_export_button();  // the menu button beside "Generate Poster"
    void _choose_custom_size();
    void _export_page();
    ExportOptions _export_options() const;  // the last export's, from the settings
    void _remember_export_options(const ExportOptions& o);
    bool _exporting = false;
    QAction* _export_action = nullptr;
    QAction* _trim_view_action = nullptr;
    QToolButton* _export_menu_btn = nullptr;

    // ---- Shell helpers ------------------------------------------------------------------
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Prompter> _owned_prompter;
};

}  // namespace tessory
