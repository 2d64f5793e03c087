// Pixel operations on RgbImage: crop, paste, fill, colours, and the conversions to and
// from libvips and Qt.
#include "output/imaging_internal.h"

#include <QImage>

#include <algorithm>
#include <cstring>

namespace tessory {

using namespace imaging_internal;

namespace imaging_internal {

// The fields are public and can disagree, while at() and the row copies compute addresses from
// width and height alone. A buffer of another size would make them read or write outside it.
void validate(const RgbImage& img) {
    if (img.empty() || img.pixels.size() != static_cast<size_t>(img.width) * img.height * 3)
        throw ImagingError("empty or malformed image");
}

void require_rgb8(const VImage& im) {
    if (im.bands() != 3 || im.format() != VIPS_FORMAT_UCHAR)
        throw ImagingError("unexpected pixel layout from the image library");
}

// A view of our pixels for libvips; the RgbImage must outlive the pipeline.
VImage view_of(const RgbImage& img) {
    // libvips keeps this raw pointer, so the vector must not be resized either while a pipeline
    // still reads from the view.
    return VImage::new_from_memory(const_cast<std::uint8_t*>(img.pixels.data()), img.pixels.size(),
                                   img.width, img.height, 3, VIPS_FORMAT_UCHAR);
}

// Evaluates the pipeline straight into our own buffer, sparing a copy of the whole image.
RgbImage to_rgb(const VImage& im) {
    require_rgb8(im);
    RgbImage out(im.width(), im.height());
    // The target is declared as 3 bands of 8 bits, hence the layout check first. It points into
    // out's buffer, so out must keep its size until write() has run the whole pipeline.
    VImage target = VImage::new_from_memory(out.pixels.data(), out.pixels.size(), out.width, out.height, 3,
                                            VIPS_FORMAT_UCHAR);
    im.write(target);
    return out;
}

// Clamps each corner separately, so a box outside the image collapses to an empty one (120..150 at
// width 100 becomes 100..100) and an inverted box can stay inverted. Callers therefore test x1 <=
// x0 and y1 <= y0 afterwards. w and h must not be negative, as std::clamp needs its low bound at
// or below the high one.
void clamp_box(int& x0, int& y0, int& x1, int& y1, int w, int h) {
    x0 = std::clamp(x0, 0, w);
    x1 = std::clamp(x1, 0, w);
    y0 = std::clamp(y0, 0, h);
    y1 = std::clamp(y1, 0, h);
}

}  // namespace imaging_internal

namespace {

// The part of src, sx0..sx1 x sy0..sy1, that lands inside dst with src's corner at (x, y).
struct PasteClip {
    int sx0, sy0, sx1, sy1;
};

// With dst 100 wide and src 50 wide, x = -10 gives columns 10..50 and x = 80 gives 0..20. Without
// an overlap the end is at or below the start, which callers must treat as nothing to paste.
PasteClip paste_clip(const RgbImage& dst, const RgbImage& src, int x, int y) {
    return {std::max(0, -x), std::max(0, -y), std::min(src.width, dst.width - x), std::min(src.height, dst.height - y)};
}

}  // namespace

RgbImage crop(const RgbImage& src, int x0, int y0, int x1, int y1) {
    clamp_box(x0, y0, x1, y1, src.width, src.height);
    // An empty box is not an error here: the caller gets a 0 x 0 image.
    if (x1 <= x0 || y1 <= y0) return RgbImage();
    RgbImage out(x1 - x0, y1 - y0);
    const size_t row = static_cast<size_t>(out.width) * 3;
    for (int y = y0; y < y1; ++y) std::memcpy(out.at(0, y - y0), src.at(x0, y), row);
    return out;
}

void paste(RgbImage& dst, const RgbImage& src, int x, int y) {
    const auto [sx0, sy0, sx1, sy1] = paste_clip(dst, src, x, y);
    if (sx1 <= sx0 || sy1 <= sy0) return;
    const size_t row = static_cast<size_t>(sx1 - sx0) * 3;
    // x + sx0 cannot be negative: at x = -10, sx0 is 10 and the copy starts at column 0 of dst.
    // The rows go through memcpy, so dst and src must not be the same image.
    for (int sy = sy0; sy < sy1; ++sy) std::memcpy(dst.at(x + sx0, y + sy), src.at(sx0, sy), row);
}

void paste_masked(RgbImage& dst, const RgbImage& src, const std::vector<std::uint8_t>& mask, int x, int y) {
    if (mask.size() != static_cast<size_t>(src.width) * src.height)
        throw ImagingError("mask size does not match the image");
    const auto [sx0, sy0, sx1, sy1] = paste_clip(dst, src, x, y);
    for (int sy = sy0; sy < sy1; ++sy) {
        // The mask is indexed in src's coordinates with src's full width, so it stays aligned when
        // the paste is clipped.
        const std::uint8_t* m = mask.data() + static_cast<size_t>(sy) * src.width;
        for (int sx = sx0; sx < sx1; ++sx) {
            const unsigned a = m[sx];
            if (a == 0) continue;
            std::uint8_t* d = dst.at(x + sx, y + sy);
            const std::uint8_t* s = src.at(sx, sy);
            if (a == 255) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            } else {
                // Adding 127 rounds to nearest: s = 200, d = 100, a = 2 gives 25827 / 255 = 101,
                // where plain division would give 100. For a = 0 and a = 255 the formula yields
                // exactly d and s, so the shortcuts above change no pixel.
                for (int c = 0; c < 3; ++c)
                    d[c] = static_cast<std::uint8_t>((s[c] * a + d[c] * (255 - a) + 127) / 255);
            }
        }
    }
}

