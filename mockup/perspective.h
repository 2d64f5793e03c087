// The mockup render: the poster warped in perspective onto the insert of a frame
// photograph. Pure functions on images; callable from any thread.
#pragma once

#include "output/imaging.h"

#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessory {

struct MockupEntry;

struct PointD {
    double x = 0.0;
    double y = 0.0;
};

// (a, b, c, d, e, f, g, h): a destination point (x, y) maps to the source point
// u = (a x + b y + c) / (g x + h y + 1), v = (d x + e y + f) / (g x + h y + 1).
using PerspectiveCoeffs = std::array<double, 8>;

// Corners given as fractions of the photograph's width and height.
using CornerFracs = std::vector<std::array<double, 2>>;

struct PerspectiveError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The coefficients that carry each destination point onto its source point, from the
// exact 8 x 8 solve. Throws PerspectiveError when the corners admit no solution.
PerspectiveCoeffs _find_perspective_coeffs(const std::array<PointD, 4>& dest_pts,
                                           const std::array<PointD, 4>& src_pts);

// An out_w x out_h image whose pixel (x, y) shows src at the map of its centre
// (x + 0.5, y + 0.5), bicubic, one sample per pixel; points off src are black.
// Runs over rows on all cores.
RgbImage warp_perspective(const RgbImage& src, int out_w, int out_h, const PerspectiveCoeffs& c);

// w x h bytes, 255 where a pixel's centre lies inside the polygon or on its boundary,
// 0 elsewhere; even-odd rule, no anti-aliasing.
std::vector<std::uint8_t> polygon_mask(int w, int h, const std::vector<PointD>& polygon);

// The corners in the photograph's pixels; throws PerspectiveError unless there are
// four finite pairs.
std::array<PointD, 4> corners_in_pixels(const CornerFracs& corners_frac, int mw, int mh);

// The poster warped onto the photograph's insert and pasted through the insert's mask,
// at the photograph's size. With shading, each print pixel is further scaled, in the same
// pass, by an inner shadow along the insert's top and left edges and by the photograph's
// own broad light measured inside the corners; without, the pixels are the plain warp's.
// Throws ImagingError (photo unreadable) or PerspectiveError.
RgbImage render_mockup_onto(const RgbImage& poster, const RgbImage& frame_photo,
                            const CornerFracs& corners_frac, bool shading = false);

// The same with the photograph decoded from a file.
RgbImage render_mockup(const RgbImage& poster, const std::string& frame_photo_path,
                       const CornerFracs& corners_frac, bool shading = false);
// The same with the poster made by make_poster, which calls photos_decoded once the
// poster's own photos are decoded: the photograph's decode starts then (or after the
// poster, when it is not called), so the two decodes never hold memory at once while
// the photograph still decodes beside the poster's resampling. The poster's failure
// comes first.
using PosterMaker = std::function<RgbImage(const std::function<void()>& photos_decoded)>;
RgbImage render_mockup(const PosterMaker& make_poster, const std::string& frame_photo_path,
                       const CornerFracs& corners_frac, bool shading = false);

// A stored photo path: absolute paths stay, relative ones are taken inside mockups_dir.
std::string resolve_mockup_photo(const std::string& file, const std::string& mockups_dir);

enum class MockupFormat { png, jpeg };
inline constexpr int MOCKUP_JPEG_QUALITY = 92;

// ".png", or ".jpg" / ".jpeg" in any case; nothing for any other extension.
std::optional<MockupFormat> mockup_format_for(const std::string& path);
const char* mockup_extension(MockupFormat format);  // ".png" or ".jpg"

// "mockup_{size_tag}_{n}.png" (or ".jpg") with the first n from 1 for which neither a
// PNG nor a JPEG of that name is in dir.
std::string next_mockup_file_name(const std::string& dir, const std::string& size_label,
                                  MockupFormat format = MockupFormat::png);

// Writes a mockup without a resolution tag: PNG, or JPEG at MOCKUP_JPEG_QUALITY tagged
// sRGB; under a temporary name renamed over the target. Throws ImagingError.
void save_mockup_image(const std::string& path, const RgbImage& img, MockupFormat format);

// Writes img into previews_dir (made when missing) under next_mockup_file_name; returns
// the file name. Throws ImagingError.
std::string save_mockup_preview(const RgbImage& img, const std::string& previews_dir,
                                const std::string& size_label, MockupFormat format);

// Renders the entry's mockup and writes it into previews_dir without a resolution tag;
// returns the file name (not the path). Throws on any failure, with the library's or the
// system's text; nothing is written before the render succeeds.
std::string render_mockup_file(const RgbImage& poster, const MockupEntry& entry,
                               const std::string& mockups_dir, const std::string& previews_dir,
                               const std::string& size_label, bool shading = false,
                               MockupFormat format = MockupFormat::png);
// The same with the poster made alongside the photograph's decode, as above.
std::string render_mockup_file(const PosterMaker& make_poster, const MockupEntry& entry,
                               const std::string& mockups_dir, const std::string& previews_dir,
                               const std::string& size_label, bool shading = false,
                               MockupFormat format = MockupFormat::png);

}  // namespace tessory
