/*
 * Checks the upscale code from its small helper functions up to whole jobs run through
 * _run_upscale. The job tests build a temporary folder with photos and shell scripts that stand in
 * for the Topaz programs, fill an UpscaleJob, and run it with a session pointer and an observer
 * that records the reports it gets. After the run returns they compare those records with the
 * files found in the upscale folder, so a leftover work folder or half-written result shows up as
 * an extra entry. The other tests call the functions for names, coverage, scale, limit and texts
 * directly with tables of worked values.
 */
#include "upscale/upscale_job.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <vips/vips8>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

using namespace tessory;

namespace {

using tessory::test::tiny_model_path;

// Keeps what a job reports, in the order it arrives. Nothing is locked, so a test that runs the
// job on another thread must join that thread before it reads the fields.
struct Recorder : UpscaleObserver {
    std::vector<std::string> progress_texts;
    std::vector<std::pair<std::string, std::string>> boxes;
    std::vector<std::pair<int, std::string>> done;
    int completions = 0;
    // Goes true when a callback that uses note() arrives after completed(), and then stays true.
    bool called_after_completion = false;
    void progress(const std::string& t) override { note(); progress_texts.push_back(t); }
    void error_box(const std::string& title, const std::string& text) override {
        note();
        boxes.emplace_back(title, text);
    }
    void image_upscaled(int position, const std::string& out) override {
        note();
        done.emplace_back(position, out);
    }
    // note() has to run before the increment: the first completion then sees a count of 0 and
    // passes, while a second completion sees 1 and sets the flag.
    void completed() override { note(); ++completions; }
    void note() { called_after_completion |= completions > 0; }
};

// Each channel varies differently with x and y, so that swapped axes or channels would change the
// picture. Values wrap at 256: at x = 40 the first channel is 280 - 256 = 24.
RgbImage gradient(int w, int h) {
    RgbImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.at(x, y);
            p[0] = std::uint8_t(x * 7);
            p[1] = std::uint8_t(y * 5);
            p[2] = std::uint8_t(x * y);
        }
    return img;
}

