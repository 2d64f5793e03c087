/*
 * Tests how a page description becomes a finished picture: crop and fit arithmetic first, then
 * whole pages, then the files written from them. _compose_poster_image fills the background,
 * paints the cells, lays the zones over them and draws the text, so later parts cover earlier
 * ones. Expected values come from hand-worked pixel positions or from assembling the same page out
 * of the smaller functions. render_poster_file and render_calendar_pages save such pages as PNG
 * files. The fixture gives each test its own temporary folder, where the sample photos are written
 * as well.
 */
#include "output/compositor.h"
#include "output/fonts.h"
#include "base/paths.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace tessory {
namespace {

// Reads the first three bytes at a position as red, green and blue. Nothing checks the
// coordinates, so callers must stay inside the image.
Rgb px(const RgbImage& img, int x, int y) {
    const std::uint8_t* p = img.at(x, y);
    return Rgb{p[0], p[1], p[2]};
}

// FIT_BG is the expected colour beside a photo in "fit" mode, and GREY the one of a cell without a
// photo.
constexpr Rgb RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255}, WHITE{255, 255, 255};
constexpr Rgb FIT_BG{0x2a, 0x2a, 0x2a}, GREY{0xd8, 0xd8, 0xd8};

// Columns of distinct colours, so any horizontal shift of a crop shows.
RgbImage columns(int w, int h) {
    RgbImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.at(x, y);
            // Red alone repeats after 256 columns. Green moves by 7 per column, which lets
            // neighbouring columns differ clearly even after resampling.
            p[0] = static_cast<std::uint8_t>(x % 256);
            p[1] = static_cast<std::uint8_t>((x * 7 + y) % 256);
            p[2] = static_cast<std::uint8_t>(y % 256);
        }
    return img;
}

class CompositorTest : public ::testing::Test {
protected:
    // The folder is deleted together with the fixture, so paths from path() are valid only within
    // one test.
    QTemporaryDir dir;
    std::string path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }
    std::string photo(const std::string& name, const RgbImage& img) const {
        save_png(path(name), img, std::nullopt);
        return path(name);
    }
    // A 200 x 100 page: two cells with a 20-pixel gap and a 10-pixel strip on the right.
    PageDescription two_cells() const {
        // The cells cover x from 0 to 89 and from 110 to 189. That leaves the gap at 90 to 109 and
        // the strip at 190 to 199, positions the tests below probe directly.
        PageDescription p;
        p.pw = 200;
        p.ph = 100;
        p.cells = {CellRect{{0, 0, 90, 100}}, CellRect{{110, 0, 80, 100}}};
        p.cell_assignments = {0, 1};
        p.cell_states = {CellState{}, CellState{}};
        p.divider_color = "#0000ff";
        // Each call writes both photos again, so the returned description can be changed freely
        // without affecting the next one.
        p.images = {{photo("red.png", make_filled(60, 40, RED))}, {photo("green.png", make_filled(50, 50, GREEN))}};
        return p;
    }
};

