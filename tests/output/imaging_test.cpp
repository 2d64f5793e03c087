/*
 * Checks the image layer from file to pixels and back: decoding, probing, previews, windows,
 * thumbnails, resampling, pixel edits and saving. Most tests build a picture with `pattern`, write
 * it through libvips or a hand-made encoder, read it back with the code under test and compare the
 * samples. Lossless formats must match exactly, while lossy ones get a tolerance. Tests that touch
 * files share the `ImagingTest` fixture and its temporary folder; the `ImagingPixels` tests work
 * in memory. Refusals are expected to arrive as `ImagingError`.
 */
#include <vips/vips8>

#include "output/imaging.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <fstream>
#include <iterator>
#include <zlib.h>

namespace tessory {
namespace {

// A deterministic, busy picture: gradients plus a checker so that resampling and
// encoders have something to get wrong.
RgbImage pattern(int w, int h) {
    // Red rises from left to right, green from top to bottom, and blue alternates between 40 and
    // 200 in 4-pixel squares. Mirrored, shifted or channel-swapped results therefore differ from
    // the source.
    RgbImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.at(x, y);
            // `max(1, w - 1)` avoids a division by zero for a one-pixel side. With w = 5 the reds
            // are 0, 63, 127, 191 and 255.
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, w - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, h - 1));
            p[2] = static_cast<std::uint8_t>(((x / 4 + y / 4) % 2) ? 200 : 40);
        }
    return img;
}

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string, not an error.
std::string read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Replaces an existing file. The stream closes on return, so a decoder may open the path right
// after the call.
void write_all(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Saved by libvips itself, so the decoder is checked against an independent writer.
void vips_save(const RgbImage& img, const std::string& path, int bands = 3) {
    // libvips reads the caller's buffer in place here, so `img` has to outlive `im`; it does,
    // because the write finishes before the function returns. The file suffix picks the format.
    vips::VImage im = vips::VImage::new_from_memory(const_cast<std::uint8_t*>(img.pixels.data()),
                                                    img.pixels.size(), img.width, img.height, 3,
                                                    VIPS_FORMAT_UCHAR);
    if (bands == 4) im = im.bandjoin_const({255});
    im.write_to_file(path.c_str());
}

// Averages over all samples, not pixels, and walks the length of `a`. Both images need the same
// size, and an empty pair would divide by zero.
double mean_abs_diff(const RgbImage& a, const RgbImage& b) {
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return sum / static_cast<double>(a.pixels.size());
}

// Reports the worst single sample, which catches a local error that the mean would hide. The same
// size rule applies as for the mean.
int max_abs_diff(const RgbImage& a, const RgbImage& b) {
    int m = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) m = std::max(m, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return m;
}

// A BMP written byte by byte: 24-bit, bottom-up rows padded to 4 bytes.
std::string bmp_bytes(const RgbImage& img) {
    // Rounds the row length up to a multiple of 4: a width of 37 needs 111 bytes and takes 112.
    // The padding stays zero from the string's initial fill.
    const int row = (img.width * 3 + 3) / 4 * 4;
    // The pixels follow a 14-byte file header and a 40-byte info header, hence the 54 here, in the
    // offset field and in the row offsets.
    const int size = 54 + row * img.height;
    std::string b(static_cast<size_t>(size), '\0');
    // BMP fields are little-endian, so the lowest byte goes first.
    auto put32 = [&](int off, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[static_cast<size_t>(off + i)] = static_cast<char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<std::uint32_t>(size));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(img.width));
    // A positive height declares bottom-up rows, which the row offsets below must match.
    put32(22, static_cast<std::uint32_t>(img.height));
    b[26] = 1;
    b[28] = 24;
    put32(34, static_cast<std::uint32_t>(row * img.height));
    for (int y = 0; y < img.height; ++y) {
        // The top row is stored last: with 23 rows of 112 bytes, y = 0 starts at 54 + 22 * 112 =
        // 2518.
        const size_t off = 54 + static_cast<size_t>(img.height - 1 - y) * row;
        for (int x = 0; x < img.width; ++x) {
            const std::uint8_t* p = img.at(x, y);
            // BMP stores blue, green, red, so the channels are written in reverse.
            b[off + x * 3] = static_cast<char>(p[2]);
            b[off + x * 3 + 1] = static_cast<char>(p[1]);
            b[off + x * 3 + 2] = static_cast<char>(p[0]);
        }
    }
    return b;
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder of its
// own, which is removed when the fixture is destroyed.
class ImagingTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }
};