// A file that cannot be opened gives an empty list, which then fails the comparison in the calling
// test rather than stopping here.
std::vector<std::string> read_lines(const QString& path) {
    std::vector<std::string> lines;
    std::ifstream in(path.toStdString());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The luminance table's DC step of a baseline JPEG: 2 at libjpeg quality 95.
int jpeg_dc_quant(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray b = f.readAll();
    // Finds the first quantisation table marker. After its two bytes come a two-byte length and
    // one byte of precision and table number, so the first step value sits five bytes past the
    // marker. A file that cannot be opened or has no marker gives -1, which no real step can
    // equal.
    const int at = b.indexOf("\xff\xdb");
    return at < 0 ? -1 : static_cast<unsigned char>(b[at + 5]);
}

// A folder with photos, an upscale folder and fake Topaz programs written as scripts.
struct TopazFixture {
    // Must stay declared ahead of upscale_dir, whose initialiser calls tmp.filePath(); members are
    // initialised in the order of declaration. The folder and all that was put in it are deleted
    // with the fixture.
    QTemporaryDir tmp;
    std::string upscale_dir = tmp.filePath("Tessory").toStdString();
    TopazFixture() { QDir().mkpath(QString::fromStdString(upscale_dir)); }

    std::string photo(const QString& rel, int w = 8, int h = 6) {
        const QString path = tmp.filePath(rel);
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The content is written as PNG whatever rel is called, and a gradient of w x h pixels
        // lets a test work out the size of the result.
        save_png(path.toStdString(), gradient(w, h), std::nullopt);
        return path.toStdString();
    }
    // body runs with $OUT the work folder; every argument is logged to args.txt.
    std::string program(const QString& exe_name, const QString& out_arg_after,
                        const std::string& body) {
        // A second program with the same name overwrites the first, which lets one fixture serve
        // several cases in a loop.
        const QString path = tmp.filePath("bin/" + exe_name);
        QDir().mkpath(tmp.filePath("bin"));
        std::ofstream f(path.toStdString());
        // The script first writes its arguments to args.txt, one per line and replacing the log of
        // an earlier run. It then walks through them, remembering the previous one: for "-i in -o
        // dir --scale 4" with out_arg_after "-o", OUT becomes "dir" when prev is "-o". The body
        // comes last, so the arguments are logged even when the body exits with an error.
        f << "#!/bin/sh\n"
          << "printf '%s\\n' \"$@\" > '" << tmp.filePath("args.txt").toStdString() << "'\n"
          << "OUT=''; prev=''\n"
          << "for a in \"$@\"; do [ \"$prev\" = '" << out_arg_after.toStdString()
          << "' ] && OUT=\"$a\"; prev=\"$a\"; done\n"
          << body << "\n";
        // Closing flushes the script to disk and drops the write handle; Linux refuses to execute
        // a file that is still open for writing.
        f.close();
        // A newly written file has no execute permission, and without it the job could not start
        // the script.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        return path.toStdString();
    }
    // The two wrappers differ in the flag that comes before the work folder, matching the
    // arguments the job passes to each engine.
    std::string photo_ai(const std::string& body) { return program("tpai.exe", "--output", body); }
    std::string gigapixel(const std::string& body) { return program("gigapixel.exe", "-o", body); }

    UpscaleJob job(const std::string& engine, const std::string& scale,
                   std::vector<std::pair<int, std::string>> items) {
        UpscaleJob j;
        j.items = std::move(items);
        j.engine = engine;
        j.scale = scale;
        j.upscale_dir = upscale_dir;
        j.model_path = tiny_model_path();
        // Reads j.items because the items parameter has already been moved from. Only the inputs
        // are entered as in use; a test that needs further paths to be taken adds them itself.
        for (const auto& it : j.items) j.paths_in_use.push_back(it.second);
        return j;
    }
    QStringList upscale_entries() const {
        // Lists folders as well as files, so a work folder that was not removed makes the
        // comparisons fail.
        return QDir(QString::fromStdString(upscale_dir)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
    std::string out(const QString& name) const {
        return QDir(QString::fromStdString(upscale_dir)).filePath(name).toStdString();
    }
};

}  // namespace

TEST(UpscalePanel, EnginesAndTopazHint) {
    struct Case {
        bool photo, giga;
        std::vector<std::string> engines;
        const char* hint;
        // The text is compared even where the hint is hidden: with both programs present
        // topaz_status_text still returns the Gigapixel sentence, and topaz_hint_visible alone
        // decides that it is not shown.
        bool hint_shown;
    } cases[] = {
        {false, false, {"Real-ESRGAN"}, "ℹ Using bundled Real-ESRGAN (Topaz not detected)", true},
        {false, true, {"Real-ESRGAN", "Topaz Gigapixel AI"}, "ℹ Topaz Photo AI not detected", true},
        {true, false, {"Real-ESRGAN", "Topaz Photo AI"}, "ℹ Topaz Gigapixel AI not detected", true},
        {true, true, {"Real-ESRGAN", "Topaz Photo AI", "Topaz Gigapixel AI"}, "ℹ Topaz Gigapixel AI not detected", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(available_engines(c.photo, c.giga), c.engines);
        EXPECT_EQ(topaz_status_text(c.photo, c.giga), c.hint);
        EXPECT_EQ(topaz_hint_visible(c.photo, c.giga), c.hint_shown);
    }
}

// The expected DPI is 300 times the smaller of width and height coverage, times the scale, cut to
// a whole number. A 600 x 800 photo on 3000 x 3000 covers 0.2, so 4× gives 240. 1240 of 2480
// pixels is exactly 0.5 and 2× is enough for 300; one pixel less needs 4×, and 599.5 is shown as
// 599.
TEST(UpscalePanel, ScaleRecommendationWorkedExamples) {
    using Action = ScaleRecommendation::Action;
    const auto square = _full_page(3000, 3000);
    const auto a4_grid = _2x2_grid(2480, 3508);
    const auto a4_full = _full_page(2480, 3508);
    struct Case {
        std::vector<std::pair<int, int>> sizes;
        // No sizes gives Clear, while sizes without any cells gives Keep: the first empties the
        // label, the second has nothing to measure the photos against.
        std::vector<CellRect> cells;
        Action action;
        const char* text;
        const char* recommended;
    } cases[] = {
        {{{600, 800}}, square, Action::Recommend, "Recommended: 4× → ~240 DPI", "4×"},
        {{{900, 999}}, a4_grid, Action::Recommend, "Recommended: 2× → ~344 DPI", "2×"},
        {{{1240, 1754}}, a4_full, Action::Recommend, "Recommended: 2× → ~300 DPI", "2×"},
        {{{1239, 1754}}, a4_full, Action::Recommend, "Recommended: 4× → ~599 DPI", "4×"},
        {{{2480, 3508}}, a4_full, Action::HighEnough, "✓ Images are high enough res", ""},
        // The worst photo decides, whichever cell it sits in.
        {{{5000, 5000}, {600, 800}}, square, Action::Recommend, "Recommended: 4× → ~240 DPI", "4×"},
        {{}, square, Action::Clear, "", ""},
        {{{600, 800}}, {}, Action::Keep, "", ""},
    };
    for (const auto& c : cases) {
        const ScaleRecommendation r = scale_recommendation(c.sizes, c.cells);
        EXPECT_EQ(r.action, c.action) << c.text;
        EXPECT_EQ(r.label_text, c.text);
        EXPECT_EQ(r.recommended, c.recommended) << c.text;
    }
    // The colour is checked apart from the table, once for a label that recommends a scale and
    // once for one that says the photos are good enough.
    EXPECT_EQ(scale_recommendation({{600, 800}}, square).label_color, "#ffaa00");
    EXPECT_EQ(scale_recommendation({{3000, 3000}}, square).label_color, "#66cc66");
}

// The last dot splits the name, so "photo.final.JPG" keeps "photo.final" as its stem and the
// extension keeps its case. A dot that starts the name does not begin an extension.
TEST(UpscaleNames, StemsAndExtensionsSplitLikeFileNames) {
    EXPECT_EQ(file_stem("/a/b/photo.final.JPG"), "photo.final");
    EXPECT_EQ(file_extension("photo.final.JPG"), ".JPG");
    EXPECT_EQ(file_extension(".profile"), "");
    EXPECT_EQ(file_extension("noext"), "");
    EXPECT_EQ(file_stem("/x/.hidden"), ".hidden");
}

TEST(UpscaleJobTopaz, PhotoAiArgumentsJpegResavedAtQuality95) {
    TopazFixture fx;
    // The stem of this name is "photo.jpg", so the work folder's name looks like a file with an
    // extension, and the result is named photo.jpg_2x_upscaled.jpg.
    const std::string input = fx.photo("in/photo.jpg.png");
    const std::string fixture = fx.tmp.filePath("made.jpg").toStdString();
    // Quality 40 gives a much coarser quantisation than 95: with libjpeg's standard table the DC
    // step is 20 instead of 2. The value 2 checked further down therefore shows that the result
    // was encoded again and not just copied.
    save_jpeg(fixture, gradient(20, 10), 40, std::nullopt);
    const std::string exe = fx.photo_ai("cp '" + fixture + "' \"$OUT/result.jpg\"");

    UpscaleJob job = fx.job("Topaz Photo AI", "2", {{3, input}});
    job.topaz_photo_ai_path = exe;
    Recorder ui;
    std::shared_ptr<TileRunner> session;
    // On a plain thread without an event loop, as the application runs it.
    std::thread worker([&] { _run_upscale(job, session, ui); });
    // The recorder may be read only after the join, since the worker writes to it without a lock.
    worker.join();

    // The streamed text is evaluated only when the assertion fails, and then boxes has a first
    // element, so indexing it here is valid.
    ASSERT_TRUE(ui.boxes.empty()) << ui.boxes[0].second;
    ASSERT_EQ(ui.done.size(), 1u);
    EXPECT_EQ(ui.done[0].first, 3);
    // No scale goes to Photo AI, but the chosen one is in the name.
    EXPECT_EQ(ui.done[0].second, fx.out("photo.jpg_2x_upscaled.jpg"));
    // The same path appears in the logged arguments and is gone from the listing that follows,
    // which shows that the job removes its work folder.
    const std::string work = fx.out("_tpai_tmp_photo.jpg");
    EXPECT_EQ(read_lines(fx.tmp.filePath("args.txt")),
              (std::vector<std::string>{input, "--output", work}));
    EXPECT_EQ(fx.upscale_entries(), QStringList{"photo.jpg_2x_upscaled.jpg"});
    const QString out = QString::fromStdString(ui.done[0].second);
    EXPECT_EQ(jpeg_dc_quant(out), 2);
    const QImage q(out);
    EXPECT_EQ(q.width(), 20);
    // Qt stores dots per metre as a whole number; times 0.0254 metres per inch gives DPI. 300 DPI
    // becomes 11811, which converts back to slightly less than 300, hence the tolerance.
    EXPECT_NEAR(q.dotsPerMeterX() * 0.0254, 300.0, 0.5);
    EXPECT_EQ(ui.progress_texts, std::vector<std::string>{"Processing 1/1: photo.jpg.png…"});
    EXPECT_EQ(ui.completions, 1);
    EXPECT_FALSE(ui.called_after_completion);
}

TEST(UpscaleJobTopaz, GigapixelKeepsTheFirstOfTwoFilesAndItsUpperCaseExtension) {
    TopazFixture fx;
    const std::string input = fx.photo("in/shot.png");
    const std::string fixture = fx.tmp.filePath("made.png").toStdString();
    save_png(fixture, gradient(12, 9), std::nullopt);
    // Both files hold the same picture, but their extensions differ in case. The .PNG in the
    // expected name thus tells which of the two was taken and that its extension was kept as it
    // was.
    const std::string exe = fx.gigapixel("cp '" + fixture + "' \"$OUT/a_result.PNG\"\n"
                                         "cp '" + fixture + "' \"$OUT/b_other.png\"");

    UpscaleJob job = fx.job("Topaz Gigapixel AI", "4", {{0, input}});
    job.topaz_gigapixel_path = exe;
    Recorder ui;
    std::shared_ptr<TileRunner> session;
    _run_upscale(job, session, ui);

    ASSERT_EQ(ui.done.size(), 1u);
    EXPECT_EQ(ui.done[0].second, fx.out("shot_4x_upscaled.PNG"));
    EXPECT_EQ(read_lines(fx.tmp.filePath("args.txt")),
              (std::vector<std::string>{"-i", input, "-o", fx.out("_gpx_tmp_shot"), "--scale", "4"}));
    EXPECT_EQ(fx.upscale_entries(), QStringList{"shot_4x_upscaled.PNG"});
    QFile f(QString::fromStdString(ui.done[0].second));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Checks the signature in the file itself, because the extension alone says nothing about the
    // format that was written.
    EXPECT_TRUE(f.read(8).startsWith("\x89PNG"));
    f.close();
    EXPECT_NEAR(QImage(f.fileName()).dotsPerMeterX() * 0.0254, 300.0, 0.5);
}

TEST(UpscaleJobTopaz, TiffAndWebpResultsStayInTheirFormat) {
    // produced is the file the script leaves, name the one expected in the upscale folder and
    // magic the first bytes of its format. The two TIFF cases differ only in spelling, so .tif and
    // .TIFF must both be recognised and carried over unchanged.
    const struct Case {
        const char* produced;
        const char* format;
        const char* name;
        const char* magic;
        bool has_dpi;
    } cases[] = {
        {"r.tif", "TIFF", "p_2x_upscaled.tif", "II*", true},
        {"r.TIFF", "TIFF", "p_2x_upscaled.TIFF", "II*", true},
        {"r.webp", "WEBP", "p_2x_upscaled.webp", "RIFF", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.produced);
        // A new fixture for each case keeps the results of earlier formats out of the final folder
        // listing.
        TopazFixture fx;
        const std::string input = fx.photo("in/p.png");
        // What the program leaves: that format at 72 dpi, written without libvips, whose
        // worker threads must not be up when the fake program starts (see scripts/test.sh).
        QImage made(20, 10, QImage::Format_RGB888);
        for (int y = 0; y < made.height(); ++y)
            for (int x = 0; x < made.width(); ++x) made.setPixel(x, y, qRgb(x * 7, y * 5, x * y));
        // 2835 dots per metre is about 72 DPI. Starting from a value other than 300 makes the
        // later resolution check prove that the job sets it.
        made.setDotsPerMeterX(2835);
        made.setDotsPerMeterY(2835);
        const QString fixture = fx.tmp.filePath(QString("made") + c.produced);
        ASSERT_TRUE(made.save(fixture, c.format, 100));  // 100: lossless WebP
        UpscaleJob job = fx.job("Topaz Photo AI", "2", {{0, input}});
        job.topaz_photo_ai_path = fx.photo_ai("cp '" + fixture.toStdString() + "' \"$OUT/" + c.produced + "\"");
        Recorder ui;
        std::shared_ptr<TileRunner> session;
        _run_upscale(job, session, ui);

        ASSERT_TRUE(ui.boxes.empty()) << ui.boxes[0].second;
        ASSERT_EQ(ui.done.size(), 1u);
        EXPECT_EQ(ui.done[0].second, fx.out(c.name));
        QFile f(QString::fromStdString(ui.done[0].second));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.read(4).startsWith(c.magic));
        f.close();
        const QImage result(f.fileName());
        // Tagged sRGB, as every file the program writes; the pixels as the program made them.
        EXPECT_EQ(result.colorSpace().primaries(), QColorSpace::Primaries::SRgb);
        // The saved result may load in another pixel format, so it is brought to that of the
        // source image first. setColorSpace only changes the label and converts no values, which
        // leaves the comparison to the pixels.
        QImage pixels = result.convertToFormat(QImage::Format_RGB888);
        pixels.setColorSpace(made.colorSpace());
        EXPECT_EQ(pixels, made);
        // The resolution is compared only for TIFF; the WebP case has no such expectation.
        if (c.has_dpi) {
            EXPECT_NEAR(result.dotsPerMeterX() * 0.0254, 300.0, 0.5);
        }
        EXPECT_EQ(fx.upscale_entries(), QStringList{c.name});
    }
}

TEST(UpscaleJobTopaz, AResultBesideAnEarlierFileOfTheSameNameKeepsBoth) {
    TopazFixture fx;
    const std::string input = fx.photo("in/shot.png");
    // The three pictures have different sizes, 1 x 1, 2 x 1 and 12 x 9, so the checks at the end
    // can tell whether an earlier file was overwritten. With the plain name and _2 taken, the new
    // result must become _3.
    save_png(fx.out("shot_4x_upscaled.png"), gradient(1, 1), std::nullopt);
    save_png(fx.out("shot_4x_upscaled_2.png"), gradient(2, 1), std::nullopt);
    const std::string fixture = fx.tmp.filePath("made.png").toStdString();
    save_png(fixture, gradient(12, 9), std::nullopt);
    UpscaleJob job = fx.job("Topaz Gigapixel AI", "4", {{0, input}});
    job.topaz_gigapixel_path = fx.gigapixel("cp '" + fixture + "' \"$OUT/out.png\"");
    Recorder ui;
    std::shared_ptr<TileRunner> session;
    _run_upscale(job, session, ui);

    ASSERT_EQ(ui.done.size(), 1u);
    EXPECT_EQ(ui.done[0].second, fx.out("shot_4x_upscaled_3.png"));
    EXPECT_EQ(QImage(QString::fromStdString(fx.out("shot_4x_upscaled.png"))).size(), QSize(1, 1));
    EXPECT_EQ(QImage(QString::fromStdString(fx.out("shot_4x_upscaled_2.png"))).size(), QSize(2, 1));
    EXPECT_EQ(QImage(QString::fromStdString(ui.done[0].second)).size(), QSize(12, 9));
}

TEST(UpscaleJobTopaz, FailuresAreReportedAndTheJobGoesOn) {
    TopazFixture fx;
    const std::string bad = fx.photo("in/bad.png");
    const std::string good = fx.photo("in/good.png");
    const std::string fixture = fx.tmp.filePath("made.png").toStdString();
    save_png(fixture, gradient(4, 4), std::nullopt);
    // Fails for "bad" with long error output holding an invalid byte, succeeds otherwise.
    std::string long_text(230, 'x');
    // For Photo AI the first argument is the input path, which the case pattern uses to fail for
    // one photo and not the other. The shell's printf turns \377 into the byte 0xFF, which is not
    // valid UTF-8.
    const std::string exe = fx.photo_ai(
        "case \"$1\" in *bad*) printf '\\377%s' '" + long_text + "' >&2; exit 2;; esac\n"
        "cp '" + fixture + "' \"$OUT/r.png\"");
    UpscaleJob job = fx.job("Topaz Photo AI", "4", {{0, bad}, {1, good}});
    job.topaz_photo_ai_path = exe;
    Recorder ui;
    std::shared_ptr<TileRunner> session;
    _run_upscale(job, session, ui);

    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].first, "Upscale failed");
    // The script writes one bad byte and 230 letters. The bad byte becomes the replacement
    // character, and the text is cut to 200 characters: that one plus 199 letters.
    EXPECT_EQ(ui.boxes[0].second, "bad.png:\n\xef\xbf\xbd" + std::string(199, 'x'));
    ASSERT_EQ(ui.done.size(), 1u);
    // The first number is the position given with the item, here 1 for the second photo, so the
    // failure before it does not shift it.
    EXPECT_EQ(ui.done[0], std::make_pair(1, fx.out("good_4x_upscaled.png")));
    EXPECT_EQ(ui.progress_texts, (std::vector<std::string>{"Processing 1/2: bad.png…", "Processing 2/2: good.png…"}));
    EXPECT_EQ(fx.upscale_entries(), QStringList{"good_4x_upscaled.png"});
    EXPECT_EQ(ui.completions, 1);
}