void fill_rect(RgbImage& img, int x0, int y0, int x1, int y1, Rgb color) {
    clamp_box(x0, y0, x1, y1, img.width, img.height);
    if (x1 <= x0 || y1 <= y0) return;
    std::vector<std::uint8_t> row(static_cast<size_t>(x1 - x0) * 3);
    for (size_t i = 0; i < row.size(); i += 3) {
        row[i] = color.r;
        row[i + 1] = color.g;
        row[i + 2] = color.b;
    }
    for (int y = y0; y < y1; ++y) std::memcpy(img.at(x0, y), row.data(), row.size());
}

RgbImage make_filled(int w, int h, Rgb color) {
    // A negative side becomes 0, since the constructor would turn it into a huge buffer size.
    RgbImage img(std::max(0, w), std::max(0, h));
    fill_rect(img, 0, 0, img.width, img.height, color);
    return img;
}

bool parse_hex_color(const std::string& text, Rgb& out) {
    if (text.size() != 7 || text[0] != '#') return false;
    int v[6];
    for (int i = 0; i < 6; ++i) {
        const char c = text[static_cast<size_t>(i) + 1];
        if (c >= '0' && c <= '9') v[i] = c - '0';
        else if (c >= 'a' && c <= 'f') v[i] = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v[i] = c - 'A' + 10;
        else return false;
    }
    // out is written only once all six digits are valid, so a failed parse leaves the caller's
    // colour as it was. "#1a2B3c" gives 26, 43, 60.
    out = Rgb{static_cast<std::uint8_t>(v[0] * 16 + v[1]), static_cast<std::uint8_t>(v[2] * 16 + v[3]),
              static_cast<std::uint8_t>(v[4] * 16 + v[5])};
    return true;
}

QImage to_qimage(const RgbImage& img) {
    if (img.empty()) return QImage();
    QImage q(img.width, img.height, QImage::Format_RGB888);
    if (q.isNull()) throw ImagingError("out of memory for a display image");
    const size_t row = static_cast<size_t>(img.width) * 3;
    // Copied row by row because QImage pads each line to a multiple of 4 bytes: at width 5 a row
    // holds 15 bytes but takes 16.
    for (int y = 0; y < img.height; ++y) std::memcpy(q.scanLine(y), img.at(0, y), row);
    return q;
}

}  // namespace tessory
