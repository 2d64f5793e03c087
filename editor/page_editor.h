// The editing surface: the canvas widget and its display list, the caches of preview
// images and rendered cells, the hit-test registers of the last repaint, and every gesture
// on the page (cells, drops from the tray, text layers, photo zones). It edits the live page
// through the Composition it is given; undo steps and the controls outside the canvas it
// asks its owner for by signals, which it emits at the moment the request arises.
#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/canvas_geometry.h"
#include "model/composition.h"
#include "model/layouts.h"
#include "model/records.h"
#include "model/undo_history.h"
#include "output/image_entry.h"
#include "output/imaging.h"
#include "output/month_grid.h"
#include "ui/var.h"

class QEvent;
class QWidget;

namespace tessory {

class CanvasWidget;
class DragGhost;

// Key of a rendered cell: (image, cell width, cell height) for default fill framing,
// with fit = true for (image, w, h, "fit").
struct PreviewKey {
    int image = 0;
    int w = 0;
    int h = 0;
    bool fit = false;
    auto operator<=>(const PreviewKey&) const = default;
};

class PageEditor : public QObject {
    Q_OBJECT

public:
    // What the editor reads and edits; each must outlive it.
    struct Inputs {
        Composition& composition;               // the live page
        const Var<std::string>& size;           // the paper size's label
        const std::vector<ImageEntry>& images;  // the photos cells and zones refer to
        const std::string& mode;                // "poster" or "calendar"
    };

    struct Widgets {
        CanvasWidget* canvas = nullptr;
    };

    // What the editor keeps between events. The owner's fields of the same names are bound
    // to these, so they keep the names the program's record gives them.
    struct State {
        // Caches: the images of the last repaint, each photo's preview image, rendered cells.
        std::vector<QImage> _cell_tk_images;
        std::map<int, RgbImage> _preview_pil;
        std::map<PreviewKey, QImage> _preview_cache;

        // Hit-test registers, rebuilt by every repaint.
        std::map<int, Box> _cell_fitfill_bboxes;
        std::map<int, Box> _cell_remove_bboxes;
        std::vector<std::optional<Box>> _text_layer_bboxes;
        std::optional<Box> _text_close_bbox;
        std::map<std::string, Box> _text_box_handles;
        std::vector<Box> _custom_cell_bboxes;
        std::optional<Box> _custom_zone_close_bbox;
        std::map<std::string, Box> _custom_zone_handles;

        // Selection.
        std::optional<int> _sel_layer;
        std::optional<int> _sel_custom_cell;

        // Tray drag and cell gestures.
        std::optional<int> _drag_image_idx;
        DragGhost* _drag_ghost = nullptr;
        std::optional<int> _pan_cell_idx;
        std::optional<std::array<double, 4>> _pan_start;  // pointer x, y, pan_x, pan_y
        std::optional<std::array<double, 2>> _pan_orig;
        std::optional<int> _hover_cell_idx;

        // Text gestures.
        std::optional<int> _text_dragging_layer;
        std::optional<std::array<double, 4>> _text_drag_start;  // pointer x, y, centre fx, fy
        std::optional<int> _text_resize_idx;
        std::optional<std::string> _text_resize_handle;
        std::optional<std::array<double, 6>> _text_resize_start;  // x, y, pos fx, fy, box w, h

        // Photo zones.
        bool _photo_zone_mode = false;
        std::optional<std::array<int, 2>> _photo_zone_rb_start;
        std::optional<int> _photo_zone_rb_id;  // index of the rubber band in the canvas items
        std::optional<int> _zone_resize_idx;
        std::optional<std::string> _zone_resize_handle;
        std::optional<std::array<double, 6>> _zone_resize_start;  // x, y, fx, fy, fw, fh
        std::optional<int> _zone_move_idx;
        std::optional<std::array<double, 6>> _zone_move_start;  // x, y, fx, fy, fw, fh

        // A press that may start an edit: its undo step is recorded with the first change
        // it makes, so a plain click records none.
        bool _undo_step_pending = false;
    };

    explicit PageEditor(const Inputs& inputs, QObject* parent = nullptr);
    ~PageEditor() override;

    // Makes the canvas, a child of host placed anew by every repaint (host has no layout);
    // the tray drag's floating thumbnail is a window of `window`.
    void build(QWidget* host, QWidget* window);

    const Widgets& widgets() const { return w_; }
    State& state() { return s_; }
    const State& state() const { return s_; }

    // ---- Preview (preview.cpp) ----
    std::pair<int, int> preview_dims() const;
    // Rebuilds the display list and the registers from the page, then repaints.
    void draw();
    // The photo's preview image, decoded on first use; null when it cannot be read.
    const RgbImage* preview_image(int image_idx);
    QImage render_cell(int image_idx, int cw, int ch, std::optional<int> cell = std::nullopt,
                       std::optional<CellState> framing = std::nullopt);
    std::pair<double, double> pan_bounds(int cell);
    void clamp_pan(int cell);
    void evict_cell_cache(int cell);
    void evict_image_cache(int image_idx);

