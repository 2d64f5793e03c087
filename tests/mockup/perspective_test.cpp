/*
 * Checks each stage that puts a poster into a photograph: solving eight coefficients from four
 * corner pairs, warping the poster with them, building the polygon mask, pasting through it, and
 * the file functions that decode, render and save. The coefficients lead backwards, from a
 * position in the output to one in the poster, so the corners in the photo are the first argument
 * and the poster's rectangle the second. The helpers supply an independent reference: map_point
 * applies the coefficients, in_convex decides which pixels a mask should hold, and the generated
 * images make a misplaced pixel visible. Later tests rely on the stages proved by earlier ones, so
 * the first failure is the one to look at.
 */
#include "mockup/perspective.h"

#include "mockup/library.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace tessory;

namespace {

// Both coordinates share the denominator d, which gives the perspective. For a poster shifted by
// (5, 3) the coefficients are 1, 0, -5, 0, 1, -3, 0, 0, so d is 1 and (5, 3) maps to (0, 0).
PointD map_point(const PerspectiveCoeffs& c, PointD p) {
    const double d = c[6] * p.x + c[7] * p.y + 1.0;
    return {(c[0] * p.x + c[1] * p.y + c[2]) / d, (c[3] * p.x + c[4] * p.y + c[5]) / d};
}

// Inside or on a convex polygon, either winding; margin > 0 shrinks it.
bool in_convex(const std::vector<PointD>& poly, PointD p, double margin) {
    // Zero means the winding is not known yet; it is worked out at the first edge and kept for the
    // others.
    int sign = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const PointD a = poly[i], b = poly[(i + 1) % poly.size()];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        // Dividing by the edge length turns the cross product into a signed distance from the
        // edge, so margin is in pixels. Two equal neighbouring corners would make len zero, so the
        // polygon must have none.
        const double cross = ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / len;
        if (sign == 0) {
            // Twice the signed area by the shoelace formula. Corners (0,0), (1,0), (1,1), (0,1)
            // give 2, so sign is 1 and inner points have a positive cross; the reverse order gives
            // -2 and flips the test.
            double area = 0;
            for (size_t k = 0; k < poly.size(); ++k) {
                const PointD s = poly[k], t = poly[(k + 1) % poly.size()];
                area += s.x * t.y - t.x * s.y;
            }
            sign = area > 0 ? 1 : -1;
        }
        if (sign * cross < margin) return false;
    }
    return true;
}

RgbImage gradient(int w, int h) {
    RgbImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.at(x, y);
            // The % is applied before the +, so red runs from 40 to 239 with x alone and green
            // from 60 to 235 with y alone. A shift or swapped axes therefore changes the colour,
            // and no pixel equals the black that a warp leaves off the poster.
            p[0] = static_cast<std::uint8_t>(40 + x * 3 % 200);
            p[1] = static_cast<std::uint8_t>(60 + y * 5 % 180);
            p[2] = static_cast<std::uint8_t>((x * 7 + y * 11) % 256);
        }
    return img;
}

// Four flat quadrants: red, green / yellow, blue.
RgbImage quadrants(int n) {
    RgbImage img(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // With an odd n the right and bottom parts are one pixel larger.
            const bool right = x >= n / 2, bottom = y >= n / 2;
            const Rgb c = !bottom ? (right ? Rgb{0, 255, 0} : Rgb{255, 0, 0})
                                  : (right ? Rgb{0, 0, 255} : Rgb{255, 255, 0});
            std::uint8_t* p = img.at(x, y);
            p[0] = c.r; p[1] = c.g; p[2] = c.b;
        }
    return img;
}

Rgb pixel(const RgbImage& img, int x, int y) {
    const std::uint8_t* p = img.at(x, y);
    return {p[0], p[1], p[2]};
}

}  // namespace

