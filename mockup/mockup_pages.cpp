/*
 * Composes calendar or poster pages and warps them into a frame photograph, at reduced size for a
 * quick look or at full size for output. The quick path shrinks the page description, replaces
 * each photo with a small substitute and hands both to the same compositor that the full path
 * uses. The batch path decodes the frame once, then composes, warps and saves page by page,
 * turning a page's exception into an error line. Nothing is shared between calls except the files
 * on disk.
 */
#include "mockup/mockup_pages.h"

#include "base/paths.h"
#include "output/compositor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>

namespace tessory {

namespace fs = std::filesystem;

namespace {

int scaled(int v, double k) { return static_cast<int>(std::lround(v * k)); }

// Going through u8string makes the path read the bytes as UTF-8 rather than in the platform's
// narrow encoding, which matters on Windows.
fs::path fs_path(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string utf8_of(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// Lists each image index once, in order of first use. Empty and out-of-range references are
// dropped here, so the caller can index page.images without checking.
std::vector<int> shown_images(const PageDescription& page) {
    std::vector<int> out;
    auto add = [&](const ImageRef& ref) {
        if (ref && *ref >= 0 && *ref < static_cast<int>(page.images.size()) &&
            std::find(out.begin(), out.end(), *ref) == out.end())
            out.push_back(*ref);
    };
    for (size_t i = 0; i < page.cells.size() && i < page.cell_assignments.size(); ++i) add(page.cell_assignments[i]);
    for (const PhotoZone& z : page.zones) add(z.assignment);
    return out;
}

}  // namespace

RgbImage compose_page_preview(const PageDescription& page, const PreviewImages& previews, int max_side) {
    if (page.pw <= 0 || page.ph <= 0) return _compose_poster_image(page);  // its own error
    // Capped at 1, so a small page is never enlarged. A 6000 x 4000 page with max_side 1200 gives
    // k = 0.2 and a 1200 x 800 preview.
    const double k = std::min(1.0, static_cast<double>(std::max(1, max_side)) / std::max(page.pw, page.ph));
    PageDescription small = page;
    small.pw = std::max(1, scaled(page.pw, k));
    small.ph = std::max(1, scaled(page.ph, k));
    for (CellRect& c : small.cells) {
        // Edges are rounded, not widths, so cells that touch still touch. At k = 0.2 a cell at x
        // 1003, width 1004, runs from 201 to 401; rounding its width to 201 would end it at 402,
        // over its neighbour.
        const int x0 = scaled(c.x(), k), y0 = scaled(c.y(), k);
        const int x1 = scaled(c.x() + c.w(), k), y1 = scaled(c.y() + c.h(), k);
        c.rect = {x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0)};
    }
    for (TextLayer& t : small.text_layers) t.size_pt = std::max(1, scaled(t.size_pt, k));

    // Each photo the page shows, from its cached preview or read reduced. Grid pans are
    // in the preview's pixels (the photo's own when none was cached): the substitute
    // takes that size as its preview size, so the compositor scales them onto it. Zone
    // pans are in the photo's own pixels and are scaled here.
    std::map<int, std::shared_ptr<const PhotoWindow>> photos;
    for (int idx : shown_images(page)) {
        PageImageSource& src = small.images[static_cast<size_t>(idx)];
        std::shared_ptr<const RgbImage> sub;
        if (auto it = previews.find(idx); it != previews.end() && it->second && !it->second->empty())
            sub = it->second;
        else
            sub = std::make_shared<const RgbImage>(load_preview(src.path, PREVIEW_MAX_SIZE));
        int W = sub->width, H = sub->height;
        const bool pans_in_photo = src.preview_w <= 0 || src.preview_h <= 0;
        const bool zone_pans = std::any_of(page.zones.begin(), page.zones.end(), [&](const PhotoZone& z) {
            return z.assignment == idx && (z.state.pan_x != 0 || z.state.pan_y != 0);
        });
        if (pans_in_photo || zone_pans) probe_size(src.path, W, H);
        if (pans_in_photo) {
            src.preview_w = W;
            src.preview_h = H;
        }
        // Pans follow the photo's reduction, not the page's k: with a 6000-pixel-wide photo and a
        // 1500-pixel substitute, a pan_x of 200 becomes 50.
        for (PhotoZone& z : small.zones)
            if (z.assignment == idx && W > 0 && H > 0) {
                z.state.pan_x *= static_cast<double>(sub->width) / W;
                z.state.pan_y *= static_cast<double>(sub->height) / H;
            }
        auto win = std::make_shared<PhotoWindow>();
        win->full_w = sub->width;
        win->full_h = sub->height;
        win->pixels = *sub;
        photos[idx] = std::move(win);
    }
    const PhotoSource source = [&photos](int idx) { return photos.at(idx); };
    return _compose_poster_image(small, source);
}

RgbImage render_quick_mockup(const PageDescription& page, const PreviewImages& previews,
                             const std::string& frame_photo_path, const CornerFracs& corners, bool shading,
                             int max_side) {
    // The reduced frame decodes while the page is composed.
    auto frame = std::async(std::launch::async, [&] { return load_preview(frame_photo_path, max_side); });
    RgbImage poster;
    try {
        poster = compose_page_preview(page, previews, max_side);
    } catch (...) {
        // The task refers to this call's arguments, so it must end first. wait() rather than get()
        // keeps a decoding error from replacing the one being rethrown.
        frame.wait();
        throw;
    }
    return render_mockup_onto(poster, frame.get(), corners, shading);
}

RgbImage render_full_mockup(const PageDescription& page, const std::string& frame_photo_path,
                            const CornerFracs& corners, bool shading) {
    // Passing decoded on lets render_mockup start reading the frame when the compositor calls it;
    // otherwise that read starts after the poster is done.
    const auto poster = [&page](const auto& decoded) { return _compose_poster_image(page, decoded); };
    return render_mockup(poster, frame_photo_path, corners, shading);
}

MockupPagesResult render_mockup_pages(const std::vector<MockupPageJob>& pages, const std::string& frame_photo_path,
                                      const CornerFracs& corners, bool shading, const std::string& previews_dir,
                                      MockupFormat format) {
    // Decoded before any folder is made, so an unreadable photograph leaves no empty folder
    // behind.
    const RgbImage frame = decode_rgb(frame_photo_path);
    std::error_code ec;
    fs::create_directories(fs_path(previews_dir), ec);
    if (ec) throw ImagingError(previews_dir + ": " + ec.message());
    MockupPagesResult out;
    out.folder = next_free_name(previews_dir, "mockup_calendar_", "");
    const fs::path folder = fs_path(previews_dir) / fs_path(out.folder);
    // create_directory returns false without an error code when the folder already exists, so a
    // name taken since the search is refused rather than shared.
    if (!fs::create_directory(folder, ec))
        throw ImagingError(utf8_of(folder) + ": " + (ec ? ec.message() : std::string("File exists")));
    // One page after another: each compose already uses every core, and a page plus the
    // frame is what memory holds at a time.
    for (const MockupPageJob& job : pages) {
        try {
            const RgbImage mockup = render_mockup_onto(_compose_poster_image(job.page), frame, corners, shading);
            char num[16];
            // Two digits are a minimum: 3 gives "03", 120 stays "120".
            std::snprintf(num, sizeof num, "%02d", job.page_idx);
            const std::string name = std::string(num) + "_" + job.label + mockup_extension(format);
            save_mockup_image(utf8_of(folder / fs_path(name)), mockup, format);
            // Reached only once the save has returned, so a page lands in saved or in errors, not
            // both.
            out.saved.push_back(name);
        } catch (const std::exception& e) {
            out.errors.push_back(job.label + ": " + e.what());
        }
    }
    return out;
}

}  // namespace tessory
