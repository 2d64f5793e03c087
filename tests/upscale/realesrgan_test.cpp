/*
 * Checks the tiled x4 enlargement from the single reflected index up to the written PNG. Fake
 * runners expose the tile inputs and force chosen outputs or failures, while a tiny model with a
 * predictable result lets whole pictures be compared byte for byte with a reference computed here.
 * Further tests cover halving in bands, file names and resolution, the cached session and the
 * thread tuning. The last test judges the real model by sharpness, colour and grid pattern, and
 * skips itself when the model file is absent.
 */
#include "upscale/realesrgan.h"

#include "base/build_info.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>

using namespace tessory;

namespace {

const std::string TINY_MODEL = tessory::test::tiny_model_path();
const std::string REAL_MODEL = tessory_source_dir() + "/resources/models/realesr-general-x4v3.onnx";

// The same size and seed give the same picture on every platform, because the standard fixes the
// output of mt19937. One test below relies on this to rebuild a photo it has already passed on.
RgbImage random_image(int w, int h, unsigned seed) {
    RgbImage img(w, h);
    std::mt19937 rng(seed);
    for (auto& v : img.pixels) v = static_cast<std::uint8_t>(rng() & 0xff);
    return img;
}

// Reflection by repeated folding at the edges: an independent route to the same map.
int fold(int p, int n) {
    // With a single pixel the loop below would swing between 1 and -1 for ever.
    if (n == 1) return 0;
    // One fold may land beyond the other edge, so folding repeats until the index is inside. For n
    // = 5, p = -7 becomes 7 and then 2 * 4 - 7 = 1.
    while (p < 0 || p >= n) {
        if (p < 0) p = -p;
        if (p >= n) p = 2 * (n - 1) - p;
    }
    return p;
}

// What the tiny model (3x3 box blur, then nearest x4) must give for the whole photo:
// inside a tile the blur only ever reads the core and its one-pixel mirrored ring.
RgbImage tiny_model_reference(const RgbImage& img) {
    RgbImage out(img.width * 4, img.height * 4);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            for (int c = 0; c < 3; ++c) {
                // The rounding below adds half a divisor before the integer division: a sum of 13
                // gives 35 / 18 = 1, and 14 gives 37 / 18 = 2.
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        sum += img.at(fold(x + dx, img.width), fold(y + dy, img.height))[c];
                // Sums of nine bytes never sit on a half, so rounding is unambiguous.
                const auto v = static_cast<std::uint8_t>((2 * sum + 9) / 18);
                // One blurred source pixel fills a 4 x 4 block, which is the nearest x4 step.
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i) out.at(4 * x + i, 4 * y + j)[c] = v;
            }
    return out;
}

std::unique_ptr<OnnxTileRunner> tiny_model(int sessions = 2) {
    return std::make_unique<OnnxTileRunner>(TINY_MODEL, OnnxTuning{sessions, 1});
}

// Records every input tile and answers with a nearest x4 copy of it.
struct RecordingRunner : TileRunner {
    // Entry t is taken as tile t by the tests. The vector and the counter have no lock, so run()
    // must be entered by one thread at a time.
    std::vector<std::vector<float>> inputs;
    int fail_on_call = 0;  // 1-based; 0 never
    int calls = 0;
    void run(int, const float* in, float* out) override {
        ++calls;
        // Thrown before anything is recorded or written, so a failing call leaves no entry in
        // inputs.
        if (calls == fail_on_call) throw std::runtime_error("boom");
        // Copies the input, three planes of 256 x 256 floats one after another, so that it
        // outlives the caller's buffer.
        inputs.emplace_back(in, in + 3 * 256 * 256);
        // Dividing the output row and column by 4 picks the source: output columns 0..3 read input
        // column 0, and 1020..1023 read column 255.
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < 1024; ++y)
                for (int x = 0; x < 1024; ++x)
                    out[(size_t(c) * 1024 + y) * 1024 + x] =
                        in[(size_t(c) * 256 + y / 4) * 256 + x / 4];
    }
};

