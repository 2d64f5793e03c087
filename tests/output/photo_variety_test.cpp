// Photo files as users have them (colour models, bit depths, palettes, alpha, several
// pages, compressions, odd names), made by ImageMagick so the decoders meet files from
// another writer, read through every entry point of the imaging layer.
#include "output/imaging.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace tessory {
namespace {

// Gives each test its own temporary folder, removed with the fixture, and skips the test where
// ImageMagick cannot be run.
class PhotoVarietyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QProcess probe;
        probe.start("convert", {"-version"});
        // waitForFinished also returns false when the program could not be started, so the exit
        // code is read just for a run that ended.
        if (!probe.waitForFinished(30000) || probe.exitCode() != 0) GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    std::string path(const QString& name) const { return dir.filePath(name).toStdString(); }
    // Runs convert with the arguments, the last one being a file name in the folder,
    // optionally after a "FORMAT:" prefix.
    void convert(QStringList args, const QString& format = {}) {
        // The list is taken by value, so the caller's copy keeps the bare name. With the format
        // "BMP3:" the name palette8.bmp becomes "BMP3:" followed by its full path in the folder.
        args.last() = format + dir.filePath(args.last());
        QProcess p;
        p.start("convert", args);
        // A failed ASSERT leaves this helper but not the test that called it; the caller goes on
        // to its next statement.
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << ": " << p.readAllStandardError().toStdString();
    }
    QTemporaryDir dir;
};

// The tolerance holds for each channel separately: 200 with a tolerance of 6 accepts 194 to 206.
// The bytes are promoted to int before subtracting, so a negative difference does not wrap.
bool near(const std::uint8_t* p, Rgb want, int tol) {
    return std::abs(p[0] - want.r) <= tol && std::abs(p[1] - want.g) <= tol && std::abs(p[2] - want.b) <= tol;
}