TEST_F(ImagingTest, DecodesEveryFormatTheTrayAccepts) {
    const RgbImage src = pattern(37, 23);
    struct Case {
        std::string name;
        int tolerance;
    };
    // A tolerance of 0 demands identical samples. For the lossy formats the number limits the mean
    // difference per sample.
    const Case cases[] = {{"a.png", 0}, {"a.tif", 0}, {"a.jpg", 20}, {"a.webp", 20}, {"a.bmp", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.name == "a.bmp") write_all(path(c.name), bmp_bytes(src));
        else vips_save(src, path(c.name));
        const RgbImage got = decode_rgb(path(c.name));
        // The size has to be settled before the samples are compared, because `mean_abs_diff`
        // indexes both images by the length of the first.
        ASSERT_EQ(got.width, 37);
        ASSERT_EQ(got.height, 23);
        if (c.tolerance == 0) EXPECT_EQ(got.pixels, src.pixels);
        else EXPECT_LE(mean_abs_diff(got, src), c.tolerance);
        int w = 0, h = 0;
        // The probed size must agree with the decoded one, since callers may plan from the header
        // alone.
        probe_size(path(c.name), w, h);
        EXPECT_EQ(w, 37);
        EXPECT_EQ(h, 23);
    }
}

TEST_F(ImagingTest, PlugInModulesStayClosedUntilABmpNeedsImageMagick) {
    // `vips_type_find` returns 0 for a loader that is not registered. The registry is shared by
    // the process, so the test does not assert that "magickload" is absent at the start: an
    // earlier BMP decode may already have brought it in.
    for (const char* loader : {"heifload", "jxlload", "pdfload", "openslideload"}) {
        SCOPED_TRACE(loader);
        EXPECT_EQ(vips_type_find("VipsForeignLoad", loader), 0u);
    }
    write_all(path("a.bmp"), bmp_bytes(pattern(5, 3)));
    EXPECT_EQ(decode_rgb(path("a.bmp")).pixels, pattern(5, 3).pixels);
    EXPECT_NE(vips_type_find("VipsForeignLoad", "magickload"), 0u);
    // Opening the ImageMagick module must not bring the other plug-ins in with it.
    EXPECT_EQ(vips_type_find("VipsForeignLoad", "heifload"), 0u);
}

TEST_F(ImagingTest, OtherFormatsTheLibraryKnowsAreRefusedWhateverTheName) {
    // The GIF is written under its true name first, then its bytes are copied to a ".jpg" name.
    // Both must be refused, so the decision has to come from the content.
    vips_save(pattern(20, 10), path("real.gif"));
    write_all(path("drawing.jpg"), read_all(path("real.gif")));
    write_all(path("vector.png"),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\"><rect width=\"20\" "
              "height=\"10\" fill=\"red\"/></svg>\n");
    // Bytes ImageMagick reads as its own vector format, named as a BMP.
    write_all(path("mvg.bmp"), "push graphic-context\nviewbox 0 0 20 10\nfill red\nrectangle 0,0 20,10\n");
    write_all(path("notes.jpg"), "not a picture\n");
    // All four ways into a file are tried, so none of them can accept a format that the others
    // refuse.
    for (const char* name : {"real.gif", "drawing.jpg", "vector.png", "mvg.bmp", "notes.jpg"}) {
        SCOPED_TRACE(name);
        int w = 0, h = 0;
        EXPECT_THROW(probe_size(path(name), w, h), ImagingError);
        EXPECT_THROW(decode_rgb(path(name)), ImagingError);
        EXPECT_THROW(load_preview(path(name), 50), ImagingError);
        EXPECT_THROW(verify_and_thumbnail(path(name)), ImagingError);
    }
    for (const char* name : {"drawing.jpg", "notes.jpg"}) {
        try {
            decode_rgb(path(name));
            // Without this line a decode that succeeds would skip the catch block and the test
            // would pass.
            ADD_FAILURE() << name;
        } catch (const ImagingError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + path(name) + "' is not a JPEG, PNG, BMP, TIFF or WebP image");
        }
    }
}

