#include "upscale/realesrgan.h"

#include "base/paths.h"

#include "platform/platform.h"

#include <onnxruntime_cxx_api.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tessory {

namespace {

constexpr int SIDE = REALESRGAN_INPUT_SIZE;
constexpr int PAD = REALESRGAN_TILE_PAD;
constexpr int CORE = REALESRGAN_TILE_CORE;
constexpr int SCALE = REALESRGAN_SCALE;
constexpr int OUT_SIDE = SIDE * SCALE;
constexpr size_t IN_FLOATS = size_t(3) * SIDE * SIDE;
constexpr size_t OUT_FLOATS = size_t(3) * OUT_SIDE * OUT_SIDE;

}  // namespace

// The runtime is loaded on the first upscale, not at start: it is large, and a program
// whose runtime is missing or broken still starts and does everything else.
void ensure_onnxruntime() {
    static std::once_flag once;
    // Written inside call_once and only read afterwards, so no further lock is needed. A failed
    // load counts as done: later calls throw the same text and do not try again.
    static std::string failure;
    std::call_once(once, [] {
        // An installed program takes the copy in its own lib/tessory by full path; a
        // build tree finds it through the executables' run path.
        std::string library = onnxruntime_library_name();
        // applicationDirPath() needs an application object; without one the bare library name is
        // left to the system's search.
        if (QCoreApplication::instance()) {
            const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                                      "/../lib/tessory/" + QString(onnxruntime_library_name()));
            if (QFileInfo(installed).isFile()) library = QDir::toNativeSeparators(installed).toStdString();
        }
        std::string why;
        using GetApiBase = const OrtApiBase* (*)();
        auto get_base = reinterpret_cast<GetApiBase>(load_library_function(library, "OrtGetApiBase", &why));
        const OrtApiBase* base = get_base ? get_base() : nullptr;
        const OrtApi* api = base ? base->GetApi(ORT_API_VERSION) : nullptr;
        if (!api) {
            if (why.empty())  // in steps: gcc 12 warns falsely (-Warray-bounds) on a chain of operator+
                why.append(onnxruntime_library_name()).append(" does not offer API version ").append(std::to_string(ORT_API_VERSION));
            failure = "ONNX Runtime could not be loaded: " + why;
            return;
        }
        Ort::InitApi(api);
    });
    if (!failure.empty()) throw std::runtime_error(failure);
}

namespace {

// One environment per process, as the runtime recommends; made on first use.
Ort::Env& ort_env() {
    // A local static rather than a global, because a global would be built before main and so
    // ahead of Ort::InitApi.
    static Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "tessory");
    return env;
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::u8path(path), ec);
}

}  // namespace

OnnxTuning default_onnx_tuning(int cores) {
    OnnxTuning t;
    t.sessions = std::max(1, cores);
    t.intra_threads = 1;
    return t;
}

struct OnnxTileRunner::Impl {
    std::vector<std::unique_ptr<Ort::Session>> sessions;
    std::string input_name;
    std::string output_name;
    Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
};

OnnxTileRunner::OnnxTileRunner(const std::string& model_path, OnnxTuning tuning)
    : impl_((ensure_onnxruntime(), std::make_unique<Impl>())) {
    // The runtime takes the path in the system's own characters, as std::filesystem holds it.
    const std::filesystem::path native = std::filesystem::u8path(model_path);
    const int count = std::max(1, tuning.sessions);
    for (int i = 0; i < count; ++i) {
        // No execution provider is appended, so the CPU provider is the only one.
        Ort::SessionOptions options;
        options.SetIntraOpNumThreads(std::max(1, tuning.intra_threads));
        options.SetInterOpNumThreads(1);
        // Waiting threads sleep instead of spinning: on a machine doing other work too,
        // spinning pools took cores from each other and from everything else.
        if (!tuning.spin_wait) options.AddConfigEntry("session.intra_op.allow_spinning", "0");
        // Without a plan laid out in advance each session holds only what a tile needs
        // at a time: 1.3 GB instead of 2.0 GB for 15 sessions, at the same speed.
        options.DisableMemPattern();
        options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
        impl_->sessions.push_back(std::make_unique<Ort::Session>(ort_env(), native.c_str(), options));
    }
    Ort::AllocatorWithDefaultOptions allocator;
    impl_->input_name = impl_->sessions[0]->GetInputNameAllocated(0, allocator).get();
    impl_->output_name = impl_->sessions[0]->GetOutputNameAllocated(0, allocator).get();
}

