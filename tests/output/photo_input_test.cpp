// Photos as cameras and phones write them: an EXIF turn or mirror, an embedded colour
// profile (wide-gamut RGB, grey, CMYK, a damaged one), HEIF/AVIF; and the PNG we write
// saying it is sRGB. The files are made by libvips, whose own autorotate and colour
// management serve as the independent reading of each.
#include <vips/vips8>

#include "output/compositor.h"
#include "output/imaging.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>

namespace tessory {
namespace photo_input {
namespace {

using vips::VImage;

// 6 x 4, every pixel its own colour: any turn or mirror shows.
RgbImage asymmetric() {
    RgbImage img(6, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            std::uint8_t* p = img.at(x, y);
            p[0] = static_cast<std::uint8_t>(x * 40 + 10);
            p[1] = static_cast<std::uint8_t>(y * 60 + 20);
            p[2] = static_cast<std::uint8_t>((x * 7 + y * 13) % 256);
        }
    return img;
}

VImage view(const RgbImage& img) {
    return VImage::new_from_memory(const_cast<std::uint8_t*>(img.pixels.data()), img.pixels.size(), img.width,
                                   img.height, 3, VIPS_FORMAT_UCHAR);
}

RgbImage from_vips(VImage im) {
    im = im.cast(VIPS_FORMAT_UCHAR);
    RgbImage out(im.width(), im.height());
    size_t n = 0;
    void* mem = im.write_to_memory(&n);
    std::memcpy(out.pixels.data(), mem, std::min(n, out.pixels.size()));
    g_free(mem);
    return out;
}

// How a camera stores a picture that should show as `upright` under EXIF orientation o.
VImage stored_for(const VImage& upright, int o) {
    switch (o) {
        case 2: return upright.fliphor();
        case 3: return upright.rot180();
        case 4: return upright.flipver();
        case 5: return upright.rot90().fliphor();
        case 6: return upright.rot270();
        case 7: return upright.rot270().fliphor();
        case 8: return upright.rot90();
        default: return upright.copy();
    }
}

std::string read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

int max_diff(const RgbImage& a, const RgbImage& b) {
    if (a.width != b.width || a.height != b.height) return 999;
    int m = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) m = std::max(m, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return m;
}

VipsBlob* builtin_profile(const char* name) {
    VipsBlob* blob = nullptr;
    if (vips_profile_load(name, &blob, nullptr) != 0) throw vips::VError();
    return blob;
}

VImage tagged(VImage im, const std::string& profile) {
    im = im.copy();
    vips_image_set_blob_copy(im.get_image(), VIPS_META_ICC_NAME, profile.data(), profile.size());
    return im;
}

std::string profile_bytes(const char* name) {
    VipsBlob* blob = builtin_profile(name);
    size_t n = 0;
    const void* d = vips_blob_get(blob, &n);
    std::string out(static_cast<const char*>(d), n);
    vips_area_unref(reinterpret_cast<VipsArea*>(blob));
    return out;
}

// A grey profile whose curve is linear light, D65 white.
std::string linear_grey_profile() {
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), linear);
    cmsFreeToneCurve(linear);
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(p, nullptr, &n);
    std::string out(n, '\0');
    cmsSaveProfileToMem(p, out.data(), &n);
    cmsCloseProfile(p);
    return out;
}

// sRGB transfer function and its inverse.
double to_linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double from_linear(double v) {
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// A wide-gamut RGB space: its curve to linear light and the published linear-light
// matrix to sRGB's primaries (both D65).
struct WideGamut {
    const char* name;
    double (*linear)(double);
    double m[3][3];
};
const WideGamut kDisplayP3{"Display P3", to_linear,
                           {{1.224940, -0.224940, 0.0}, {-0.042057, 1.042057, 0.0}, {-0.019638, -0.078636, 1.098274}}};
const WideGamut kAdobeRgb{"Adobe RGB (1998)", [](double v) { return std::pow(v, 563.0 / 256.0); },
                          {{1.398283, -0.398283, 0.0}, {0.0, 1.0, 0.0}, {0.0, -0.042927, 1.042927}}};

Rgb to_srgb(const WideGamut& g, Rgb c) {
    const double r = g.linear(c.r / 255.0), gg = g.linear(c.g / 255.0), b = g.linear(c.b / 255.0);
    auto ch = [&](int i) {
        return static_cast<std::uint8_t>(std::lround(255 * from_linear(g.m[i][0] * r + g.m[i][1] * gg + g.m[i][2] * b)));
    };
    return {ch(0), ch(1), ch(2)};
}
Rgb p3_to_srgb(Rgb c) { return to_srgb(kDisplayP3, c); }

// Adobe RGB (1998) as a camera embeds it: its primaries, D65 white, gamma 563/256.
std::string adobe_rgb_profile() {
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(p, nullptr, &n);
    std::string out(n, '\0');
    cmsSaveProfileToMem(p, out.data(), &n);
    cmsCloseProfile(p);
    return out;
}

class PhotoInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_vips();
        ASSERT_TRUE(dir.isValid());
    }
    std::string path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }
    QTemporaryDir dir;
};

