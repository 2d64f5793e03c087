// The mockup render on a "Portrait A3" poster and a 4224 x 3168 frame photograph:
// warp, mask and paste separately and together, with and without shading, plus
// libvips' mapim warp for comparison, the frame decode, the PNG and JPEG writes, and
// the preview window's first picture from the four photos' cached previews.
// Inputs: TESSORY_BENCH_INPUTS names a folder with frame.jpg and p1.jpg.
#include "bench_pages.h"
#include "mockup/mockup_pages.h"
#include "mockup/perspective.h"
#include "output/imaging.h"
#include "bench_inputs.h"

#include <benchmark/benchmark.h>
#include <vips/vips8>
// after libvips: Qt's "signals" keyword clashes with a member name in its headers
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace tessory;

namespace {

// Times the mockup render step by step and as a whole, on one frame photo and one poster. inputs()
// loads both on its first call and keeps them for the process; a load failure is stored as text,
// and each benchmark tests for it through NEED_INPUTS before using the images. corners() feeds
// both coeffs() and polygon(), so warp and mask describe the same quadrilateral. Work done ahead
// of a benchmark's state loop stays out of its time.
struct Inputs {
    RgbImage frame, poster;
    std::string dir;
    // Empty means both images loaded. After a failure the frame may still be filled, so test this
    // field and not the images.
    std::string error;
};

const Inputs& inputs() {
    static const std::unique_ptr<Inputs> in = [] {
        auto r = std::make_unique<Inputs>();
        r->dir = bench::input_dir();
        try {
            r->frame = decode_rgb(r->dir + "/frame.jpg");
            // A3 is 297 x 420 mm, at 300 dpi 3507.9 x 4960.6, rounded to 3508 x 4961 pixels.
            r->poster = resize_lanczos(decode_rgb(r->dir + "/p1.jpg"), 3508, 4961);
        } catch (const std::exception& e) {
            r->error = std::string(e.what()) + " (set TESSORY_BENCH_INPUTS)";
        }
        return r;
    }();
    return *in;
}

// The corner set the reference pipeline uses.
CornerFracs corners() { return {{0.2, 0.15}, {0.8, 0.12}, {0.82, 0.88}, {0.18, 0.85}}; }

// The coefficients lead from frame pixels back to poster positions, so a warp can look up a source
// for each output pixel. Points pair up by index, clockwise from the top left: the poster's (3508,
// 0) belongs to the frame fraction (0.8, 0.12).
PerspectiveCoeffs coeffs(const Inputs& in) {
    const auto d = corners_in_pixels(corners(), in.frame.width, in.frame.height);
    const double pw = in.poster.width, ph = in.poster.height;
    return _find_perspective_coeffs(d, {{{0, 0}, {pw, 0}, {pw, ph}, {0, ph}}});
}

std::vector<PointD> polygon(const Inputs& in) {
    const auto d = corners_in_pixels(corners(), in.frame.width, in.frame.height);
    return {d.begin(), d.end()};
}

// A macro because its return has to leave the benchmark itself, before the state loop starts.
#define NEED_INPUTS(state, in)                     \
    if (!(in).error.empty()) {                     \
        (state).SkipWithError((in).error.c_str()); \
        return;                                    \
    }

void BM_Warp(benchmark::State& state) {
    const Inputs& in = inputs();
    NEED_INPUTS(state, in);
    for (auto _ : state) {
        RgbImage w = warp_perspective(in.poster, in.frame.width, in.frame.height, coeffs(in));
        benchmark::DoNotOptimize(w.pixels.data());
    }
}

void BM_Mask(benchmark::State& state) {
    const Inputs& in = inputs();
    NEED_INPUTS(state, in);
    for (auto _ : state) {
        auto m = polygon_mask(in.frame.width, in.frame.height, polygon(in));
        benchmark::DoNotOptimize(m.data());
    }
}

void BM_CopyAndPaste(benchmark::State& state) {
    const Inputs& in = inputs();
    NEED_INPUTS(state, in);
    const RgbImage warped = warp_perspective(in.poster, in.frame.width, in.frame.height, coeffs(in));
    const auto mask = polygon_mask(in.frame.width, in.frame.height, polygon(in));
    for (auto _ : state) {
        // paste_masked writes into its target, so each iteration needs a new copy of the shared
        // frame; that copy is timed too.
        RgbImage out = in.frame;
        paste_masked(out, warped, mask, 0, 0);
        benchmark::DoNotOptimize(out.pixels.data());
    }
}

// warp + mask + paste: what the reference's warp, mask and frame_paste stages do
void BM_WarpMaskPaste(benchmark::State& state) {
    const Inputs& in = inputs();
    NEED_INPUTS(state, in);
    for (auto _ : state) {
        RgbImage out = render_mockup_onto(in.poster, in.frame, corners());
        benchmark::DoNotOptimize(out.pixels.data());
    }
}

// The same with the inner shadow and the photo's light, in the same pass.
void BM_WarpMaskPasteShaded(benchmark::State& state) {
    const Inputs& in = inputs();
    NEED_INPUTS(state, in);
    for (auto _ : state) {
        RgbImage out = render_mockup_onto(in.poster, in.frame, corners(), true);
        benchmark::DoNotOptimize(out.pixels.data());
    }
}

// The window's first picture of an A3 2 x 2 page: the page from the editor's cached
// previews (made once, outside the loop, as the editor holds them), the frame read
// reduced, the warp with shading, the copy for display.
void BM_QuickPreviewA3(benchmark::State& state) {
    const Inputs& in = inputs();
    NEED_INPUTS(state, in);
    std::vector<std::string> photos;
    for (int i = 1; i <= 4; ++i) photos.push_back(in.dir + "/p" + std::to_string(i) + ".jpg");
    PageDescription page = bench::a3_poster_page(photos);
    PreviewImages previews;
    for (int i = 0; i < 4; ++i) {
        auto p = std::make_shared<const RgbImage>(load_preview(photos[static_cast<size_t>(i)]));
        page.images[static_cast<size_t>(i)].preview_w = p->width;
        page.images[static_cast<size_t>(i)].preview_h = p->height;
        previews[i] = std::move(p);
    }
    for (auto _ : state) {
        const QImage shown = to_qimage(render_quick_mockup(page, previews, in.dir + "/frame.jpg", corners(), true));
        benchmark::DoNotOptimize(shown.constBits());
    }
}

// The same warp through libvips: an index image of source positions, then mapim.
void BM_WarpVipsMapim(benchmark::State& state) {
    const Inputs& in = inputs();
    NEED_INPUTS(state, in);
    const PerspectiveCoeffs c = coeffs(in);
    const int mw = in.frame.width, mh = in.frame.height;
    for (auto _ : state) {
        // libvips reads this memory in place without copying it, so the pixels must outlive the
        // pipeline; the static inputs see to that.
        vips::VImage src = vips::VImage::new_from_memory(
            const_cast<std::uint8_t*>(in.poster.pixels.data()), in.poster.pixels.size(),
            in.poster.width, in.poster.height, 3, VIPS_FORMAT_UCHAR);
        // The coefficients are applied at pixel centres: 0.5 is added to the index here and taken
        // off again after the division. With identity coefficients, column 10 becomes 10.5 and
        // returns to 10.
        vips::VImage xy = vips::VImage::xyz(mw, mh).cast(VIPS_FORMAT_FLOAT) + 0.5;
        vips::VImage X = xy[0], Y = xy[1];
        vips::VImage den = X * c[6] + Y * c[7] + 1.0;
        vips::VImage u = (X * c[0] + Y * c[1] + c[2]) / den - 0.5;
        vips::VImage v = (X * c[3] + Y * c[4] + c[5]) / den - 0.5;
        vips::VImage out = src.mapim(u.bandjoin(v),
                                     vips::VImage::option()->set(
                                         "interpolate", vips::VInterpolate::new_from_name("bicubic")));
        std::size_t size = 0;
        // libvips evaluates lazily, so this write is what computes the warp; without it the loop
        // would time little more than building the pipeline. The buffer comes from GLib's
        // allocator, hence g_free.
        void* mem = out.cast(VIPS_FORMAT_UCHAR).write_to_memory(&size);
        benchmark::DoNotOptimize(mem);
        g_free(mem);
    }
}

void BM_FrameDecode(benchmark::State& state) {
    const Inputs& in = inputs();
    NEED_INPUTS(state, in);
    for (auto _ : state) {
        RgbImage f = decode_rgb(in.dir + "/frame.jpg");
        benchmark::DoNotOptimize(f.pixels.data());
    }
}

void BM_SavePng(benchmark::State& state) {
    const Inputs& in = inputs();
    NEED_INPUTS(state, in);
    const RgbImage out = render_mockup_onto(in.poster, in.frame, corners());
    const std::string path =
        (std::filesystem::temp_directory_path() / "tessory_mockup_bench.png").string();
    for (auto _ : state) save_png(path, out, std::nullopt);
    std::filesystem::remove(path);
}

void BM_SaveJpeg(benchmark::State& state) {
    const Inputs& in = inputs();
    NEED_INPUTS(state, in);
    const RgbImage out = render_mockup_onto(in.poster, in.frame, corners(), true);
    const std::string path =
        (std::filesystem::temp_directory_path() / "tessory_mockup_bench.jpg").string();
    for (auto _ : state) save_mockup_image(path, out, MockupFormat::jpeg);
    std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(BM_Warp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Mask)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyAndPaste)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WarpMaskPaste)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WarpMaskPasteShaded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuickPreviewA3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WarpVipsMapim)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SavePng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SaveJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
