// The command-line renderer against the window: the same project must give the same
// poster, and every failure must be one line and a non-zero exit.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include "mockup/perspective.h"
#include "output/compositor.h"
#include "output/imaging.h"
#include "support/app_fixture.h"
#include "support/cli_run.h"
#include "support/test_paths.h"
#include "support/comma_locale.h"
#include "support/wait_until.h"

namespace tessory::test {

namespace {

// Colours that change across the photo, so that a framing off by a pixel shows.
QString make_pattern_photo(const QString& path, int w, int h, int seed) {
    // Three bytes a pixel, written through scanLine row by row because QImage pads rows to a
    // multiple of four bytes: a photo 90 pixels wide has 270 bytes of colour in a row of 272.
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar* line = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            line[3 * x] = static_cast<uchar>(x * 255 / w);
            line[3 * x + 1] = static_cast<uchar>(y * 255 / h);
            // Blue breaks up the smooth ramps of red and green with blocks 7 pixels wide and 5
            // high, and the seed makes photos differ. At x = 70, y = 10 with seed 3 it is (10 ^ 2)
            // * 3 = 24; larger products keep their low eight bits.
            line[3 * x + 2] = static_cast<uchar>(((x / 7) ^ (y / 5)) * seed);
        }
    }
    EXPECT_TRUE(img.save(path));
    return path;
}

}  // namespace

// Runs the command-line program on projects saved from a window that is really shown, since the
// poster test needs the previews that drawing the canvas leaves behind. A fatal failure in SetUp,
// such as an absent executable, keeps the test body from running.
class CliRenderTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(QFileInfo(cli_path()).isExecutable())
            << "build the tessory-cli target next to the tests: " << cli_path().toStdString();
        start_app();
        window->resize(1200, 900);
        window->show();
        // Lets the resize and show events be handled before a test draws on the canvas.
        QCoreApplication::processEvents();
    }

    QString save_project(const QString& name) {
        const QString file = tmp->path() + "/" + name;
        prompter.save_file_answers.push_back(file);
        app->_save_project();
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // stand in a function that returns a QString.
        EXPECT_TRUE(prompter.of("error").empty());
        EXPECT_TRUE(QFileInfo::exists(file));
        return file;
    }

    // Asserts a failing run: one line naming the problem, a non-zero exit, no output file.
    void expect_one_line_failure(const QStringList& args, const QString& out_png, const QString& needle) {
        // The output path must not exist before the call, or the last check says nothing about
        // this run. The error text is trimmed first, so its closing line break does not count as a
        // second line.
        const CliRun r = run_cli(args);
        EXPECT_NE(r.exit_code, 0) << args.join(' ').toStdString();
        const QString err = r.err.trimmed();
        EXPECT_TRUE(err.startsWith("tessory-cli: ")) << err.toStdString();
        EXPECT_FALSE(err.contains('\n')) << err.toStdString();
        EXPECT_TRUE(err.contains(needle)) << err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out_png));
    }
};

