// The canvas' fixed geometry: where the page sits, its shadow, the smallest canvas, and
// the hit boxes the gestures test, with the order and pointer shapes of resize handles.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>

namespace tessory {

constexpr int POSTER_OFF = 3;  // the page's top-left corner inside the canvas
constexpr int SHADOW_OFF = 5;  // the drop shadow's offset behind it
constexpr int MIN_CANVAS_W = 420;
constexpr int MIN_CANVAS_H = 420;

using Box = std::array<int, 4>;  // x0, y0, x1, y1 in canvas pixels, tested inclusively

inline bool box_contains(const Box& b, int x, int y) { return b[0] <= x && x <= b[2] && b[1] <= y && y <= b[3]; }
inline bool box_contains(const std::optional<Box>& b, int x, int y) { return b && box_contains(*b, x, y); }

// Resize handle -> pointer shape (the toolkit's cursor names).
inline const std::map<std::string, std::string> HANDLE_CURSORS = {
    {"nw", "size_nw_se"}, {"se", "size_nw_se"}, {"ne", "size_ne_sw"}, {"sw", "size_ne_sw"},
    {"n", "size_ns"},     {"s", "size_ns"},     {"w", "size_we"},     {"e", "size_we"}};

// Handles are hit-tested in this order.
inline const std::array<const char*, 8> HANDLE_ORDER = {"nw", "n", "ne", "w", "e", "sw", "s", "se"};

}  // namespace tessory