// A program that ran and ended with a non-zero status is titled "Upscale failed"; no output, a
// missing program and an unknown engine are titled "Upscale error". In all five cases the job
// completes once, reports no result and leaves the upscale folder empty.
TEST(UpscaleJobTopaz, SilentExitNoOutputMissingProgramAndUnknownEngine) {
    TopazFixture fx;
    const std::string input = fx.photo("in/p.png");
    struct Case {
        std::string engine;
        std::string body;  // empty: the program does not exist
        std::string title;
        // Empty where the message depends on the temporary folder; those two cases are checked
        // separately inside the loop.
        std::string text;
    } cases[] = {
        {"Topaz Gigapixel AI", "exit 3", "Upscale failed", ""},
        {"Topaz Photo AI", "exit 0", "Upscale error", "p.png:\nTopaz Photo AI produced no output file"},
        {"Topaz Gigapixel AI", "echo done", "Upscale error", "p.png:\nTopaz Gigapixel AI produced no output file"},
        {"Topaz Photo AI", "", "Upscale error", ""},
        {"Foo", "exit 0", "Upscale error", "p.png:\nUnknown upscale engine: 'Foo'"},
    };
    for (const auto& c : cases) {
        UpscaleJob job = fx.job(c.engine, "2", {{0, input}});
        std::string exe = c.body.empty() ? fx.tmp.filePath("nowhere/tpai.exe").toStdString()
                          : c.engine == "Topaz Photo AI" ? fx.photo_ai(c.body)
                                                         : fx.gigapixel(c.body);
        // Both paths get the same program, so the engine name alone decides which command line is
        // built.
        job.topaz_photo_ai_path = job.topaz_gigapixel_path = exe;
        Recorder ui;
        std::shared_ptr<TileRunner> session;
        _run_upscale(job, session, ui);
        ASSERT_EQ(ui.boxes.size(), 1u) << c.engine << " " << c.body;
        EXPECT_EQ(ui.boxes[0].first, c.title) << c.body;
        if (!c.text.empty()) {
            EXPECT_EQ(ui.boxes[0].second, c.text);
        }
        if (c.body == "exit 3") {
            // The script printed nothing to its error output, so the message falls back to the
            // full command and its exit status, quoted like a Python list.
            EXPECT_EQ(ui.boxes[0].second,
                      "p.png:\nCommand ['" + exe + "', '-i', '" + input + "', '-o', '" +
                          fx.out("_gpx_tmp_p") + "', '--scale', '2'] returned non-zero exit status 3.");
        }
        if (c.body.empty()) {
            // The system's own words for a program that cannot be started, and its path.
            EXPECT_NE(ui.boxes[0].second.find("No such file or directory"), std::string::npos);
            EXPECT_NE(ui.boxes[0].second.find(exe), std::string::npos);
        }
        EXPECT_TRUE(ui.done.empty());
        EXPECT_EQ(ui.completions, 1);
        EXPECT_TRUE(fx.upscale_entries().isEmpty()) << fx.upscale_entries().join(",").toStdString();
    }
}

