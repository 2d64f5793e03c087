// The imaging layer: decoding with an integrity check, Lanczos resampling, crop,
// paste, fill, PNG/JPEG writing. Built on libvips; callable from any thread.
// The one header of decode.cpp, resample.cpp, pixels.cpp, writers.cpp and thumbnails.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class QImage;

namespace tessory {

// Errors carry the library's or the system's own text.
struct ImagingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The canvas' preview of a photo is at most this long on its longer side; the tray's
// card picture is THUMB_W wide, or THUMB_MAX_H high when that would be higher.
constexpr int PREVIEW_MAX_SIZE = 1200;
constexpr int THUMB_W = 162;
constexpr int THUMB_MAX_H = 110;

// Starts the image library once, without the plug-in modules no format we read needs;
// every function here calls it first. Throws ImagingError when it cannot start.
// The first call changes the process environment (as libvips' own start does), which
// other threads may be reading: programs make it first thing in main, before any thread.
void ensure_vips();

// 8-bit RGB, rows top to bottom, 3 bytes per pixel, no padding.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    RgbImage() = default;
    RgbImage(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 3, 0) {}
    bool empty() const { return width <= 0 || height <= 0; }
    std::uint8_t* at(int x, int y) { return pixels.data() + (static_cast<size_t>(y) * width + x) * 3; }
    const std::uint8_t* at(int x, int y) const {
        return pixels.data() + (static_cast<size_t>(y) * width + x) * 3;
    }
};

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// Largest pixel count a decoded photo may declare; beyond it the file is refused
// before any pixel is decoded.
constexpr long long MAX_DECODE_PIXELS = 300'000'000LL;

// Every decode shows a photo upright, as its EXIF orientation asks, and in sRGB: an
// embedded RGB, grey or CMYK profile is converted from (CMYK without one through the
// library's default CMYK profile); a profile that cannot be read counts as sRGB.

// Whether HEIC, HEIF and AVIF photos can be read: the installed libvips has its HEIF
// module (opened by this call). image_file_patterns: the names of every file kind we
// read, for a file dialog's filter ("*.jpg *.jpeg ...").
bool heif_readable();
std::string image_file_patterns();

// Pixel size from the header, without decoding, upright (a quarter turn swaps the
// sides). Throws ImagingError.
void probe_size(const std::string& path, int& width, int& height);

// Decodes in full to 8-bit sRGB (alpha dropped), upright, and verifies the whole file:
// a truncated or damaged file throws. Throws ImagingError.
RgbImage decode_rgb(const std::string& path);

// Converts 8-bit pixels from a photo's own RGB or grey colour space to sRGB: one
// transform made from its embedded profile. Immutable; used from any thread at once.
class ColourConversion;

// Converts the box [x0, x1) x [y0, y1) of img (clipped) in place, on `threads` workers
// (0: one per core).
void convert_to_srgb(const ColourConversion& c, RgbImage& img, int x0, int y0, int x1, int y1, int threads);
void convert_to_srgb(const ColourConversion& c, RgbImage& img);

// Part of a decoded photo: the photo's full (upright) size and the pixels of the box
// x0..x1, y0..y1 (end exclusive) inside it.
struct PhotoWindow {
    int full_w = 0, full_h = 0;
    int x0 = 0, y0 = 0;
    RgbImage pixels;
    // Set when the pixels are still in the photo's own colour space: whatever is made
    // of them (a resampled cell) is converted with it.
    std::shared_ptr<const ColourConversion> colour;
    bool covers(int bx0, int by0, int bx1, int by1) const {
        return bx0 >= x0 && by0 >= y0 && bx1 <= x0 + pixels.width && by1 <= y0 + pixels.height;
    }
};

// decode_rgb, keeping only the pixels inside the box (clamped to the photo; an empty box
// after clamping keeps the whole photo). The whole file is still read and verified, so a
// damaged part outside the box throws as well. With colour_later the pixels stay in the
// photo's own colour space and `colour` says how to convert them. Throws ImagingError.
PhotoWindow decode_rgb_window(const std::string& path, int x0, int y0, int x1, int y1, bool colour_later = false);

