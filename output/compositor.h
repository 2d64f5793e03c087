// The full-resolution page: fill and fit framing, text with its shadow, the page
// compositor shared by posters, calendar pages and mockups, and the two writing jobs.
// Everything here works on explicit inputs and may run on any thread.
#pragma once

#include "model/layouts.h"
#include "model/records.h"
#include "output/imaging.h"
#include "output/page_description.h"

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessory {

inline constexpr const char* FIT_BACKGROUND = "#2a2a2a";
inline constexpr const char* EMPTY_CELL_FILL = "#d8d8d8";
inline constexpr const char* CALENDAR_DEFAULT_BACKGROUND = "#ffffff";

// The fill rule: the crop of the region's shape, zoomed and panned (pan times the pan
// factors), kept inside the photo, resampled to exactly w x h.
RgbImage fill_region(const RgbImage& src, int w, int h, double zoom, double pan_x, double pan_y,
                     double pan_factor_x, double pan_factor_y);

// The integer crop box the fill rule cuts: x0, y0, x1, y1 (end exclusive).
std::array<int, 4> fill_crop_box(int W, int H, int w, int h, double zoom, double pan_x, double pan_y);

// The crop box `box` (the fill rule's, for w x h on the trim) grown by ext_l, ext_t, ext_r,
// ext_b page pixels on its sides at the same scale, so that the photo continues into the
// bleed; where the photo W x H has too few pixels past an edge, the grown box shrinks
// about its centre just enough to stay inside it (a slight uniform enlargement).
std::array<int, 4> bleed_crop_box(const std::array<int, 4>& box, int w, int h, int ext_l, int ext_t, int ext_r,
                                  int ext_b, int W, int H);

// The fit rule: the whole photo scaled into w x h, centred on FIT_BACKGROUND.
RgbImage fit_region(const RgbImage& src, int w, int h);

// "#111111" for a text colour whose luminance is above 128, else "#dddddd".
Rgb shadow_color_for(Rgb text);
int shadow_offset_for(int size_pt);

// True when some grid cell holds an index below the number of images.
bool page_has_valid_photo(const PageDescription& page);

// Paints the page at full size: pw x ph, or with page.bleed_px and page.margin_px around
// it (pw + 2 (bleed + margin) wide). Throws ImagingError (bad colour, missing or damaged photo)
// with the error's own message.
RgbImage _compose_poster_image(const PageDescription& page);

// The same with the page's photos (by index into page.images) taken from `photos`, which
// may share decoded photos between pages; called from several threads at once. A window
// that does not cover photo_box_needed for its size makes the photo decode in full.
// photos_decoded, when given, is called on the calling thread once every photo is decoded.
using PhotoSource = std::function<std::shared_ptr<const PhotoWindow>(int image_index)>;
RgbImage _compose_poster_image(const PageDescription& page, const PhotoSource& photos,
                               const std::function<void()>& photos_decoded = {});
// The page's own photos, with photos_decoded as above.
RgbImage _compose_poster_image(const PageDescription& page, const std::function<void()>& photos_decoded);

// The part of photo image_index (W x H) the page reads, as x0, y0, x1, y1 (end exclusive):
// the union of the crop boxes of its fill regions, all of it when it is fitted anywhere,
// empty (all 0) when the page does not show it.
std::array<int, 4> photo_box_needed(const PageDescription& page, int image_index, int W, int H);

// The smallest box holding both; an empty box adds nothing.
std::array<int, 4> union_box(const std::array<int, 4>& a, const std::array<int, 4>& b);

// Composes the page and writes "poster_{size_tag}_{counter}.png" at 300 dpi into the
// folder; the file appears only when complete. Returns the file name.
std::string render_poster_file(const PageDescription& page, const std::string& posters_dir,
                               const std::string& size_label);

struct CalendarPageJob {
    std::string label;
    int page_idx = 0;
    PageDescription page;
    bool has_photo = false;
};

struct CalendarResult {
    std::vector<std::string> saved;   // file names, in page order
    std::vector<std::string> errors;  // "{label}: {message}", in page order
};

// One calendar page as the calendar job paints it (calendar rules on), its photos from
// `photos`, or decoded for this page alone when that is empty. Throws ImagingError.
RgbImage compose_calendar_page(const CalendarPageJob& job, const PageDescription& page, const PhotoSource& photos);

// True for a page the calendar is written with: one with a photo, or a month page that
// carries its date grid (the cover without photos is left out).
bool calendar_page_is_written(const CalendarPageJob& job);

// Writes "{page_idx:02d}_{label}.png" at 300 dpi for every page calendar_page_is_written
// keeps; a page that fails costs only its own file. Pages are composed a few at a time in
// parallel.
CalendarResult render_calendar_pages(const std::vector<CalendarPageJob>& jobs, const std::string& folder);

}  // namespace tessory