    // The date grid a calendar month page shows: its marks in page pixels (the output's
    // own, so the preview is the output scaled), drawn in `font`; `overlay_frac` is the
    // movable box of an overlay grid. Empty marks: no grid.
    void set_grid(std::vector<GridMark> marks, std::string font, std::optional<std::array<double, 4>> overlay_frac);
    const std::vector<GridMark>& grid_marks() const { return grid_marks_; }

    // ---- Gestures (gestures.cpp); positions in canvas pixels unless global ----
    void start_drag(int image_idx, const QPoint& global_pos);
    void drag_motion(const QPoint& global_pos);
    void drag_release(const QPoint& global_pos);
    void wheel(int x, int y, int delta);
    void press(int x, int y);
    void drag(int x, int y);
    void release(int x, int y);
    void hover(int x, int y);
    void leave();
    std::optional<int> cell_at_canvas_pos(int x, int y) const;
    std::optional<int> cell_at_screen_pos(int sx, int sy) const;
    std::optional<int> zone_at_screen_pos(int sx, int sy) const;
    void set_cell_mode(int cell, const std::string& mode);
    void toggle_cell_mode(int cell);
    void remove_cell_image(int cell);
    void set_cursor(const std::string& name);

    // ---- Text layers (text_layers.cpp) ----
    void add_text_layer();
    std::optional<int> select_text_layer(std::optional<int> idx);
    // The ribbon's entry was edited: the selected layer takes its words.
    void set_selected_text(const std::string& text);

    // ---- Trim line and safe area (trim_overlay.cpp) ----
    // Shown over the page at the next repaint: the trim as a line, the area SAFE_AREA_MM
    // inside it dashed, and "⚠ Outside safe area" on every text and zone reaching past it.
    void set_show_trim(bool on) { show_trim_ = on; }
    bool show_trim() const { return show_trim_; }

    // ---- Photo zones (zones.cpp) ----
    void toggle_photo_zone_mode();
    void set_photo_zone_mode(bool on);
    void finalize_photo_zone(int x, int y);

    // Window-wide mouse moves and releases during a tray drag: the pressed thumbnail keeps
    // the grab, so they are caught wherever they go.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // Record an undo step now: the page is about to change.
    void undo_step_needed();
    // The same, unless the gesture continues the one of the last step.
    void coalesced_undo_step_needed(const GestureId& gesture);
    // The selected text layer, or something of it, changed: the text controls follow.
    void selected_text_layer_changed();
    // A new text layer is on the page, repainted: its words are typed next.
    void text_layer_added();
    // A resize fitted the selected layer's text to its box at this size.
    void text_size_fitted(int size_pt);
    // Zone drawing was turned on or off.
    void photo_zone_mode_changed(bool on);
    // A repaint placed the canvas in its host (whatever floats above it is raised again).
    void canvas_placed();
    // A repaint in calendar mode: the page shown changed and its record follows.
    void calendar_page_drawn();
    // A drag moved or resized the overlay grid's box to rect_frac (the owner keeps it and
    // repaints); the undo step was asked for at the press.
    void grid_box_changed(const std::array<double, 4>& rect_frac);

private:
    // The paper's full size and the layout's grid on it.
    void page_size(int& pw, int& ph) const;
    std::vector<CellRect> current_cells(int pw, int ph) const;
    std::vector<CellRect> current_cells() const;

    // Text branches of the gestures (text_layers.cpp). press_text covers press steps 2 to 5
    // and returns true when the press was taken.
    bool press_text(int x, int y);
    bool drag_text_resize(int x, int y);
    bool drag_text_move(int x, int y);
    bool scroll_text(int x, int y, int delta);

    // The filled grid cell under a canvas point, or none.
    std::optional<int> filled_cell_at(int x, int y) const;
    // The hover cell where a tray drop let go (the canvas saw no moves during the drag).
    void hover_after_drop(const QPoint& global_pos);

    // The undo step of the press, now that its gesture changes the page.
    void record_pending_step();

    // The overlay grid's box (grid_box.cpp): a press on a corner or inside it, and the
    // drag that follows.
    bool press_grid(int x, int y);
    bool drag_grid(int x, int y);

    // Zone branches (zones.cpp). press_zone covers press steps 6 to 9.
    bool press_zone(int x, int y);
    bool drag_zone_resize(int x, int y);
    bool drag_zone_move(int x, int y);
    bool drag_rubber_band(int x, int y);
    void delete_rubber_band();

    Inputs in_;
    PageState& page_;  // in_.composition.page
    std::vector<GridMark> grid_marks_;
    std::string grid_font_ = "Arial";
    std::optional<std::array<double, 4>> grid_overlay_frac_;
    std::map<std::string, Box> grid_handles_;                 // the box's corners, by the last repaint
    std::optional<std::string> grid_drag_handle_;             // "move" or a corner
    std::optional<std::array<double, 6>> grid_drag_start_;    // x, y, fx, fy, fw, fh
    Widgets w_;
    State s_;
    QWidget* host_ = nullptr;
    QWidget* window_ = nullptr;
    QPointer<CanvasWidget> canvas_guard_;  // whether the canvas outlives the editor
    bool show_trim_ = false;
    // The page on the canvas is w x h for pw x ph pixels, at POSTER_OFF.
    void draw_trim_overlay(int w, int h, int pw, int ph);
};

}  // namespace tessory