// The crop is the largest box with the cell's proportions that fits the photo, divided by the
// zoom, centred, then moved by the pan and held inside the photo. At zoom 1 the box is 300 wide
// and starts at (400 - 300) / 2 = 50, so a pan of 30 moves it to 80 and 50 is the most it can
// move.
TEST(FillRule, CropIsCentredAndStaysInsideThePhoto) {
    struct Case {
        double zoom, pan_x, pan_y;
        std::array<int, 4> box;
    };
    // 400 x 300 photo, square cell: the base crop is 300 x 300.
    const Case cases[] = {
        {1.0, 0, 0, {50, 0, 350, 300}},        {1.0, 30, 0, {80, 0, 380, 300}},
        {1.0, 1e6, 1e6, {100, 0, 400, 300}},   {1.0, 50, 0, {100, 0, 400, 300}},  // just reaches the edge
        {1.0, -1e6, 0, {0, 0, 300, 300}},      {2.0, 0, 0, {125, 75, 275, 225}},
        {2.0, -1e6, 1e6, {0, 150, 150, 300}},  {3.0, 0.7, 0.2, {150, 100, 250, 200}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fill_crop_box(400, 300, 120, 120, c.zoom, c.pan_x, c.pan_y), c.box)
            << c.zoom << " " << c.pan_x << " " << c.pan_y;
    // A portrait cell on a landscape photo: full width is not used, full height is.
    EXPECT_EQ(fill_crop_box(400, 300, 100, 200, 1.0, 0, 0), (std::array<int, 4>{125, 0, 275, 300}));
    // Wide cell on a portrait photo: the crop takes the whole width.
    EXPECT_EQ(fill_crop_box(300, 400, 300, 100, 1.0, 0, 0), (std::array<int, 4>{0, 150, 300, 250}));
}

// The square crop of a 400 x 100 photo is 100 wide and starts at 150. The pan of 40 times the
// factor 2.5 is 100 photo pixels, which moves it to 250 to 350, still short of the limit at 300 to
// 400.
TEST(FillRule, RegionIsTheResampledCropAndPanScalesByTheFactor) {
    const RgbImage src = columns(400, 100);
    const RgbImage r = fill_region(src, 50, 50, 1.0, 40, 0, 2.5, 2.5);
    ASSERT_EQ(r.width, 50);
    ASSERT_EQ(r.height, 50);
    EXPECT_EQ(r.pixels, resize_lanczos(crop(src, 250, 0, 350, 100), 50, 50).pixels);
    // Far beyond the edge gives the same as just reaching it.
    EXPECT_EQ(fill_region(src, 50, 50, 1.0, 1e9, 0, 1, 1).pixels, fill_region(src, 50, 50, 1.0, 150, 0, 1, 1).pixels);
}

// The 400 x 300 photo is scaled by 0.3 to 120 x 90. The spare 170 - 90 = 80 rows are split evenly,
// so the photo covers rows 40 to 129, and both sides of each border are checked.
TEST(FitRule, LetterboxesOnDarkGrey) {
    RgbImage src = make_filled(400, 300, RED);
    const RgbImage r = fit_region(src, 120, 170);
    ASSERT_EQ(r.width, 120);
    ASSERT_EQ(r.height, 170);
    for (int x : {0, 60, 119}) {
        EXPECT_EQ(px(r, x, 0), FIT_BG);
        EXPECT_EQ(px(r, x, 39), FIT_BG);
        EXPECT_EQ(px(r, x, 40), RED);
        EXPECT_EQ(px(r, x, 129), RED);
        EXPECT_EQ(px(r, x, 130), FIT_BG);
        EXPECT_EQ(px(r, x, 169), FIT_BG);
    }
    // Small photos are enlarged; an odd spare pixel goes right.
    const RgbImage small = fit_region(make_filled(10, 10, GREEN), 31, 20);
    EXPECT_EQ(px(small, 4, 10), FIT_BG);  // 20 x 20 placed at x = 11 // 2
    EXPECT_EQ(px(small, 5, 10), GREEN);
    EXPECT_EQ(px(small, 24, 10), GREEN);
    EXPECT_EQ(px(small, 25, 10), FIT_BG);
}

// Dark text gets a light shadow and bright text a dark one. Pure red and pure green have the same
// plain average but different shadows, so the channels are weighted. For greys the change lies
// between 0x80 and 0x81.
TEST(Shadow, ColourAndOffset) {
    struct Case {
        const char* color;
        Rgb shadow;
    };
    constexpr Rgb dark{0x11, 0x11, 0x11}, light{0xdd, 0xdd, 0xdd};
    for (const Case& c : {Case{"#ffffff", dark}, Case{"#000000", light}, Case{"#ff0000", light},
                          Case{"#00ff00", dark}, Case{"#808080", light}, Case{"#818181", dark}}) {
        Rgb rgb;
        ASSERT_TRUE(parse_hex_color(c.color, rgb));
        EXPECT_EQ(shadow_color_for(rgb), c.shadow) << c.color;
    }
    // The offsets agree with size / 30 rounded down and at least 2: 89 gives 2, 90 gives 3, and 8
    // would give 0 but is raised to 2.
    for (auto [size, off] : {std::pair{120, 4}, {89, 2}, {90, 3}, {600, 20}, {8, 2}, {0, 2}})
        EXPECT_EQ(shadow_offset_for(size), off) << size;
}

// The second cell is 80 x 100 and its 50 x 50 photo grows to 80 x 80, which leaves ten rows of
// dark grey above and below. That grey belongs to the cell; the blue background shows only outside
// the cells.
TEST_F(CompositorTest, BackgroundShowsInGapsAndStripsAroundFilledCells) {
    PageDescription p = two_cells();
    p.cell_states[1].mode = "fit";
    const RgbImage img = _compose_poster_image(p);
    ASSERT_EQ(img.width, 200);
    ASSERT_EQ(img.height, 100);
    EXPECT_EQ(px(img, 0, 0), RED);
    EXPECT_EQ(px(img, 89, 99), RED);
    EXPECT_EQ(px(img, 90, 50), BLUE);   // the gap
    EXPECT_EQ(px(img, 109, 50), BLUE);
    EXPECT_EQ(px(img, 195, 50), BLUE);  // the strip the layout leaves
    EXPECT_EQ(px(img, 150, 50), GREEN);
    EXPECT_EQ(px(img, 150, 0), FIT_BG);  // 50 x 50 fitted into 80 x 100
    EXPECT_EQ(px(img, 150, 99), FIT_BG);
}

// Builds the expected page from fit_region, fill_region and paste, so the comparison covers how
// the compositor places cells and which values it passes on, not the resampling itself.
TEST_F(CompositorTest, MatchesCellByCellAssemblyAndPanUsesThePreviewScale) {
    const RgbImage a = columns(300, 200), b = columns(160, 240);
    PageDescription p;
    p.pw = 330;
    p.ph = 250;
    p.cells = _2x2_grid(330, 250, 30);
    p.cell_assignments = {0, 1, 1, 0};
    p.cell_states = {CellState{1.5, 20, -10, "fill"}, CellState{}, CellState{1.0, 0, 0, "fit"}, CellState{4.0, -500, 500, "fill"}};
    p.divider_color = "#123456";
    p.images = {{photo("a.png", a), 150, 100}, {photo("b.png", b)}};

    RgbImage expected = make_filled(330, 250, Rgb{0x12, 0x34, 0x56});
    const RgbImage* src[] = {&a, &b, &b, &a};
    // a.png is 300 x 200 but its entry gives 150 x 100, so pans count double: 20 moves the crop by
    // 40 photo pixels. b.png has no such size and uses a factor of 1.
    const double factor[] = {2.0, 1.0, 1.0, 2.0};
    for (size_t i = 0; i < 4; ++i) {
        const CellRect& c = p.cells[i];
        const CellState& s = p.cell_states[i];
        const RgbImage part = s.mode == "fit" ? fit_region(*src[i], c.w(), c.h())
                                              : fill_region(*src[i], c.w(), c.h(), s.zoom, s.pan_x, s.pan_y,
                                                            factor[i], factor[i]);
        paste(expected, part, c.x(), c.y());
    }
    EXPECT_EQ(_compose_poster_image(p).pixels, expected.pixels);
}

// The compositor can read just the part of a photo that a page needs, and this must not change a
// single pixel. The same page is composed with the default loader, with one that returns whole
// photos, and with one whose windows are too small.
TEST_F(CompositorTest, PhotosDecodedInPartPaintWhatWholePhotosPaint) {
    PageDescription p;
    p.pw = 330;
    p.ph = 250;
    p.cells = _2x2_grid(330, 250, 30);
    p.cell_assignments = {0, 1, 1, 0};
    p.cell_states = {CellState{1.5, 20, -10, "fill"}, CellState{}, CellState{1.0, 0, 0, "fit"},
                     CellState{4.0, -500, 500, "fill"}};
    p.divider_color = "#123456";
    p.images = {{photo("a.png", columns(300, 200)), 150, 100}, {photo("b.png", columns(160, 240))},
                {photo("c.png", columns(500, 90))}};
    // One zone over two cells (painted in order), one inside a cell.
    p.zones = {PhotoZone{{0.3, 0.3, 0.4, 0.4}, 2, CellState{2.0, 30, 0, "fill"}},
               PhotoZone{{0.05, 0.05, 0.1, 0.1}, 0, CellState{}}};
    // A loader receives a photo index and returns a shared, read-only window. This one supplies
    // whole photos, which makes the result the reference.
    auto whole = [&](int idx) {
        return std::make_shared<const PhotoWindow>(decode_rgb_window(p.images[size_t(idx)].path, 0, 0, 0, 0));
    };
    const RgbImage expected = _compose_poster_image(p, whole);
    EXPECT_EQ(_compose_poster_image(p).pixels, expected.pixels);
    // A window too small for the page (the file changed after its size was read): read again in full.
    auto stale = [&](int idx) {
        // A 5 x 5 window cannot cover the crops on this page. Painting from it as it stands would
        // give other pixels, so equality shows that the photo was read again.
        return std::make_shared<const PhotoWindow>(decode_rgb_window(p.images[size_t(idx)].path, 0, 0, 5, 5));
    };
    EXPECT_EQ(_compose_poster_image(p, stale).pixels, expected.pixels);
    // What the page reads of each photo: fit takes all of b; c only the zone's zoomed crop.
    EXPECT_EQ(photo_box_needed(p, 1, 160, 240), (std::array<int, 4>{0, 0, 160, 240}));
    // Photo 2 appears only in a zone of about 132 x 100 pixels. At zoom 2 that needs a crop
    // roughly 59 pixels wide near the middle of the 500, so the box must stay clear of both sides.
    const auto c = photo_box_needed(p, 2, 500, 90);
    EXPECT_GT(c[0], 0);
    EXPECT_LT(c[2], 500);
    // Index 7 is used nowhere on the page, so the box is empty.
    EXPECT_EQ(photo_box_needed(p, 7, 10, 10), (std::array<int, 4>{0, 0, 0, 0}));
}

// A zone without a photo, or with an index past the list, must leave the picture as it was and not
// draw the grey of an empty cell. Zones with a photo cover the cells below them.
TEST_F(CompositorTest, ZonesCoverCellsAndEmptyZonesLeaveNoTrace) {
    PageDescription p = two_cells();
    const RgbImage plain = _compose_poster_image(p);
    p.images.push_back({photo("blue.png", make_filled(30, 30, Rgb{0, 0, 200}))});
    p.zones = {PhotoZone{{0.0, 0.0, 0.5, 0.5}, std::nullopt, CellState{}},
               PhotoZone{{0.1, 0.1, 0.5, 0.5}, 9, CellState{}}};
    EXPECT_EQ(_compose_poster_image(p).pixels, plain.pixels);

    // A zone at the bottom-right corner, clipped at the page edge, over both cells.
    p.zones.push_back(PhotoZone{{0.4, 0.5, 0.8, 0.8}, 2, CellState{}});
    // The zone starts at 0.4 x 200 = 80 and 0.5 x 100 = 50. Its right side would be at 240 and its
    // bottom at 130, so both are cut at the page edge and the last pixel, 199, 99, is covered.
    const RgbImage img = _compose_poster_image(p);
    EXPECT_EQ(px(img, 79, 49), RED);
    EXPECT_EQ(px(img, 80, 50), (Rgb{0, 0, 200}));
    EXPECT_EQ(px(img, 150, 99), (Rgb{0, 0, 200}));
    EXPECT_EQ(px(img, 199, 99), (Rgb{0, 0, 200}));
    EXPECT_EQ(px(img, 150, 49), GREEN);

    // Calendar pages draw their zones too.
    p.calendar = true;
    EXPECT_EQ(_compose_poster_image(p).pixels, img.pixels);
}

// Bounding box of the pixels that pass a test.
template <typename Pred>
std::array<int, 4> bbox_where(const RgbImage& img, Pred pred) {
    // Both corners of the box are inclusive. The start values are reversed, so when nothing
    // matches the right and bottom stay at -1, which the blank text check relies on.
    std::array<int, 4> b{img.width, img.height, -1, -1};
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (pred(px(img, x, y))) b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
    return b;
}
// Mostly-covered pixels of black text; anti-aliased edges may fall either side.
std::array<int, 4> dark_box(const RgbImage& img) {
    return bbox_where(img, [](Rgb c) { return c.r < 110; });
}
std::array<int, 4> shadow_box(const RgbImage& img) {
    // A band around the light shadow value 0xdd that leaves out the white page and solid black
    // ink. Soft edges of the ink can fall into it too, so only its right and bottom sides are
    // compared.
    return bbox_where(img, [](Rgb c) { return c.r >= 0xd0 && c.r <= 0xea; });
}

// The page has no cells, so text and shadow are the only marks on white and the boxes measure them
// alone.
TEST_F(CompositorTest, TextIsCentredShadowedAndKeptOnThePage) {
    PageDescription p;
    p.pw = 600;
    p.ph = 400;
    p.divider_color = "#ffffff";
    p.text_layers = {_init_text_layer("  Hi  ", {0.5, 0.5}, 120, "#000000", "Arial")};
    const RgbImage img = _compose_poster_image(p);
    // Measuring "Hi" without the spaces shows that blanks around the text do not count in its
    // size. The centre at 0.5, 0.5 is pixel 300, 200, so the left side is expected half the ink
    // width before 300.
    const InkBox ink = _load_bold_ttf("Arial", 120)->ink_bbox("Hi");
    const auto b = dark_box(img);
    EXPECT_NEAR(b[0], 300 - ink.width() / 2, 1);
    EXPECT_NEAR(b[1], 200 - ink.height() / 2, 1);
    EXPECT_NEAR(b[2] - b[0] + 1, ink.width(), 2);
    // The light shadow shows 4 pixels right of and below the ink.
    const auto s = shadow_box(img);
    // 120 / 30 gives the offset of 4. Only these two sides are useful, as the ink covers part of
    // the shadow on the others.
    EXPECT_NEAR(s[2], b[2] + 4, 1);
    EXPECT_NEAR(s[3], b[3] + 4, 1);

    // Near the bottom-right corner the text is pushed back inside.
    p.text_layers = {_init_text_layer("Hi", {0.99, 0.99}, 120, "#000000", "Arial")};
    // The centre at 0.99 would be at x = 594 and push the word over the edge. It is moved back
    // until it ends at the last column, 599, and the check on c[0] shows that it was not sent to
    // the left.
    const auto c = dark_box(_compose_poster_image(p));
    EXPECT_NEAR(c[2], 599, 1);
    EXPECT_NEAR(c[3], 399, 1);
    EXPECT_GT(c[0], 300);

    // Wider than the page: pinned to the left edge.
    p.text_layers = {_init_text_layer("Summer in the Mountains", {0.5, 0.5}, 120, "#000000", "Arial")};
    EXPECT_NEAR(dark_box(_compose_poster_image(p))[0], 0, 1);

    // Blank text draws nothing.
    p.text_layers = {_init_text_layer("   ", {0.5, 0.5}, 120, "#000000", "Arial")};
    EXPECT_EQ(dark_box(_compose_poster_image(p))[2], -1);
}

TEST_F(CompositorTest, ErrorsCarryTheirOwnMessage) {
    PageDescription p = two_cells();
    p.images[1].path = path("gone.jpg");
    try {
        _compose_poster_image(p);
        // Reached only if no exception was thrown; without it, a page that composed normally would
        // pass the test.
        ADD_FAILURE() << "a missing photo was accepted";
    } catch (const ImagingError& e) {
        EXPECT_NE(std::string(e.what()).find("gone.jpg"), std::string::npos) << e.what();
    }
    p = two_cells();
    // Only hex colours are accepted: a colour name fails, and so does a text colour with five
    // digits.
    p.divider_color = "white";
    EXPECT_THROW(_compose_poster_image(p), ImagingError);
    p = two_cells();
    p.text_layers = {_init_text_layer("x", {0.5, 0.5}, 40, "#12345")};
    EXPECT_THROW(_compose_poster_image(p), ImagingError);
}

// The counter is the lowest free number for exactly this prefix. With 1 and 3 taken,
// "poster_Square_" gets 2, while number 2 of another size leaves 1 free for that size.
TEST_F(CompositorTest, PosterNamesTakeTheFirstFreeCounter) {
    EXPECT_EQ(next_free_name(dir.path().toStdString(), "poster_Square_", ".png"), "poster_Square_1.png");
    for (const char* n : {"poster_Square_1.png", "poster_Square_3.png", "poster_Portrait_A4_2.png"})
        std::ofstream(path(n)) << "x";
    EXPECT_EQ(next_free_name(dir.path().toStdString(), "poster_Square_", ".png"), "poster_Square_2.png");
    EXPECT_EQ(next_free_name(dir.path().toStdString(), "poster_Portrait_A4_", ".png"), "poster_Portrait_A4_1.png");

    const std::string name = render_poster_file(two_cells(), dir.path().toStdString(), "Square");
    EXPECT_EQ(name, "poster_Square_2.png");
    QImage q(QString::fromStdString(path(name)));
    ASSERT_FALSE(q.isNull());
    EXPECT_EQ(q.size(), QSize(200, 100));
    // 300 dots per inch are 300 / 0.0254 = 11811 dots per metre, the unit in which the image
    // reports its resolution.
    EXPECT_EQ(q.dotsPerMeterX(), 11811);
    EXPECT_EQ(q.dotsPerMeterY(), 11811);
    // Reading the file back must give the composed pixels exactly, so saving loses nothing.
    EXPECT_EQ(decode_rgb(path(name)).pixels, _compose_poster_image(two_cells()).pixels);
}

// Of 13 jobs only the cover and March have a usable photo. One valid cell is enough for a page to
// be written, and a page whose only index lies past the list is skipped without an error.
TEST_F(CompositorTest, CalendarWritesOnlyPagesWithPhotos) {
    static const char* labels[] = {"Cover", "January", "February", "March", "April", "May", "June",
                                   "July", "August", "September", "October", "November", "December"};
    const std::string out = path("calendar_1");
    QDir().mkpath(QString::fromStdString(out));
    std::vector<CalendarPageJob> jobs;
    for (int i = 0; i < 13; ++i) {
        PageDescription p = two_cells();
        p.divider_color = "";
        p.cell_assignments = {std::nullopt, std::nullopt};
        if (i == 0) p.cell_assignments = {0, std::nullopt};  // one empty cell
        if (i == 3) p.cell_assignments = {1, 1};
        if (i == 5) p.cell_assignments = {7, std::nullopt};  // index past the list: no photo
        jobs.push_back({labels[i], i, p, page_has_valid_photo(p)});
    }
    const CalendarResult r = render_calendar_pages(jobs, out);
    EXPECT_EQ(r.saved, (std::vector<std::string>{"00_Cover.png", "03_March.png"}));
    EXPECT_TRUE(r.errors.empty());
    // Hidden files are counted as well, so a temporary file left behind by saving would show up.
    EXPECT_EQ(QDir(QString::fromStdString(out)).entryList(QDir::Files | QDir::Hidden).size(), 2);

    const RgbImage cover = decode_rgb(out + "/00_Cover.png");
    EXPECT_EQ(px(cover, 10, 10), RED);
    // This pixel lies in the second cell, which has no photo and is painted grey, while the gap
    // beside it keeps the background.
    EXPECT_EQ(px(cover, 150, 50), GREY);
    EXPECT_EQ(px(cover, 100, 50), WHITE);  // no divider colour: white
    EXPECT_EQ(QImage(QString::fromStdString(out + "/03_March.png")).dotsPerMeterX(), 11811);
}

// A page that fails must not stop the pages after it. Job 2 fails on a missing photo and job 4 on
// its colour; the other four are still saved, and both lists follow the order of the jobs.
TEST_F(CompositorTest, CalendarPageFailuresAreListedAndTheRestWritten) {
    std::vector<CalendarPageJob> jobs;
    for (int i = 0; i < 6; ++i) {
        PageDescription p = two_cells();
        if (i == 2) p.images[0].path = path("missing.png");
        if (i == 4) p.divider_color = "#zzzzzz";
        jobs.push_back({"P" + std::to_string(i), i, p, true});
    }
    const CalendarResult r = render_calendar_pages(jobs, dir.path().toStdString());
    EXPECT_EQ(r.saved, (std::vector<std::string>{"00_P0.png", "01_P1.png", "03_P3.png", "05_P5.png"}));
    ASSERT_EQ(r.errors.size(), 2u);
    // rfind with start position 0 matches only at the beginning, so each message must open with
    // the label of its page. The checks that follow look for the detail that names the cause.
    EXPECT_EQ(r.errors[0].rfind("P2: ", 0), 0u) << r.errors[0];
    EXPECT_NE(r.errors[0].find("missing.png"), std::string::npos) << r.errors[0];
    EXPECT_EQ(r.errors[1].rfind("P4: ", 0), 0u) << r.errors[1];
    EXPECT_NE(r.errors[1].find("#zzzzzz"), std::string::npos) << r.errors[1];
}

}  // namespace
}  // namespace tessory