TEST(PerspectiveCoeffs, UnitSquareCornersScaleWithoutPerspective) {
    const double mw = 4224, mh = 3168, pw = 3508, ph = 4961;
    const PerspectiveCoeffs c = _find_perspective_coeffs(
        {{{0, 0}, {mw, 0}, {mw, mh}, {0, mh}}}, {{{0, 0}, {pw, 0}, {pw, ph}, {0, ph}}});
    // The scale is source over destination, because the mapping leads back to the poster: 3508 /
    // 4224 is about 0.830 and 4961 / 3168 about 1.566.
    EXPECT_NEAR(c[0], pw / mw, 1e-12);
    EXPECT_NEAR(c[4], ph / mh, 1e-12);
    for (int i : {1, 2, 3, 5}) EXPECT_NEAR(c[i], 0.0, 1e-9) << i;
    // These two are multiplied by coordinates in the thousands and added to 1, so they get a far
    // tighter limit: at x = 4224 an error of 1e-15 moves the denominator by about 4e-12.
    for (int i : {6, 7}) EXPECT_NEAR(c[i], 0.0, 1e-15) << i;
}

TEST(PerspectiveCoeffs, EveryDestinationCornerMapsOntoItsSource) {
    const std::array<PointD, 4> src = {{{0, 0}, {3508, 0}, {3508, 4961}, {0, 4961}}};
    // The last quad is little more than a pixel across against a source of thousands, so small
    // rounding errors in the solver are magnified most there.
    const std::vector<std::array<PointD, 4>> quads = {
        {{{844.8, 475.2}, {3379.2, 380.16}, {3463.68, 2787.84}, {760.32, 2692.8}}},
        // clicked starting at the bottom-left: a rotated poster, still solvable
        {{{760.32, 2692.8}, {844.8, 475.2}, {3379.2, 380.16}, {3463.68, 2787.84}}},
        {{{10, 10}, {11, 10.5}, {11.2, 12}, {9.8, 11.7}}},
    };
    for (const auto& dest : quads) {
        const PerspectiveCoeffs c = _find_perspective_coeffs(dest, src);
        for (int i = 0; i < 4; ++i) {
            const PointD m = map_point(c, dest[i]);
            EXPECT_NEAR(m.x, src[i].x, 1e-6) << i;
            EXPECT_NEAR(m.y, src[i].y, 1e-6) << i;
        }
    }
}

TEST(PerspectiveCoeffs, DegenerateCornersAreRefused) {
    // The source corners are all different, and one destination point cannot map to two of them,
    // so no solution exists for the lists below.
    const std::array<PointD, 4> src = {{{0, 0}, {100, 0}, {100, 80}, {0, 80}}};
    const std::vector<std::array<PointD, 4>> bad = {
        {{{10, 10}, {10, 10}, {50, 60}, {5, 60}}},      // two corners at one point
        {{{0, 0}, {0, 0}, {50, 60}, {5, 60}}},          // ... at the origin
        {{{7, 7}, {7, 7}, {7, 7}, {7, 7}}},             // all at one point
    };
    for (const auto& dest : bad) {
        // A try block rather than EXPECT_THROW, because the message is checked as well as the
        // type.
        try {
            _find_perspective_coeffs(dest, src);
            ADD_FAILURE() << "no error for " << dest[0].x << "," << dest[0].y;
        } catch (const PerspectiveError& e) {
            EXPECT_NE(std::string(e.what()).find("singular"), std::string::npos) << e.what();
        }
    }
}

