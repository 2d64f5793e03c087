// The upscale job over a list of photos with one of the three engines, and the pure
// parts of the upscale panel: engine list, Topaz hint, scale recommendation.
#pragma once

#include "model/layouts.h"
#include "model/records.h"
#include "upscale/realesrgan.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessory {

inline constexpr const char* ENGINE_REALESRGAN = "Real-ESRGAN";
inline constexpr const char* ENGINE_TOPAZ_PHOTO_AI = "Topaz Photo AI";
inline constexpr const char* ENGINE_TOPAZ_GIGAPIXEL = "Topaz Gigapixel AI";

inline constexpr const char* UPSCALE_GREY = "#aaaaaa";
inline constexpr const char* UPSCALE_GREEN = "#66cc66";
inline constexpr const char* UPSCALE_AMBER = "#ffaa00";

// Real-ESRGAN, then each Topaz program whose path is known.
std::vector<std::string> available_engines(bool photo_ai_known, bool gigapixel_known);

// The hint under the AI Upscale box; the row is hidden when both are known.
std::string topaz_status_text(bool photo_ai_known, bool gigapixel_known);
inline bool topaz_hint_visible(bool photo_ai_known, bool gigapixel_known) {
    return !(photo_ai_known && gigapixel_known);
}

// "Processing {n}/{total}: {name}…" and "Processing {n}/{total}: {name}… tile {done}/{tiles}",
// followed by " — {remaining}" when an estimate is given.
std::string upscale_progress_text(int n, int total, const std::string& name);
std::string upscale_tile_progress_text(int n, int total, const std::string& name, int done, int tiles,
                                       const std::string& remaining = {});
// "about 40 s left", "about 12 min left", "about 1 h 5 min left".
std::string remaining_time_text(double seconds);
// "✓ {upscaled}/{count} upscaled".
std::string upscale_complete_text(int upscaled, int count);

struct ScaleRecommendation {
    enum class Action {
        Keep,        // no grid cells: leave label and picker alone
        Clear,       // no images: empty the label
        HighEnough,  // label "✓ Images are high enough res" in green
        Recommend,   // set the scale picker to `recommended`, label in amber
    };
    Action action = Action::Keep;
    std::string recommended;  // "2×" or "4×" (Recommend only)
    int reach = 0;            // dpi the worst photo prints at after that upscale
    std::string label_text;
    std::string label_color;
};

// image_sizes: (orig_w, orig_h) of every image of the list; cells: the grid of the
// page being edited. Every image is measured against every cell.
ScaleRecommendation scale_recommendation(const std::vector<std::pair<int, int>>& image_sizes,
                                         const std::vector<CellRect>& cells);

// The photo's coverage of the page (1.0 prints at 300 dpi): the worst over the cells
// `assignments` places it in, or, when it is in none, against the cell the tray's
// warnings measure it by (its own index, the last cell past them). Empty without cells.
std::optional<double> photo_coverage(int idx, int w, int h, const std::vector<CellRect>& cells,
                                     const std::vector<ImageRef>& assignments);

// The smallest of 2 and 4 that brings the coverage to 1.0; 4 when neither does.
int needed_scale(double coverage);

// The requested scale, or the largest below it (4, then 2), whose result of a w x h
// photo stays within MAX_DECODE_PIXELS; 0 when even 2 would not.
int scale_within_limit(int w, int h, int requested);

// "Recommended: …" for the photos still to upscale; "✓ Images are high enough res"
// when every photo prints at 300 dpi; "✓ Every low-res photo is upscaled" when the
// photos below it have all been upscaled. coverages: one per photo (empty: no cells).
ScaleRecommendation placed_scale_recommendation(const std::vector<std::optional<double>>& coverages,
                                                const std::vector<bool>& upscaled);

// Python-style split of a file name: "a.tar.GZ" -> ".GZ", ".profile" -> "".
std::string file_extension(const std::string& file_name);
// The base name without its extension.
std::string file_stem(const std::string& path);

// Everything the worker needs, taken on the UI thread at the start.
struct UpscaleJob {
    std::vector<std::pair<int, std::string>> items;  // (list position, input path), in order
    std::string engine;                              // one of the ENGINE_* names
    std::string scale;                               // "2" or "4"
    // Per item, "2" or "4"; when empty every item takes `scale`.
    std::vector<std::string> scales;
    std::optional<std::string> topaz_photo_ai_path;
    std::optional<std::string> topaz_gigapixel_path;
    std::string upscale_dir;
    std::string model_path;
    // Every path and upscaled path of the image list. An output never replaces one of
    // these: a photo named like another from a different folder gets "…_upscaled_2".
    std::vector<std::string> paths_in_use;
    // Set from any thread to stop the run between tiles (or by ending a Topaz program);
    // the photo in progress then leaves no file.
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

// A running job as its owner sees it: the stop flag it hands the job, and the end of
// the worker, which a window on its way out waits for.
struct UpscaleRun {
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    std::mutex mutex;
    std::condition_variable ended_cv;
    bool ended = false;
    void mark_ended() {
        {
            std::lock_guard lock(mutex);
            ended = true;
        }
        ended_cv.notify_all();
    }
    // True when the worker ended within the time.
    bool wait_ended(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        return ended_cv.wait_for(lock, timeout, [this] { return ended; });
    }
};

// What the job reports. Called on the worker thread, one call at a time; the
// application posts each call to its UI thread.
class UpscaleObserver {
public:
    virtual ~UpscaleObserver() = default;
    virtual void progress(const std::string& text) = 0;  // shown in grey
    virtual void error_box(const std::string& title, const std::string& text) = 0;
    virtual void image_upscaled(int position, const std::string& out_path) = 0;
    // The result read back in full (its size and tray picture); by default only the path.
    virtual void image_verified(int position, const std::string& out_path, const VerifiedPhoto& photo) {
        (void)photo;
        image_upscaled(position, out_path);
    }
    // A line for the panel's summary: a lowered scale, a skipped photo, a failure.
    virtual void summary_line(const std::string& line) { (void)line; }
    virtual void completed() = 0;  // always the last call
};

// The job. onnx_session is the application's session slot: filled on the first
// Real-ESRGAN job and reused afterwards (only one job runs at a time).
void _run_upscale(const UpscaleJob& job, std::shared_ptr<TileRunner>& onnx_session,
                  UpscaleObserver& ui);

// One photo through a Topaz program; returns the output path. Throws
// TopazRunFailure for a non-zero exit status, UpscaleFailure otherwise.
struct TopazRunFailure : UpscaleFailure {
    using UpscaleFailure::UpscaleFailure;
};
std::string upscale_with_topaz(const std::string& engine, const std::string& program,
                               const std::string& input_path, const std::string& stem,
                               const std::string& scale, const std::string& upscale_dir,
                               const std::vector<std::string>& in_use,
                               const std::atomic<bool>* cancel = nullptr);

// Rewrites the file in place in the format its extension names (any case): JPEG q95
// (".jpg"/".jpeg"), PNG, TIFF (".tif"/".tiff") or lossless WebP, at 300 dpi where the
// format has a place for it. Returns false, leaving the file as it was, when anything
// fails or the extension is none of these.
bool resave_upscaled(const std::string& path);

}  // namespace tessory
