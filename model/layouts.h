// Paper sizes, the layout menu and the layout functions. All geometry is in whole
// poster pixels; every caller that needs cells goes through layout_options().
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tessory {

constexpr int DIVIDER_PX = 30;
constexpr int MAX_DIVIDER_PX = 120;

struct CellRect {
    std::array<int, 4> rect;  // x, y, w, h
    int x() const { return rect[0]; }
    int y() const { return rect[1]; }
    int w() const { return rect[2]; }
    int h() const { return rect[3]; }
    bool operator==(const CellRect&) const = default;
};

using LayoutFunction = std::vector<CellRect> (*)(int w, int h, int gap);

std::vector<CellRect> _full_page(int w, int h, int gap = DIVIDER_PX);
std::vector<CellRect> _2_rows(int w, int h, int gap = DIVIDER_PX);
std::vector<CellRect> _2_cols(int w, int h, int gap = DIVIDER_PX);
std::vector<CellRect> _large_top_2_bottom(int w, int h, int gap = DIVIDER_PX);
std::vector<CellRect> _3_rows(int w, int h, int gap = DIVIDER_PX);
std::vector<CellRect> _3_cols(int w, int h, int gap = DIVIDER_PX);
std::vector<CellRect> _large_left_2_right(int w, int h, int gap = DIVIDER_PX);
std::vector<CellRect> _2x2_grid(int w, int h, int gap = DIVIDER_PX);

struct PosterSize {
    std::string label;
    int width;  // pixels at 300 dpi
    int height;
    double width_mm = 0;  // the paper itself, which the pixels round
    double height_mm = 0;
};

// Pages are laid out at this resolution, whatever their size.
constexpr int PAGE_DPI = 300;
constexpr double MM_PER_INCH = 25.4;

// Texts and zones belong this far inside the trim, out of the cutter's tolerance.
constexpr double SAFE_AREA_MM = 5;

// A custom size's sides may lie in this range, in millimetres.
constexpr double CUSTOM_SIZE_MIN_MM = 10;
constexpr double CUSTOM_SIZE_MAX_MM = 1200;

struct LayoutOption {
    std::string label;
    LayoutFunction fn;
};

// In the order the Size list shows them: the five first sizes ("Portrait A4" first),
// then the further paper and photo sizes, each portrait before landscape.
const std::vector<PosterSize>& POSTER_SIZES();

// Page size for a label: one of POSTER_SIZES or a custom label (custom_size_label's form);
// false for anything else.
bool poster_size(const std::string& label, int& w, int& h);
bool is_poster_size(const std::string& label);

// The paper's own size in millimetres for a label poster_size accepts; false otherwise.
bool paper_size_mm(const std::string& label, double& w_mm, double& h_mm);

// "Custom 300 × 400 mm" or "Custom 8.5 × 11 in" for sides given in that unit ("mm" or
// "in"), numbers written with at most two decimals. nullopt with the reason in *error
// (the user's words) when a side lies outside 10–1200 mm or the unit is neither.
std::optional<std::string> custom_size_label(double w, double h, const std::string& unit, std::string* error);

// What a user types for a custom size: "300 × 400 mm", "300x400", "8.5 x 11 in", "8.5 by
// 11 inches" (millimetres when no unit is given), as custom_size_label would name it.
std::optional<std::string> parse_custom_size(const std::string& text, std::string* error);

// Pixels at PAGE_DPI for a length in millimetres, rounded to nearest.
int mm_to_px(double mm);

// The options for (size, count): the count's row, or the one-photo row when the count
// has none. Empty for an unknown size.
const std::vector<LayoutOption>& layout_options(const std::string& size, int image_count);

// The option at min(layout_idx, n - 1), laid out on pw x ph with the gap.
std::vector<CellRect> layout_cells(const std::string& size, int image_count, int layout_idx,
                                   int gap, int pw, int ph);

int clamp_layout_idx(const std::string& size, int image_count, int layout_idx);

std::string _orientation_key(int pw, int ph);

// "Portrait A4" -> "Portrait_A4", "Portrait 8 × 10 in" -> "Portrait_8x10_in".
std::string size_tag(const std::string& label);

int clamp_divider_width(long long w);

}  // namespace tessory