TEST(PerspectiveWarp, SamplesAtPixelCentresAndLeavesBlackOffThePoster) {
    // Unequal sides, so that swapping width and height cannot pass unnoticed.
    const RgbImage poster = gradient(9, 7);
    // identity: every output pixel lands on a source centre, so bicubic copies it exactly
    const PerspectiveCoeffs id = _find_perspective_coeffs({{{0, 0}, {9, 0}, {9, 7}, {0, 7}}},
                                                          {{{0, 0}, {9, 0}, {9, 7}, {0, 7}}});
    EXPECT_EQ(warp_perspective(poster, 9, 7, id).pixels, poster.pixels);

    // the poster shifted by (5, 3) inside a 20 x 15 image
    const PerspectiveCoeffs shift = _find_perspective_coeffs(
        {{{5, 3}, {14, 3}, {14, 10}, {5, 10}}}, {{{0, 0}, {9, 0}, {9, 7}, {0, 7}}});
    const RgbImage out = warp_perspective(poster, 20, 15, shift);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x) {
            // The 9 x 7 poster fills columns 5 to 13 and rows 3 to 9. Output pixel (5, 3) has its
            // centre at (5.5, 3.5), which maps to (0.5, 0.5), the centre of poster pixel (0, 0).
            // Columns 4 and 14 must be fully black, with no blending across the border.
            const bool on = x >= 5 && x < 14 && y >= 3 && y < 10;
            EXPECT_EQ(pixel(out, x, y), on ? pixel(poster, x - 5, y - 3) : Rgb{}) << x << "," << y;
        }
}

TEST(PolygonMask, HardEdgedWithBoundaryCentresIncluded) {
    // corners on pixel centres: the boundary pixels belong to the mask
    const auto on_centres = polygon_mask(10, 10, {{2.5, 2.5}, {6.5, 2.5}, {6.5, 6.5}, {2.5, 6.5}});
    // Column x has its centre at x + 0.5, so 2.5 to 6.5 covers columns 2 to 6 and the mask holds 5
    // x 5 = 25 pixels. Leaving out the far edges would give 16.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(on_centres[y * 10 + x], (x >= 2 && x <= 6 && y >= 2 && y <= 6) ? 255 : 0)
                << x << "," << y;

    const std::vector<std::vector<PointD>> quads = {
        {{3.2, 1.7}, {27.9, 4.1}, {25.3, 21.6}, {1.1, 18.4}},
        {{15.5, 0.5}, {29.5, 11.5}, {15.5, 21.5}, {0.5, 11.5}},  // diamond, vertices on centres
        {{1.1, 18.4}, {25.3, 21.6}, {27.9, 4.1}, {3.2, 1.7}},  // other winding
    };
    for (const auto& q : quads) {
        const auto mask = polygon_mask(30, 23, q);
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 30; ++x) {
                const std::uint8_t m = mask[y * 30 + x];
                ASSERT_TRUE(m == 0 || m == 255);
                // The tiny negative margin keeps centres that lie exactly on an edge inside
                // despite rounding. The diamond has such centres between its vertices too: (12.5,
                // 19.5) is on the edge from (15.5, 21.5) to (0.5, 11.5).
                EXPECT_EQ(m == 255, in_convex(q, {x + 0.5, y + 0.5}, -1e-9)) << x << "," << y;
            }
    }
}

TEST(RenderMockup, PosterCornersLandOnTheCornersAndTheRestKeepsThePhoto) {
    const RgbImage photo = gradient(60, 50);
    const RgbImage poster = quadrants(20);
    const std::vector<PointD> d = {{10, 8}, {50, 6}, {52, 44}, {8, 40}};
    CornerFracs fr;
    // Corners are stored as fractions of the photo's size: (10, 8) in a 60 x 50 photo becomes
    // (0.1667, 0.16).
    for (const PointD& p : d) fr.push_back({p.x / 60, p.y / 50});

    const RgbImage out = render_mockup_onto(poster, photo, fr);
    ASSERT_EQ(out.width, 60);
    ASSERT_EQ(out.height, 50);
    // In the order of the corners in d: top-left, top-right, bottom-right, bottom-left.
    const Rgb colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    // The average of the four corners.
    const PointD centre = {30, 24.5};
    for (int i = 0; i < 4; ++i) {
        // two pixels in from the corner towards the middle
        const double dx = centre.x - d[i].x, dy = centre.y - d[i].y, len = std::hypot(dx, dy);
        // Corner 0 steps by (20, 16.5) / 25.9 times 2.5, from (10, 8) to about (11.9, 9.6), which
        // is pixel (11, 9). That is clear of the quad's edge and far from the seams between
        // quadrants, where bicubic sampling mixes colours.
        const int x = static_cast<int>(d[i].x + 2.5 * dx / len), y = static_cast<int>(d[i].y + 2.5 * dy / len);
        EXPECT_EQ(pixel(out, x, y), colours[i]) << "corner " << i;
    }
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x) {
            // Centres on the boundary count as inside and are left unchecked; every other pixel
            // off the quad must be the photo's own.
            if (!in_convex(d, {x + 0.5, y + 0.5}, -1e-6)) {
                EXPECT_EQ(pixel(out, x, y), pixel(photo, x, y)) << x << "," << y;
            }
        }

    // starting the clicks at the bottom-left turns the poster instead of failing
    const CornerFracs turned = {fr[3], fr[0], fr[1], fr[2]};
    const RgbImage rot = render_mockup_onto(poster, photo, turned);
    // The poster's top-left now belongs to (8, 40), so red appears where the unturned poster shows
    // yellow.
    EXPECT_EQ(pixel(rot, 10, 38), colours[0]);
}