// Every way a photo is read, each as upright and in sRGB as the others.
struct EntryPoint {
    const char* name;
    std::function<RgbImage(const std::string&, int w, int h)> read;
};
const std::vector<EntryPoint>& entry_points() {
    static const std::vector<EntryPoint> all = {
        {"decode_rgb", [](const std::string& p, int, int) { return decode_rgb(p); }},
        {"window", [](const std::string& p, int, int) { return decode_rgb_window(p, 0, 0, 0, 0).pixels; }},
        {"window, colour later",
         [](const std::string& p, int w, int h) {
             PhotoWindow win = decode_rgb_window(p, 0, 0, 0, 0, true);
             // Resampling at the same size with the conversion, as the compositor paints a cell.
             RgbImage out(w, h);
             resize_region_lanczos_into(out, 0, 0, win.pixels, 0, 0, win.pixels.width, win.pixels.height, w, h, 0,
                                        win.colour.get());
             return out;
         }},
        {"preview", [](const std::string& p, int, int) { return load_preview(p, 4000); }},
        {"page", [](const std::string& p, int w, int h) {
             // One photo filling a page of its own size.
             PageDescription page;
             page.pw = w;
             page.ph = h;
             page.cells = {CellRect{{0, 0, w, h}}};
             page.images = {PageImageSource{p, w, h}};
             page.cell_assignments = {ImageRef{0}};
             page.cell_states = {CellState{}};
             page.divider_color = "#ffffff";
             return _compose_poster_image(page);
         }},
    };
    return all;
}

TEST_F(PhotoInputTest, EveryOrientationShowsUprightThroughEveryEntryPoint) {
    const RgbImage want = asymmetric();
    for (int o = 1; o <= 8; ++o) {
        for (const char* ext : {".tif", ".webp"}) {
            SCOPED_TRACE("orientation " + std::to_string(o) + ext);
            const std::string file = path("o" + std::to_string(o) + ext);
            VImage stored = stored_for(view(want), o).copy();
            stored.set(VIPS_META_ORIENTATION, o);
            stored.write_to_file(file.c_str(), std::string(ext) == ".webp" ? VImage::option()->set("lossless", true)
                                                                          : nullptr);
            // The file itself is what we think it is: libvips' own autorotate reads it upright.
            ASSERT_EQ(max_diff(from_vips(VImage::new_from_file(file.c_str()).autorot()), want), 0);
            int w = 0, h = 0;
            probe_size(file, w, h);
            EXPECT_EQ(w, 6);
            EXPECT_EQ(h, 4);
            for (const EntryPoint& e : entry_points()) {
                SCOPED_TRACE(e.name);
                EXPECT_EQ(max_diff(e.read(file, 6, 4), want), 0);
            }
            // A window is that box of the upright picture, with the upright full size.
            const PhotoWindow win = decode_rgb_window(file, 1, 1, 5, 3);
            EXPECT_EQ(win.full_w, 6);
            EXPECT_EQ(win.full_h, 4);
            EXPECT_EQ(win.x0, 1);
            EXPECT_EQ(win.y0, 1);
            EXPECT_EQ(max_diff(win.pixels, crop(want, 1, 1, 5, 3)), 0);
            const VerifiedPhoto v = verify_and_thumbnail(file);
            EXPECT_EQ(v.width, 6);
            EXPECT_EQ(v.height, 4);
            EXPECT_GT(v.thumbnail.width, v.thumbnail.height);
        }
    }
}

