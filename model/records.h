// The records a page is made of. Plain values: copying one copies a snapshot.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/calendar_settings.h"
#include "model/layouts.h"

namespace tessory {

// Image index into TessoryV2::images, or null for an empty cell.
using ImageRef = std::optional<int>;

// A cell's zoom stays in [MIN_ZOOM, MAX_ZOOM]; one wheel notch multiplies or divides it
// by ZOOM_STEP.
constexpr double MIN_ZOOM = 1.0;
constexpr double MAX_ZOOM = 4.0;
constexpr double ZOOM_STEP = 1.15;

struct CellState {
    double zoom = 1.0;
    double pan_x = 0.0;
    double pan_y = 0.0;
    std::string mode = "fill";
    bool operator==(const CellState&) const = default;
};

struct TextLayer {
    std::string text;
    std::array<double, 2> pos_frac{0.5, 0.93};
    int size_pt = 120;
    std::string color = "#ffffff";
    std::string font_family = "Arial";
    std::array<double, 2> box_frac{0.4, 0.08};
    bool operator==(const TextLayer&) const = default;
};

struct PhotoZone {
    std::array<double, 4> rect_frac{0.0, 0.0, 0.5, 0.5};
    ImageRef assignment;
    CellState state;
    bool operator==(const PhotoZone&) const = default;
};

// One page apart from the live composition: a calendar page, the stashed poster page.
// Photo zones belong to the page being edited, so a stored page carries its own.
struct PageState {
    int image_count = 1;
    int layout_idx = 0;
    std::vector<ImageRef> cell_assignments{std::nullopt};
    std::vector<CellState> cell_states{CellState{}};
    std::vector<TextLayer> text_layers;
    std::string divider_color = "#ffffff";
    int divider_width_px = DIVIDER_PX;
    std::vector<PhotoZone> custom_cells;
    bool operator==(const PageState&) const = default;
};

// The whole calendar at one moment: its thirteen pages, the one being edited, its settings.
struct CalendarState {
    std::vector<PageState> pages;
    int active = 0;
    CalendarSettings settings;
    // The poster page set aside while the calendar is open, and its size.
    std::optional<PageState> poster_page;
    std::string poster_size;
    bool operator==(const CalendarState&) const = default;
};

// The poster page set aside during calendar mode, and one undo/redo entry. A step taken
// in calendar mode also holds the whole calendar (its active page is `page`).
struct CompositionSnapshot {
    std::string size = "Portrait A4";
    PageState page;
    std::optional<CalendarState> calendar;
    bool operator==(const CompositionSnapshot&) const = default;
};

CellState _init_cell_state();

TextLayer _init_text_layer(std::string text = "", std::array<double, 2> pos_frac = {0.5, 0.93},
                           int size_pt = 120, std::string color = "#ffffff",
                           std::string font_family = "Arial",
                           std::array<double, 2> box_frac = {0.4, 0.08});

// A new calendar page: one empty cell and one empty default text layer.
PageState _init_cal_page();

// old index -> new index (null when the photo is gone), for a list of `old_count` photos.
using ImageRemap = std::vector<ImageRef>;

// The map for "photo k was removed" from a list of n photos.
ImageRemap removal_remap(int n, int k);

// The map for a loaded document whose records `skipped[i]` were dropped.
ImageRemap skip_remap(const std::vector<bool>& skipped);

// Applies the map to one reference and its framing: a photo that is gone empties the
// cell and resets the framing; a reference past the map's end moves down by the number
// of photos the map drops.
void remap_ref(ImageRef& ref, CellState& state, const ImageRemap& map);

// Applies the map to a page's cells and photo zones.
void remap_page(PageState& page, const ImageRemap& map);

}  // namespace tessory