TEST(RenderMockup, EqualsWarpThenPasteThroughTheMask) {
    const RgbImage photo = gradient(64, 48), poster = gradient(37, 52);
    const CornerFracs fr = {{0.2, 0.15}, {0.8, 0.12}, {0.82, 0.88}, {0.18, 0.85}};
    const auto d = corners_in_pixels(fr, 64, 48);
    const PerspectiveCoeffs c = _find_perspective_coeffs(d, {{{0, 0}, {37, 0}, {37, 52}, {0, 52}}});
    // paste_masked writes into its first argument, so it gets a copy and the photo stays usable
    // for the call under test.
    RgbImage expected = photo;
    // The plain route: warp over the whole photo, then paste at offset 0, 0. However
    // render_mockup_onto gets there, its bytes must match.
    paste_masked(expected, warp_perspective(poster, 64, 48, c),
                 polygon_mask(64, 48, {d.begin(), d.end()}), 0, 0);
    EXPECT_EQ(render_mockup_onto(poster, photo, fr).pixels, expected.pixels);
}

TEST(RenderMockup, RefusesCornerListsThatAreNotFourPairs) {
    const RgbImage photo = gradient(8, 8), poster = gradient(4, 4);
    EXPECT_THROW(render_mockup_onto(poster, photo, {{0, 0}, {1, 0}, {1, 1}}), PerspectiveError);
    // Four pairs, so a count alone would let this through; a NaN has to be refused separately.
    EXPECT_THROW(render_mockup_onto(poster, photo, {{0, 0}, {NAN, 0}, {1, 1}, {0, 1}}), PerspectiveError);
}