TEST_F(PhotoInputTest, TurnedPhoneJpegWindowsAndThumbnailsFollowTheUprightPicture) {
    // 600 x 400 upright, stored 400 x 600 with EXIF 6 as phones write it: left half red,
    // right half blue, a green band along the top.
    RgbImage want = make_filled(600, 400, Rgb{220, 30, 30});
    fill_rect(want, 300, 0, 600, 400, Rgb{30, 30, 220});
    fill_rect(want, 0, 0, 600, 80, Rgb{30, 200, 30});
    VImage stored = stored_for(view(want), 6).copy();
    stored.set(VIPS_META_ORIENTATION, 6);
    const std::string file = path("phone.jpg");
    stored.write_to_file(file.c_str(), VImage::option()->set("Q", 95));

    const RgbImage full = decode_rgb(file);
    ASSERT_EQ(full.width, 600);
    ASSERT_EQ(full.height, 400);
    EXPECT_LE(max_diff(full, want), 40);
    // A window is the same box of the upright picture.
    const PhotoWindow win = decode_rgb_window(file, 250, 50, 350, 150);
    EXPECT_EQ(win.full_w, 600);
    EXPECT_EQ(win.full_h, 400);
    ASSERT_EQ(win.pixels.width, 100);
    ASSERT_EQ(win.pixels.height, 100);
    EXPECT_EQ(max_diff(win.pixels, crop(full, 250, 50, 350, 150)), 0);
    // Shrunk in the DCT as stored, then turned: the thumbnail is landscape and the red
    // half is on its left.
    const VerifiedPhoto v = verify_and_thumbnail(file);
    EXPECT_EQ(v.width, 600);
    EXPECT_EQ(v.height, 400);
    ASSERT_EQ(v.thumbnail.width, 162);
    ASSERT_EQ(v.thumbnail.height, 108);
    EXPECT_GT(v.thumbnail.at(20, 80)[0], 180);
    EXPECT_GT(v.thumbnail.at(140, 80)[2], 180);
    EXPECT_GT(v.thumbnail.at(80, 5)[1], 150);
    const RgbImage prev = load_preview(file, 150);
    EXPECT_EQ(prev.width, 150);
    EXPECT_EQ(prev.height, 100);
    EXPECT_LE(max_diff(prev, resize_lanczos(full, 150, 100)), 40);
}