// Fills every output value with one constant per channel.
struct ConstantRunner : TileRunner {
    // Without initial values, so a test sets all three before the first run.
    float values[3];
    void run(int, const float*, float* out) override {
        for (int c = 0; c < 3; ++c) std::fill_n(out + size_t(c) * 1024 * 1024, 1024 * 1024, values[c]);
    }
};

// The file lives only as long as dir. The name is used as given, so a PNG can also be stored under
// another extension.
std::string write_png(const QTemporaryDir& dir, const std::string& name, const RgbImage& img) {
    const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    save_png(path, img, std::nullopt);
    return path;
}

}  // namespace

TEST(RealEsrganTiling, TileCounts) {
    // Tiles advance by 224 pixels and a remainder takes a tile of its own. 900 x 800 needs 5
    // columns and 4 rows, 3508 x 2480 needs 16 and 12, and one pixel past 224 already adds a
    // column.
    struct Case {
        int w, h, tiles;
    } cases[] = {{224, 224, 1}, {225, 100, 2}, {900, 800, 20}, {3508, 2480, 192}, {1, 1, 1}, {448, 449, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(tile_count_x(c.w) * tile_count_y(c.h), c.tiles) << c.w << "x" << c.h;
}

TEST(RealEsrganTiling, MirrorReflectionMatchesRepeatedFolding) {
    EXPECT_EQ(mirror_index(-1, 5), 1);  // the edge pixel is not repeated
    // Index 5 is one past the last pixel, 4, and reflects to 2 * 4 - 5 = 3.
    EXPECT_EQ(mirror_index(5, 5), 3);
    // The range goes far enough on both sides to need several folds, even for the full tile width
    // of 224. Lengths 1 and 2 are the extremes: the first always gives 0, the second alternates
    // between 0 and 1.
    for (int n : {1, 2, 3, 10, 17, 224})
        for (int p = -300; p < 600; ++p) ASSERT_EQ(mirror_index(p, n), fold(p, n)) << p << " " << n;
}

TEST(RealEsrganTiling, ReadWindowsAreMirroredAtEveryOuterEdge) {
    // 10 x 10: margins wider than the photo fold back and forth with period 18.
    // 225 wide: the second column reads source columns 208..224 and mirrors them on.
    // 448 x 224: exact multiples still reach 16 pixels past every outer side.
    for (auto [w, h] : {std::pair{10, 10}, std::pair{225, 12}, std::pair{448, 224}}) {
        const RgbImage img = random_image(w, h, 7u + w);
        RecordingRunner runner;
        (void)_run_tiled_inference(runner, img);
        // Fatal on a mismatch, because the loop and the code after it index inputs by tile number.
        ASSERT_EQ(int(runner.inputs.size()), tile_count_x(w) * tile_count_y(h));
        for (size_t t = 0; t < runner.inputs.size(); ++t) {
            // Tiles arrive row by row, so the remainder is the column and the quotient the row.
            const int tx = int(t) % tile_count_x(w), ty = int(t) / tile_count_x(w);
            // A window is the 224-pixel core with 16 pixels on each side, and only its part inside
            // the photo is read. For the second column of a 225-wide photo that part starts at 208
            // and is 225 - 208 = 17 pixels long.
            const int x_start = std::max(0, tx * 224 - 16), y_start = std::max(0, ty * 224 - 16);
            const int x_len = std::min(w, tx * 224 + 240) - x_start;
            const int y_len = std::min(h, ty * 224 + 240) - y_start;
            const float* in = runner.inputs[t].data();
            for (int j = 0; j < 256; ++j)
                for (int i = 0; i < 256; ++i) {
                    // Reflection happens within the clipped part, not within the whole photo. In
                    // that 17-pixel part, window column 33 folds to 1 and so reads source column
                    // 209, where folding over the whole photo would give 207.
                    const int sx = x_start + fold(tx * 224 - 16 + i - x_start, x_len);
                    const int sy = y_start + fold(ty * 224 - 16 + j - y_start, y_len);
                    // The floats are compared exactly, so the scaling must give the very value of
                    // a division by 255.0f; a nearly equal product would fail.
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(in[(size_t(c) * 256 + j) * 256 + i], img.at(sx, sy)[c] / 255.0f)
                            << w << "x" << h << " tile " << t << " at " << i << "," << j;
                }
        }
        // The same windows come out of the byte-level extraction.
        const RgbImage tile = _extract_tile(img, tile_count_x(w) - 1, 0);
        // The last tile of the top row has index tile_count_x(w) - 1, so both routes are compared
        // on the same window.
        EXPECT_EQ(_preprocess_tile(tile), runner.inputs[size_t(tile_count_x(w) - 1)]);
    }
    // The 225-wide case once more with column numbers worked out by hand, so that it does not
    // depend on fold().
    RecordingRunner runner;
    (void)_run_tiled_inference(runner, random_image(225, 12, 3));
    const RgbImage img = random_image(225, 12, 3);
    // Window column 16 + k is source column 224 + k: k = 0 is the photo's last column,
    // k = 1 mirrors back to 223.
    const float* second = runner.inputs[1].data();
    // Window row 16 is photo row 0, since the top margin takes the first 16 rows. The offset stays
    // within the first plane, hence channel 0.
    EXPECT_EQ(second[16 * 256 + 0], img.at(208, 0)[0] / 255.0f);
    EXPECT_EQ(second[16 * 256 + 16], img.at(224, 0)[0] / 255.0f);
    EXPECT_EQ(second[16 * 256 + 17], img.at(223, 0)[0] / 255.0f);
}

TEST(RealEsrganTiling, TinyModelGivesExactResults) {
    auto model = tiny_model();
    {
        // Every neighbour of a lone pixel reflects back to it, so the blur changes nothing and all
        // 16 output pixels must equal the input.
        RgbImage one(1, 1);
        one.pixels = {200, 17, 99};
        const RgbImage out = _run_tiled_inference(*model, one);
        ASSERT_EQ(out.width, 4);
        ASSERT_EQ(out.height, 4);
        for (int k = 0; k < 16; ++k) EXPECT_EQ(std::vector<std::uint8_t>(out.pixels.begin() + 3 * k,
                                                                         out.pixels.begin() + 3 * k + 3),
                                               one.pixels);
    }
    // The sizes cover one tile with wide mirrored margins, a last column one pixel wide, and 3 x 2
    // tiles whose last column is 2 and last row 6 pixels wide and high.
    for (auto [w, h] : {std::pair{10, 10}, std::pair{225, 30}, std::pair{450, 230}}) {
        const RgbImage img = random_image(w, h, 11u + h);
        const RgbImage out = _run_tiled_inference(*model, img);
        const RgbImage want = tiny_model_reference(img);
        ASSERT_EQ(out.width, 4 * w);
        ASSERT_EQ(out.height, 4 * h);
        EXPECT_EQ(out.pixels, want.pixels) << w << "x" << h;
    }
    // The 225-wide photo's last column is written as output columns 896..899 only.
    const RgbImage img = random_image(225, 30, 41);
    const RgbImage out = _run_tiled_inference(*model, img);
    const RgbImage want = tiny_model_reference(img);
    // 30 source rows give 120 output rows, and source column 224 starts at output column 4 * 224 =
    // 896.
    for (int y = 0; y < 120; ++y)
        for (int x = 896; x < 900; ++x)
            for (int c = 0; c < 3; ++c) ASSERT_EQ(out.at(x, y)[c], want.at(x, y)[c]) << x << "," << y;
}

TEST(RealEsrganTiling, OutputIsClippedAndRoundedHalfUp) {
    ConstantRunner runner;
    // One value below the range, one above it and one exactly on a half. 100.5 must become 101,
    // where rounding halves to even would give 100.
    runner.values[0] = -0.25f;
    runner.values[1] = 1.75f;
    runner.values[2] = 100.5f / 255.0f;
    // The pixels of this photo do not matter, as the runner ignores its input.
    const RgbImage out = _run_tiled_inference(runner, RgbImage(3, 2));
    ASSERT_EQ(out.width, 12);
    for (int k = 0; k < 12 * 8; ++k) {
        EXPECT_EQ(out.pixels[3 * k + 0], 0);
        EXPECT_EQ(out.pixels[3 * k + 1], 255);
        EXPECT_EQ(out.pixels[3 * k + 2], 101);
    }
    // Every byte survives the trip to floats and back.
    std::vector<float> plane(3 * 16 * 16);
    // A 16 x 16 plane has 256 places, one for each byte value, and all three channels get the same
    // plane.
    for (int k = 0; k < 256; ++k) plane[size_t(k)] = plane[256 + size_t(k)] = plane[512 + size_t(k)] = k / 255.0f;
    const RgbImage block = _postprocess_tile(plane.data(), 16, 0, 0, 16, 16);
    for (int k = 0; k < 256; ++k) ASSERT_EQ(block.pixels[3 * size_t(k)], k);
}

TEST(RealEsrganTiling, ProgressCountsEveryTileInOrder) {
    // Several sessions may finish tiles in any order, yet the reports must still count 1, 2, 3 up
    // to 20.
    auto model = tiny_model(3);
    std::vector<std::pair<int, int>> reports;
    (void)_run_tiled_inference(*model, random_image(900, 800, 5),
                               [&](int done, int total) { reports.emplace_back(done, total); });
    // 900 x 800 makes 5 x 4 tiles. A wrong count stops the test before the loop reads past the
    // end.
    ASSERT_EQ(reports.size(), 20u);
    for (int k = 0; k < 20; ++k) EXPECT_EQ(reports[size_t(k)], std::make_pair(k + 1, 20));
}

TEST(RealEsrganTiling, HalvingBandByBandGivesThePixelsOfHalvingTheWhole) {
    struct Case {
        int w, h, sessions;
    } cases[] = {
        {500, 1400, 3},  // three tiles a row: bands of two rows, cut edges inside the picture
        {230, 1800, 4},  // two tiles a row, a narrow last column
        {900, 800, 1},   // one band per row
        {225, 100, 2},
        {1, 1, 1},
    };
    for (const Case& c : cases) {
        auto model = tiny_model(c.sessions);
        const RgbImage img = random_image(c.w, c.h, unsigned(c.w + c.h));
        // The reference enlarges the whole picture first and then halves it in one go, so it has
        // no band edges that could leave a trace.
        const RgbImage four = _run_tiled_inference(*model, img);
        const RgbImage whole = resize_lanczos(four, std::max(1, four.width / 2), std::max(1, four.height / 2));
        int reports = 0;
        const RgbImage banded = _run_tiled_inference_halved(*model, img, [&](int, int) { ++reports; });
        // The sizes must agree before the pixel loop, which indexes both pictures by the length of
        // one.
        ASSERT_EQ(banded.width, whole.width) << c.w << " x " << c.h;
        ASSERT_EQ(banded.height, whole.height) << c.w << " x " << c.h;
        // Counting the differences gives one figure per case instead of a failure for each pixel.
        size_t differing = 0;
        for (size_t i = 0; i < whole.pixels.size(); ++i) differing += whole.pixels[i] != banded.pixels[i];
        EXPECT_EQ(differing, 0u) << c.w << " x " << c.h;
        // Progress still counts source tiles, not bands.
        EXPECT_EQ(reports, tile_count_x(c.w) * tile_count_y(c.h));
    }
}

TEST(RealEsrganUpscale, WritesTwiceOrFourTimesTheSizeAt300Dpi) {
    QTemporaryDir dir;
    auto model = tiny_model();
    const std::string input = write_png(dir, "photo.png", random_image(900, 800, 9));
    const std::string out_dir = dir.filePath("out").toStdString();
    // The folder is made here, before the upscaler is asked to write into it.
    QDir().mkpath(QString::fromStdString(out_dir));
    struct Case {
        const char* scale;
        int w, h;
        const char* name;
    } cases[] = {{"2", 1800, 1600, "photo_2x_upscaled.png"}, {"4", 3600, 3200, "photo_4x_upscaled.png"}};
    for (const auto& c : cases) {
        // The scale is passed as text and reappears in the file name as "2x" or "4x".
        const std::string path = _upscale_image_realesrgan(*model, input, "photo", c.scale, out_dir);
        EXPECT_EQ(QFileInfo(QString::fromStdString(path)).fileName().toStdString(), c.name);
        EXPECT_EQ(QFileInfo(QString::fromStdString(path)).absolutePath().toStdString(),
                  QFileInfo(QString::fromStdString(out_dir)).absoluteFilePath().toStdString());
        int w = 0, h = 0;
        probe_size(path, w, h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        const QImage q(QString::fromStdString(path));
        // PNG stores whole dots per metre, so 300 dpi comes back as 11811 * 0.0254, just under
        // 300; the tolerance allows for that.
        EXPECT_NEAR(q.dotsPerMeterX() * 0.0254, 300.0, 0.5);
        EXPECT_NEAR(q.dotsPerMeterY() * 0.0254, 300.0, 0.5);
    }
    // At 2x a 1 x 1 photo becomes 2 x 2.
    const std::string tiny = write_png(dir, "dot.png", RgbImage(1, 1));
    int w = 0, h = 0;
    probe_size(_upscale_image_realesrgan(*model, tiny, "dot", "2", out_dir), w, h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
}

TEST(RealEsrganUpscale, FailureOnTheThirdTileLeavesNoFile) {
    QTemporaryDir dir;
    const std::string input = write_png(dir, "photo.png", random_image(900, 800, 2));
    const std::string out_dir = dir.filePath("out").toStdString();
    QDir().mkpath(QString::fromStdString(out_dir));
    RecordingRunner runner;
    // A photo 900 pixels wide has five tile columns, so the third call is still in the first row:
    // column 2, row 0, as the expected message says.
    runner.fail_on_call = 3;
    int reports = 0;
    try {
        _upscale_image_realesrgan(runner, input, "photo", "4", out_dir, [&](int, int) { ++reports; });
        // FAIL() records the failure and returns from the test; it throws nothing, so the handler
        // below does not see it.
        FAIL() << "no failure";
    } catch (const UpscaleFailure& e) {
        EXPECT_STREQ(e.what(), "ONNX inference failed on tile (2,0): boom");
    }
    // Only the two finished tiles are reported, not the one that failed.
    EXPECT_EQ(reports, 2);
    // Listing the folder also finds a partial file left under another visible name.
    EXPECT_TRUE(QDir(QString::fromStdString(out_dir)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST(RealEsrganSession, MissingOrBrokenModelGivesTheFailureTexts) {
    QTemporaryDir dir;
    // The caller's slot keeps the session between calls; it starts empty, so the first calls
    // really try to load.
    std::shared_ptr<TileRunner> slot;
    const std::string missing = dir.filePath("models/realesr-general-x4v3.onnx").toStdString();
    try {
        _get_realesrgan_session(slot, missing);
        FAIL() << "no failure";
    } catch (const UpscaleFailure& e) {
        EXPECT_EQ(std::string(e.what()), "Real-ESRGAN model not found at " + missing +
                                             ". Reinstall the app or restore the models/ folder.");
    }
    // A failed load leaves the slot empty, so a later call can try again with another path.
    EXPECT_FALSE(slot);

    // A valid PNG under a model's name: the file exists, so the failure has to come from loading
    // it and not from the check for a missing file.
    const std::string broken = write_png(dir, "broken.onnx", RgbImage(2, 2));
    try {
        _get_realesrgan_session(slot, broken);
        FAIL() << "no failure";
    } catch (const UpscaleFailure& e) {
        const std::string text = e.what();
        // rfind with position 0 can match only at the start, which makes it a prefix test. The
        // next check wants some reason after the prefix.
        EXPECT_EQ(text.rfind("Failed to load Real-ESRGAN model: ", 0), 0u) << text;
        EXPECT_GT(text.size(), std::string("Failed to load Real-ESRGAN model: ").size());
    }
    EXPECT_FALSE(slot);

    // Created once, then kept.
    TileRunner& first = _get_realesrgan_session(slot, TINY_MODEL);
    // The path given here does not exist, so the call can succeed only by returning the session
    // already in the slot.
    EXPECT_EQ(&_get_realesrgan_session(slot, missing), &first);
    auto* onnx = dynamic_cast<OnnxTileRunner*>(&first);
    ASSERT_NE(onnx, nullptr);
    EXPECT_EQ(onnx->input_name(), "input");
}

TEST(RealEsrganSession, TuningUsesEveryCore) {
    for (int cores : {1, 2, 4, 6, 8, 15, 32}) {
        const OnnxTuning t = default_onnx_tuning(cores);
        EXPECT_GE(t.sessions, 1);
        EXPECT_GE(t.intra_threads, 1);
        // The two bounds together mean that the cores are not oversubscribed and that no further
        // session would fit. With 15 cores and 4 threads each, 3 sessions pass (12 is above 11)
        // and 2 fail (8 is not).
        EXPECT_LE(t.sessions * t.intra_threads, cores);
        EXPECT_GT(t.sessions * t.intra_threads, cores - t.intra_threads) << cores;
    }
}

namespace {

// A scene with hard edges at arbitrary positions, thin strokes and fine texture, in
// colours that stay clear of black and white (clipped ringing would bias the means).
RgbImage test_card(int w, int h) {
    // The stripes at the end cover fifty rows from the middle without clipping, so the card must
    // be high enough to hold them.
    RgbImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.at(x, y);
            // The background is a gentle ramp in each channel: this one rises from 70 to just
            // under 170 across the width.
            p[0] = static_cast<std::uint8_t>(70 + 100 * x / w);
            p[1] = static_cast<std::uint8_t>(90 + 60 * y / h);
            p[2] = static_cast<std::uint8_t>(150 - 50 * (x + y) / (w + h));
        }
    std::mt19937 rng(1234);
    // Both ends are included: uni(40, 215) has 176 possible results.
    auto uni = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
    for (int k = 0; k < 60; ++k) {
        // Braced initialisers are evaluated left to right, so the draws come in a fixed order and
        // the card is the same on each run.
        const std::uint8_t col[3] = {std::uint8_t(uni(40, 215)), std::uint8_t(uni(40, 215)),
                                     std::uint8_t(uni(40, 215))};
        // The kind cycles through disc, bar and diagonal, twenty of each. The centre may lie near
        // an edge, so the loops below clip the shape to the picture.
        const int kind = k % 3, cx = uni(0, w - 1), cy = uni(0, h - 1), r = uni(6, 40);
        for (int y = std::max(0, cy - r); y < std::min(h, cy + r); ++y)
            for (int x = std::max(0, cx - r); x < std::min(w, cx + r); ++x) {
                const int dx = x - cx, dy = y - cy;
                const bool inside = kind == 0   ? dx * dx + dy * dy < r * r
                                    : kind == 1 ? std::abs(dx) < r && std::abs(dy) < r / 2
                                                : std::abs(dx - dy) <= 1;  // a thin diagonal stroke
                if (inside) std::copy_n(col, 3, img.at(x, y));
            }
    }
    // Fine texture: a band of stripes five pixels apart.
    for (int y = h / 2; y < h / 2 + 50; ++y)
        for (int x = 0; x < w; ++x)
            if (x % 5 < 2) img.at(x, y)[0] = img.at(x, y)[1] = img.at(x, y)[2] = 200;
    return img;
}

// Mean length of the step to the right and lower neighbours, over all channels; sharper edges and
// texture raise it. Both sides must be longer than 8 pixels, or n stays 0 and the division has no
// meaning.
double mean_gradient(const RgbImage& img) {
    double sum = 0;
    long n = 0;
    // Leaving out a border of 4 pixels keeps edge effects of the enlargement out of the mean, and
    // x + 1 and y + 1 inside the picture.
    for (int y = 4; y < img.height - 4; ++y)
        for (int x = 4; x < img.width - 4; ++x)
            for (int c = 0; c < 3; ++c) {
                const double gx = img.at(x + 1, y)[c] - img.at(x, y)[c];
                const double gy = img.at(x, y + 1)[c] - img.at(x, y)[c];
                sum += std::sqrt(gx * gx + gy * gy);
                ++n;
            }
    return sum / n;
}

}  // namespace

TEST(RealEsrganModel, EnlargesSharperThanLanczosWithoutColourShiftOrGrid) {
    if (!std::filesystem::exists(REAL_MODEL))
        GTEST_SKIP() << "the Real-ESRGAN model is not installed at " << REAL_MODEL
                     << " (run scripts/setup.sh)";
    std::shared_ptr<TileRunner> slot;
    TileRunner& model = _get_realesrgan_session(slot, REAL_MODEL);

    // 448 shrinks to 112 and comes back at x4 as 448, so both results can be compared with the
    // original pixel by pixel.
    const RgbImage original = test_card(448, 448);
    const RgbImage small = resize_lanczos(original, 112, 112);
    const RgbImage by_model = _run_tiled_inference(model, small);
    const RgbImage by_lanczos = resize_lanczos(small, 448, 448);
    ASSERT_EQ(by_model.width, 448);
    ASSERT_EQ(by_model.height, 448);

    const double g_orig = mean_gradient(original);
    const double g_model = mean_gradient(by_model);
    const double g_lanczos = mean_gradient(by_lanczos);
    // What counts is the distance from the original's gradient, not the larger gradient, so a
    // result that is far too sharp fails as well.
    EXPECT_LT(std::abs(g_model - g_orig), std::abs(g_lanczos - g_orig))
        << "gradients: original " << g_orig << ", model " << g_model << ", Lanczos " << g_lanczos;

    // Colour: each channel's mean stays where the original's is.
    double phase[16] = {}, count[16] = {};
    double mean_o[3] = {}, mean_m[3] = {};
    for (int y = 0; y < 448; ++y)
        for (int x = 0; x < 448; ++x)
            for (int c = 0; c < 3; ++c) {
                mean_o[c] += original.at(x, y)[c];
                mean_m[c] += by_model.at(x, y)[c];
                // The index is the pixel's place in its 4 x 4 output block: x = 5, y = 2 gives 2 *
                // 4 + 1 = 9.
                phase[(y % 4) * 4 + x % 4] += by_model.at(x, y)[c] - original.at(x, y)[c];
                // Counts channel samples: each phase collects 112 * 112 * 3 = 37632 of them.
                count[(y % 4) * 4 + x % 4] += 1;
            }
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(mean_m[c] / (448 * 448), mean_o[c] / (448 * 448), 2.0) << "channel " << c;
    // Grid: the 16 sub-pixel phases carry the same mean residual. (Measured here: 0.4
    // for the model and for Lanczos; 1.3 with the pixel shuffle's channel order wrong.)
    double lo = 1e9, hi = -1e9;
    for (int k = 0; k < 16; ++k) {
        // A brightness shift common to all phases cancels in the spread taken below; the channel
        // means above are what catches it.
        lo = std::min(lo, phase[k] / count[k]);
        hi = std::max(hi, phase[k] / count[k]);
    }
    // The limit lies between the two measured spreads, 0.4 and 1.3.
    EXPECT_LT(hi - lo, 0.8) << "sub-pixel phase residuals spread from " << lo << " to " << hi;
}