TEST_F(CliRenderTest, RendersTheProjectExactlyAsGeneratePosterWrites) {
    // Two photos larger than the preview, so that pans are scaled to the full photo.
    const QString a = make_pattern_photo(photos_dir() + "/a.jpg", 1700, 1100, 3);
    const QString b = make_pattern_photo(photos_dir() + "/b.png", 900, 1300, 5);
    const QString c = make_pattern_photo(photos_dir() + "/c.png", 1400, 1400, 7);
    const QString d = make_pattern_photo(photos_dir() + "/d.png", 500, 360, 11);
    load_photos({a, b, c, d});
    ASSERT_EQ(app->images.size(), 4u);

    // The buttons count from one cell, so index 3 asks for four. The layout is picked after that,
    // and the assertion below makes sure that four cells are there before the lists of four are
    // put in.
    app->_count_btns[3]->click();
    app->layout_var.assign("2 \u00d7 2");
    app->_on_layout_changed();
    ASSERT_EQ(app->_current_cells().size(), 4u);
    app->cell_assignments = {0, 1, 2, 3};
    app->cell_states = {CellState{2.0, 140.0, -60.0, "fill"}, CellState{1.0, 0.0, 0.0, "fit"},
                        CellState{1.5, -45.5, 80.25, "fill"}, CellState{3.0, 900.0, 900.0, "fill"}};
    app->_draw_canvas();
    // Clamping comes between two draws: the first fills the previews that the pan arithmetic uses,
    // the second shows the page with the clamped pans.
    for (int i = 0; i < 4; ++i) app->_clamp_pan(i);
    app->_draw_canvas();
    // The pan factor comes from the cached previews: the page must have been drawn.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(app->_preview_pil.count(i)) << "no preview of photo " << i;
    // Photo 0 is 1700 pixels wide and its preview 1200, so going from preview to full photo takes
    // a factor of about 1.42. With a preview as large as the photo the factor would be 1, and
    // leaving it out would go unnoticed.
    ASSERT_EQ(app->_preview_pil.at(0).width, 1200);
    // The pans must still be non-zero after clamping; at zero, a renderer that ignored them would
    // give the same pixels.
    ASSERT_NE(app->cell_states[0].pan_x, 0.0);
    ASSERT_NE(app->cell_states[2].pan_y, 0.0);

    app->_add_text_layer();
    app->text_entry->setText("Summer 2026");
    app->_on_text_entry_changed();
    // The text colour, a zone lying over the grid and the divider colour join the framings, so
    // that the comparison also covers what the project stores beside its cells.
    app->_text_layers[0].color = "#ffcc00";
    app->_custom_cells.push_back(PhotoZone{{0.3, 0.35, 0.4, 0.3}, 2, CellState{}});
    app->_divider_color = "#203040";
    app->_draw_canvas();

    const QString project = save_project("page.tsr");

    app->_generate();
    // _generate returns before the poster is done, so the error list and the file are looked at
    // only once _generating has fallen.
    ASSERT_TRUE(wait_until([this] { return !app->_generating; }));
    ASSERT_TRUE(prompter.of("error").empty()) << prompter.of("error")[0].text.toStdString();
    const QString poster = QString::fromStdString(POSTERS_DIR) + "/poster_Portrait_A4_1.png";
    ASSERT_TRUE(QFileInfo::exists(poster));

    const QString out = tmp->path() + "/cli.png";
    const CliRun r = run_cli({"render", project, out});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();

    // The same document loaded into a fresh window generates the same poster again.
    delete window;
    // Cleared right after the delete, so that no dangling pointer is left while start_app builds
    // the next window. The prompter stays in use across both windows, so its answer for the load
    // is queued just before the call.
    window = nullptr;
    start_app();
    prompter.open_file_answers.push_back(project);
    app->_load_project();
    ASSERT_TRUE(prompter.of("warning").empty());
    app->_generate();
    ASSERT_TRUE(wait_until([this] { return !app->_generating; }));
    ASSERT_TRUE(prompter.of("error").empty()) << prompter.of("error")[0].text.toStdString();
    const QString reloaded = QString::fromStdString(POSTERS_DIR) + "/poster_Portrait_A4_2.png";

    const RgbImage from_cli = decode_rgb(out.toStdString());
    // A4 at 300 dpi: 210 / 25.4 * 300 = 2480.3 and 297 / 25.4 * 300 = 3507.9, rounded to 2480 x
    // 3508.
    ASSERT_EQ(from_cli.width, 2480);
    ASSERT_EQ(from_cli.height, 3508);
    for (const QString& file : {poster, reloaded}) {
        const RgbImage from_app = decode_rgb(file.toStdString());
        ASSERT_EQ(from_app.width, from_cli.width);
        ASSERT_EQ(from_app.height, from_cli.height);
        size_t differing = 0;
        // Both images are read by one index, which the two size assertions before it make valid.
        // Counting the channel values that differ tells a failure of a few pixels from a wholly
        // different page, where comparing the vectors would give just yes or no.
        for (size_t i = 0; i < from_app.pixels.size(); ++i) differing += from_app.pixels[i] != from_cli.pixels[i];
        EXPECT_EQ(differing, 0u) << file.toStdString();
    }

    for (const QString& file : {poster, reloaded, out}) {
        const QImage q(file);
        // 300 dots per inch are 300 / 0.0254 = 11811.02 dots per metre, kept as a whole number.
        // The pixel comparison above says nothing about this, so the three files are opened again.
        EXPECT_EQ(q.dotsPerMeterX(), 11811) << file.toStdString();  // 300 dpi
        EXPECT_EQ(q.dotsPerMeterY(), 11811) << file.toStdString();
    }
}

