// The quick page from cached previews, shading, the JPEG writer and the calendar's
// one-mockup-per-page job.
#include "mockup/mockup_pages.h"

#include "output/compositor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace tessory;

namespace {

// Smooth in x and y with a few hard edges, so that a framing off by a few pixels shows.
RgbImage pattern(int w, int h) {
    RgbImage img(w, h);
    // Red and green climb from 0 to at most 254, since x stays below w: at w = 600 the last column
    // gives 255 * 599 / 600 = 254. Blue flips between 30 and 220 in squares of 40 pixels, and
    // these are the hard edges.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.at(x, y);
            p[0] = static_cast<std::uint8_t>(255 * x / w);
            p[1] = static_cast<std::uint8_t>(255 * y / h);
            p[2] = ((x / 40 + y / 40) % 2) ? 220 : 30;
        }
    return img;
}

RgbImage flat(int w, int h, std::uint8_t v) { return make_filled(w, h, Rgb{v, v, v}); }

// Peak signal-to-noise ratio in decibels over all channel bytes; higher means closer. A size
// mismatch marks the test as failed but does not stop here, because the ASSERT macros need a void
// function, so the loop is bounded by both buffers.
double psnr(const RgbImage& a, const RgbImage& b) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    double se = 0;
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
        const double d = static_cast<double>(a.pixels[i]) - b.pixels[i];
        se += d * d;
    }
    const double mse = se / static_cast<double>(a.pixels.size());
    // Equal images would divide by zero, so they get a fixed 99. For scale, a mean squared error
    // of 259, about 16 levels per byte, gives 24 dB.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Reads red alone, which stands for all three channels only while photo and poster are both grey,
// as in the shading tests.
int grey(const RgbImage& img, int x, int y) { return img.at(x, y)[0]; }

// Top left, top right, bottom right, bottom left, as fractions of the photo. On a photo of 200 x
// 160 the insert spans x 40 to 160 and y 32 to 128, the numbers the shading tests rely on.
const CornerFracs kInset = {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}};

}  // namespace

// Composes one page twice, in full and through the preview path, and compares the two at the
// preview's size. Cells, zone and text all carry settings of their own, so a step the preview path
// dropped or scaled differently would lower the match.
TEST(PagePreview, MatchesTheFullPageReducedWithPansZonesAndText) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string a = tmp.path().toStdString() + "/a.png", b = tmp.path().toStdString() + "/b.png";
    // b is larger than a preview: its grid pans are in preview pixels, its zone's in its own
    save_png(a, pattern(600, 400), std::nullopt);
    save_png(b, pattern(1800, 2400), std::nullopt);
    PageState st;
    st.image_count = 2;
    st.layout_idx = 0;
    st.cell_assignments = {0, 1};
    st.cell_states = {CellState{}, CellState{}};
    st.cell_states[0].zoom = 1.6;
    st.cell_states[0].pan_x = 40;
    st.cell_states[0].pan_y = -25;
    st.cell_states[1].zoom = 1.3;
    st.cell_states[1].pan_x = -60;
    PhotoZone zone;
    zone.rect_frac = {0.55, 0.05, 0.4, 0.25};
    zone.assignment = 1;
    zone.state.zoom = 2.0;
    zone.state.pan_x = 300;
    zone.state.pan_y = 200;
    st.custom_cells = {zone};
    TextLayer text;
    text.text = "Summer";
    text.size_pt = 300;
    text.color = "#ff2200";
    st.text_layers = {text};
    st.divider_color = "#204060";
    int pw = 0, ph = 0;
    // The page lists b at its preview's size instead of 1800 x 2400, to go with the grid pans; a
    // is listed at its own 600 x 400.
    preview_size(1800, 2400, PREVIEW_MAX_SIZE, pw, ph);
    const PageDescription page = describe_page("Portrait A4", st, {{a, 600, 400}, {b, pw, ph}}, false);

    const RgbImage full = _compose_poster_image(page);
    PreviewImages previews;
    previews[0] = std::make_shared<const RgbImage>(load_preview(a));
    // b without a cached preview is read reduced from its file
    const RgbImage quick = compose_page_preview(page, previews, 700);
    ASSERT_EQ(std::max(quick.width, quick.height), 700);
    // Only the longer side is known to be 700, so the reference takes both sides from quick and
    // does not depend on how the shorter one was rounded.
    const RgbImage reference = resize_lanczos(full, quick.width, quick.height);
    EXPECT_GE(psnr(quick, reference), 24.0);

    // a pan lost on the way (the zone's, say) would show as a much worse match
    PageDescription moved = page;
    moved.zones[0].state.pan_x = 0;
    moved.zones[0].state.pan_y = 0;
    // Measured against the good match rather than a fixed limit: 3 dB less is about twice the mean
    // squared error, as 10 * log10(2) is 3.01.
    EXPECT_LT(psnr(compose_page_preview(moved, previews, 700), reference), psnr(quick, reference) - 3);
}