TEST_F(ImagingTest, AlphaIsDroppedNotBlendedAndGreyBecomesRgb) {
    RgbImage src = pattern(9, 7);
    vips::VImage rgb = vips::VImage::new_from_memory(src.pixels.data(), src.pixels.size(), 9, 7, 3,
                                                     VIPS_FORMAT_UCHAR);
    // Fully transparent alpha: blending would give black or white, dropping keeps the colour.
    rgb.bandjoin_const({0}).write_to_file(path("alpha.png").c_str());
    EXPECT_EQ(decode_rgb(path("alpha.png")).pixels, src.pixels);

    // Band 1 is green, which depends on the row alone: row 3 of 7 holds 3 * 255 / 6 = 127 all the
    // way across. A one-band file must come back with that value in all three channels.
    rgb.extract_band(1).write_to_file(path("grey.png").c_str());
    const RgbImage grey = decode_rgb(path("grey.png"));
    for (int x = 0; x < 9; ++x) {
        const std::uint8_t* p = grey.at(x, 3);
        EXPECT_EQ(p[0], src.at(x, 3)[1]);
        EXPECT_EQ(p[1], p[0]);
        EXPECT_EQ(p[2], p[0]);
    }

    // 16-bit samples come down to their high byte.
    (rgb.cast(VIPS_FORMAT_USHORT) << 8).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16))
        .write_to_file(path("deep.png").c_str());
    // Each 8-bit sample was moved to the high byte, for example 200 to 51200, so taking the high
    // byte restores it exactly.
    EXPECT_EQ(decode_rgb(path("deep.png")).pixels, src.pixels);

    // A palette PNG of two colours comes back as those colours.
    RgbImage two = make_filled(8, 8, Rgb{255, 0, 0});
    // The right and bottom edges are exclusive: columns 0 to 3 turn blue and 4 to 7 stay red.
    fill_rect(two, 0, 0, 4, 8, Rgb{0, 0, 255});
    vips::VImage::new_from_memory(two.pixels.data(), two.pixels.size(), 8, 8, 3, VIPS_FORMAT_UCHAR)
        .write_to_file(path("pal.png").c_str(), vips::VImage::option()->set("palette", true));
    EXPECT_EQ(decode_rgb(path("pal.png")).pixels, two.pixels);

    // CMYK: no ink is white, full cyan is a blue-green.
    std::vector<std::uint8_t> cmyk(8 * 8 * 4, 0);
    // Sets the first of the four inks in 32 pixels, which is the upper four rows. The lower four
    // keep no ink at all.
    for (int i = 0; i < 32; ++i) cmyk[static_cast<size_t>(i) * 4] = 255;
    vips::VImage::new_from_memory(cmyk.data(), cmyk.size(), 8, 8, 4, VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK))
        .write_to_file(path("cmyk.jpg").c_str(), vips::VImage::option()->set("Q", 100));
    const RgbImage c = decode_rgb(path("cmyk.jpg"));
    ASSERT_EQ(c.pixels.size(), 8u * 8u * 3u);
    // Rows 7 and 0 lie farthest from the border between the halves. The limits are loose because
    // both JPEG coding and the CMYK conversion shift the values.
    EXPECT_GT(c.at(4, 7)[0], 230);
    EXPECT_GT(c.at(4, 7)[2], 230);
    EXPECT_LT(c.at(4, 0)[0], 80);
    EXPECT_GT(c.at(4, 0)[2], 150);
}

TEST_F(ImagingTest, DamagedFilesThrowInsteadOfDecodingGrey) {
    const RgbImage src = pattern(200, 150);
    vips_save(src, path("full.jpg"));
    vips_save(src, path("full.png"));
    const std::string jpg = read_all(path("full.jpg"));
    const std::string png = read_all(path("full.png"));
    write_all(path("cut.jpg"), jpg.substr(0, jpg.size() / 2));
    write_all(path("cut.png"), png.substr(0, png.size() / 2));
    write_all(path("text.jpg"), "this is not a photograph\n");
    write_all(path("empty.png"), "");
    // Covers truncated data, plain text, a file of no bytes and a path that does not exist. Each
    // must fail in the full decode, the preview and the window alike.
    for (const char* name : {"cut.jpg", "cut.png", "text.jpg", "empty.png", "missing.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(decode_rgb(path(name)), ImagingError);
        EXPECT_THROW(load_preview(path(name), 50), ImagingError);
        // The damage lies below the rows kept: still refused.
        EXPECT_THROW(decode_rgb_window(path(name), 0, 0, 10, 10), ImagingError);
    }
    // The loop above already proved that this path throws, so here it is enough to check that the
    // message gives the system's reason.
    try {
        decode_rgb(path("missing.jpg"));
    } catch (const ImagingError& e) {
        EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
    }
    // The error buffer does not pile up: a good file still decodes after the failures.
    EXPECT_EQ(decode_rgb(path("full.png")).pixels, src.pixels);
}

// Builds one PNG chunk: data length, type, data, checksum. The checksum covers the type and the
// data but not the length. It has to be right, or a file could be refused as damaged before its
// declared size is considered.
std::string png_chunk(const char* type, const std::string& data) {
    std::string c;
    // PNG numbers are big-endian, the opposite of the BMP fields, so the highest byte goes first.
    auto be = [&](std::uint32_t v) {
        for (int i = 3; i >= 0; --i) c.push_back(static_cast<char>(v >> (8 * i)));
    };
    be(static_cast<std::uint32_t>(data.size()));
    c.append(type, 4);
    c += data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    be(static_cast<std::uint32_t>(crc));
    return c;
}

TEST_F(ImagingTest, HugeDeclaredSizeIsRefusedFromTheHeader) {
    // 100000 x 100000 RGB declared, a few bytes of body.
    std::string ihdr("\x00\x01\x86\xa0\x00\x01\x86\xa0\x08\x02\x00\x00\x00", 13);
    std::string idat;
    {
        const char raw[16] = {0};
        // On input `n` is the room in `out`; `compress` replaces it with the length written, which
        // is then used to trim the string.
        uLongf n = 64;
        std::string out(64, '\0');
        compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(raw), sizeof raw);
        idat = out.substr(0, n);
    }
    // Both the signature and the header hold or may hold zero bytes, so their strings are built
    // with explicit lengths. A single declared row would need 300001 bytes, far more than the 16
    // packed here, so the refusal must come before any row is read.
    write_all(path("bomb.png"), std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) +
                                    png_chunk("IDAT", idat) + png_chunk("IEND", ""));
    int w = 0, h = 0;
    // Probing reports the size without refusing it; the limit belongs to the calls that decode.
    probe_size(path("bomb.png"), w, h);
    EXPECT_EQ(w, 100000);
    // The unary plus turns both lambdas into plain function pointers. Without it they would have
    // different types and could not share one braced list.
    for (auto fn : {+[](const std::string& p) { decode_rgb(p); }, +[](const std::string& p) { load_preview(p); }}) {
        try {
            fn(path("bomb.png"));
            ADD_FAILURE() << "a 10-gigapixel image was accepted";
        } catch (const ImagingError& e) {
            EXPECT_NE(std::string(e.what()).find("image too large: 100000 \u00d7 100000 pixels"), std::string::npos)
                << e.what();
        }
    }
}

