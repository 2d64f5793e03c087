/*
 * Resolves a size label to pixels and millimetres, and a label with a photo count and an index to
 * a list of cell rectangles. Labels are the keys: the fixed table is searched first, then the
 * custom form is parsed back out of the label's own text. The pixel size gives an orientation, the
 * orientation a menu, the photo count a row of it and the index one layout function. The tables
 * are built on first use and then shared by reference.
 */
#include "model/layouts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <utility>

namespace tessory {

// One cell has no divider, but the gap parameter stays because the menus hold each layout as a
// LayoutFunction.
std::vector<CellRect> _full_page(int w, int h, int) { return {{{0, 0, w, h}}}; }

std::vector<CellRect> _2_rows(int w, int h, int g) {
    // Both rows get the rounded-down half, so they stay equal, and an odd remainder leaves one
    // pixel free at the bottom. With h 3508 and g 30 each row is 1739 and the second starts at
    // 1769.
    const int ch = (h - g) / 2;
    return {{{0, 0, w, ch}}, {{0, ch + g, w, ch}}};
}

std::vector<CellRect> _2_cols(int w, int h, int g) {
    const int cw = (w - g) / 2;
    return {{{0, 0, cw, h}}, {{cw + g, 0, cw, h}}};
}

std::vector<CellRect> _large_top_2_bottom(int w, int h, int g) {
    const int top_h = h / 2;
    // The lower row takes what the upper half and the gap leave, so it ends exactly at the page's
    // edge: 3508 with a gap of 30 gives 1754 above and 1724 below.
    const int bot_h = h - top_h - g;
    const int cw = (w - g) / 2;
    return {{{0, 0, w, top_h}}, {{0, top_h + g, cw, bot_h}}, {{cw + g, top_h + g, cw, bot_h}}};
}

std::vector<CellRect> _3_rows(int w, int h, int g) {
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

int mm_to_px(double mm) { return static_cast<int>(std::lround(mm / MM_PER_INCH * PAGE_DPI)); }

namespace {

PosterSize sized(std::string label, double w_mm, double h_mm) {
    return {std::move(label), mm_to_px(w_mm), mm_to_px(h_mm), w_mm, h_mm};
}

// Both orientations of a paper of w x h (w the shorter side), portrait first.
void add_pair(std::vector<PosterSize>& out, const std::string& name, double w_mm, double h_mm) {
    out.push_back(sized("Portrait " + name, w_mm, h_mm));
    out.push_back(sized("Landscape " + name, h_mm, w_mm));
}

std::string number_text(double v) {
    char buf[32];
    // Two fixed decimals put a point in the text, which stops the stripping of zeros before it
    // reaches the whole number: 300.00 becomes 300, not 3, and 8.50 becomes 8.5.
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string t = buf;
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
    return t;
}

constexpr const char* kTimes = "\u00d7";

// The custom form "Custom W × H unit"; false for any other label.
bool parse_custom_label(const std::string& label, double& w_mm, double& h_mm) {
    // The pattern wants single spaces and at most two decimals, as custom_size_label writes them;
    // the freer typed forms are for parse_custom_size.
    static const std::regex form("^Custom (\\d+(?:\\.\\d{1,2})?) \u00d7 (\\d+(?:\\.\\d{1,2})?) (mm|in)$");
    std::smatch m;
    if (!std::regex_match(label, m, form)) return false;
    const double k = m[3] == "in" ? MM_PER_INCH : 1.0;
    // The sides are written before the range test, so on false they may hold a refused size.
    // poster_size reads them into locals and leaves its own outputs untouched then.
    w_mm = std::stod(m[1]) * k;
    h_mm = std::stod(m[2]) * k;
    const auto in_range = [](double v) { return v >= CUSTOM_SIZE_MIN_MM - 1e-9 && v <= CUSTOM_SIZE_MAX_MM + 1e-9; };
    return in_range(w_mm) && in_range(h_mm);
}

}  // namespace

const std::vector<PosterSize>& POSTER_SIZES() {
    static const std::vector<PosterSize> sizes = [] {
        // The first five keep their historical pixel sizes (Square is 10 in at 300 dpi).
        std::vector<PosterSize> v = {{"Portrait A4", 2480, 3508, 210, 297},
                                     {"Landscape A4", 3508, 2480, 297, 210},
                                     {"Portrait A3", 3508, 4961, 297, 420},
                                     {"Landscape A3", 4961, 3508, 420, 297},
                                     {"Square", 3000, 3000, 254, 254}};
        add_pair(v, "A5", 148, 210);
        add_pair(v, "A2", 420, 594);
        add_pair(v, "A1", 594, 841);
        add_pair(v, "US Letter", 8.5 * MM_PER_INCH, 11 * MM_PER_INCH);
        add_pair(v, "US Tabloid", 11 * MM_PER_INCH, 17 * MM_PER_INCH);
        // Shorter side first, as add_pair expects: 8 by 10 becomes "Portrait 8 × 10 in" at 2400 x
        // 3000 px, followed by its landscape twin.
        for (const auto& [w, h] : {std::pair{8, 10}, {11, 14}, {12, 18}, {16, 20}, {18, 24}, {24, 36}})
            add_pair(v, std::to_string(w) + " " + kTimes + " " + std::to_string(h) + " in", w * MM_PER_INCH,
                     h * MM_PER_INCH);
        return v;
    }();
    return sizes;
}

bool paper_size_mm(const std::string& label, double& w_mm, double& h_mm) {
    for (const auto& s : POSTER_SIZES())
        if (s.label == label) {
            w_mm = s.width_mm;
            h_mm = s.height_mm;
            return true;
        }
    return parse_custom_label(label, w_mm, h_mm);
}

bool poster_size(const std::string& label, int& w, int& h) {
    for (const auto& s : POSTER_SIZES())
        if (s.label == label) {
            w = s.width;
            h = s.height;
            return true;
        }
    double w_mm = 0, h_mm = 0;
    if (!parse_custom_label(label, w_mm, h_mm)) return false;
    w = mm_to_px(w_mm);
    h = mm_to_px(h_mm);
    return true;
}

bool is_poster_size(const std::string& label) {
    int w, h;
    return poster_size(label, w, h);
}

std::optional<std::string> custom_size_label(double w, double h, const std::string& unit, std::string* error) {
    const auto fail = [&](const std::string& why) -> std::optional<std::string> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (unit != "mm" && unit != "in") return fail("The unit must be mm or in.");
    const double k = unit == "in" ? MM_PER_INCH : 1.0;
    // Rounded as the label writes them, so that the label reads back to the same size.
    const double rw = std::round(w * 100) / 100, rh = std::round(h * 100) / 100;
    const auto in_range = [&](double v) {
        // The limits are tested on the rounded side and in millimetres for both units: 9.996 mm
        // counts as 10 and passes, 0.39 in is 9.906 mm and fails. Infinity and NaN fail too.
        return std::isfinite(v) && v * k >= CUSTOM_SIZE_MIN_MM - 1e-9 && v * k <= CUSTOM_SIZE_MAX_MM + 1e-9;
    };
    if (!in_range(rw) || !in_range(rh))
        return fail("Each side must be between 10 and 1200 mm (0.4 and 47.24 in).");
    return "Custom " + number_text(rw) + " " + kTimes + " " + number_text(rh) + " " + unit;
}

std::optional<std::string> parse_custom_size(const std::string& text, std::string* error) {
    // The signs are alternatives, not a character class, because × takes more than one char in
    // UTF-8. A trailing inch mark is accepted as a unit.
    static const std::regex form(
        "^\\s*(\\d+(?:[.,]\\d*)?)\\s*(?:\u00d7|x|X|\\*|by)\\s*(\\d+(?:[.,]\\d*)?)\\s*(mm|in|inch|inches|\")?\\s*$",
        std::regex::icase);
    std::smatch m;
    if (!std::regex_match(text, m, form)) {
        if (error) *error = "Type the width and the height, for example 300 \u00d7 400 mm or 8.5 \u00d7 11 in.";
        return std::nullopt;
    }
    const auto number = [](std::string t) {
        std::replace(t.begin(), t.end(), ',', '.');
        return std::strtod(t.c_str(), nullptr);
    };
    std::string unit = m[3].matched ? std::string(m[3]) : "mm";
    std::transform(unit.begin(), unit.end(), unit.begin(), [](unsigned char c) { return std::tolower(c); });
    if (unit != "mm") unit = "in";
    return custom_size_label(number(m[1]), number(m[2]), unit, error);
}

namespace {
using Menu = std::map<int, std::vector<LayoutOption>>;

// The menus by orientation: every size uses the layouts of its own.
const std::map<std::string, Menu>& layouts() {
    static const LayoutOption full{"Full page", _full_page};
    static const LayoutOption rows2{"Top / Bottom", _2_rows};
    static const LayoutOption cols2{"Left / Right", _2_cols};
    static const LayoutOption top3{"Large top, 2 bottom", _large_top_2_bottom};
    static const LayoutOption rows3{"3 rows", _3_rows};
    static const LayoutOption cols3{"3 columns", _3_cols};
    static const LayoutOption left3{"Large left, 2 right", _large_left_2_right};
    static const LayoutOption grid{"2 \u00d7 2", _2x2_grid};
    // A page stores its layout as an index into these rows, so their order matters: moving an
    // entry changes the layout of pages that hold its index. Each menu needs a row for 1, the
    // fallback of layout_options.
    static const Menu portrait{{1, {full}}, {2, {rows2, cols2}}, {3, {top3, rows3}}, {4, {grid}}};
    static const Menu landscape{{1, {full}}, {2, {cols2, rows2}}, {3, {cols3, left3}}, {4, {grid}}};
    static const Menu square{{1, {full}}, {2, {cols2, rows2}}, {3, {top3, cols3}}, {4, {grid}}};
    static const std::map<std::string, Menu> all{{"portrait", portrait}, {"landscape", landscape}, {"square", square}};
    return all;
}
}  // namespace

const std::vector<LayoutOption>& layout_options(const std::string& size, int image_count) {
    static const std::vector<LayoutOption> none;
    int pw = 0, ph = 0;
    if (!poster_size(size, pw, ph)) return none;
    const auto& all = layouts();
    // The result needs no check because _orientation_key returns just the three keys of layouts().
    // A count without a row, such as 5, falls back to the row for 1.
    auto s = all.find(_orientation_key(pw, ph));
    auto c = s->second.find(image_count);
    if (c == s->second.end()) c = s->second.find(1);
    return c->second;
}

int clamp_layout_idx(const std::string& size, int image_count, int layout_idx) {
    const auto& opts = layout_options(size, image_count);
    if (opts.empty()) return 0;
    // With two options an index of 5 gives 1 and -3 gives 0.
    return std::max(0, std::min(layout_idx, static_cast<int>(opts.size()) - 1));
}

std::vector<CellRect> layout_cells(const std::string& size, int image_count, int layout_idx,
                                   int gap, int pw, int ph) {
    const auto& opts = layout_options(size, image_count);
    if (opts.empty()) return {};
    // The label chooses the menu while pw and ph set the area, so a month page whose photos get a
    // reduced height still uses its paper's menu.
    return opts[clamp_layout_idx(size, image_count, layout_idx)].fn(pw, ph, gap);
}

std::string _orientation_key(int pw, int ph) {
    if (pw == ph) return "square";
    return ph > pw ? "portrait" : "landscape";
}

std::string size_tag(const std::string& label) {
    // File names stay ASCII: " × " joins the two numbers with an x.
    std::string t;
    // The sign is matched together with its spaces, before the other spaces turn to underscores,
    // so "Custom 8.5 × 11 in" gives Custom_8.5x11_in.
    const std::string times = std::string(" ") + kTimes + " ";
    for (size_t i = 0; i < label.size();) {
        if (label.compare(i, times.size(), times) == 0) {
            t += 'x';
            i += times.size();
        } else {
            t += label[i++];
        }
    }
    std::replace(t.begin(), t.end(), ' ', '_');
    return t;
}

// The clamp runs in long long, so a value too large for int is limited before it is narrowed.
int clamp_divider_width(long long w) {
    return static_cast<int>(std::max<long long>(0, std::min<long long>(MAX_DIVIDER_PX, w)));
}

}  // namespace tessory