// Photo and poster are each one flat grey, so with shading on any departure from 128 outside or
// 200 inside is the shading's work. Leaving out the last argument has to equal passing false.
TEST(Shading, OffIsThePlainWarpAndOnShadesOnlyTheInsert) {
    const RgbImage photo = flat(200, 160, 128), poster = flat(50, 50, 200);
    const RgbImage off = render_mockup_onto(poster, photo, kInset, false);
    const RgbImage on = render_mockup_onto(poster, photo, kInset, true);
    const RgbImage plain = render_mockup_onto(poster, photo, kInset);
    EXPECT_EQ(off.pixels, plain.pixels);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 200; ++x) {
            const bool inside = x >= 40 && x < 160 && y >= 32 && y < 128;
            // ASSERT ends the test at the first wrong pixel, where EXPECT could report up to 32000
            // of them.
            if (!inside) ASSERT_EQ(grey(on, x, y), 128) << x << "," << y;
            else ASSERT_EQ(grey(off, x, y), 200) << x << "," << y;
        }
    // an evenly lit frame: the print keeps its value but along the top and left edges
    EXPECT_NEAR(grey(on, 100, 80), 200, 1);
    // The shadows are checked on the first row and column inside the insert, 32 and 40, with loose
    // limits. The last row and column inside, 127 and 159, may differ from the print by one level
    // at most.
    EXPECT_LE(grey(on, 100, 32), 170);   // top edge
    EXPECT_LE(grey(on, 40, 80), 180);    // left edge
    EXPECT_NEAR(grey(on, 100, 127), 200, 1);  // bottom edge
    EXPECT_NEAR(grey(on, 159, 80), 200, 1);   // right edge
    EXPECT_LT(grey(on, 40, 32), grey(on, 100, 32));  // both shadows in the corner
}

TEST(Shading, ThePhotographsLightFallsOnThePrint) {
    // light falling off from left to right across the wall and the insert
    RgbImage photo(200, 160);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 200; ++x) {
            // Falls one level every two columns, from 230 at x = 0 to 131 at x = 199.
            const auto v = static_cast<std::uint8_t>(230 - x / 2);
            std::uint8_t* p = photo.at(x, y);
            p[0] = p[1] = p[2] = v;
        }
    const RgbImage on = render_mockup_onto(flat(50, 50, 180), photo, kInset, true);
    const int left = grey(on, 60, 100), right = grey(on, 140, 100);
    EXPECT_GT(left, right + 15);
    // in proportion to the wall's own light there, about
    const double wall_ratio = (230.0 - 60 / 2) / (230.0 - 140 / 2);
    EXPECT_NEAR(static_cast<double>(left) / right, wall_ratio, 0.12);
    // a poster picture inside the frame photo is averaged away: a checkerboard backing
    RgbImage busy(200, 160);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 200; ++x) {
            const std::uint8_t v = ((x / 3 + y / 3) % 2) ? 200 : 60;
            std::uint8_t* p = busy.at(x, y);
            p[0] = p[1] = p[2] = v;
        }
    const RgbImage calm = render_mockup_onto(flat(50, 50, 180), busy, kInset, true);
    // Samples from x = 70 to 147 at y = 90 keep clear of the edge shadows. A step of 7 over
    // squares of 3 pixels lands on both shades, so backing that showed through would move some
    // samples away from 180.
    for (int x = 70; x < 150; x += 7) EXPECT_NEAR(grey(calm, x, 90), 180, 8) << x;
}

TEST(MockupOutput, FormatsFromTheExtension) {
    const struct {
        const char* path;
        std::optional<MockupFormat> format;
    } cases[] = {{"out.png", MockupFormat::png},   {"OUT.PNG", MockupFormat::png},
                 {"a/b.jpg", MockupFormat::jpeg},  {"c.JPEG", MockupFormat::jpeg},
                 {"d.jpeg", MockupFormat::jpeg},   {"e.tif", std::nullopt},
                 {"noext", std::nullopt},          {"f.png.txt", std::nullopt}};
    // Case does not matter and only the last extension counts, so f.png.txt has no format although
    // it contains .png.
    for (const auto& c : cases) EXPECT_EQ(mockup_format_for(c.path), c.format) << c.path;
}