OnnxTileRunner::~OnnxTileRunner() = default;

int OnnxTileRunner::concurrency() const { return static_cast<int>(impl_->sessions.size()); }

const std::string& OnnxTileRunner::input_name() const { return impl_->input_name; }
const std::string& OnnxTileRunner::output_name() const { return impl_->output_name; }

// Wraps the caller's buffers as tensors without copying, so the model writes straight into output.
// input must hold IN_FLOATS values and output OUT_FLOATS, and both must stay alive until Run
// returns. A slot outside the sessions throws std::out_of_range.
void OnnxTileRunner::run(int slot, const float* input, float* output) {
    static const int64_t in_shape[4] = {1, 3, SIDE, SIDE};
    static const int64_t out_shape[4] = {1, 3, OUT_SIDE, OUT_SIDE};
    // The runtime only reads the input buffer.
    Ort::Value in = Ort::Value::CreateTensor<float>(impl_->memory, const_cast<float*>(input),
                                                    IN_FLOATS, in_shape, 4);
    Ort::Value out =
        Ort::Value::CreateTensor<float>(impl_->memory, output, OUT_FLOATS, out_shape, 4);
    const char* in_names[] = {impl_->input_name.c_str()};
    const char* out_names[] = {impl_->output_name.c_str()};
    impl_->sessions.at(static_cast<size_t>(slot))
        ->Run(Ort::RunOptions{nullptr}, in_names, &in, 1, out_names, &out, 1);
}

TileRunner& _get_realesrgan_session(std::shared_ptr<TileRunner>& onnx_session,
                                    const std::string& model_path) {
    const unsigned hw = std::thread::hardware_concurrency();
    return _get_realesrgan_session(onnx_session, model_path,
                                   default_onnx_tuning(hw == 0 ? 2 : static_cast<int>(hw)));
}

// Loads on first use and keeps the runner in the caller's pointer; once that is set, model_path
// and tuning no longer matter. After a failure it stays empty, so a later call looks for the model
// again. The pointer is not locked, so two threads must not make the first call together.
TileRunner& _get_realesrgan_session(std::shared_ptr<TileRunner>& onnx_session,
                                    const std::string& model_path, OnnxTuning tuning) {
    if (onnx_session) return *onnx_session;
    if (!file_exists(model_path))
        throw UpscaleFailure("Real-ESRGAN model not found at " + model_path +
                             ". Reinstall the app or restore the models/ folder.");
    try {
        onnx_session = std::make_shared<OnnxTileRunner>(model_path, tuning);
    } catch (const std::exception& e) {
        throw UpscaleFailure(std::string("Failed to load Real-ESRGAN model: ") + e.what());
    }
    return *onnx_session;
}

// Reflects p into 0 to n - 1 without repeating the edge pixel. For n = 5 the period is 8: p = -1
// becomes 7 and then 1, p = 5 becomes 3, and p = 8 is back at 0. A single pixel is handled first,
// since its period of 0 cannot be divided by.
int mirror_index(int p, int n) {
    if (n <= 1) return 0;
    const int period = 2 * (n - 1);
    int q = p % period;
    if (q < 0) q += period;
    return q < n ? q : period - q;
}

// Rounds up so that a partly filled last tile counts: if CORE were 100, a width of 100 would need
// one tile and 101 two.
int tile_count_x(int w) { return (w + CORE - 1) / CORE; }
int tile_count_y(int h) { return (h + CORE - 1) / CORE; }