TEST_F(CliRenderTest, MockupCornersReadAlikeUnderAUserLocaleWithADecimalComma) {
    load_photos({make_photo("a.png", 60, 80)});
    app->cell_assignments = {0};
    const QString project = save_project("one.tsr");
    const QString frame = make_photo("frame.png", 120, 90);
    // Four x,y pairs as fractions of the frame photo, going round from the top left. On this 120 x
    // 90 frame the first pair is the point (24, 13.5).
    const QString corners = "0.2,0.15 0.8,0.12 0.82,0.88 0.18,0.85";
    const QString plain = tmp->path() + "/plain.png", comma = tmp->path() + "/comma.png";
    const CliRun r = run_cli({"mockup", project, frame, corners, plain});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();

    const CommaDecimalLocale locale(false);
    if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma could be built with localedef";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LOCPATH", locale.locpath());
    env.insert("LC_NUMERIC", CommaDecimalLocale::kName);
    // LC_ALL outranks LC_NUMERIC, so a value inherited from the user's environment would hide the
    // comma locale and the run would prove nothing. LOCPATH is where the C library looks for the
    // locale built here.
    env.remove("LC_ALL");
    const CliRun c = run_cli({"mockup", project, frame, corners, comma}, env);
    ASSERT_EQ(c.exit_code, 0) << c.err.toStdString();
    EXPECT_EQ(decode_rgb(comma.toStdString()).pixels, decode_rgb(plain.toStdString()).pixels);
    // Commas stay the separator of a pair, not a decimal mark.
    expect_one_line_failure({"mockup", project, frame, "0,2,0.15 0.8,0.12 0.82,0.88 0.18,0.85", comma + "x"},
                            comma + "x", "is not a pair of numbers");
}

TEST_F(CliRenderTest, MockupShadingAndTheOutputFormatFollowTheOptions) {
    load_photos({make_pattern_photo(photos_dir() + "/p.png", 90, 120, 3)});
    app->cell_assignments = {0};
    const QString project = save_project("one.tsr");
    const QString frame = make_photo("frame.png", 120, 90, "#777777");
    const QString corners = "0.2,0.15 0.8,0.12 0.82,0.88 0.18,0.85";
    const QString off = tmp->path() + "/off.png", on = tmp->path() + "/on.png", jpeg = tmp->path() + "/on.JPG";
    ASSERT_EQ(run_cli({"mockup", project, frame, corners, off, "--shading", "off"}).exit_code, 0);
    // Here the option stands before the positional arguments, in the run above after them; both
    // orders must be accepted.
    ASSERT_EQ(run_cli({"mockup", "--shading", "on", project, frame, corners, on}).exit_code, 0);
    // No --shading this time, and an extension in capitals: the run covers the default and the
    // reading of the extension together.
    const CliRun j = run_cli({"mockup", project, frame, corners, jpeg});
    ASSERT_EQ(j.exit_code, 0) << j.err.toStdString();

    // off: the plain warp of the page the window composes
    const RgbImage plain = render_mockup_onto(_compose_poster_image(app->_page_description()),
                                              decode_rgb(frame.toStdString()),
                                              {{0.2, 0.15}, {0.8, 0.12}, {0.82, 0.88}, {0.18, 0.85}}, false);
    // With shading off the program must match the window's own composition exactly, which makes
    // this image the reference for the shaded one below.
    EXPECT_EQ(decode_rgb(off.toStdString()).pixels, plain.pixels);
    // on is the default, and changes the insert only
    const RgbImage shaded = decode_rgb(on.toStdString());
    ASSERT_EQ(shaded.width, 120);
    size_t inside = 0, outside = 0;
    // The corner fractions times 120 and 90: 0.82 * 120 = 98.4 and 0.88 * 90 = 79.2 for the third
    // corner.
    const std::vector<PointD> poly = {{24, 13.5}, {96, 10.8}, {98.4, 79.2}, {21.6, 76.5}};
    const auto mask = polygon_mask(120, 90, poly);
    // The mask has one entry for a pixel and the image three values, hence i / 3: value 100
    // belongs to pixel 33. A changed value is counted by the side of the outline it lies on.
    for (size_t i = 0; i < shaded.pixels.size(); ++i)
        if (shaded.pixels[i] != plain.pixels[i]) ++(mask[i / 3] ? inside : outside);
    // Without this lower bound the test would also pass if shading did nothing at all.
    EXPECT_GT(inside, 100u);
    EXPECT_EQ(outside, 0u);
    QFile jf(jpeg);
    ASSERT_TRUE(jf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(jf.readAll().startsWith("\xff\xd8\xff"));
    EXPECT_EQ(decode_rgb(jpeg.toStdString()).width, 120);

    // other extensions and option values are bad usage, and nothing is written
    for (const QStringList& bad : {QStringList{"mockup", project, frame, corners, tmp->path() + "/out.tif"},
                                   QStringList{"mockup", project, frame, corners, tmp->path() + "/out"},
                                   QStringList{"mockup", project, frame, corners, tmp->path() + "/x.png", "--shading", "maybe"},
                                   QStringList{"mockup", project, frame, corners, tmp->path() + "/y.png", "--shading"}}) {
        const CliRun r = run_cli(bad);
        EXPECT_EQ(r.exit_code, 2) << bad.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("--help")) << r.err.toStdString();
        // Counted on the untrimmed text, so the message has to end in a line break and hold no
        // other.
        EXPECT_EQ(r.err.count('\n'), 1);
    }
    for (const char* f : {"/out.tif", "/out", "/x.png", "/y.png"}) EXPECT_FALSE(QFileInfo::exists(tmp->path() + f)) << f;
}