TEST_F(PhotoInputTest, WideGamutPhotosComeOutAsTheirKnownSrgbValues) {
    // Values of a photo (skin, sky, foliage, grey, a saturated red) in a phone's Display
    // P3 (libvips' own profile) and a camera's Adobe RGB: read as sRGB they would look
    // washed out.
    const std::vector<Rgb> values = {{200, 150, 120}, {90, 140, 210}, {70, 130, 60}, {128, 128, 128}, {230, 40, 40}};
    RgbImage src(static_cast<int>(values.size()), 1);
    for (size_t i = 0; i < values.size(); ++i) std::memcpy(src.at(static_cast<int>(i), 0), &values[i], 3);
    const std::vector<std::pair<const WideGamut*, std::string>> spaces = {{&kDisplayP3, profile_bytes("p3")},
                                                                          {&kAdobeRgb, adobe_rgb_profile()}};
    for (const auto& [space, profile] : spaces) {
        SCOPED_TRACE(space->name);
        const std::string file = path("wide.png");
        tagged(view(src), profile).write_to_file(file.c_str());
        for (const EntryPoint& e : entry_points()) {
            SCOPED_TRACE(e.name);
            const RgbImage got = e.read(file, src.width, 1);
            ASSERT_EQ(got.width, src.width);
            for (size_t i = 0; i < values.size(); ++i) {
                SCOPED_TRACE(i);
                const Rgb want = to_srgb(*space, values[i]);
                const std::uint8_t* g = got.at(static_cast<int>(i), 0);
                EXPECT_NEAR(g[0], want.r, 3);
                EXPECT_NEAR(g[1], want.g, 3);
                EXPECT_NEAR(g[2], want.b, 3);
            }
        }
    }
    // A phone-sized JPEG of one P3 colour: the tray's thumbnail (shrunk inside the DCT)
    // and the canvas preview come out as the same sRGB colour.
    const Rgb sky{90, 140, 210};
    const RgbImage flat = make_filled(1600, 1200, sky);
    tagged(view(flat), profile_bytes("p3")).write_to_file(path("sky.jpg").c_str(), VImage::option()->set("Q", 95));
    const Rgb want_sky = p3_to_srgb(sky);
    for (const RgbImage& small : {verify_and_thumbnail(path("sky.jpg")).thumbnail, load_preview(path("sky.jpg"), 300)}) {
        const std::uint8_t* c = small.at(small.width / 2, small.height / 2);
        EXPECT_NEAR(c[0], want_sky.r, 4);
        EXPECT_NEAR(c[1], want_sky.g, 4);
        EXPECT_NEAR(c[2], want_sky.b, 4);
    }

    // An sRGB-tagged photo and an untagged one are left exactly as they are.
    tagged(view(src), profile_bytes("srgb")).write_to_file(path("srgb.png").c_str());
    view(src).write_to_file(path("plain.png").c_str());
    EXPECT_EQ(decode_rgb(path("srgb.png")).pixels, src.pixels);
    EXPECT_EQ(decode_rgb(path("plain.png")).pixels, src.pixels);
    EXPECT_FALSE(decode_rgb_window(path("srgb.png"), 0, 0, 0, 0, true).colour);
}