// Goes through to_string because a uint8_t sent to a stream prints as a character, not a number.
std::string show(const std::uint8_t* p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// Writes one flat colour in many formats and reads each file back by size probe, full decode,
// preview, window and thumbnail. A flat source lets a single pixel stand for the picture, even
// after scaling.
TEST_F(PhotoVarietyTest, EveryKindOfFileDecodesToItsColourThroughEveryEntryPoint) {
    const QString orange = "xc:rgb(200,120,40)";
    const Rgb want{200, 120, 40};
    struct Case {
        QString file;
        // A last entry that ends in a colon is no argument but the format prefix for the output
        // name.
        QStringList before;  // convert arguments after the solid-colour source
        Rgb colour;
        int tol;
    };
    // Serves as a marker compared by value, so a case that really expects black cannot be written
    // with it.
    const Rgb grey{0, 0, 0};  // R = G = B is checked instead
    // Tolerances follow the loss in the format: 1 where the colour is stored exactly, 6 or 8 for
    // lossy coding, 40 for the trip through CMYK. RGB565 keeps five bits of red, in steps of about
    // 8. The 40% alpha cases expect the colour untouched: blended over black, red would be 80, and
    // over white 233.
    const std::vector<Case> cases = {
        {"baseline.jpg", {}, want, 6},
        {"progressive.jpg", {"-interlace", "JPEG"}, want, 6},
        {"cmyk.jpg", {"-colorspace", "CMYK"}, want, 40},
        {"grey.jpg", {"-colorspace", "Gray"}, grey, 0},
        {"rotated.jpg", {"-orient", "RightTop"}, want, 6},
        {"deep.png", {"-depth", "16"}, want, 1},
        {"palette.png", {"-type", "Palette"}, want, 1},
        {"grey16.png", {"-colorspace", "Gray", "-depth", "16"}, grey, 0},
        {"alpha.png", {"-alpha", "set", "-channel", "A", "-evaluate", "set", "40%", "+channel"}, want, 1},
        {"alpha.webp", {"-alpha", "set", "-channel", "A", "-evaluate", "set", "40%", "+channel"}, want, 8},
        {"lossless.webp", {"-define", "webp:lossless=true"}, want, 1},
        {"deep.tif", {"-depth", "16"}, want, 1},
        {"lzw.tif", {"-compress", "LZW"}, want, 1},
        {"zip.tif", {"-compress", "Zip"}, want, 1},
        {"jpeg.tif", {"-compress", "JPEG"}, want, 8},
        {"cmyk.tif", {"-colorspace", "CMYK", "-depth", "8"}, want, 40},
        {"grey.tif", {"-colorspace", "Gray", "-depth", "8"}, grey, 0},
        {"alpha.tif", {"-alpha", "set", "-channel", "A", "-evaluate", "set", "40%", "+channel"}, want, 1},
        {"palette8.bmp", {"-type", "Palette", "BMP3:"}, want, 1},
        {"rgb565.bmp", {"-define", "bmp:subtype=RGB565", "BMP:"}, want, 8},
        {"argb32.bmp", {"-alpha", "set", "-channel", "A", "-evaluate", "set", "40%", "+channel", "BMP:"}, want, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        QStringList args{"-size", "40x30", orange};
        QStringList extra = c.before;
        // The isEmpty test comes first because last() needs a non-empty list. takeLast removes the
        // prefix from the copy, so convert does not receive it twice.
        const QString format = !extra.isEmpty() && extra.last().endsWith(':') ? extra.takeLast() : QString();
        args << extra << c.file;
        convert(args, format);
        const std::string p = path(c.file);
        auto check = [&](const RgbImage& img, const char* how) {
            SCOPED_TRACE(how);
            ASSERT_FALSE(img.empty());
            const std::uint8_t* px = img.at(img.width / 2, img.height / 2);
            if (c.colour == grey) {
                EXPECT_EQ(px[0], px[1]) << show(px);
                EXPECT_EQ(px[1], px[2]) << show(px);
                // Equal channels alone would also pass for a black or white picture. Usual luma
                // weights put this orange near 135, well inside the limits.
                EXPECT_GT(px[0], 60) << show(px);
                EXPECT_LT(px[0], 200) << show(px);
            } else {
                EXPECT_TRUE(near(px, c.colour, c.tol)) << show(px);
            }
        };
        // An exception is recorded as a failure of this file, and the loop goes on to the next
        // format.
        try {
            int w = 0, h = 0;
            probe_size(p, w, h);
            EXPECT_EQ(w, 40);
            EXPECT_EQ(h, 30);
            const RgbImage full = decode_rgb(p);
            EXPECT_EQ(full.width, 40);
            EXPECT_EQ(full.height, 30);
            check(full, "decode");
            check(load_preview(p, 20), "preview");
            // The last two numbers are the right and bottom edges, not a size: 30 - 10 gives the
            // expected width of 20.
            const PhotoWindow win = decode_rgb_window(p, 10, 5, 30, 25);
            EXPECT_EQ(win.pixels.width, 20);
            check(win.pixels, "window");
            const VerifiedPhoto v = verify_and_thumbnail(p);
            EXPECT_EQ(v.width, 40);
            // The small photo is enlarged to a height of 110, and its width, 110 * 40 / 30 =
            // 146.67, is cut down to 146.
            EXPECT_EQ(v.thumbnail.width, 146);
            EXPECT_EQ(v.thumbnail.height, 110);
            check(v.thumbnail, "thumbnail");
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// A photo cut short while copying, or a file left empty, is a damaged photo of its
// format, not a file of some other kind.
TEST_F(PhotoVarietyTest, CutAndEmptyFilesAreCalledDamagedNotAnotherFormat) {
    convert({"-size", "300x200", "plasma:fractal", "-depth", "16", "-compress", "LZW", "whole.tif"});
    QFile whole(dir.filePath("whole.tif"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    // ImageMagick writes the directory after the pixels, so the cut loses it.
    QFile cut(dir.filePath("cut.tif"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Multiplying before dividing matters in whole numbers: 1000 bytes give 700, whereas 7 / 10 on
    // its own would be 0.
    cut.write(bytes.left(bytes.size() * 7 / 10));
    // Closing flushes the buffered bytes, so the decoders, which open the file by path, see the
    // whole 70%.
    cut.close();
    QFile empty(dir.filePath("empty.jpg"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();

    struct Case {
        QString file;
        // The words expected after the quoted path; empty marks the folder, whose message has
        // another form.
        std::string says;
    };
    // A folder named like a photo (a project may name one) is neither.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.jpg"));
    for (const Case& c : {Case{"cut.tif", "is a damaged or incomplete TIFF image"}, Case{"empty.jpg", "is empty"},
                          Case{"folder.jpg", ""}}) {
        SCOPED_TRACE(c.file.toStdString());
        const std::string p = path(c.file);
        const std::string want = c.says.empty() ? "Is a directory: '" + p + "'" : "'" + p + "' " + c.says;
        // The three entry points must give the same message for the same file. Another exception
        // type than ImagingError is not caught here and would end the test with the remaining
        // cases unchecked.
        for (int entry = 0; entry < 3; ++entry) {
            try {
                if (entry == 0) decode_rgb(p);
                if (entry == 1) verify_and_thumbnail(p);
                if (entry == 2) load_preview(p, 50);
                ADD_FAILURE() << "decoded, entry " << entry;
            } catch (const ImagingError& e) {
                EXPECT_EQ(std::string(e.what()), want) << "entry " << entry;
            }
        }
    }
}

}  // namespace
}  // namespace tessory