TEST_F(CliRenderTest, FailuresAreOneLineAndANonZeroExit) {
    const QString out = tmp->path() + "/never.png";

    const QString broken = tmp->path() + "/broken.tsr";
    {
        // The inner block closes the file, which puts the cut-off JSON on disk before the program
        // reads it.
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ \"images\": [ ");
    }
    expect_one_line_failure({"render", broken, out}, out, "Load failed");

    const QString a = make_photo("a.png", 40, 30), b = make_photo("b.png", 30, 40);
    load_photos({a, b});
    app->_count_btns[1]->click();
    app->cell_assignments = {0, std::nullopt};
    const QString empty_cell = save_project("empty_cell.tsr");
    // Messages count cells from one: the empty entry at index 1 is "Cell 2".
    expect_one_line_failure({"render", empty_cell, out}, out, "Cell 2");

    app->cell_assignments = {0, 1};
    const QString missing = save_project("missing.tsr");
    // Removed after the save, so the project is well formed and fails over the photo it names, not
    // over its own text.
    ASSERT_TRUE(QFile::remove(b));
    expect_one_line_failure({"render", missing, out}, out, "b.png");

    expect_one_line_failure({"render", tmp->path() + "/nowhere.tsr", out}, out,
                            "Load failed: " + tmp->path() + "/nowhere.tsr: ");
    // OUT is left off the command line here; the helper still gets a path, to check that nothing
    // appears there.
    expect_one_line_failure({"render", missing}, out, "--help");  // bad usage

    // Asked-for help is a success and goes to standard output, while the refusals are read from
    // standard error.
    const CliRun help = run_cli({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.out.contains("tessory-cli render PROJECT.tsr OUT [--bleed MM] [--crop-marks] [--quality Q]"))
        << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("tessory-cli mockup PROJECT.tsr FRAME_PHOTO"));
    EXPECT_TRUE(help.out.contains("tessory-cli upscale PHOTO --scale 2|4"));
}

