// Real-ESRGAN: what one tile costs in the runtime alone, what our tiling adds on top
// (mirrored read window, conversion to floats, clipping, rounding and pasting), and a
// whole 900 x 800 photo enlarged four times, decode and PNG writing included.
//
//   realesrgan_bench [--benchmark_filter=…]      (needs resources/models/…onnx)
#include "app/constants.h"
#include "base/build_info.h"
#include "output/imaging.h"
#include "upscale/realesrgan.h"

#include <benchmark/benchmark.h>
#include <onnxruntime_cxx_api.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

using namespace tessory;

namespace {

const std::string MODEL = tessory_source_dir() + "/resources/models/realesr-general-x4v3.onnx";

int cores() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 2 : int(n);
}

RgbImage photo(int w, int h) {
    RgbImage img(w, h);
    std::mt19937 rng(3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.at(x, y);
            p[0] = std::uint8_t((x * 3 + y) & 0xff);
            p[1] = std::uint8_t((y * 2) & 0xff);
            p[2] = std::uint8_t(rng() & 0x3f);
        }
    return img;
}

bool have_model(benchmark::State& state) {
    if (!std::filesystem::exists(MODEL)) {
        state.SkipWithError("model not installed: run scripts/setup.sh");
        return false;
    }
    try {
        ensure_onnxruntime();  // the bare sessions use the runtime directly
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return false;
    }
    return true;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Runs the model outside our code: tensors over plain buffers, one Run per tile.
struct BareSession {
    Ort::Env env{ORT_LOGGING_LEVEL_ERROR, "bench"};
    std::vector<std::unique_ptr<Ort::Session>> sessions;
    std::string in_name, out_name;
    Ort::MemoryInfo mem = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    explicit BareSession(OnnxTuning t) {
        for (int i = 0; i < t.sessions; ++i) {
            Ort::SessionOptions options;
            options.SetIntraOpNumThreads(t.intra_threads);
            options.SetInterOpNumThreads(1);
            options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
            sessions.push_back(std::make_unique<Ort::Session>(env, MODEL.c_str(), options));
        }
        Ort::AllocatorWithDefaultOptions alloc;
        in_name = sessions[0]->GetInputNameAllocated(0, alloc).get();
        out_name = sessions[0]->GetOutputNameAllocated(0, alloc).get();
    }
    void run(int slot, float* in, float* out) {
        const int64_t in_shape[] = {1, 3, 256, 256}, out_shape[] = {1, 3, 1024, 1024};
        Ort::Value it = Ort::Value::CreateTensor<float>(mem, in, 3 * 256 * 256, in_shape, 4);
        Ort::Value ot = Ort::Value::CreateTensor<float>(mem, out, 3 * 1024 * 1024, out_shape, 4);
        const char* in_names[] = {in_name.c_str()};
        const char* out_names[] = {out_name.c_str()};
        sessions[size_t(slot)]->Run(Ort::RunOptions{nullptr}, in_names, &it, 1, out_names, &ot, 1);
    }
    // `tiles` runs spread over one thread per session, as the tiled path does.
    void run_tiles(int tiles) {
        std::atomic<int> next{0};
        auto work = [&](int slot) {
            std::vector<float> in(3 * 256 * 256, 0.5f), out(3 * 1024 * 1024);
            while (next.fetch_add(1) < tiles) run(slot, in.data(), out.data());
        };
        std::vector<std::thread> pool;
        for (int s = 0; s < int(sessions.size()); ++s) pool.emplace_back(work, s);
        for (auto& t : pool) t.join();
    }
};

// Bare runtime and our tiled path, alternated within each iteration so that the load
// of a shared machine hits both alike. Arguments: sessions, threads per session,
// photo width and height.
void BM_TiledAgainstBareRuntime(benchmark::State& state) {
    if (!have_model(state)) return;
    const OnnxTuning tuning{int(state.range(0)), int(state.range(1))};
    const RgbImage img = photo(int(state.range(2)), int(state.range(3)));
    const int tiles = tile_count_x(img.width) * tile_count_y(img.height);
    BareSession bare(tuning);
    OnnxTileRunner ours(MODEL, tuning);
    bare.run_tiles(tuning.sessions);  // first runs allocate
    (void)_run_tiled_inference(ours, photo(224 * tuning.sessions, 224));
    double bare_s = 0, ours_s = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        bare.run_tiles(tiles);
        bare_s += seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(_run_tiled_inference(ours, img));
        ours_s += seconds_since(t0);
    }
    const double n = double(state.iterations());
    state.counters["bare_ms_per_tile"] = 1000 * bare_s / n / tiles;
    state.counters["tiled_ms_per_tile"] = 1000 * ours_s / n / tiles;
    state.counters["added_pct"] = 100 * (ours_s - bare_s) / bare_s;
}