TEST_F(ImagingTest, PreviewShrinksInProportionAndNeverEnlarges) {
    const RgbImage src = pattern(300, 200);
    vips_save(src, path("p.jpg"));
    vips_save(src, path("p.png"));
    struct Case {
        const char* file;
        int max_side, w, h;
    };
    // The longer side is brought down to the limit and the other is rounded: 300 x 200 at 7 gives
    // 4.67, so 5, and at 100 gives 66.67, so 67. A limit of 1200 leaves the picture as it is.
    const Case cases[] = {{"p.jpg", 60, 60, 40}, {"p.png", 1200, 300, 200}, {"p.png", 7, 7, 5},
                          {"p.jpg", 1, 1, 1},    {"p.png", 100, 100, 67}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.max_side));
        const RgbImage p = load_preview(path(c.file), c.max_side);
        EXPECT_EQ(p.width, c.w);
        EXPECT_EQ(p.height, c.h);
    }
    // Same picture as decoding in full and resampling: the shrink-on-load path is only faster.
    const RgbImage direct = resize_lanczos(decode_rgb(path("p.png")), 100, 67);
    EXPECT_LE(max_abs_diff(load_preview(path("p.png"), 100), direct), 2);
}

// Checks `preview_size` twice for each case: against sizes worked out by hand, and against what
// `load_preview` returns for a real file. If the two calculations drifted apart, a caller that
// reserves space from the header would be wrong.
TEST_F(ImagingTest, PreviewSizeFromTheHeaderIsTheSizeLoadPreviewDecodes) {
    struct Case {
        int w, h, max_side;
        int pw, ph;  // worked out by hand
        bool png;    // as well as JPEG; photo-sized PNGs cost a second each
    };
    const Case cases[] = {
        {1, 1, 1200, 1, 1, true},
        {1199, 1, 1200, 1199, 1, true},
        {1201, 1, 1200, 1200, 1, true},
        {1, 1201, 1200, 1, 1200, true},
        {1200, 1200, 1200, 1200, 1200, true},
        {1201, 1201, 1200, 1200, 1200, true},
        {2401, 1601, 1200, 1200, 800, true},  // JPEG at 1/2 decodes just above the target
        {2400, 1201, 1200, 1200, 601, true},  // 600.5: the half rounds up
        {1200, 2401, 1200, 600, 1200, true},  // 599.75
        {6000, 4000, 1200, 1200, 800, false},
        {4000, 6000, 1200, 800, 1200, false},
        {3, 10000, 1200, 1, 1200, true},  // 0.36 wide: kept at 1
        {1009, 1013, 1200, 1009, 1013, true},
        {2003, 1999, 1200, 1200, 1198, true},
        {4099, 2999, 1200, 1200, 878, false},
        {7919, 13, 1200, 1200, 2, true},
        {6000, 4000, 64, 64, 43, false},  // JPEG at 1/8
        {3, 10000, 64, 1, 64, true},
        {2401, 1601, 1, 1, 1, true},
        {1201, 3, 0, 1, 1, true},  // a limit below 1 counts as 1
    };
    for (const Case& c : cases) {
        const std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
        SCOPED_TRACE(size + " at most " + std::to_string(c.max_side));
        // Starting from -1 makes an output that was not written show up as a failure.
        int pw = -1, ph = -1;
        preview_size(c.w, c.h, c.max_side, pw, ph);
        EXPECT_EQ(pw, c.pw);
        EXPECT_EQ(ph, c.ph);
        for (const std::string ext : {".jpg", ".png"}) {
            if (ext == ".png" && !c.png) continue;
            SCOPED_TRACE(ext);
            const std::string file = path(size + ext);
            // Several sizes appear again with another limit, so a file already written is reused.
            // Black pixels will do, because only dimensions are compared.
            if (!QFileInfo::exists(QString::fromStdString(file)))
                vips::VImage::black(c.w, c.h, vips::VImage::option()->set("bands", 3)).write_to_file(file.c_str());
            int w = 0, h = 0;
            probe_size(file, w, h);
            preview_size(w, h, c.max_side, pw, ph);
            const RgbImage preview = load_preview(file, c.max_side);
            EXPECT_EQ(preview.width, pw);
            EXPECT_EQ(preview.height, ph);
        }
    }
    // A side of zero or less has no preview: both outputs must be set to 0, not left alone or
    // raised to 1.
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-3, 5}}) {
        int pw = -1, ph = -1;
        preview_size(w, h, 1200, pw, ph);
        EXPECT_EQ(pw, 0);
        EXPECT_EQ(ph, 0);
    }
}