TEST_F(PhotoInputTest, CmykAndGreyFollowLibvipsColourManagement) {
    // CMYK inks: none, full cyan, magenta, a dark brown, as an untagged CMYK JPEG goes
    // through the library's default CMYK profile, and one tagged with that profile
    // embedded gives the same.
    const std::vector<std::array<std::uint8_t, 4>> inks = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {60, 150, 200, 120}};
    std::vector<std::uint8_t> px;
    for (const auto& k : inks) px.insert(px.end(), k.begin(), k.end());
    const VImage cmyk = VImage::new_from_memory(px.data(), px.size(), static_cast<int>(inks.size()), 1, 4, VIPS_FORMAT_UCHAR)
                            .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK));
    const RgbImage want = from_vips(cmyk.icc_transform(
        "srgb", VImage::option()->set("input_profile", "cmyk")->set("intent", VIPS_INTENT_RELATIVE)));
    cmyk.write_to_file(path("cmyk.tif").c_str());
    tagged(cmyk, profile_bytes("cmyk")).write_to_file(path("cmyk_tagged.tif").c_str());
    // A CMYK JPEG as print software writes it: 8 x 8 blocks of each ink, so that the
    // lossy coding keeps them.
    tagged(cmyk.zoom(8, 8), profile_bytes("cmyk"))
        .write_to_file(path("cmyk.jpg").c_str(), VImage::option()->set("Q", 100));
    const std::vector<std::pair<const char*, int>> files = {{"cmyk.tif", 1}, {"cmyk_tagged.tif", 1}, {"cmyk.jpg", 4}};
    for (const auto& [name, tolerance] : files) {
        SCOPED_TRACE(name);
        const bool jpeg = std::string(name) == "cmyk.jpg";
        const int w = static_cast<int>(inks.size()) * (jpeg ? 8 : 1), h = jpeg ? 8 : 1;
        for (const EntryPoint& e : entry_points()) {
            SCOPED_TRACE(e.name);
            const RgbImage got = e.read(path(name), w, h);
            ASSERT_EQ(got.width, w);
            RgbImage centres(static_cast<int>(inks.size()), 1);
            for (int i = 0; i < centres.width; ++i)
                std::memcpy(centres.at(i, 0), got.at(jpeg ? i * 8 + 4 : i, jpeg ? 4 : 0), 3);
            EXPECT_LE(max_diff(centres, want), tolerance);
        }
    }
    const RgbImage c = decode_rgb(path("cmyk.tif"));
    EXPECT_GT(c.at(0, 0)[0], 245);  // no ink is paper white
    EXPECT_LT(c.at(1, 0)[0], 60);   // cyan: no red, much blue
    EXPECT_GT(c.at(1, 0)[2], 200);

    // Grey with a profile of its own (linear light) becomes the sRGB grey it means;
    // untagged grey stays as it is.
    const std::vector<std::uint8_t> levels = {0, 20, 64, 128, 200, 255};
    const VImage grey = VImage::new_from_memory(const_cast<std::uint8_t*>(levels.data()), levels.size(),
                                                static_cast<int>(levels.size()), 1, 1, VIPS_FORMAT_UCHAR)
                            .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
    grey.write_to_file(path("grey.png").c_str());
    tagged(grey, linear_grey_profile()).write_to_file(path("grey_linear.png").c_str());
    const RgbImage plain = decode_rgb(path("grey.png"));
    for (const EntryPoint& e : entry_points()) {
        SCOPED_TRACE(e.name);
        const RgbImage g = e.read(path("grey_linear.png"), static_cast<int>(levels.size()), 1);
        ASSERT_EQ(g.width, static_cast<int>(levels.size()));
        for (int x = 0; x < g.width; ++x) {
            SCOPED_TRACE(x);
            const double want = 255 * from_linear(levels[static_cast<size_t>(x)] / 255.0);
            EXPECT_NEAR(g.at(x, 0)[0], want, 2);
            EXPECT_EQ(g.at(x, 0)[1], g.at(x, 0)[0]);
            EXPECT_EQ(g.at(x, 0)[2], g.at(x, 0)[0]);
            EXPECT_EQ(plain.at(x, 0)[0], levels[static_cast<size_t>(x)]);
        }
    }
}

TEST_F(PhotoInputTest, DamagedOrForeignProfileCountsAsSrgb) {
    const RgbImage src = asymmetric();
    std::string cut = profile_bytes("p3");
    cut.resize(200);  // header intact, tag table pointing past the end
    std::string junk(600, '\x5a');
    const std::string cmyk_on_rgb = profile_bytes("cmyk");
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"cut", cut}, {"junk", junk}, {"cmyk on rgb", cmyk_on_rgb}, {"tiny", std::string("\x00\x01", 2)}};
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const std::string file = path(std::string(name) + ".png");
        tagged(view(src), bytes).write_to_file(file.c_str());
        for (const EntryPoint& e : entry_points()) {
            SCOPED_TRACE(e.name);
            EXPECT_EQ(max_diff(e.read(file, 6, 4), src), 0);
        }
        EXPECT_NO_THROW(verify_and_thumbnail(file));
    }
}

