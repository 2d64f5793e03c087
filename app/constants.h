// Fixed values of the application shell and the editor.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

namespace tessory {

constexpr int POSTER_OFF = 3;
constexpr int SHADOW_OFF = 5;
constexpr int THUMB_W = 162;
constexpr int THUMB_MAX_H = 110;
constexpr double MAX_ZOOM = 4.0;
constexpr double ZOOM_STEP = 1.15;
constexpr int PREVIEW_MAX_SIZE = 1200;
constexpr int MIN_CANVAS_W = 420;
constexpr int MIN_CANVAS_H = 420;
constexpr int AUTOSAVE_INTERVAL_MS = 60000;
constexpr int CAL_THUMB_H = 56;

constexpr int REALESRGAN_SCALE = 4;
constexpr int REALESRGAN_INPUT_SIZE = 256;
constexpr int REALESRGAN_TILE_PAD = 16;
constexpr int REALESRGAN_TILE_CORE = REALESRGAN_INPUT_SIZE - 2 * REALESRGAN_TILE_PAD;

inline constexpr const char* CELL_BG = "#d8d8d8";
inline constexpr const char* CELL_BORDER = "#999999";
inline constexpr const char* CANVAS_BG = "#4a4a4a";
inline constexpr const char* SIDEBAR_BG = "#2b2b2b";
inline constexpr const char* BAR_BG = "#1e1e1e";
inline constexpr const char* WARN_FG = "#ffaa00";

inline constexpr const char* TOPAZ_PHOTO_AI =
    "C:\\Program Files\\Topaz Labs LLC\\Topaz Photo AI\\tpai.exe";
inline constexpr const char* TOPAZ_GIGAPIXEL =
    "C:\\Program Files\\Topaz Labs LLC\\Topaz Gigapixel AI\\gigapixel.exe";

inline const std::array<const char*, 13> CALENDAR_LABELS = {
    "Cover", "January", "February", "March",     "April",   "May",     "June",
    "July",  "August",  "September", "October", "November", "December"};

// Resize handle -> pointer shape (the toolkit's cursor names).
inline const std::map<std::string, std::string> HANDLE_CURSORS = {
    {"nw", "size_nw_se"}, {"se", "size_nw_se"}, {"ne", "size_ne_sw"}, {"sw", "size_ne_sw"},
    {"n", "size_ns"},     {"s", "size_ns"},     {"w", "size_we"},     {"e", "size_we"}};

// Handles are hit-tested in this order.
inline const std::array<const char*, 8> HANDLE_ORDER = {"nw", "n", "ne", "w", "e", "sw", "s", "se"};

inline const std::vector<std::string> FONT_FAMILIES = {
    "Arial", "Georgia", "Times New Roman", "Verdana", "Trebuchet MS", "Courier New"};

}  // namespace tessory