TEST(UpscaleJobRealEsrgan, MissingModelStillCompletes) {
    TopazFixture fx;
    UpscaleJob job = fx.job("Real-ESRGAN", "4", {{0, fx.photo("in/a.png")}});
    // A path below the temporary folder that was never created, so the model cannot be found. The
    // job then stops before its first progress text and leaves session empty, yet still calls
    // completed().
    job.model_path = fx.tmp.filePath("models/realesr-general-x4v3.onnx").toStdString();
    Recorder ui;
    std::shared_ptr<TileRunner> session;
    _run_upscale(job, session, ui);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].first, "Real-ESRGAN unavailable");
    EXPECT_EQ(ui.boxes[0].second, "Real-ESRGAN model not found at " + job.model_path +
                                      ". Reinstall the app or restore the models/ folder.");
    EXPECT_TRUE(ui.progress_texts.empty());
    EXPECT_TRUE(ui.done.empty());
    EXPECT_EQ(ui.completions, 1);
    EXPECT_FALSE(session);
}

TEST(UpscaleJobRealEsrgan, PhotosNamedAlikeKeepDistinctFiles) {
    TopazFixture fx;
    const std::string a = fx.photo("one/x.png", 5, 4);
    const std::string b = fx.photo("two/x.png", 6, 3);
    const std::string c = fx.photo("three/x.png", 2, 2);
    // A file of that name left by an earlier run is kept.
    save_png(fx.out("y_4x_upscaled.png"), gradient(1, 1), std::nullopt);
    const std::string d = fx.photo("four/y.png", 3, 3);

    // Position 2 is left out on purpose. The results must carry positions 0, 1 and 3, while the
    // progress texts count the items of this job, 1/3 to 3/3.
    UpscaleJob job = fx.job("Real-ESRGAN", "4", {{0, a}, {1, b}, {3, d}});
    // Photo 2 was upscaled earlier and uses the unnumbered name.
    job.paths_in_use.push_back(c);
    // This path is in use but no such file exists on disk, whereas y_4x_upscaled.png exists on
    // disk but is not in use. Either one is enough to make a name taken, so the x photos get _2
    // and _3 and the y photo gets _2.
    job.paths_in_use.push_back(fx.out("x_4x_upscaled.png"));
    Recorder ui;
    std::shared_ptr<TileRunner> session;
    _run_upscale(job, session, ui);

    ASSERT_TRUE(ui.boxes.empty()) << ui.boxes[0].second;
    ASSERT_EQ(ui.done.size(), 3u);
    EXPECT_EQ(ui.done[0], std::make_pair(0, fx.out("x_4x_upscaled_2.png")));
    EXPECT_EQ(ui.done[1], std::make_pair(1, fx.out("x_4x_upscaled_3.png")));
    EXPECT_EQ(ui.done[2], std::make_pair(3, fx.out("y_4x_upscaled_2.png")));
    EXPECT_EQ(QImage(QString::fromStdString(fx.out("y_4x_upscaled.png"))).size(), QSize(1, 1));
    // Four times the source size each: 5 x 4 gives 20 x 16, 6 x 3 gives 24 x 12 and 3 x 3 gives 12
    // x 12. This also shows that the two photos named x.png were not mixed up.
    EXPECT_EQ(QImage(QString::fromStdString(ui.done[0].second)).size(), QSize(20, 16));
    EXPECT_EQ(QImage(QString::fromStdString(ui.done[1].second)).size(), QSize(24, 12));
    EXPECT_EQ(QImage(QString::fromStdString(ui.done[2].second)).size(), QSize(12, 12));
    EXPECT_EQ(ui.progress_texts,
              (std::vector<std::string>{"Processing 1/3: x.png…", "Processing 1/3: x.png… tile 1/1",
                                        "Processing 2/3: x.png…", "Processing 2/3: x.png… tile 1/1",
                                        "Processing 3/3: y.png…", "Processing 3/3: y.png… tile 1/1"}));
    // The session was made once and stays for the next job.
    ASSERT_TRUE(session);
    EXPECT_EQ(ui.completions, 1);
}