TEST_F(PhotoInputTest, WrittenPngSaysSrgbBeforeItsPixels) {
    save_png(path("out.png"), asymmetric(), 300);
    const std::string bytes = read_all(path("out.png"));
    std::vector<std::string> order;
    std::string srgb_data;
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t len = (std::uint8_t(bytes[at]) << 24) | (std::uint8_t(bytes[at + 1]) << 16) |
                                  (std::uint8_t(bytes[at + 2]) << 8) | std::uint8_t(bytes[at + 3]);
        const std::string type = bytes.substr(at + 4, 4);
        if (type == "sRGB") srgb_data = bytes.substr(at + 8, len);
        if (order.empty() || order.back() != type) order.push_back(type);
        at += 12 + len;
    }
    const auto pos = [&](const std::string& t) { return std::find(order.begin(), order.end(), t) - order.begin(); };
    ASSERT_LT(pos("sRGB"), static_cast<long>(order.size()));
    EXPECT_LT(pos("sRGB"), pos("IDAT"));
    EXPECT_EQ(srgb_data, std::string("\x00", 1));
    // libvips reads it back as sRGB pixels unchanged.
    EXPECT_EQ(decode_rgb(path("out.png")).pixels, asymmetric().pixels);
}

TEST_F(PhotoInputTest, HeicAndAvifLoadLikeJpegsWhereLibvipsReadsThem) {
    if (!heif_readable()) GTEST_SKIP() << "this libvips has no HEIF module";
    if (vips_type_find("VipsForeignSave", "heifsave") == 0) GTEST_SKIP() << "this libvips cannot write HEIF";
    // Soft shapes, as photographs are: lossy coding keeps them within a few levels.
    RgbImage src(96, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            std::uint8_t* p = src.at(x, y);
            p[0] = static_cast<std::uint8_t>(x < 48 ? 200 : 40);
            p[1] = static_cast<std::uint8_t>(y * 3);
            p[2] = static_cast<std::uint8_t>(y < 32 ? 60 : 180);
        }
    struct Case {
        const char* name;
        VipsForeignHeifCompression compression;
    };
    for (const Case& c : {Case{"phone.heic", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC},
                          Case{"web.avif", VIPS_FOREIGN_HEIF_COMPRESSION_AV1}}) {
        SCOPED_TRACE(c.name);
        const std::string file = path(c.name);
        try {
            view(src).heifsave(file.c_str(), VImage::option()->set("Q", 95)->set("compression", c.compression));
        } catch (const vips::VError& e) {
            ADD_FAILURE() << "libvips reads this format but could not write the test file: " << e.what();
            continue;
        }
        int w = 0, h = 0;
        probe_size(file, w, h);
        EXPECT_EQ(w, 96);
        EXPECT_EQ(h, 64);
        for (const EntryPoint& e : entry_points()) {
            SCOPED_TRACE(e.name);
            const RgbImage got = e.read(file, 96, 64);
            ASSERT_EQ(got.width, 96);
            ASSERT_EQ(got.height, 64);
            double sum = 0;
            for (size_t i = 0; i < got.pixels.size(); ++i) sum += std::abs(int(got.pixels[i]) - int(src.pixels[i]));
            EXPECT_LT(sum / static_cast<double>(got.pixels.size()), 8.0);
        }
        const VerifiedPhoto v = verify_and_thumbnail(file);
        EXPECT_EQ(v.width, 96);
        EXPECT_EQ(v.thumbnail.width, 162);
        // The header decides, not the name; a cut file is refused, not shown grey.
        const std::string renamed = path(std::string(c.name) + ".jpg");
        QFile::copy(QString::fromStdString(file), QString::fromStdString(renamed));
        EXPECT_EQ(decode_rgb(renamed).width, 96);
        const std::string bytes = read_all(file);
        std::ofstream(path("cut.heic"), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
        EXPECT_THROW(decode_rgb(path("cut.heic")), ImagingError);
    }
    // A file merely named like one is refused as before.
    std::ofstream(path("fake.heic")) << "not a picture\n";
    EXPECT_THROW(decode_rgb(path("fake.heic")), ImagingError);
}

}  // namespace
}  // namespace photo_input
}  // namespace tessory