TEST_F(ImagingTest, WindowKeepsTheBoxOfTheFullDecode) {
    const RgbImage src = pattern(120, 90);
    vips_save(src, path("w.png"));
    // Boxes are half-open: 10, 20, 50, 80 keeps 40 columns and 60 rows. PNG is used so that the
    // kept pixels can be compared exactly.
    struct Case {
        int x0, y0, x1, y1;      // asked for
        int kx0, ky0, kx1, ky1;  // kept
    };
    const Case cases[] = {{10, 20, 50, 80, 10, 20, 50, 80},
                          {-5, -5, 500, 30, 0, 0, 120, 30},   // clamped to the photo
                          {0, 0, 0, 0, 0, 0, 120, 90},        // empty: everything
                          {200, 0, 300, 90, 0, 0, 120, 90}};  // outside: everything
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x0) + "," + std::to_string(c.y0));
        const PhotoWindow w = decode_rgb_window(path("w.png"), c.x0, c.y0, c.x1, c.y1);
        // The window remembers the size of the whole photo as well as its own origin, so
        // coordinates in the full photo can still be mapped into the kept pixels.
        EXPECT_EQ(w.full_w, 120);
        EXPECT_EQ(w.full_h, 90);
        EXPECT_EQ(w.x0, c.kx0);
        EXPECT_EQ(w.y0, c.ky0);
        EXPECT_EQ(w.pixels.pixels, crop(src, c.kx0, c.ky0, c.kx1, c.ky1).pixels);
        EXPECT_TRUE(w.covers(c.kx0, c.ky0, c.kx1, c.ky1));
        // One column past the kept edge is not covered, even where that edge is also the edge of
        // the photo.
        EXPECT_FALSE(w.covers(c.kx0, c.ky0, c.kx1 + 1, c.ky1));
    }
}

TEST_F(ImagingTest, SliverJpegsShrinkOnLoadWithoutLosingASide) {
    // The long side alone would allow 1/8, which takes a 6-pixel side to nothing.
    vips_save(pattern(6, 4100), path("tall.jpg"));
    vips_save(pattern(2054, 4), path("wide.jpg"));
    // The short side works out at 6 * 64 / 4100, about 0.09, and is held at 1. The wide file does
    // the same with the axes swapped.
    const RgbImage tall = load_preview(path("tall.jpg"), 64);
    EXPECT_EQ(tall.width, 1);
    EXPECT_EQ(tall.height, 64);
    const RgbImage wide = load_preview(path("wide.jpg"), 64);
    EXPECT_EQ(wide.width, 64);
    EXPECT_EQ(wide.height, 1);
    // Too thin for a tray card: refused with a reason rather than aborting in the loader.
    EXPECT_THROW(verify_and_thumbnail(path("tall.jpg")), ImagingError);
}

TEST_F(ImagingTest, ResizeHitsExactSizesAndKeepsFlatColour) {
    const RgbImage flat = make_filled(97, 61, Rgb{10, 120, 250});
    // The sizes shrink, enlarge, do one on each axis, leave one axis unchanged, or change both by
    // a single pixel.
    for (auto [w, h] : {std::pair{1, 1}, {33, 61}, {97, 1}, {300, 7}, {1739, 2465}, {96, 60}}) {
        const RgbImage r = resize_lanczos(flat, w, h);
        ASSERT_EQ(r.width, w);
        ASSERT_EQ(r.height, h);
        // A flat picture must stay exactly flat. The last pixel is checked too, because there the
        // filter reaches past the border and its weights must still add up to one.
        EXPECT_EQ(r.at(w / 2, h / 2)[0], 10);
        EXPECT_EQ(r.at(w - 1, h - 1)[2], 250);
    }
    const RgbImage src = pattern(64, 48);
    // The 32 x 24 region is halved to 16 x 12. Equality with a crop made first means that pixels
    // just outside the region do not bleed into its edges.
    const RgbImage region = resize_region_lanczos(src, 10, 5, 42, 29, 16, 12);
    EXPECT_EQ(region.pixels, resize_lanczos(crop(src, 10, 5, 42, 29), 16, 12).pixels);
}

TEST(ImagingPixels, ResamplingIntoAnImageEqualsPastingTheResult) {
    const RgbImage src = pattern(90, 70);
    // `dx` and `dy` place the result in the target, the four edges pick the source box, and `w`
    // and `h` are the size after resampling.
    struct Case {
        int dx, dy, x0, y0, x1, y1, w, h;
    };
    // Inside, over every edge, wholly outside, enlarging, and a same-size copy.
    for (const Case& c : {Case{5, 4, 10, 5, 80, 60, 30, 20}, Case{-7, -3, 0, 0, 90, 70, 25, 19},
                          Case{40, 30, 3, 2, 60, 50, 33, 41}, Case{60, 60, 0, 0, 90, 70, 10, 10},
                          Case{2, 3, 10, 10, 30, 25, 45, 33}, Case{1, 1, 4, 4, 24, 19, 20, 15}}) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy) + " " + std::to_string(c.w));
        // The target is filled with a colour other than black, so a pixel written outside the
        // pasted area shows up in the comparison.
        RgbImage expected = make_filled(50, 40, Rgb{7, 8, 9});
        paste(expected, resize_region_lanczos(src, c.x0, c.y0, c.x1, c.y1, c.w, c.h), c.dx, c.dy);
        RgbImage direct = make_filled(50, 40, Rgb{7, 8, 9});
        resize_region_lanczos_into(direct, c.dx, c.dy, src, c.x0, c.y0, c.x1, c.y1, c.w, c.h);
        EXPECT_EQ(direct.pixels, expected.pixels);
    }
}