TEST(UpscaleJobRealEsrgan, FailingPhotoIsSkipped) {
    TopazFixture fx;
    const std::string broken = fx.tmp.filePath("in/broken.png").toStdString();
    QDir().mkpath(fx.tmp.filePath("in"));
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // the job opens it.
    std::ofstream(broken) << "not an image";
    const std::string fine = fx.photo("in/fine.png", 3, 2);
    UpscaleJob job = fx.job("Real-ESRGAN", "2", {{0, broken}, {1, fine}});
    Recorder ui;
    std::shared_ptr<TileRunner> session;
    _run_upscale(job, session, ui);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].first, "Upscale error");
    // rfind with start 0 can match only at the beginning, so this tests for the prefix. The rest
    // of the message comes from the image reader and is not fixed here.
    EXPECT_EQ(ui.boxes[0].second.rfind("broken.png:\n", 0), 0u);
    ASSERT_EQ(ui.done.size(), 1u);
    EXPECT_EQ(ui.done[0], std::make_pair(1, fx.out("fine_2x_upscaled.png")));
    EXPECT_EQ(QImage(QString::fromStdString(ui.done[0].second)).size(), QSize(6, 4));
}

TEST(UpscaleChoice, CoverageScaleAndLimit) {
    const std::vector<CellRect> cells = _2x2_grid(2480, 3508);  // four cells of 1225 x 1739
    // Placed in cell 3 and cell 0: the worse of the two counts; not placed: its own index.
    const std::vector<ImageRef> placed{1, std::nullopt, std::nullopt, 1};
    EXPECT_NEAR(*photo_coverage(1, 1225, 1739, cells, placed), 1.0, 1e-9);
    // Photo 0 is not placed, so it is measured against cell 0: 612 of 1225 pixels wide is about
    // 0.4996, and the full height of 1739 does not raise it.
    EXPECT_NEAR(*photo_coverage(0, 612, 1739, cells, placed), 612.0 / 1225, 1e-9);
    EXPECT_NEAR(*photo_coverage(7, 245, 1739, cells, {}), 0.2, 1e-9);  // past the cells: the last
    // Without cells there is nothing to measure against, and the result is empty rather than a
    // number.
    EXPECT_FALSE(photo_coverage(0, 100, 100, {}, {}));

    // 0.5 is the boundary because doubling it gives exactly full coverage. Anything lower needs
    // 4×, which is also the answer for 0.1, where even that does not reach 1.
    struct {
        double coverage;
        int scale;
    } need[] = {{0.9, 2}, {0.5, 2}, {0.4999, 4}, {0.1, 4}};
    for (const auto& c : need) EXPECT_EQ(needed_scale(c.coverage), c.scale) << c.coverage;

    // fits is the scale that remains after the limit of 300 million result pixels, and 0 means
    // that not even 2× is possible. 4331 x 4 = 17324 per side gives about 300.12 million, so 4×
    // drops to 2×; 8661 x 2 = 17322 gives about 300.05 million, so nothing is left.
    struct {
        int w, h, requested, fits;
    } limit[] = {
        {4400, 4300, 4, 2},   // 17600 x 17200 would pass 300 MP; 8800 x 8600 fits
        {4330, 4330, 4, 4},   // 299.97 MP
        {4331, 4331, 4, 2},
        {8660, 8660, 2, 2},
        {8661, 8661, 2, 0},
        {8661, 8661, 4, 0},
        {100, 100, 2, 2},     // never raised
    };
    for (const auto& c : limit)
        EXPECT_EQ(scale_within_limit(c.w, c.h, c.requested), c.fits) << c.w << " x " << c.h << " at " << c.requested;

    // Below a minute the time is rounded to tens with 10 as the least, so 3 seconds does not read
    // as 0. Over a minute the odd seconds are dropped: 730 seconds reads as 12 min.
    EXPECT_EQ(remaining_time_text(3), "about 10 s left");
    EXPECT_EQ(remaining_time_text(44), "about 40 s left");
    EXPECT_EQ(remaining_time_text(12 * 60 + 10), "about 12 min left");
    EXPECT_EQ(remaining_time_text(65 * 60), "about 1 h 5 min left");
}