// The reduced copy used by the live preview: the photo shrunk in proportion so that
// neither side exceeds max_side (never enlarged), Lanczos quality. Throws ImagingError.
RgbImage load_preview(const std::string& path, int max_side = PREVIEW_MAX_SIZE);

// The size load_preview(path, max_side) gives a photo of w x h pixels (probe_size reads
// them from the header), without decoding it: each side scaled by the same factor, at
// most 1, so that neither exceeds max_side (taken as 1 when below), rounded to nearest
// and never below 1; 0 x 0 for a side <= 0. Never throws.
void preview_size(int w, int h, int max_side, int& pw, int& ph);

// Lanczos (3 lobes) resampling to exactly w x h. Enlarging goes through libvips'
// bicubic interpolator, which is what its resize uses for upsizing.
RgbImage resize_lanczos(const RgbImage& src, int w, int h);

// The same for the box [x0, x1) x [y0, y1) of src (clipped), without copying it out first.
RgbImage resize_region_lanczos(const RgbImage& src, int x0, int y0, int x1, int y1, int w, int h);

// The same, written straight into dst with its top-left corner at (dx, dy) (clipped at
// dst's edges) instead of into an image of its own; the same pixels as pasting
// resize_region_lanczos's result there. threads: the library's workers for this one
// resample, 0 for its default (one per core); resamples running side by side share the
// cores better with fewer each, and every worker holds strips of its own. colour, when
// given, converts the pixels written (a PhotoWindow's own).
void resize_region_lanczos_into(RgbImage& dst, int dx, int dy, const RgbImage& src, int x0, int y0, int x1,
                                int y1, int w, int h, int threads = 0, const ColourConversion* colour = nullptr);

// The box [x0, x1) x [y0, y1), clipped to the image.
RgbImage crop(const RgbImage& src, int x0, int y0, int x1, int y1);

// Pastes src with its top-left corner at (x, y), clipped at dst's edges.
void paste(RgbImage& dst, const RgbImage& src, int x, int y);

// Pastes src through an 8-bit mask (same size as src): 255 takes src, 0 keeps dst.
void paste_masked(RgbImage& dst, const RgbImage& src, const std::vector<std::uint8_t>& mask, int x,
                  int y);

// Fills [x0, x1) x [y0, y1), clipped.
void fill_rect(RgbImage& img, int x0, int y0, int x1, int y1, Rgb color);

RgbImage make_filled(int w, int h, Rgb color);

// "#rrggbb" -> colour; false for anything else.
bool parse_hex_color(const std::string& text, Rgb& out);

// Writes PNG, marked as sRGB, with a pHYs chunk for dpi when given, under a temporary name renamed
// over the target once complete. Throws ImagingError with the system's text.
void save_png(const std::string& path, const RgbImage& img, std::optional<int> dpi);

// The same for JPEG at the given quality: the sRGB profile embedded, the density (when
// given) in its JFIF segment, and no EXIF.
void save_jpeg(const std::string& path, const RgbImage& img, int quality, std::optional<int> dpi);

// The sRGB IEC61966-2.1 profile libvips carries, as bytes.
const std::string& srgb_icc_profile();

// The tray card's picture: 162 wide and in proportion, or 110 high when that would be
// taller. Throws ImagingError when a side comes out as 0.
RgbImage make_thumbnail(const RgbImage& photo);

// A photo checked end to end, with its tray thumbnail.
struct VerifiedPhoto {
    int width = 0;  // the photo's own size, from its header, upright
    int height = 0;
    RgbImage thumbnail;
};

// Reads and verifies the whole file as decode_rgb does (a truncated or damaged file
// throws, with the same texts) and makes make_thumbnail's picture, without holding the
// photo at full size: a JPEG decodes shrunk inside the DCT to just above the thumbnail,
// other formats decode in full, with the full decodes in flight across threads bounded
// by memory. Throws ImagingError.
VerifiedPhoto verify_and_thumbnail(const std::string& path);

// A deep copy for display (QImage::Format_RGB888).
QImage to_qimage(const RgbImage& img);

}  // namespace tessory