namespace {

// Image coordinates of the 256 read-window positions along one axis.
void window_axis(int c0, int size, int* idx) {
    // The window starts PAD before the core and may reach outside the image. Positions outside
    // start to stop are mirrored within that part, not within the whole image. For c0 = 0, a PAD
    // of 4 and a 10-pixel axis, start is 0 and n is 10, so position 0, at coordinate -4, reads
    // pixel 4.
    const int w0 = c0 - PAD;
    const int start = std::max(0, w0);
    const int stop = std::min(size, w0 + SIDE);
    const int n = stop - start;
    for (int i = 0; i < SIDE; ++i) idx[i] = start + mirror_index(w0 + i - start, n);
}

// The read window straight into the model's channel-major layout.
void fill_input(const RgbImage& img, int tx, int ty, float* dst) {
    int xs[SIDE], ys[SIDE];
    window_axis(tx * CORE, img.width, xs);
    window_axis(ty * CORE, img.height, ys);
    // A table of k / 255 replaces a division per channel. A local static is initialised once even
    // when several workers arrive together.
    static const auto lut = [] {
        std::array<float, 256> t{};
        for (int k = 0; k < 256; ++k) t[size_t(k)] = static_cast<float>(k) / 255.0f;
        return t;
    }();
    float* r = dst;
    float* g = dst + size_t(SIDE) * SIDE;
    float* b = dst + size_t(2) * SIDE * SIDE;
    for (int j = 0; j < SIDE; ++j) {
        const std::uint8_t* row = img.at(0, ys[j]);
        const size_t o = size_t(j) * SIDE;
        for (int i = 0; i < SIDE; ++i) {
            const std::uint8_t* px = row + size_t(xs[i]) * 3;
            r[o + i] = lut[px[0]];
            g[o + i] = lut[px[1]];
            b[o + i] = lut[px[2]];
        }
    }
}

inline std::uint8_t to_byte(float v) {
    // Model output can stray outside 0 to 1, and converting a float that does not fit a byte is
    // undefined, so the clamp comes first. Adding 0.5 rounds to nearest: 0.5 gives 127.5 and then
    // 128.
    v = std::clamp(v, 0.0f, 1.0f);
    return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

// The core block of one output tile, written where it belongs in the result.
void paste_core(const float* out, int side, int x0, int y0, int w, int h, RgbImage& dst, int dx,
                int dy) {
    const size_t plane = size_t(side) * side;
    for (int j = 0; j < h; ++j) {
        const size_t o = size_t(y0 + j) * side + x0;
        std::uint8_t* d = dst.at(dx, dy + j);
        for (int i = 0; i < w; ++i) {
            d[3 * i + 0] = to_byte(out[o + i]);
            d[3 * i + 1] = to_byte(out[plane + o + i]);
            d[3 * i + 2] = to_byte(out[2 * plane + o + i]);
        }
    }
}

}  // namespace

RgbImage _extract_tile(const RgbImage& img, int tx, int ty) {
    int xs[SIDE], ys[SIDE];
    window_axis(tx * CORE, img.width, xs);
    window_axis(ty * CORE, img.height, ys);
    RgbImage tile(SIDE, SIDE);
    for (int j = 0; j < SIDE; ++j)
        for (int i = 0; i < SIDE; ++i) std::copy_n(img.at(xs[i], ys[j]), 3, tile.at(i, j));
    return tile;
}

// dst needs room for 3 * width * height floats. Side-by-side RGB bytes become three planes:
// channel c of pixel k lands at c * plane + k.
void _preprocess_tile(const RgbImage& tile, float* dst) {
    const size_t plane = size_t(tile.width) * tile.height;
    for (size_t k = 0; k < plane; ++k)
        for (size_t c = 0; c < 3; ++c) dst[c * plane + k] = tile.pixels[k * 3 + c] / 255.0f;
}

std::vector<float> _preprocess_tile(const RgbImage& tile) {
    std::vector<float> v(size_t(3) * tile.width * tile.height);
    _preprocess_tile(tile, v.data());
    return v;
}

// The block at (x0, y0) is given in output pixels and must lie within the square of the given
// side.
RgbImage _postprocess_tile(const float* output, int side, int x0, int y0, int w, int h) {
    RgbImage block(w, h);
    paste_core(output, side, x0, y0, w, h, block, 0, 0);
    return block;
}

namespace {

// One photo's tiles, run in ranges: the count of tiles done and the first failure
// carry over from one range to the next.
struct TileRun {
    TileRunner& session;
    const RgbImage& img;
    const TileProgress& progress_cb;
    const std::atomic<bool>* cancel;
    int tiles_x = 0;
    int total = 0;
    int done = 0;
};

// Runs tiles [begin, end) in row-major order on every slot of the session, each tile's
// core pasted into dst, whose first row is output row dst_row0. Throws as
// _run_tiled_inference does.
void run_tile_range(TileRun& r, int begin, int end, RgbImage& dst, int dst_row0) {
    const int workers = std::clamp(r.session.concurrency(), 1, std::max(1, end - begin));
    std::atomic<int> next{begin};
    std::atomic<bool> stop{false};
    std::mutex report;
    int failed_index = end;  // lowest failing tile wins, so the text does not depend on timing
    std::string failure_text;
    std::exception_ptr other_failure;
    const int before = r.done;

    auto work = [&](int slot) {
        std::vector<float> in, out;
        try {
            in.resize(IN_FLOATS);
            out.resize(OUT_FLOATS);
        } catch (...) {
            std::lock_guard lock(report);
            if (!other_failure) other_failure = std::current_exception();
            stop = true;
            return;
        }
        for (int i = next.fetch_add(1); i < end && !stop; i = next.fetch_add(1)) {
            if (r.cancel && r.cancel->load()) {
                stop = true;
                return;
            }
            const int tx = i % r.tiles_x, ty = i / r.tiles_x;
            const int cx0 = tx * CORE, cy0 = ty * CORE;
            const int core_w = std::min(cx0 + CORE, r.img.width) - cx0;
            const int core_h = std::min(cy0 + CORE, r.img.height) - cy0;
            fill_input(r.img, tx, ty, in.data());
            try {
                r.session.run(slot, in.data(), out.data());
            } catch (const std::exception& e) {
                std::lock_guard lock(report);
                if (i < failed_index) {
                    failed_index = i;
                    failure_text = "ONNX inference failed on tile (" + std::to_string(tx) + "," +
                                   std::to_string(ty) + "): " + e.what();
                }
                stop = true;
                return;
            }
            paste_core(out.data(), OUT_SIDE, PAD * SCALE, PAD * SCALE, SCALE * core_w, SCALE * core_h, dst,
                       SCALE * cx0, SCALE * cy0 - dst_row0);
            std::lock_guard lock(report);
            ++r.done;
            if (r.progress_cb && !stop) r.progress_cb(r.done, r.total);
        }
    };

    if (workers == 1) {
        work(0);
    } else {
        std::vector<std::thread> pool;
        pool.reserve(size_t(workers - 1));
        for (int s = 1; s < workers; ++s) pool.emplace_back(work, s);
        work(0);
        for (auto& t : pool) t.join();
    }
    if (failed_index < end) throw UpscaleFailure(failure_text);
    if (other_failure) std::rethrow_exception(other_failure);
    if (r.done - before < end - begin) throw UpscaleCancelled();  // only a cancel leaves tiles undone
}

}  // namespace

RgbImage _run_tiled_inference(TileRunner& session, const RgbImage& img,
                              const TileProgress& progress_cb, const std::atomic<bool>* cancel) {
    if (img.empty()) throw UpscaleFailure("image has no pixels");
    RgbImage result(img.width * SCALE, img.height * SCALE);
    TileRun r{session, img, progress_cb, cancel, tile_count_x(img.width), 0, 0};
    r.total = r.tiles_x * tile_count_y(img.height);
    run_tile_range(r, 0, r.total, result, 0);
    return result;
}

RgbImage _run_tiled_inference_halved(TileRunner& session, const RgbImage& img,
                                     const TileProgress& progress_cb, const std::atomic<bool>* cancel) {
    if (img.empty()) throw UpscaleFailure("image has no pixels");
    const int w4 = img.width * SCALE, h4 = img.height * SCALE;
    const int w2 = std::max(1, w4 / 2), h2 = std::max(1, h4 / 2);
    const int tiles_y = tile_count_y(img.height);
    TileRun r{session, img, progress_cb, cancel, tile_count_x(img.width), 0, 0};
    r.total = r.tiles_x * tiles_y;
    // Rows of four-times output on either side of a band that the halving filter reads
    // (three lobes at half size reach 6); even, so that bands keep the filter's phase.
    constexpr int MARGIN = 16;
    // Every band ends with a wait for its last tiles, so a band is several rounds of
    // the slots long, and of the lengths between 4 and 8 rounds the one whose last
    // round leaves the fewest slots idle.
    const int workers = std::max(1, session.concurrency());
    int band_rows = 1;
    double least_idle = 2.0;
    for (int b = std::max(1, 4 * workers / r.tiles_x); b <= std::max(1, (8 * workers + r.tiles_x - 1) / r.tiles_x); ++b) {
        const int tiles = b * r.tiles_x, rounds = (tiles + workers - 1) / workers;
        const double idle = double(rounds * workers - tiles) / double(rounds * workers);
        if (idle < least_idle - 1e-9) {
            least_idle = idle;
            band_rows = b;
        }
    }

    RgbImage out(w2, h2);
    RgbImage strip;      // four-times rows [strip_y0, strip_y0 + strip.height)
    int strip_y0 = 0;
    int emitted = 0;     // output rows written
    for (int ty0 = 0; ty0 < tiles_y; ty0 += band_rows) {
        const int ty1 = std::min(tiles_y, ty0 + band_rows);
        const int end_row = std::min(h4, SCALE * CORE * ty1);
        RgbImage grown(w4, end_row - strip_y0);
        if (!strip.empty()) std::copy(strip.pixels.begin(), strip.pixels.end(), grown.pixels.begin());
        strip = std::move(grown);
        run_tile_range(r, ty0 * r.tiles_x, ty1 * r.tiles_x, strip, strip_y0);
        const bool last = ty1 == tiles_y;
        const int ready = last ? h2 : std::max(emitted, (end_row - MARGIN) / 2);
        if (ready <= emitted) continue;
        // The whole strip at exactly half size: its rows away from the cut edges are
        // those of halving the whole picture.
        const RgbImage half = resize_lanczos(strip, w2, std::max(1, strip.height / 2));
        const int from = emitted - strip_y0 / 2;
        std::copy_n(half.at(0, from), size_t(ready - emitted) * w2 * 3, out.at(0, emitted));
        emitted = ready;
        const int keep_from = std::max(0, 2 * emitted - MARGIN);
        if (keep_from > strip_y0) {
            RgbImage kept(w4, strip_y0 + strip.height - keep_from);
            std::copy_n(strip.at(0, keep_from - strip_y0), kept.pixels.size(), kept.pixels.begin());
            strip = std::move(kept);
            strip_y0 = keep_from;
        }
    }
    return out;
}

// Compares cleaned absolute path text without following links, so two links to one file count as
// different.
bool same_file_path(const std::string& a, const std::string& b) {
    const QString ca = QDir::cleanPath(QFileInfo(QString::fromStdString(a)).absoluteFilePath());
    const QString cb = QDir::cleanPath(QFileInfo(QString::fromStdString(b)).absoluteFilePath());
    return ca.compare(cb, file_names_ignore_case() ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

// For stem "photo", scale "4" and ext ".png" this tries photo_4x_upscaled.png, then
// photo_4x_upscaled_2.png, and so on until a name is free. Names in in_use count as taken even
// when no such file is on disk.
std::string upscaled_output_path(const std::string& dir, const std::string& stem,
                                 const std::string& scale, const std::string& ext,
                                 const std::vector<std::string>& in_use) {
    const std::string base = stem + "_" + scale + "x_upscaled";
    // A file left by an earlier run may be a photo the user kept or a project names.
    auto taken = [&](const std::string& p) {
        std::error_code ec;
        // Looks at the entry itself, so a link whose target is gone still counts as taken.
        if (std::filesystem::symlink_status(std::filesystem::u8path(p), ec).type() !=
            std::filesystem::file_type::not_found)
            return true;
        return std::any_of(in_use.begin(), in_use.end(),
                           [&](const std::string& u) { return !u.empty() && same_file_path(p, u); });
    };
    std::string candidate = join_path(dir, base + ext);
    for (int k = 2; taken(candidate); ++k)
        candidate = join_path(dir, base + "_" + std::to_string(k) + ext);
    return candidate;
}

std::string _upscale_image_realesrgan(TileRunner& session, const std::string& input_path,
                                      const std::string& stem, const std::string& scale,
                                      const std::string& upscale_dir,
                                      const TileProgress& progress,
                                      const std::vector<std::string>& in_use,
                                      const std::atomic<bool>* cancel) {
    // At 2x the four-times picture is never held whole: it is halved band by band.
    const RgbImage result = scale == "2" ? _run_tiled_inference_halved(session, decode_rgb(input_path), progress, cancel)
                                         : _run_tiled_inference(session, decode_rgb(input_path), progress, cancel);
    const std::string out_path = upscaled_output_path(upscale_dir, stem, scale, ".png", in_use);
    save_png(out_path, result, 300);
    return out_path;
}

}  // namespace tessory
