// Paper sizes, the layout menu and the layout functions. All geometry is in whole
// poster pixels; every caller that needs cells goes through layout_options().
#pragma once

#include <array>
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
    int width;
    int height;
};

struct LayoutOption {
    std::string label;
    LayoutFunction fn;
};

// In the order the Size list shows them; "Portrait A4" first.
const std::vector<PosterSize>& POSTER_SIZES();

// Page size for a label; false when the label is not one of the five.
bool poster_size(const std::string& label, int& w, int& h);
bool is_poster_size(const std::string& label);

// The options for (size, count): the count's row, or the one-photo row when the count
// has none. Empty for an unknown size.
const std::vector<LayoutOption>& layout_options(const std::string& size, int image_count);

// The option at min(layout_idx, n - 1), laid out on pw x ph with the gap.
std::vector<CellRect> layout_cells(const std::string& size, int image_count, int layout_idx,
                                   int gap, int pw, int ph);

int clamp_layout_idx(const std::string& size, int image_count, int layout_idx);

std::string _orientation_key(int pw, int ph);

// "Portrait A4" -> "Portrait_A4".
std::string size_tag(const std::string& label);

int clamp_divider_width(long long w);

}  // namespace tessory
