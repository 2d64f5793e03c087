// What the imaging files (decode, resample, pixels, writers, thumbnails) share among
// themselves. Private to output/: everything else includes output/imaging.h. Each
// function's comment stands at its definition.
#pragma once

// glib's headers use "signals" as a name, so they come before any Qt header.
#include <vips/vips8>

#include "output/imaging.h"

#include <memory>
#include <string>
#include <vector>

namespace tessory::imaging_internal {

using vips::VError;
using vips::VImage;

// decode.cpp
[[noreturn]] void rethrow_vips(const VError& e);
ImagingError file_error(int err, const std::string& path);
void check_pixel_count(int w, int h);
VImage header_of(const std::string& path);
struct PhotoHeader {
    int raw_w = 0, raw_h = 0;  // as stored
    int orientation = 1;       // EXIF 1..8
    bool turned() const { return orientation >= 5; }
    int width() const { return turned() ? raw_h : raw_w; }
    int height() const { return turned() ? raw_w : raw_h; }
};
PhotoHeader decodable_header(const std::string& path);
struct Rgb8 {
    VImage im;
    std::shared_ptr<const ColourConversion> colour;
};
Rgb8 to_rgb8(VImage im);
VImage open_checked(const std::string& path, int jpeg_shrink);
int jpeg_shrink_for(const std::string& path, int W, int H, int tw, int th);
RgbImage pull_rgb(const VImage& im);
RgbImage upright(RgbImage raw, int orientation);
void raw_box(int orientation, int raw_w, int raw_h, int& x0, int& y0, int& x1, int& y1);

// colour.cpp
enum class ProfileKind { Rgb, Grey, Cmyk };
std::string embedded_profile(const VImage& im);
bool profile_is(const std::string& bytes, ProfileKind kind);
std::shared_ptr<const ColourConversion> conversion_to_srgb(const std::string& bytes, bool grey);

// pixels.cpp
void validate(const RgbImage& img);
void require_rgb8(const VImage& im);
VImage view_of(const RgbImage& img);
RgbImage to_rgb(const VImage& im);
void clamp_box(int& x0, int& y0, int& x1, int& y1, int w, int h);

// writers.cpp: the PNG encoder's image data (adaptively filtered rows, deflated across
// the cores) as one zlib stream in pieces, in order; what a PDF's Flate stream with
// PNG predictors holds.
std::vector<std::string> png_zlib_stream(const RgbImage& img);

// resample.cpp
VImage resize_exact(VImage in, int w, int h);

}  // namespace tessory::imaging_internal