// Our own work per tile with the runtime taken out: read window, floats, clip,
// round, paste (the model replaced by a no-op).
struct NoModel : TileRunner {
    void run(int, const float*, float*) override {}
};
void BM_TilingWorkAlone(benchmark::State& state) {
    NoModel none;
    const RgbImage img = photo(900, 800);
    for (auto _ : state) benchmark::DoNotOptimize(_run_tiled_inference(none, img));
    // An inverted rate is seconds per unit: counting thousandths of tiles gives ms.
    state.counters["ms_per_tile"] = benchmark::Counter(
        double(state.iterations()) * 20 / 1000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The tuning before idle threads were put to sleep: the same layout, spinning.
OnnxTuning previous_tuning(int n) {
    OnnxTuning t;
    t.intra_threads = n >= 6 ? 3 : n;
    t.sessions = std::max(1, n / t.intra_threads);
    t.spin_wait = true;
    return t;
}

// The tuning of the application against the previous one, alternated photo by photo so
// that the load of a shared machine hits both alike, on a 2240 x 1344 photo (60 tiles,
// a whole number of rounds for 15 and for 5 workers); and the two results compared
// sample by sample (at most 1 level apart is the bound). Arguments: the candidate's
// sessions and threads per session (its threads sleep while idle).
void BM_TuningSideBySide(benchmark::State& state) {
    if (!have_model(state)) return;
    const RgbImage img = photo(2240, 1344);
    const int tiles = tile_count_x(img.width) * tile_count_y(img.height);
    OnnxTileRunner before(MODEL, previous_tuning(cores()));
    OnnxTileRunner now(MODEL, OnnxTuning{int(state.range(0)), int(state.range(1))});
    const RgbImage ref = _run_tiled_inference(before, img);  // first runs allocate
    const RgbImage out = _run_tiled_inference(now, img);
    int max_diff = 0;
    long long above_one = 0;
    for (size_t i = 0; i < ref.pixels.size(); ++i) {
        const int d = std::abs(int(ref.pixels[i]) - int(out.pixels[i]));
        max_diff = std::max(max_diff, d);
        above_one += d > 1;
    }
    std::vector<double> before_s, now_s;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(_run_tiled_inference(before, img));
        before_s.push_back(seconds_since(t0));
        t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(_run_tiled_inference(now, img));
        now_s.push_back(seconds_since(t0));
    }
    double sb = 0, sn = 0, best_ratio = 0, worst_ratio = 1e9;
    for (size_t i = 0; i < before_s.size(); ++i) {
        sb += before_s[i];
        sn += now_s[i];
        best_ratio = std::max(best_ratio, before_s[i] / now_s[i]);
        worst_ratio = std::min(worst_ratio, before_s[i] / now_s[i]);
    }
    const double n = double(before_s.size());
    state.counters["before_tiles_per_s"] = tiles * n / sb;
    state.counters["now_tiles_per_s"] = tiles * n / sn;
    state.counters["speedup"] = sb / sn;
    state.counters["speedup_worst_pair"] = worst_ratio;
    state.counters["speedup_best_pair"] = best_ratio;
    state.counters["max_level_diff"] = max_diff;
    state.counters["samples_over_1"] = double(above_one);
}

// One tuning alone on the same photo, for its memory (run it on its own under a
// resident-size meter): arguments sessions, threads per session, spinning (0/1).
void BM_TuningAlone(benchmark::State& state) {
    if (!have_model(state)) return;
    const RgbImage img = photo(1120, 896);
    OnnxTileRunner runner(MODEL, OnnxTuning{int(state.range(0)), int(state.range(1)), state.range(2) != 0});
    for (auto _ : state) benchmark::DoNotOptimize(_run_tiled_inference(runner, img));
    state.counters["tiles_per_s"] = benchmark::Counter(double(state.iterations()) * 20, benchmark::Counter::kIsRate);
}

// The whole photo: decode, 20 tiles, PNG at 300 dpi.
void BM_Upscale900x800Photo4x(benchmark::State& state) {
    if (!have_model(state)) return;
    QTemporaryDir dir;
    const std::string input = dir.filePath("photo.png").toStdString();
    save_png(input, photo(900, 800), std::nullopt);
    std::shared_ptr<TileRunner> session;
    TileRunner& runner = _get_realesrgan_session(session, MODEL);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            _upscale_image_realesrgan(runner, input, "photo", "4", dir.path().toStdString()));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const OnnxTuning tuned = default_onnx_tuning(cores());
    // One tile on one session with every core; then a 900 x 800 photo (20 tiles) with
    // the automatic tuning and, for comparison, with one session on every core.
    benchmark::RegisterBenchmark("BM_TiledAgainstBareRuntime", BM_TiledAgainstBareRuntime)
        ->Args({1, cores(), 224, 224})
        ->Args({tuned.sessions, tuned.intra_threads, 900, 800})
        ->Args({1, cores(), 900, 800})
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    // The same comparison, shorter, for bench/compare.sh: a 1120 x 448 photo (10 tiles).
    benchmark::RegisterBenchmark("BM_TileThroughput", BM_TiledAgainstBareRuntime)
        ->Args({tuned.sessions, tuned.intra_threads, 1120, 448})
        ->Args({1, cores(), 1120, 448})
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
    benchmark::RegisterBenchmark("BM_TuningSideBySide", BM_TuningSideBySide)
        ->Args({tuned.sessions, tuned.intra_threads})
        ->Args({cores(), 1})
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
    benchmark::RegisterBenchmark("BM_TuningAlone", BM_TuningAlone)
        ->Args({previous_tuning(cores()).sessions, previous_tuning(cores()).intra_threads, 1})
        ->Args({tuned.sessions, tuned.intra_threads, 0})
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    benchmark::RegisterBenchmark("BM_TilingWorkAlone", BM_TilingWorkAlone)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_Upscale900x800Photo4x", BM_Upscale900x800Photo4x)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