TEST(RenderMockupFile, NamesCountUpAndThePngHasNoResolutionTag) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string mockups = QDir(tmp.path()).filePath("Mock Ups").toStdString();
    const std::string previews = QDir(tmp.path()).filePath("previews").toStdString();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(mockups)));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(previews)));
    const RgbImage photo = gradient(40, 30);
    save_png(mockups + "/wall.png", photo, std::nullopt);

    MockupEntry entry{"Wall", "wall.png", "portrait", {{0.2, 0.1}, {0.8, 0.1}, {0.8, 0.9}, {0.2, 0.9}}};
    const RgbImage poster = quadrants(12);
    // Blanks in the size name become underscores, and a second render takes the next number
    // instead of overwriting the first.
    EXPECT_EQ(render_mockup_file(poster, entry, mockups, previews, "Portrait A4"), "mockup_Portrait_A4_1.png");
    EXPECT_EQ(render_mockup_file(poster, entry, mockups, previews, "Portrait A4"), "mockup_Portrait_A4_2.png");
    // an absolute path is used as it stands
    entry.file = mockups + "/wall.png";
    // The numbering runs separately for each size name, so this one starts at 1 although two
    // previews exist. The folder that does not exist shows that it plays no part for an absolute
    // path.
    EXPECT_EQ(render_mockup_file(poster, entry, "/nonexistent", previews, "Square"), "mockup_Square_1.png");

    const RgbImage back = decode_rgb(previews + "/mockup_Portrait_A4_1.png");
    // PNG is lossless, so the decoded file can be compared byte for byte with a render in memory.
    EXPECT_EQ(back.pixels, render_mockup_onto(poster, photo, entry.corners_frac).pixels);
    QFile f(QString::fromStdString(previews + "/mockup_Portrait_A4_1.png"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // pHYs is the PNG chunk that holds the pixel density; its name would stand as plain bytes in
    // the file.
    EXPECT_FALSE(f.readAll().contains("pHYs"));
    // Two portrait previews and one square, with no temporary file left beside them.
    EXPECT_EQ(QDir(QString::fromStdString(previews)).entryList(QDir::Files).size(), 3);
}

TEST(RenderMockupFile, ADeletedPhotoFailsWithTheFileErrorAndWritesNothing) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string dir = tmp.path().toStdString();
    save_png(dir + "/gone.png", gradient(10, 10), std::nullopt);
    ASSERT_TRUE(QFile::remove(QString::fromStdString(dir + "/gone.png")));

    std::string expected;
    try {
        decode_rgb(dir + "/gone.png");
    } catch (const ImagingError& e) {
        expected = e.what();
    }
    // Had the decode not thrown, there would be no message to compare with below.
    ASSERT_FALSE(expected.empty());

    const MockupEntry entry{"Gone", "gone.png", "square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    try {
        render_mockup_file(gradient(5, 5), entry, dir, dir, "Square");
        ADD_FAILURE() << "no error";
    } catch (const ImagingError& e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }
    // Input and output share this folder, so an empty listing shows that not even a partial
    // preview was left.
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files).isEmpty());
}

TEST(RenderMockupFile, APosterMadeAlongsideTheDecodeGivesTheSameFileAndTheSameFailures) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string dir = tmp.path().toStdString();
    const RgbImage photo = gradient(48, 36);
    save_png(dir + "/wall.png", photo, std::nullopt);
    const MockupEntry entry{"Wall", "wall.png", "portrait", {{0.2, 0.15}, {0.8, 0.12}, {0.82, 0.88}, {0.18, 0.85}}};
    const RgbImage poster = quadrants(14);

    const std::string name = render_mockup_file([&](const auto&) { return poster; }, entry, dir, dir, "Square");
    EXPECT_EQ(decode_rgb(dir + "/" + name).pixels, render_mockup_onto(poster, photo, entry.corners_frac).pixels);

    // the poster's failure wins over the photograph's, as when made one after the other
    const MockupEntry gone{"Gone", "gone.png", "square", entry.corners_frac};
    // The return type is spelled out because a body that only throws would be deduced as void.
    auto failing = [](const auto&) -> RgbImage { throw ImagingError("poster failed"); };
    // Returns the text of whatever was thrown, or "no error", so that each combination of failures
    // takes one line to check.
    auto message = [&](const PosterMaker& make, const MockupEntry& e) {
        try {
            render_mockup_file(make, e, dir, dir, "Square");
        } catch (const std::exception& ex) {
            return std::string(ex.what());
        }
        return std::string("no error");
    };
    // Both sides fail here; in the next line only the poster does, and in the last case only the
    // photograph.
    EXPECT_EQ(message(failing, gone), "poster failed");
    EXPECT_EQ(message(failing, entry), "poster failed");
    std::string photo_error;
    try {
        decode_rgb(dir + "/gone.png");
    } catch (const ImagingError& e) {
        photo_error = e.what();
    }
    ASSERT_FALSE(photo_error.empty());
    EXPECT_EQ(message([&](const auto&) { return poster; }, gone), photo_error);
    // The photograph and the one successful render; the failed calls added nothing.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files).size(), 2);
}
