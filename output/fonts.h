// Bold TrueType text at print size: font lookup by file name with fall-backs, ink
// measurement and anti-aliased drawing. Font objects are immutable and may be shared
// between threads.
#pragma once

#include "output/imaging.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace tessory {

// The families the text boxes offer, in the order the font list shows them.
inline const std::vector<std::string> FONT_FAMILIES = {
    "Arial", "Georgia", "Times New Roman", "Verdana", "Trebuchet MS", "Courier New"};

struct BoldFontFiles {
    const char* family;
    std::array<const char*, 2> files;
};

// Font family -> its bold font files, tried in this order.
inline constexpr std::array<BoldFontFiles, 6> TTF_BOLD_MAP{{
    {"Arial", {"arialbd.ttf", "Arial Bold.ttf"}},
    {"Georgia", {"georgiab.ttf", "Georgia Bold.ttf"}},
    {"Times New Roman", {"timesbd.ttf", "Times New Roman Bold.ttf"}},
    {"Verdana", {"verdanab.ttf", "Verdana Bold.ttf"}},
    {"Trebuchet MS", {"trebucbd.ttf", "Trebuchet MS Bold.ttf"}},
    {"Courier New", {"courbd.ttf", "Courier New Bold.ttf"}},
}};

// The file that every family falls back on before the system's own choice.
inline constexpr const char* FALLBACK_BOLD_FILE = "DejaVuSans-Bold.ttf";

// Ink bounding box of one line, relative to the origin at the left end of its
// ascender line; y grows downwards. All zero when nothing is inked.
struct InkBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const InkBox&) const = default;
};

class Font {
public:
    virtual ~Font() = default;
    virtual InkBox ink_bbox(const std::string& utf8) const = 0;
    // Draws one line with its origin (left end of the ascender line) at (x, y), blending
    // the grey-level coverage over what is there; clipped at the image's edges.
    virtual void draw(RgbImage& img, int x, int y, const std::string& utf8, Rgb color) const = 0;
    // The font file, empty for the built-in font.
    virtual const std::string& file() const = 0;
    // Pixel size in use (the built-in font has one size of its own).
    virtual int size() const = 0;
    bool is_builtin() const { return file().empty(); }
};

using FontPtr = std::shared_ptr<const Font>;

// The font files tried for a family, in order: its two files from TTF_BOLD_MAP, or
// "arialbd.ttf" for a family the table lacks, then FALLBACK_BOLD_FILE.
std::vector<std::string> bold_font_candidates(const std::string& family);

// Where a font file of that name is: the working directory first, then the system's font
// folders (searched once, by name, letter case ignored). Empty when there is none.
std::string find_font_file(const std::string& name);

// The family's bold font at a pixel size. Tries the candidate files, then (on Linux)
// fontconfig's bold match for the family (Arial for families the table lacks) before
// DejaVu Sans Bold, then any bold sans-serif fontconfig knows. With no font file at all
// it returns the built-in font, which draws every visible character as a small box of
// its own fixed size: the loader never fails.
FontPtr _load_bold_ttf(const std::string& family, int size_pt);

// The largest size in [min_size, max_size] whose ink box of `text` fits box_w x box_h;
// min_size when the text is blank, a side is 0 or less, or nothing fits.
int _fit_text_size_to_box(const std::string& text, const std::string& family, int box_w_px, int box_h_px,
                          int min_size = 8, int max_size = 600);

}  // namespace tessory