TEST_F(CliRenderTest, RenderPicksTheFormatByExtensionAndRefusesOthers) {
    load_photos({make_pattern_photo(photos_dir() + "/a.png", 400, 300, 3)});
    app->cell_assignments = {0};
    const QString project = save_project("one.tsr");

    // Refused before anything is composed: exit 2, one line, no file.
    struct Refusal {
        QStringList extra;
        QString out, needle;
    };
    // The bleed is tried on both sides of its range and with a unit attached. The quality is tried
    // once above its range and once with a valid 80 for a format that has no such setting.
    const Refusal refusals[] = {
        {{}, "page.bmp", "the extension must be .png, .jpg, .jpeg, .tif, .tiff or .pdf"},
        {{}, "page", "the extension must be"},
        {{"--bleed", "12"}, "page.pdf", "The bleed must be between 0 and 10 mm."},
        {{"--bleed", "-1"}, "page.pdf", "The bleed must be between 0 and 10 mm."},
        {{"--bleed", "3mm"}, "page.pdf", "--bleed needs a number"},
        {{"--quality", "101"}, "page.jpg", "--quality must be a whole number from 1 to 100."},
        {{"--quality", "80"}, "page.tif", "--quality applies to JPEG output only."},
    };
    for (const Refusal& r : refusals) {
        const QString out = tmp->path() + "/" + r.out;
        // The extra arguments follow OUT as separate words, so the "-1" must be taken as the value
        // of --bleed and not as an option of its own.
        const CliRun run = run_cli(QStringList{"render", project, out} + r.extra);
        EXPECT_EQ(run.exit_code, 2) << r.out.toStdString();
        EXPECT_TRUE(run.err.contains(r.needle)) << run.err.toStdString();
        EXPECT_FALSE(run.err.trimmed().contains('\n')) << run.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
    }

    // Each extension its own format, whatever the case of its letters.
    struct Written {
        QString name;
        QByteArray magic;
    };
    // The TIFF mark is given with its length because it ends in a zero byte; built from the bare
    // literal it would stop after three characters.
    for (const Written& w : {Written{"p.PDF", "%PDF-"}, Written{"p.tiff", QByteArray("II*\0", 4)},
                             Written{"p.jpeg", "\xff\xd8\xff"}, Written{"p.png", "\x89PNG"}}) {
        const QString out = tmp->path() + "/" + w.name;
        const CliRun run = run_cli({"render", project, out, "--bleed", "3", "--crop-marks"});
        ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.read(w.magic.size()) == w.magic) << w.name.toStdString();
    }
    // The PDF from the loop above, with 3 mm of bleed and 6 mm for marks on each side. The trim
    // box starts at 9 mm = 25.51 points and adds 595.28 x 841.89 for A4, which gives 620.79 and
    // 867.40.
    QFile pdf(tmp->path() + "/p.PDF");
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // A4 inside 3 mm of bleed and the marks' 6 mm.
    EXPECT_TRUE(pdf.readAll().contains("/TrimBox [25.51 25.51 620.79 867.40]"));
    const CliRun help = run_cli({"--help"});
    EXPECT_TRUE(help.out.contains(".tif or .tiff")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("any\n      other extension is refused")) << help.out.toStdString();
}

}  // namespace tessory::test

namespace tessory::test {

TEST_F(CliRenderTest, UpscaleRefusesAScaleWhoseResultWouldPassTheDecodeLimit) {
    // 4x would give 17600 x 17200, above the limit that render and the window decode by.
    const QString photo = tmp->path() + "/big.png";
    // The photo itself has 18.9 million pixels and can be decoded; its result is what passes the
    // limit. At 4x that is 17600 * 17200 = 302,720,000 pixels, at 2x 8800 * 8600 = 75,680,000, so
    // the message can offer 2.
    save_png(photo.toStdString(), make_filled(4400, 4300, Rgb{40, 80, 120}), std::nullopt);
    const QString out = tmp->path() + "/big_4x.png";
    // A model is named so that the scale is the one thing left to refuse.
    const QString model = QString::fromStdString(tiny_model_path());
    expect_one_line_failure({"upscale", photo, "--scale", "4", "--model", model, out}, out,
                            "4\u00d7 of 4400 \u00d7 4300 would give 17600 \u00d7 17200 pixels, above the limit of "
                            "300000000 pixels; --scale 2 fits.");
}

}  // namespace tessory::test
