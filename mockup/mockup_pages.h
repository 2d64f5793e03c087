// The pieces of the mockup preview window that do not need a window: a page composed
// quickly from the editor's cached previews, the two renders of a frame, and the
// calendar's one-mockup-per-page job. Free functions on explicit inputs; any thread.
#pragma once

#include "mockup/library.h"
#include "mockup/perspective.h"
#include "output/page_description.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tessory {

// The editor's cached previews of a page's photos, by image index.
using PreviewImages = std::map<int, std::shared_ptr<const RgbImage>>;

// The longer side of the quick preview's frame photograph and page.
inline constexpr int MOCKUP_QUICK_SIDE = 1200;

// The page at most max_side pixels on its longer side, composed from the previews (a photo
// without one is read reduced from its file): the framing, the dividers, the zones and the
// texts of the full page, scaled. Throws ImagingError as the compositor does.
RgbImage compose_page_preview(const PageDescription& page, const PreviewImages& previews, int max_side);

// The quick render: the page from its previews warped into the frame photograph read
// reduced (longer side at most max_side).
RgbImage render_quick_mockup(const PageDescription& page, const PreviewImages& previews,
                             const std::string& frame_photo_path, const CornerFracs& corners, bool shading,
                             int max_side = MOCKUP_QUICK_SIDE);

// The full render: the page composed at full resolution as "Generate Poster" composes it,
// warped into the whole frame photograph.
RgbImage render_full_mockup(const PageDescription& page, const std::string& frame_photo_path,
                            const CornerFracs& corners, bool shading);

struct MockupPageJob {
    std::string label;  // the calendar page's name
    int page_idx = 0;
    PageDescription page;
};

struct MockupPagesResult {
    std::string folder;               // the folder's name inside the previews folder
    std::vector<std::string> saved;   // file names, in page order
    std::vector<std::string> errors;  // "{label}: {message}", in page order
};

// One mockup per page into a new folder "mockup_calendar_{n}" of previews_dir (the first
// free n), named "{page_idx:02d}_{label}.png" or ".jpg"; a page that fails costs only its
// own file. The frame photograph is read once. Throws when the folder cannot be made or
// the frame photograph cannot be read.
MockupPagesResult render_mockup_pages(const std::vector<MockupPageJob>& pages, const std::string& frame_photo_path,
                                      const CornerFracs& corners, bool shading, const std::string& previews_dir,
                                      MockupFormat format);

}  // namespace tessory