TEST(UpscaleChoice, RecommendationFollowsWhatIsLeftToDo) {
    using Action = ScaleRecommendation::Action;
    struct {
        std::vector<std::optional<double>> coverages;
        // Runs parallel to coverages. Photos already upscaled do not count towards the scale: with
        // 0.6 left and 0.3 done, 0.6 decides, giving 2× and 0.6 x 2 x 300 = 360 DPI. They still
        // affect the wording, since "Every low-res photo is upscaled" appears only where a
        // finished photo was below 1.0.
        std::vector<bool> upscaled;
        Action action;
        const char* text;
    } cases[] = {
        {{0.2, 1.5}, {false, false}, Action::Recommend, "Recommended: 4× → ~240 DPI"},
        // After the run: the photo below 300 dpi is done, nothing stale is suggested.
        {{0.8, 1.5}, {true, false}, Action::HighEnough, "✓ Every low-res photo is upscaled"},
        {{1.0, 1.5}, {true, false}, Action::HighEnough, "✓ Images are high enough res"},
        {{0.6, 0.3}, {false, true}, Action::Recommend, "Recommended: 2× → ~360 DPI"},
        {{}, {}, Action::Clear, ""},
        {{std::nullopt}, {false}, Action::Keep, ""},
    };
    for (const auto& c : cases) {
        const ScaleRecommendation r = placed_scale_recommendation(c.coverages, c.upscaled);
        EXPECT_EQ(r.action, c.action) << c.text;
        EXPECT_EQ(r.label_text, c.text);
    }
}

