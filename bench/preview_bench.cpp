// Preview image of a 6000 x 4000 JPEG (shrink-on-load + Lanczos to 1200 px), and the
// full decode it avoids, for comparison.
#include "bench_inputs.h"
#include "output/imaging.h"

#include <benchmark/benchmark.h>

using namespace tessory;

// Compares three ways of reading the same first photo: a 1200-pixel preview, a tray thumbnail made
// from a smaller preview, and the full decode. Each iteration starts again from the file, so
// reading and decoding are part of every figure. All three skip when no input photos are found.
static void BM_Preview1200(benchmark::State& state) {
    const auto photos = bench::input_photos();
    if (photos.empty()) return state.SkipWithError("no inputs: run make_inputs.sh");
    for (auto _ : state) {
        RgbImage p = load_preview(photos[0], 1200);
        benchmark::DoNotOptimize(p.pixels.data());
        // Reports the size actually produced, so a timing can be checked against the pixels it
        // paid for.
        state.counters["w"] = p.width;
        state.counters["h"] = p.height;
    }
}
BENCHMARK(BM_Preview1200)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

static void BM_TrayThumbnailFromPreview(benchmark::State& state) {
    const auto photos = bench::input_photos();
    if (photos.empty()) return state.SkipWithError("no inputs: run make_inputs.sh");
    for (auto _ : state) {
        // The 324-pixel preview is loaded inside the loop, so the figure covers the path from file
        // to thumbnail.
        RgbImage t = make_thumbnail(load_preview(photos[0], 324));
        benchmark::DoNotOptimize(t.pixels.data());
    }
}
BENCHMARK(BM_TrayThumbnailFromPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

static void BM_FullDecode(benchmark::State& state) {
    const auto photos = bench::input_photos();
    if (photos.empty()) return state.SkipWithError("no inputs: run make_inputs.sh");
    for (auto _ : state) {
        RgbImage p = decode_rgb(photos[0]);
        benchmark::DoNotOptimize(p.pixels.data());
    }
}
// The same two-second minimum as the other two, so the slower decode also gets averaged over at
// least that much running time.
BENCHMARK(BM_FullDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
