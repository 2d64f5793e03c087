#include "mockup/library.h"

#include "base/build_info.h"
#include "mockup/perspective.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>

using namespace tessory;

namespace {

// Weighted brightness: the weights add up to 1000, so white stays 255. Coordinates are cut to
// whole pixels and must lie inside the image.
int grey(const RgbImage& img, double x, double y) {
    const std::uint8_t* p = img.at(static_cast<int>(x), static_cast<int>(y));
    return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
}

}  // namespace

// The photographs installed with the program: one per orientation, each with its insert
// calibrated onto the mat's opening (darker backing inside, the bright bevel outside).
TEST(ShippedMockups, OnePerOrientationWithCornersOnTheMatOpening) {
    const std::string dir = tessory_source_dir() + "/resources/Mock Ups";
    const std::vector<MockupEntry> lib = _load_mockups(dir + "/mockups.json");
    std::set<std::string> orientations;
    for (const MockupEntry& e : lib) {
        SCOPED_TRACE(e.file);
        orientations.insert(e.orientation);
        EXPECT_FALSE(e.name.empty());
        EXPECT_FALSE(std::filesystem::path(e.file).is_absolute());
        const RgbImage photo = decode_rgb(resolve_mockup_photo(e.file, dir));
        EXPECT_GE(std::max(photo.width, photo.height), 1600);
        const auto c = corners_in_pixels(e.corners_frac, photo.width, photo.height);
        const double cx = (c[0].x + c[1].x + c[2].x + c[3].x) / 4, cy = (c[0].y + c[1].y + c[2].y + c[3].y) / 4;
        for (const PointD& p : c) {
            const double len = std::hypot(cx - p.x, cy - p.y), dx = (cx - p.x) / len, dy = (cy - p.y) / len;
            // (dx, dy) is a step of one pixel from the corner towards the middle, so this compares
            // a point three pixels outside with one four pixels inside.
            EXPECT_GE(grey(photo, p.x - 3 * dx, p.y - 3 * dy) - grey(photo, p.x + 4 * dx, p.y + 4 * dy), 10)
                << p.x << "," << p.y;
        }
        // the insert has the poster's shape: A-series 1 : sqrt 2, or square
        const double w = std::hypot(c[1].x - c[0].x, c[1].y - c[0].y), h = std::hypot(c[3].x - c[0].x, c[3].y - c[0].y);
        // Any other orientation is held to a square here and then refused by the set comparison at
        // the end.
        const double expected = e.orientation == "portrait" ? std::sqrt(2.0) : e.orientation == "landscape" ? 1 / std::sqrt(2.0) : 1.0;
        EXPECT_NEAR(h / w, expected, 0.03);
    }
    // Also fails for an empty library, for which the loop checks nothing.
    EXPECT_EQ(orientations, (std::set<std::string>{"portrait", "landscape", "square"}));
}

// Enough to choose from: two or more for each orientation, on light and on dark walls,
// as JPEGs that keep the installation small.
TEST(ShippedMockups, SeveralPerOrientationOnLightAndDarkWalls) {
    const std::string dir = tessory_source_dir() + "/resources/Mock Ups";
    const std::vector<MockupEntry> lib = _load_mockups(dir + "/mockups.json");
    std::map<std::string, int> per_orientation;
    int light = 0, dark = 0;
    std::uintmax_t bytes = 0;
    for (const MockupEntry& e : lib) {
        SCOPED_TRACE(e.file);
        ++per_orientation[e.orientation];
        const std::string path = resolve_mockup_photo(e.file, dir);
        EXPECT_EQ(std::filesystem::path(path).extension(), ".jpg");
        bytes += std::filesystem::file_size(path);
        // the wall: a strip along the top, away from the frame
        const RgbImage photo = decode_rgb(path);
        long long sum = 0, n = 0;
        for (int y = 0; y < photo.height / 20; y += 3)
            for (int x = photo.width / 4; x < photo.width * 3 / 4; x += 7, ++n) sum += grey(photo, x, y);
        const double wall = static_cast<double>(sum) / n;
        light += wall > 170;
        dark += wall < 90;
    }
    EXPECT_GE(lib.size(), 6u);
    for (const char* o : {"portrait", "landscape", "square"}) EXPECT_GE(per_orientation[o], 2) << o;
    EXPECT_GE(light, 2);
    EXPECT_GE(dark, 2);
    EXPECT_LE(bytes, 4u * 1024 * 1024);
}