namespace {

// A photo the header declares as w x h; only the header is ever read before the limit
// check, so the file is small and quick to make.
std::string declared_photo(TopazFixture& fx, const QString& rel, int w, int h) {
    const std::string path = fx.tmp.filePath(rel).toStdString();
    QDir().mkpath(QFileInfo(fx.tmp.filePath(rel)).absolutePath());
    // Needs libvips to be running, so the caller must have called ensure_vips() first.
    vips::VImage::black(w, h, vips::VImage::option()->set("bands", 3))
        .cast(VIPS_FORMAT_UCHAR)
        .pngsave(path.c_str(), vips::VImage::option()->set("compression", 1));
    return path;
}

// Sets the job's stop flag once `at` tiles have run, as the Cancel button would.
struct CancellingRunner : TileRunner {
    // Not owned: it points at the job's own flag, so the job has to outlive the run.
    std::atomic<bool>* cancel;
    int at;
    std::atomic<int> runs{0};
    CancellingRunner(std::atomic<bool>* c, int a) : cancel(c), at(a) {}
    void run(int, const float* in, float* out) override {
        // Fills the whole output, three channels of 1024 x 1024 floats, so that the caller never
        // reads unset memory. The picture itself does not matter to the test.
        for (size_t i = 0; i < size_t(3) * 1024 * 1024; ++i) out[i] = in[0];
        // Compares for equality after counting, so the flag is set exactly once, during the tile
        // numbered at.
        if (++runs == at) *cancel = true;
    }
};

}  // namespace

TEST(UpscaleLimit, A4xRequestAboveTheLimitIsLoweredOrSkippedNeverDone) {
    TopazFixture fx;
    ensure_vips();
    const std::string lowered = declared_photo(fx, "in/big.png", 4400, 4300);
    // Doubled, this is 17400 x 17400 or about 302.8 million pixels, over the limit even at 2×. It
    // comes first in the job so that the test also shows the next photo is still processed.
    const std::string skipped = declared_photo(fx, "in/huge.png", 8700, 8700);
    // Gigapixel is told the scale: the fake writes a small file and logs its arguments.
    const std::string exe = fx.gigapixel("cp \"$2\" \"$OUT/result.png\"");
    UpscaleJob job = fx.job("Topaz Gigapixel AI", "4", {{0, skipped}, {1, lowered}});
    job.topaz_gigapixel_path = exe;
    struct Lines : Recorder {
        std::vector<std::string> lines;
        // Does not go through note(), so a summary line that came after completion would not be
        // flagged.
        void summary_line(const std::string& l) override { lines.push_back(l); }
    } ui;
    std::shared_ptr<TileRunner> session;
    _run_upscale(job, session, ui);

    ASSERT_EQ(ui.done.size(), 1u);
    EXPECT_EQ(ui.done[0], std::make_pair(1, fx.out("big_2x_upscaled.png")));
    const auto args = read_lines(fx.tmp.filePath("args.txt"));
    // Guards the index that follows. The arguments are -i, the input, -o, the folder, --scale and
    // the number, so the scale handed to the program is at index 5.
    ASSERT_GE(args.size(), 6u);
    EXPECT_EQ(args[5], "2");
    ASSERT_EQ(ui.lines.size(), 2u);
    // The lines follow the order of the items. The skipped photo gets no progress text, but it
    // still counts, which is why the other one is announced as 2/2.
    EXPECT_EQ(ui.lines[0], "⚠ huge.png: skipped — even 2× (17400 × 17400) would pass the 300 MP limit");
    EXPECT_EQ(ui.lines[1], "⚠ big.png: 2× instead of 4× — 4× (17600 × 17200) would pass the 300 MP limit");
    EXPECT_EQ(ui.progress_texts, std::vector<std::string>{"Processing 2/2: big.png…"});
    EXPECT_EQ(fx.upscale_entries(), QStringList{"big_2x_upscaled.png"});
}