TEST(MockupOutput, JpegIsQuality92TaggedSrgbAndSharesTheNumbering) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string dir = tmp.path().toStdString();
    const RgbImage img = pattern(160, 120);
    // The order of the saves matters: the JPEG gets 2 because the PNG already took 1 in this
    // folder, and the next name is 3 whichever format asks.
    EXPECT_EQ(save_mockup_preview(img, dir, "Square", MockupFormat::png), "mockup_Square_1.png");
    EXPECT_EQ(save_mockup_preview(img, dir, "Square", MockupFormat::jpeg), "mockup_Square_2.jpg");
    EXPECT_EQ(next_mockup_file_name(dir, "Square", MockupFormat::png), "mockup_Square_3.png");
    QFile f(QString::fromStdString(dir + "/mockup_Square_2.jpg"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // FF D8 opens a JPEG file and the next FF starts its first segment. ICC_PROFILE is the
    // identifier of the segments that carry a colour profile.
    EXPECT_TRUE(bytes.startsWith("\xff\xd8\xff"));
    EXPECT_TRUE(bytes.contains("ICC_PROFILE"));
    EXPECT_FALSE(bytes.contains("Exif"));
    const RgbImage back = decode_rgb(dir + "/mockup_Square_2.jpg");
    // quality 92 of this pattern: close, but not lossless
    const double p = psnr(back, img);
    EXPECT_GT(p, 30.0);
    // The upper limit proves that the picture went through a lossy coder, since psnr gives 99 for
    // an exact copy.
    EXPECT_LT(p, 60.0);
    // a lower quality would give a clearly smaller picture (both carry the same profile)
    save_jpeg(dir + "/q60.jpg", img, 60, std::nullopt);
    const qint64 icc = static_cast<qint64>(srgb_icc_profile().size());
    // The profile's bytes are taken off both files first, as a constant share would hide the
    // difference between the pictures. What remains must be over 5/4 of the size at quality 60.
    EXPECT_GT(bytes.size() - icc, (QFile(QString::fromStdString(dir + "/q60.jpg")).size() - icc) * 5 / 4);
}

// The middle page names a photo that does not exist, to show that a failing page is listed while
// the pages after it are still written.
TEST(MockupPages, OneFilePerPageIntoANewFolderAndFailuresListed) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string dir = tmp.path().toStdString();
    save_png(dir + "/frame.png", flat(100, 80, 128), std::nullopt);
    save_png(dir + "/red.png", make_filled(30, 40, Rgb{255, 0, 0}), std::nullopt);
    auto job = [&](const char* label, int idx, const std::string& photo) {
        PageState st = _init_cal_page();
        st.cell_assignments = {0};
        // A missing photo has to get through describe_page, so that its failure turns up in the
        // job's result and not here.
        return MockupPageJob{label, idx, describe_page("Portrait A4", st, {{photo, 0, 0}}, true)};
    };
    const std::vector<MockupPageJob> pages = {job("Cover", 0, dir + "/red.png"), job("March", 3, dir + "/gone.png"),
                                              job("May", 5, dir + "/red.png")};
    const MockupPagesResult r =
        render_mockup_pages(pages, dir + "/frame.png", kInset, true, dir + "/previews", MockupFormat::jpeg);
    EXPECT_EQ(r.folder, "mockup_calendar_1");
    // The prefix is the page's own index in two digits, not its place in the list: May is third
    // but becomes 05. The failed March leaves a gap.
    EXPECT_EQ(r.saved, (std::vector<std::string>{"00_Cover.jpg", "05_May.jpg"}));
    ASSERT_EQ(r.errors.size(), 1u);
    // rfind with position 0 tests for a prefix, which leaves the wording after the page's label
    // open.
    EXPECT_EQ(r.errors[0].rfind("March: ", 0), 0u) << r.errors[0];
    const RgbImage cover = decode_rgb(dir + "/previews/mockup_calendar_1/00_Cover.jpg");
    EXPECT_EQ(cover.width, 100);
    // The centre of the frame lies inside the insert. The limits leave room for shading and JPEG
    // rounding around pure red.
    EXPECT_GT(cover.at(50, 40)[0], 230);
    EXPECT_LT(cover.at(50, 40)[1], 25);
    // A second run never writes into the first one's folder, even in another format.
    EXPECT_EQ(render_mockup_pages(pages, dir + "/frame.png", kInset, false, dir + "/previews", MockupFormat::png).folder,
              "mockup_calendar_2");
    // Without the frame photo no page can be made, so this throws instead of filling the error
    // list.
    EXPECT_THROW(render_mockup_pages(pages, dir + "/nowhere.png", kInset, true, dir + "/previews", MockupFormat::png),
                 ImagingError);
}
