// "Portrait A3" 2 x 2 (gap 30) from four 6000 x 4000 JPEGs, white background, two texts
// (120 px at (0.5, 0.93), 300 px at (0.5, 0.5)), PNG at 300 dpi: the whole job, and the
// same work split into its stages.
#include "bench_inputs.h"
#include "bench_pages.h"
#include "model/layouts.h"
#include "output/compositor.h"
#include "output/fonts.h"
#include "base/parallel.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace tessory;

namespace {

// Times the A3 poster job twice over: once as a single call that composes and saves, and once
// rebuilt by hand as decode, resample, text and encode. Both benchmarks build the page description
// before their loop, so that part is not timed, and skip when no photos are found. The staged one
// adds up seconds per stage across iterations and reports the means as counters.
double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

static void BM_PosterA3_ComposeAndSave(benchmark::State& state) {
    const auto photos = bench::input_photos();
    if (photos.empty()) return state.SkipWithError("no inputs: run make_inputs.sh");
    const PageDescription page = bench::a3_poster_page(photos);
    const std::string dir = bench::scratch_dir("poster");
    for (auto _ : state) {
        const std::string name = render_poster_file(page, dir, "Portrait A3");
        benchmark::DoNotOptimize(name.data());
    }
}
BENCHMARK(BM_PosterA3_ComposeAndSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The stages one after another, each as parallel as the compositor runs it.
static void BM_PosterA3_Stages(benchmark::State& state) {
    const auto photos = bench::input_photos();
    if (photos.empty()) return state.SkipWithError("no inputs: run make_inputs.sh");
    const PageDescription page = bench::a3_poster_page(photos);
    const std::string dir = bench::scratch_dir("poster-stages");
    double decode = 0, resample = 0, text = 0, encode = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        std::vector<RgbImage> decoded(4);
        // The vector has its full size beforehand and each worker fills its own slot, so no lock
        // is needed. Indexes 0 to 3 are read unchecked: a photo list that is not empty has to hold
        // at least four paths.
        parallel_for(4, hardware_workers(), [&](int i) { decoded[static_cast<size_t>(i)] = decode_rgb(photos[static_cast<size_t>(i)]); });
        decode += seconds_since(t);

        t = std::chrono::steady_clock::now();
        RgbImage out = make_filled(page.pw, page.ph, Rgb{255, 255, 255});
        std::vector<RgbImage> parts(4);
        parallel_for(4, hardware_workers(), [&](int i) {
            const CellRect& c = page.cells[static_cast<size_t>(i)];
            parts[static_cast<size_t>(i)] = fill_region(decoded[static_cast<size_t>(i)], c.w(), c.h(), 1.0, 0, 0, 1, 1);
        });
        // Pasting waits until all parts are ready and runs on one thread, so a single writer
        // touches the page. Whatever the cells leave uncovered stays white.
        for (int i = 0; i < 4; ++i) paste(out, parts[static_cast<size_t>(i)], page.cells[static_cast<size_t>(i)].x(), page.cells[static_cast<size_t>(i)].y());
        resample += seconds_since(t);

        t = std::chrono::steady_clock::now();
        for (const TextLayer& l : page.text_layers) {
            const FontPtr f = _load_bold_ttf(l.font_family, l.size_pt);
            const InkBox b = f->ink_bbox(l.text);
            // Centres the ink box on the fraction, then keeps it on the page. With a page 3508
            // wide, fraction 0.5 and ink 1000 wide, 1754 - 500 gives 1254, below the limit of
            // 2508. Ink wider than the page makes the limit negative, and the outer max starts it
            // at 0.
            const int tx = std::max(0, std::min(page.pw - b.width(), static_cast<int>(l.pos_frac[0] * page.pw) - b.width() / 2));
            const int ty = std::max(0, std::min(page.ph - b.height(), static_cast<int>(l.pos_frac[1] * page.ph) - b.height() / 2));
            const int d = shadow_offset_for(l.size_pt);
            // The ink may begin away from the drawing origin, so the box's left and top are
            // subtracted: with left 8 and tx 1254, the text is drawn from 1246. The shadow goes
            // first so that the white text covers it.
            f->draw(out, tx + d - b.left, ty + d - b.top, l.text, Rgb{0x11, 0x11, 0x11});
            f->draw(out, tx - b.left, ty - b.top, l.text, Rgb{255, 255, 255});
        }
        text += seconds_since(t);

        t = std::chrono::steady_clock::now();
        save_png(dir + "/stages.png", out, 300);
        encode += seconds_since(t);
    }
    // Turns totals into seconds per iteration: 2.0 s of decoding over 5 iterations shows as 0.4.
    // Freeing the images at the end of an iteration belongs to no stage, so the four do not quite
    // add up to the reported time.
    const double n = static_cast<double>(state.iterations());
    state.counters["decode_s"] = decode / n;
    state.counters["resample_s"] = resample / n;
    state.counters["text_s"] = text / n;
    state.counters["encode_s"] = encode / n;
}
BENCHMARK(BM_PosterA3_Stages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
