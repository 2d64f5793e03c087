// What the imaging files (decode, resample, pixels, writers, thumbnails) share among
// themselves. Private to output/: everything else includes output/imaging.h. Each
// function's comment stands at its definition.
#pragma once

// glib's headers use "signals" as a name, so they come before any Qt header.
#include <vips/vips8>

#include "output/imaging.h"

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
void decodable_size(const std::string& path, int& w, int& h);
VImage to_srgb8(VImage im);
VImage open_checked(const std::string& path, int jpeg_shrink);
int jpeg_shrink_for(const std::string& path, int W, int H, int tw, int th);
RgbImage pull_rgb(const VImage& im);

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
