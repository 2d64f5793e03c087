/*
 * Answers which cell rectangles a page gets. A size label selects a menu, the photo count a row in
 * it and the layout index an entry, whose function divides the page in whole pixels.
 * layout_cells() runs that whole path, with clamp_layout_idx() keeping the index inside the row.
 * The tables are function-local statics, built on first use, so callers can hold the returned
 * references.
 */
#include "model/layouts.h"

#include <algorithm>
#include <map>

namespace tessory {

std::vector<CellRect> _full_page(int w, int h, int) { return {{{0, 0, w, h}}}; }

std::vector<CellRect> _2_rows(int w, int h, int g) {
    // Rounding down can leave one pixel uncovered at the bottom: with g = 30, h = 3508 gives ch =
    // 1739 and the second row ends at 3508, while h = 3507 gives 1738 and an end at 3506.
    const int ch = (h - g) / 2;
    return {{{0, 0, w, ch}}, {{0, ch + g, w, ch}}};
}

std::vector<CellRect> _2_cols(int w, int h, int g) {
    const int cw = (w - g) / 2;
    return {{{0, 0, cw, h}}, {{cw + g, 0, cw, h}}};
}

std::vector<CellRect> _large_top_2_bottom(int w, int h, int g) {
    const int top_h = h / 2;
    // The lower row takes what is left, so the gap comes out of it alone: h = 3508, g = 30 gives
    // 1754 above and 1724 below, with no pixel lost in height.
    const int bot_h = h - top_h - g;
    const int cw = (w - g) / 2;
    return {{{0, 0, w, top_h}}, {{0, top_h + g, cw, bot_h}}, {{cw + g, top_h + g, cw, bot_h}}};
}

std::vector<CellRect> _3_rows(int w, int h, int g) {
    // Three rows have two gaps between them: h = 3508, g = 30 gives ch = 1149, starts at 0, 1179
    // and 2358, and one pixel over at the bottom.
    const int ch = (h - 2 * g) / 3;
    return {{{0, 0, w, ch}}, {{0, ch + g, w, ch}}, {{0, 2 * (ch + g), w, ch}}};
}

std::vector<CellRect> _3_cols(int w, int h, int g) {
    const int cw = (w - 2 * g) / 3;
    return {{{0, 0, cw, h}}, {{cw + g, 0, cw, h}}, {{2 * (cw + g), 0, cw, h}}};
}

std::vector<CellRect> _large_left_2_right(int w, int h, int g) {
    const int lw = w / 2;
    const int rw = w - lw - g;
    const int ch = (h - g) / 2;
    return {{{0, 0, lw, h}}, {{lw + g, 0, rw, ch}}, {{lw + g, ch + g, rw, ch}}};
}

std::vector<CellRect> _2x2_grid(int w, int h, int g) {
    const int cw = (w - g) / 2;
    const int ch = (h - g) / 2;
    return {{{0, 0, cw, ch}}, {{cw + g, 0, cw, ch}}, {{0, ch + g, cw, ch}}, {{cw + g, ch + g, cw, ch}}};
}

const std::vector<PosterSize>& POSTER_SIZES() {
    static const std::vector<PosterSize> sizes = {
        {"Portrait A4", 2480, 3508}, {"Landscape A4", 3508, 2480}, {"Portrait A3", 3508, 4961},
        {"Landscape A3", 4961, 3508}, {"Square", 3000, 3000}};
    return sizes;
}

// On an unknown label w and h are left untouched, so callers must test the result or set them
// first.
bool poster_size(const std::string& label, int& w, int& h) {
    for (const auto& s : POSTER_SIZES())
        if (s.label == label) {
            w = s.width;
            h = s.height;
            return true;
        }
    return false;
}

bool is_poster_size(const std::string& label) {
    int w, h;
    return poster_size(label, w, h);
}

namespace {
using Menu = std::map<int, std::vector<LayoutOption>>;

const std::map<std::string, Menu>& layouts() {
    static const LayoutOption full{"Full page", _full_page};
    static const LayoutOption rows2{"Top / Bottom", _2_rows};
    static const LayoutOption cols2{"Left / Right", _2_cols};
    static const LayoutOption top3{"Large top, 2 bottom", _large_top_2_bottom};
    static const LayoutOption rows3{"3 rows", _3_rows};
    static const LayoutOption cols3{"3 columns", _3_cols};
    static const LayoutOption left3{"Large left, 2 right", _large_left_2_right};
    static const LayoutOption grid{"2 \u00d7 2", _2x2_grid};
    // The order of entries gives a stored layout index its meaning: index 0 with two photos is
    // rows on portrait paper but columns on landscape.
    static const Menu portrait{{1, {full}}, {2, {rows2, cols2}}, {3, {top3, rows3}}, {4, {grid}}};
    static const Menu landscape{{1, {full}}, {2, {cols2, rows2}}, {3, {cols3, left3}}, {4, {grid}}};
    static const Menu square{{1, {full}}, {2, {cols2, rows2}}, {3, {top3, cols3}}, {4, {grid}}};
    static const std::map<std::string, Menu> all{{"Portrait A4", portrait},
                                                 {"Landscape A4", landscape},
                                                 {"Portrait A3", portrait},
                                                 {"Landscape A3", landscape},
                                                 {"Square", square}};
    return all;
}
}  // namespace

const std::vector<LayoutOption>& layout_options(const std::string& size, int image_count) {
    static const std::vector<LayoutOption> none;
    const auto& all = layouts();
    auto s = all.find(size);
    if (s == all.end()) return none;
    auto c = s->second.find(image_count);
    // Each menu has an entry for 1, which keeps this lookup from returning end(); a new menu needs
    // one too.
    if (c == s->second.end()) c = s->second.find(1);
    return c->second;
}

int clamp_layout_idx(const std::string& size, int image_count, int layout_idx) {
    const auto& opts = layout_options(size, image_count);
    if (opts.empty()) return 0;
    // An index of -1 gives 0, and 5 among two options gives 1.
    return std::max(0, std::min(layout_idx, static_cast<int>(opts.size()) - 1));
}

std::vector<CellRect> layout_cells(const std::string& size, int image_count, int layout_idx,
                                   int gap, int pw, int ph) {
    const auto& opts = layout_options(size, image_count);
    if (opts.empty()) return {};
    return opts[clamp_layout_idx(size, image_count, layout_idx)].fn(pw, ph, gap);
}

std::string _orientation_key(int pw, int ph) {
    if (pw == ph) return "square";
    return ph > pw ? "portrait" : "landscape";
}

std::string size_tag(const std::string& label) {
    std::string t = label;
    std::replace(t.begin(), t.end(), ' ', '_');
    return t;
}

int clamp_divider_width(long long w) {
    // Clamps in 64 bits before narrowing, so 5000000000 becomes 120 and not a wrapped int.
    return static_cast<int>(std::max<long long>(0, std::min<long long>(MAX_DIVIDER_PX, w)));
}

}  // namespace tessory
