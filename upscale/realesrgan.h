// Real-ESRGAN x4 on the CPU through ONNX Runtime: the session, the tiled inference
// over a photo of any size, and the one-photo upscale that writes a PNG.
#pragma once

#include "output/imaging.h"

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessory {

// The model's contract: 256 x 256 tiles in, four times that out; tiles overlap by the pad
// on each side and only their core is kept.
constexpr int REALESRGAN_SCALE = 4;
constexpr int REALESRGAN_INPUT_SIZE = 256;
constexpr int REALESRGAN_TILE_PAD = 16;
constexpr int REALESRGAN_TILE_CORE = REALESRGAN_INPUT_SIZE - 2 * REALESRGAN_TILE_PAD;

// Loads ONNX Runtime on the first call (later calls return at once); throws
// std::runtime_error with the reason when it cannot be loaded. Everything below calls it.
void ensure_onnxruntime();

// A failure whose text is shown to the user as it stands.
struct UpscaleFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The user stopped the run.
struct UpscaleCancelled : UpscaleFailure {
    UpscaleCancelled() : UpscaleFailure("Cancelled") {}
};

// Runs the model on one tile: input 1x3x256x256 floats, output 1x3x1024x1024 floats,
// both channel-major. The seam behind which tests put exact or failing models.
class TileRunner {
public:
    virtual ~TileRunner() = default;
    // Tiles that may run at the same time. run() is called with slot in
    // [0, concurrency()), and never with the same slot from two threads at once.
    virtual int concurrency() const { return 1; }
    // Throws std::exception carrying the runtime's error text.
    virtual void run(int slot, const float* input, float* output) = 0;
};

// How the CPU is shared: `sessions` tiles at a time, each with `intra_threads`
// threads inside the runtime.
struct OnnxTuning {
    int sessions = 1;
    int intra_threads = 1;
    bool spin_wait = false;  // a session's idle threads spin (the runtime's own default)
};

// One single-threaded session per core, idle threads asleep. Measured side by side on
// 15 shared cores (bench/realesrgan_bench BM_TuningSideBySide, a 60-tile photo): 1.38-1.49
// x the tiles per second of five spinning sessions of three threads, whose
// pools wait on each other at each of the model's ~140 steps; the same five sessions
// without spinning gained nothing (0.98-1.04 x). The cost is a tile's working memory
// (about 80 MB) per core.
OnnxTuning default_onnx_tuning(int cores);

// The model loaded in one or more sessions (CPU execution provider only).
class OnnxTileRunner : public TileRunner {
public:
    // Throws Ort::Exception when the runtime refuses the file.
    OnnxTileRunner(const std::string& model_path, OnnxTuning tuning);
    ~OnnxTileRunner() override;
    int concurrency() const override;
    void run(int slot, const float* input, float* output) override;
    const std::string& input_name() const;
    const std::string& output_name() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Creates the session on first use and keeps it in `onnx_session`; later calls
// return it. Throws UpscaleFailure with "Real-ESRGAN model not found at …" or
// "Failed to load Real-ESRGAN model: …". A session already in the slot (a test's
// runner) is returned as is.
TileRunner& _get_realesrgan_session(std::shared_ptr<TileRunner>& onnx_session,
                                    const std::string& model_path);
TileRunner& _get_realesrgan_session(std::shared_ptr<TileRunner>& onnx_session,
                                    const std::string& model_path, OnnxTuning tuning);

// Mirror position for an axis of n pixels (edge pixel not repeated, period 2(n - 1)).
int mirror_index(int p, int n);

// ceil(w / 224) x ceil(h / 224).
int tile_count_x(int w);
int tile_count_y(int h);

// The 256 x 256 read window of tile (tx, ty), mirrored where it leaves the image.
RgbImage _extract_tile(const RgbImage& img, int tx, int ty);

// 256 x 256 RGB bytes -> 1x3x256x256 floats (sample / 255), written to dst.
void _preprocess_tile(const RgbImage& tile, float* dst);
std::vector<float> _preprocess_tile(const RgbImage& tile);

// The block [x0, x0 + w) x [y0, y0 + h) of a 1x3xSxS model output, clipped to 0..1
// and turned into bytes as trunc(v * 255 + 0.5).
RgbImage _postprocess_tile(const float* output, int side, int x0, int y0, int w, int h);

using TileProgress = std::function<void(int done, int total)>;

// The photo four times as wide and high. progress_cb (may be empty) is called once per
// finished tile, one call at a time, with done counting up to the tile count. Tiles
// run concurrently when the runner allows it; a failing tile throws
// UpscaleFailure("ONNX inference failed on tile ({tx},{ty}): …") and nothing is
// returned.
// A set `cancel` stops the run before the next tile with UpscaleCancelled.
RgbImage _run_tiled_inference(TileRunner& session, const RgbImage& img,
                              const TileProgress& progress_cb = {},
                              const std::atomic<bool>* cancel = nullptr);

// The same enlarged four times and halved with Lanczos (2w x 2h), without holding the
// four-times picture whole: bands of tile rows are halved as they finish, with enough
// rows around each for the filter, giving the pixels of halving the whole picture.
RgbImage _run_tiled_inference_halved(TileRunner& session, const RgbImage& img,
                                     const TileProgress& progress_cb = {},
                                     const std::atomic<bool>* cancel = nullptr);

// "{stem}_{scale}x_upscaled{ext}" in dir, or, when that path is one of `in_use` or
// something is already there, the first of "…_upscaled_2{ext}", "…_upscaled_3{ext}", …
// that is neither.
std::string upscaled_output_path(const std::string& dir, const std::string& stem,
                                 const std::string& scale, const std::string& ext,
                                 const std::vector<std::string>& in_use);

// True when a and b name the same file (absolute, cleaned; letter case ignored on
// Windows).
bool same_file_path(const std::string& a, const std::string& b);

// Decodes input_path, enlarges it four times (halved again with Lanczos for scale
// "2"), writes "{stem}_{scale}x_upscaled.png" (see upscaled_output_path) in
// upscale_dir as PNG at 300 dpi and returns its path. Throws on any failure, leaving
// no file behind.
std::string _upscale_image_realesrgan(TileRunner& session, const std::string& input_path,
                                      const std::string& stem, const std::string& scale,
                                      const std::string& upscale_dir,
                                      const TileProgress& progress = {},
                                      const std::vector<std::string>& in_use = {},
                                      const std::atomic<bool>* cancel = nullptr);

}  // namespace tessory