TEST(ImagingPixels, CropPasteMaskAndFillClipAtTheEdges) {
    RgbImage dst = make_filled(10, 8, Rgb{0, 0, 0});
    const RgbImage red = make_filled(4, 4, Rgb{255, 0, 0});
    paste(dst, red, -2, 6);  // only the 2 x 2 top-right corner of red lands
    EXPECT_EQ(dst.at(0, 6)[0], 255);
    EXPECT_EQ(dst.at(1, 7)[0], 255);
    EXPECT_EQ(dst.at(2, 6)[0], 0);
    EXPECT_EQ(dst.at(0, 5)[0], 0);

    std::vector<std::uint8_t> mask(16, 0);
    // The mask is 4 wide, so index 5 is column 1, row 1. Pasted at 8, 0 it lands on 9, 1, while
    // columns 2 and 3 fall off the right edge.
    mask[5] = 255;
    paste_masked(dst, red, mask, 8, 0);
    EXPECT_EQ(dst.at(9, 1)[0], 255);
    // The mask is 0 here, so the target keeps its black.
    EXPECT_EQ(dst.at(8, 0)[0], 0);

    // Clipped to columns 7 to 9 and rows 0 and 1. It replaces the red pixel set above, and column
    // 6 stays untouched.
    fill_rect(dst, 7, -5, 50, 2, Rgb{1, 2, 3});
    EXPECT_EQ((Rgb{dst.at(9, 1)[0], dst.at(9, 1)[1], dst.at(9, 1)[2]}), (Rgb{1, 2, 3}));
    EXPECT_EQ(dst.at(6, 1)[0], 0);

    // Clamping leaves columns 8 and 9 of row 0. A box with no width gives an empty image rather
    // than an error.
    const RgbImage c = crop(dst, 8, -3, 20, 1);
    EXPECT_EQ(c.width, 2);
    EXPECT_EQ(c.height, 1);
    EXPECT_TRUE(crop(dst, 5, 5, 5, 9).empty());
}

TEST(ImagingPixels, HexColours) {
    Rgb c;
    ASSERT_TRUE(parse_hex_color("#0C447c", c));
    EXPECT_EQ(c, (Rgb{0x0c, 0x44, 0x7c}));
    // The last entry has the right length and fails on its trailing space, so counting characters
    // is not enough.
    for (const char* bad : {"", "#fff", "0C447C", "#0C447C0", "#GG0000", "red", "#12345 "})
        EXPECT_FALSE(parse_hex_color(bad, c)) << bad;
}