TEST(UpscaleLimit, AResultThatCannotBeReadBackIsNeverApplied) {
    TopazFixture fx;
    const std::string photo = fx.photo("in/a.png");
    // A file that claims to be a PNG and is not: the re-save cannot read it either.
    const std::string exe = fx.photo_ai("printf 'not a picture' > \"$OUT/a.png\"");
    // The script ends with status 0 and leaves a file with the right extension, so only reading
    // the result back can reveal the problem.
    UpscaleJob job = fx.job("Topaz Photo AI", "2", {{0, photo}});
    job.topaz_photo_ai_path = exe;
    struct Lines : Recorder {
        std::vector<std::string> lines;
        void summary_line(const std::string& l) override { lines.push_back(l); }
    } ui;
    std::shared_ptr<TileRunner> session;
    _run_upscale(job, session, ui);
    EXPECT_TRUE(ui.done.empty());
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].first, "Upscale error");
    EXPECT_EQ(ui.boxes[0].second.rfind("a.png:\nthe result cannot be read back: ", 0), 0u) << ui.boxes[0].second;
    ASSERT_EQ(ui.lines.size(), 1u);
    EXPECT_EQ(ui.lines[0].rfind("✕ a.png: failed — the result cannot be read back: ", 0), 0u) << ui.lines[0];
    // The unreadable file must not stay behind under a final name, and the work folder has to be
    // gone as well.
    EXPECT_TRUE(fx.upscale_entries().isEmpty()) << fx.upscale_entries().join(",").toStdString();
    EXPECT_EQ(ui.completions, 1);
}

TEST(UpscaleCancel, StopsBetweenTilesKeepingFinishedPhotosAndNoPartialFile) {
    TopazFixture fx;
    const std::string first = fx.photo("in/first.png", 10, 10);     // one tile
    const std::string second = fx.photo("in/second.png", 900, 230);  // 5 x 2 tiles
    const std::string third = fx.photo("in/third.png", 10, 10);
    UpscaleJob job = fx.job("Real-ESRGAN", "4", {{0, first}, {1, second}, {2, third}});
    // Tile 1 is the first photo's; the cancel comes during the second photo's third tile.
    auto runner = std::make_shared<CancellingRunner>(job.cancel.get(), 4);
    // A session handed in already filled is used as it is, which is how the counting runner takes
    // the place of the real model. runner is kept as a second owner to read the count afterwards.
    std::shared_ptr<TileRunner> session = runner;
    struct Lines : Recorder {
        std::vector<std::string> lines;
        void summary_line(const std::string& l) override { lines.push_back(l); }
    } ui;
    _run_upscale(job, session, ui);
    ASSERT_EQ(ui.done.size(), 1u);
    EXPECT_EQ(ui.done[0], std::make_pair(0, fx.out("first_4x_upscaled.png")));
    // All tiles of the first two photos would make 1 + 10 = 11 runs. The bound is not exactly 4,
    // so a few more tiles may run after the flag is set.
    EXPECT_LT(runner->runs.load(), 11);  // the second photo's tiles did not all run
    EXPECT_EQ(fx.upscale_entries(), QStringList{"first_4x_upscaled.png"});
    // One line for the photo that was interrupted; the third one, which was never started, gets
    // none.
    ASSERT_EQ(ui.lines.size(), 1u);
    EXPECT_EQ(ui.lines[0], "Cancelled during second.png (nothing written for it)");
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(ui.completions, 1);
}

TEST(UpscaleCancel, EndsTheTopazProgramAndRemovesItsWorkFolder) {
    TopazFixture fx;
    const std::string photo = fx.photo("in/a.png");
    // Leaves a partial file first and then sleeps far longer than the test allows, so the run can
    // end in time only if the program is stopped.
    const std::string exe = fx.photo_ai("printf 'half' > \"$OUT/a.png\"; sleep 30");
    UpscaleJob job = fx.job("Topaz Photo AI", "2", {{0, photo}});
    job.topaz_photo_ai_path = exe;
    Recorder ui;
    std::shared_ptr<TileRunner> session;
    std::thread canceller([&] {
        // The pause gives the script time to start and write its partial file, so that there is
        // something to clean up.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        *job.cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    _run_upscale(job, session, ui);
    // The thread uses job by reference and has to end before job is destroyed; destroying a thread
    // that was not joined would also end the whole test program.
    canceller.join();
    // Well below the 30 seconds of sleep and well above the half second before the cancel, which
    // leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(ui.done.empty());
    // A cancelled program ends without regular success, but this must not be shown to the user as
    // an error.
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(fx.upscale_entries().isEmpty()) << fx.upscale_entries().join(",").toStdString();
}