TEST(ImagingPixels, ThumbnailSizes) {
    struct Case {
        int w, h, tw, th;
    };
    // The thumbnail fits a box of 162 x 110 and fractions are cut off: 400 x 300 is limited by
    // height, and 400 * 110 / 300 = 146.67 becomes 146.
    for (const Case& c : {Case{400, 300, 146, 110}, Case{300, 100, 162, 54}, Case{162, 110, 162, 110},
                          Case{100, 1000, 11, 110}}) {
        const RgbImage t = make_thumbnail(make_filled(c.w, c.h, Rgb{9, 9, 9}));
        EXPECT_EQ(t.width, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(t.height, c.th) << c.w << "x" << c.h;
    }
    // 162 / 2000 leaves less than one pixel of height. Unlike a preview, a thumbnail does not hold
    // such a side at 1 but throws.
    EXPECT_THROW(make_thumbnail(make_filled(2000, 1, Rgb{})), ImagingError);
    EXPECT_THROW(make_thumbnail(make_filled(1, 2000, Rgb{})), ImagingError);
}

TEST_F(ImagingTest, VerifiedThumbnailFollowsTheFullDecode) {
    // 1400 x 1000 makes a 154 x 110 thumbnail, so the JPEG decodes at 1/8 (175 x 125).
    const RgbImage src = pattern(1400, 1000);
    vips_save(src, path("big.jpg"));
    vips_save(src, path("big.png"));
    vips_save(pattern(120, 90), path("small.jpg"));  // smaller than its thumbnail: in full
    for (const char* name : {"big.jpg", "big.png", "small.jpg"}) {
        SCOPED_TRACE(name);
        const RgbImage full = decode_rgb(path(name));
        const RgbImage expected = make_thumbnail(full);
        const VerifiedPhoto v = verify_and_thumbnail(path(name));
        // The reported size is that of the photo itself, not of the reduced decode behind the
        // thumbnail.
        EXPECT_EQ(v.width, full.width);
        EXPECT_EQ(v.height, full.height);
        ASSERT_EQ(v.thumbnail.width, expected.width);
        ASSERT_EQ(v.thumbnail.height, expected.height);
        // Only the large JPEG goes through the reduced decode, so it may differ slightly: under 2
        // on average and at most 24 in one sample. The other two decode in full and must match
        // byte for byte.
        if (std::string(name) == "big.jpg") {
            EXPECT_LT(mean_abs_diff(v.thumbnail, expected), 2.0);
            EXPECT_LE(max_abs_diff(v.thumbnail, expected), 24);
        } else {
            EXPECT_EQ(v.thumbnail.pixels, expected.pixels);
        }
    }
}

TEST_F(ImagingTest, VerifiedThumbnailRefusesWhatTheFullDecodeRefuses) {
    const RgbImage src = pattern(1400, 1000);
    vips_save(src, path("full.jpg"));
    vips_save(src, path("full.png"));
    const std::string jpg = read_all(path("full.jpg"));
    const std::string png = read_all(path("full.png"));
    // Cuts through the entropy-coded data, early and late: the shrunk decode still reads it all.
    write_all(path("half.jpg"), jpg.substr(0, jpg.size() / 2));
    write_all(path("late.jpg"), jpg.substr(0, jpg.size() * 9 / 10));
    write_all(path("header.jpg"), jpg.substr(0, 600));
    write_all(path("half.png"), png.substr(0, png.size() / 2));
    write_all(path("text.jpg"), "this is not a photograph\n");
    for (const char* name : {"half.jpg", "late.jpg", "header.jpg", "half.png", "text.jpg", "missing.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(decode_rgb(path(name)), ImagingError);
        EXPECT_THROW(verify_and_thumbnail(path(name)), ImagingError);
    }
    try {
        verify_and_thumbnail(path("missing.jpg"));
    } catch (const ImagingError& e) {
        EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
    }
    // Cut just before the end marker or garbled in the middle: whatever the full decode
    // decides, the shrunk one decides the same.
    write_all(path("noeoi.jpg"), jpg.substr(0, jpg.size() - 2));
    std::string garbled = jpg;
    // Inverts 64 bytes, so 0x00 becomes 0xff, without changing the file's length. The header and
    // the end marker stay intact.
    for (size_t i = jpg.size() / 2; i < jpg.size() / 2 + 64; ++i) garbled[i] = static_cast<char>(0xff - garbled[i]);
    write_all(path("garbled.jpg"), garbled);
    for (const char* name : {"noeoi.jpg", "garbled.jpg"}) {
        SCOPED_TRACE(name);
        // Neither outcome is prescribed, because it depends on how the decoder takes the damage.
        // What counts is that both paths agree.
        bool full_refused = false, shrunk_refused = false;
        try { decode_rgb(path(name)); } catch (const ImagingError&) { full_refused = true; }
        try { verify_and_thumbnail(path(name)); } catch (const ImagingError&) { shrunk_refused = true; }
        EXPECT_EQ(shrunk_refused, full_refused);
    }
    // The uncut file must still be accepted, which shows that the earlier refusals came from the
    // damage.
    EXPECT_EQ(verify_and_thumbnail(path("full.jpg")).width, 1400);
}

TEST_F(ImagingTest, FullDecodesForThumbnailsShareTheBudgetAcrossThreads) {
    // PNGs decode in full; many at once queue behind the memory budget and all finish.
    vips_save(pattern(400, 300), path("a.png"));
    const RgbImage expected = make_thumbnail(decode_rgb(path("a.png")));
    std::vector<std::thread> threads;
    // Atomic because all the threads add to it. 12 threads with 3 rounds each make the 36 expected
    // below, so one wrong thumbnail is enough to fail.
    std::atomic<int> good{0};
    for (int t = 0; t < 12; ++t)
        threads.emplace_back([&] {
            for (int k = 0; k < 3; ++k)
                if (verify_and_thumbnail(path("a.png")).thumbnail.pixels == expected.pixels) ++good;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(good.load(), 36);
}

// The chunk list of a PNG file, for checking what we write.
std::vector<std::pair<std::string, std::string>> png_chunks(const std::string& bytes) {
    std::vector<std::pair<std::string, std::string>> out;
    // Skips the 8-byte signature. Each chunk then costs 12 bytes beyond its data: 4 for the
    // length, 4 for the type and 4 for the checksum, which is stepped over without being verified.
    size_t p = 8;
    while (p + 12 <= bytes.size()) {
        // The cast to an unsigned byte comes before the shifts; a negative `char` would otherwise
        // spread its sign over the higher bits of the length.
        const auto u = [&](size_t o) { return static_cast<std::uint8_t>(bytes[o]); };
        const size_t len = (size_t(u(p)) << 24) | (size_t(u(p + 1)) << 16) | (size_t(u(p + 2)) << 8) | u(p + 3);
        out.emplace_back(bytes.substr(p + 4, 4), bytes.substr(p + 8, len));
        p += 12 + len;
    }
    return out;
}

TEST_F(ImagingTest, PngRoundTripsThroughVipsAndQtWithResolutionTag) {
    for (auto [w, h] : {std::pair{1, 1}, {5, 3}, {641, 480}, {1200, 900}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const RgbImage src = pattern(w, h);
        // Every size overwrites the same file, which is why the folder count at the end of the
        // test is 2.
        const std::string file = path("out.png");
        save_png(file, src, 300);
        EXPECT_EQ(decode_rgb(file).pixels, src.pixels);
        QImage q(QString::fromStdString(file));
        ASSERT_FALSE(q.isNull());
        q = q.convertToFormat(QImage::Format_RGB888);
        ASSERT_EQ(q.width(), w);
        // Compared row by row because Qt pads each scan line to 4 bytes: a width of 5 uses 15
        // bytes of 16, so one comparison of the whole buffer would go wrong.
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(std::memcmp(q.constScanLine(y), src.at(0, y), static_cast<size_t>(w) * 3), 0) << "row " << y;
        // 300 dots per inch divided by 0.0254 metres is 11811.02, stored as 11811.
        EXPECT_EQ(q.dotsPerMeterX(), 11811);
        EXPECT_EQ(q.dotsPerMeterY(), 11811);

        const auto chunks = png_chunks(read_all(file));
        ASSERT_GE(chunks.size(), 4u);
        EXPECT_EQ(chunks.front().first, "IHDR");
        EXPECT_EQ(chunks.back().first, "IEND");
        bool phys = false;
        for (const auto& [type, data] : chunks) {
            if (type != "pHYs") continue;
            phys = true;
            // The same 11811 is 0x2e23, written big-endian for x and y. The final 1 gives the unit
            // as the metre.
            EXPECT_EQ(data, std::string("\x00\x00\x2e\x23\x00\x00\x2e\x23\x01", 9));
        }
        EXPECT_TRUE(phys);
    }
    // No tag when none is asked for; only the image is in the folder afterwards.
    save_png(path("plain.png"), pattern(3, 3), std::nullopt);
    for (const auto& [type, data] : png_chunks(read_all(path("plain.png")))) EXPECT_NE(type, "pHYs");
    // Hidden files are counted too, so a temporary file left over from saving would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(ImagingTest, PngOfAPhotoIsCompact) {
    // Within a tenth of a single-stream zlib level-6 encoding of the same rows.
    const RgbImage src = pattern(2000, 1500);
    save_png(path("big.png"), src, 300);
    vips::VImage::new_from_memory(const_cast<std::uint8_t*>(src.pixels.data()), src.pixels.size(), 2000, 1500, 3,
                                  VIPS_FORMAT_UCHAR)
        .write_to_file(path("ref.png").c_str(), vips::VImage::option()->set("compression", 6)->set("filter", 0xf8));
    const double ours = static_cast<double>(read_all(path("big.png")).size());
    const double ref = static_cast<double>(read_all(path("ref.png")).size());
    EXPECT_LE(ours, ref * 1.10) << ours << " vs " << ref;
    // Compactness must not cost anything: the pixels still have to come back exactly.
    EXPECT_EQ(decode_rgb(path("big.png")).pixels, src.pixels);
}

TEST_F(ImagingTest, FailedSaveLeavesNothingBehind) {
    // Saving does not create missing folders; it throws, and the listing below shows that nothing
    // was left in the fixture's folder.
    EXPECT_THROW(save_png(path("no/such/folder/x.png"), pattern(4, 4), 300), ImagingError);
    EXPECT_THROW(save_jpeg(path("no/such/folder/x.jpg"), pattern(4, 4), 95, 300), ImagingError);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    // An image without pixels is refused as well, although its folder exists.
    EXPECT_THROW(save_png(path("empty.png"), RgbImage(), 300), ImagingError);
}

TEST_F(ImagingTest, JpegAtQualityWithResolution) {
    const RgbImage src = pattern(120, 80);
    save_jpeg(path("q.jpg"), src, 95, 300);
    const RgbImage back = decode_rgb(path("q.jpg"));
    EXPECT_LE(mean_abs_diff(back, src), 20);
    QImage q(QString::fromStdString(path("q.jpg")));
    // The JPEG has to carry the same resolution as the PNG, read back through Qt as dots per
    // metre.
    EXPECT_EQ(q.dotsPerMeterX(), 11811);
}

TEST(ImagingPixels, QImageIsADeepRgb888Copy) {
    RgbImage src = pattern(7, 5);
    const QImage q = to_qimage(src);
    ASSERT_EQ(q.format(), QImage::Format_RGB888);
    // Changes the source after the conversion. If the QImage shared the buffer it would show the
    // new value and the next check would fail. The sample is 3 * 255 / 6 = 127, so adding 1 does
    // not wrap.
    src.at(3, 2)[0] = static_cast<std::uint8_t>(src.at(3, 2)[0] + 1);
    EXPECT_EQ(qRed(q.pixel(3, 2)) + 1, src.at(3, 2)[0]);
    // The last pixel of a row 7 wide, 21 bytes padded to 24 in Qt, would be misplaced if the two
    // row lengths were mixed up.
    EXPECT_EQ(qGreen(q.pixel(6, 4)), src.at(6, 4)[1]);
}

}  // namespace
}  // namespace tessory
