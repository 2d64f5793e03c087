// Photos of several formats, named as users name them, through the tray, the preview,
// "Generate Poster" and a project; and photos that change on disk after loading.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include "editor/canvas_widget.h"
#include "support/app_fixture.h"
#include "support/wait_until.h"

namespace tessory::test {

// Has photos written by ImageMagick, run as a separate program, and reads the app's results back
// from the tray, the canvas and the generated poster files.
class PhotoVarietyGuiTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Checked before the app starts: without the program the test is skipped, not failed.
        // waitForFinished() also returns false when the program cannot be started at all.
        QProcess probe;
        probe.start("convert", {"-version"});
        if (!probe.waitForFinished(30000) || probe.exitCode() != 0) GTEST_SKIP() << "ImageMagick's convert is not installed";
        start_app();
        // Keeps the start-up questions from mixing with the prompts that the tests count.
        app->_post_init_timer->stop();
    }
    // A solid photo written by ImageMagick; format: an output prefix such as "BMP3:".
    QString convert_photo(const QString& path, const QString& color, const QString& format = {},
                          const QString& size = "60x40") {
        QProcess p;
        // The arguments go to the program as a list without a shell, so spaces in a path need no
        // quoting. A format prefix decides what is written, whatever the file's extension says.
        p.start("convert", {"-size", size, "xc:" + color, format + path});
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return path;
    }
    QStringList tray_texts() const {
        QStringList out;
        // The search goes through all levels below the tray, so the result holds the text of each
        // label and not just the photo names.
        for (QLabel* l : app->tray_frame->findChildren<QLabel*>()) out << l->text();
        return out;
    }
    void fill_square_grid() {
        app->size_var.set("Square");
        app->_last_known_size = "Square";
        app->image_count = 4;
        app->current_layout_idx = 0;
        app->_refresh_cell_assignments(true);
        // Puts one photo in each of the four cells in list order, so four photos have to be loaded
        // before. It is set after the refresh so that the refresh cannot replace it.
        app->cell_assignments = {0, 1, 2, 3};
        app->_draw_canvas();
    }
    // Generates and returns the written poster, or a null image.
    QImage generate() {
        // Answers the question that follows a saved poster with no.
        prompter.yes_no_answers.push_back(false);
        app->_generate();
        // The poster is made after _generate() has returned, so its file can be read only once the
        // flag is cleared.
        EXPECT_TRUE(wait_until([&] { return !app->_generating; }));
        // Sorting by time puts the newest file first, so the right poster is returned even when
        // earlier ones are still there.
        const QStringList files = QDir(QString::fromStdString(POSTERS_DIR)).entryList(QDir::Files, QDir::Time);
        if (files.isEmpty()) return {};
        return QImage(QString::fromStdString(POSTERS_DIR) + "/" + files.first());
    }
    QColor cell_colour(const QImage& poster, int i) const {
        // The cells are in poster pixels. The centre is sampled because it is farthest from the
        // borders and from neighbouring cells.
        const CellRect c = app->_current_cells()[static_cast<size_t>(i)];
        return poster.pixelColor(c.x() + c.w() / 2, c.y() + c.h() / 2);
    }
    // JPEG compression shifts colours slightly, so each channel may differ by up to tol: 221
    // against 210 passes, 221 against 208 does not.
    static bool near(const QColor& a, const QColor& b, int tol = 12) {
        return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
               std::abs(a.blue() - b.blue()) <= tol;
    }
};

TEST_F(PhotoVarietyGuiTest, NamesInAnyScriptAndFourFormatsReachThePosterAndTheProject) {
    const QString dir = photos_dir() + QString::fromUtf8("/Ferien \u65e5\u672c \U0001F600");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QStringList colours = {"#dd2222", "#22aa44", "#2244dd", "#ddcc22"};
    const QStringList files = {
        convert_photo(dir + "/-leading dash.png", colours[0]),
        convert_photo(dir + QString::fromUtf8("/\u00c9t\u00e9 \u00e0 Paris.jpg"), colours[1]),
        convert_photo(dir + QString::fromUtf8("/\u5199\u771f [1] 100%.tif"), colours[2]),
        convert_photo(dir + QString::fromUtf8("/\U0001F600 smile.bmp"), colours[3], "BMP3:"),
    };
    // Makes one photo read-only, since loading a photo must not need write access to it.
    QFile::setPermissions(files[1], QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    load_photos(files);
    ASSERT_TRUE(prompter.of("error").empty()) << prompter.of("error").front().text.toStdString();
    ASSERT_EQ(app->images.size(), 4u);
    // Paths must come back character for character and in the order given, with accents, other
    // scripts and emoji intact.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(QString::fromStdString(app->images[i].path), files[i]);
    const QStringList texts = tray_texts();
    for (const QString& name : {QString("-leading dash.png"), QString::fromUtf8("\U0001F600 smile.bmp")})
        EXPECT_TRUE(texts.contains(name)) << name.toStdString();

    fill_square_grid();
    int pictures = 0;
    // The comparison adds 1 for each image item and 0 for any other kind.
    for (const CanvasItem& it : app->canvas->items) pictures += it.kind == CanvasItem::Kind::Image;
    EXPECT_GE(pictures, 4);
    const QImage poster = generate();
    ASSERT_TRUE(prompter.of("error").empty()) << prompter.of("error").front().text.toStdString();
    ASSERT_FALSE(poster.isNull());
    // Cell i holds photo i, so a mixed-up order would show as a wrong colour.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(near(cell_colour(poster, i), QColor(colours[i]))) << i;

    const QString project = dir + QString::fromUtf8("/\u30d7\u30ed\u30b8\u30a7\u30af\u30c8.tsr");
    prompter.save_file_answers.push_back(project);
    app->_save_project();
    ASSERT_TRUE(prompter.of("error").empty());
    // A new window and app take over, so the photos checked below can come only from the project
    // file and not from memory.
    delete window;
    start_app();
    // The new app has a start-up timer of its own, which has to be stopped as well.
    app->_post_init_timer->stop();
    prompter.open_file_answers.push_back(project);
    app->_load_project();
    EXPECT_TRUE(prompter.of("warning").empty()) << prompter.of("warning").front().text.toStdString();
    ASSERT_EQ(app->images.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(QString::fromStdString(app->images[i].path), files[i]);
}

// A file name that looks like markup is still shown as the name it is.
TEST_F(PhotoVarietyGuiTest, NamesLikeMarkupAreShownLiterally) {
    // Contains both a tag and an entity, the two things that rendering as rich text would change.
    const QString name = "<b>Sea &amp; sun.png";
    load_photos({make_photo(name, 30, 20)});
    ASSERT_EQ(app->images.size(), 1u);
    auto* label = app->tray_frame->findChild<QLabel*>("name");
    ASSERT_NE(label, nullptr);
    ASSERT_EQ(label->text(), name);
    // Shown as markup, the tags would vanish and the label would need far less room.
    EXPECT_GE(label->sizeHint().width(), QFontMetrics(label->font()).horizontalAdvance(name));
}

// The list keeps what was loaded; the disk is read again by each render.
TEST_F(PhotoVarietyGuiTest, PhotosChangedOnDiskAfterLoading) {
    const QString a = make_photo("a.png", 60, 40, "#dd2222");
    const QString b = make_photo("b.png", 60, 40, "#22aa44");
    load_photos({a, b});
    ASSERT_EQ(app->images.size(), 2u);
    app->size_var.set("Square");
    app->_last_known_size = "Square";
    app->image_count = 2;
    app->current_layout_idx = 0;
    app->_refresh_cell_assignments(true);
    // The second cell stays empty, so only the first photo has been drawn, and its preview cached,
    // when the other file disappears.
    app->cell_assignments = {0, std::nullopt};
    app->cell_states[0] = CellState{2.0, 50.0, -50.0, "fill"};
    app->_draw_canvas();
    ASSERT_EQ(app->_preview_pil.count(0), 1u);
    // Counts the canvas items that are images, which here means the cells whose photo could be
    // shown.
    auto pictures = [&] {
        int n = 0;
        for (const CanvasItem& it : app->canvas->items) n += it.kind == CanvasItem::Kind::Image;
        return n;
    };

    // Deleted before its preview was made: an empty cell and no message; back on disk,
    // the next repaint shows it.
    prompter.calls.clear();
    // Renamed instead of deleted, so the same file can be put back unchanged.
    ASSERT_TRUE(QFile::rename(b, b + ".away"));
    app->cell_assignments[1] = 1;
    app->_draw_canvas();
    // Only the first cell still shows its photo; the cell with the missing file adds no image.
    EXPECT_EQ(pictures(), 1);
    EXPECT_TRUE(prompter.calls.empty());
    ASSERT_TRUE(QFile::rename(b + ".away", b));
    app->_draw_canvas();
    EXPECT_EQ(pictures(), 2);

    // Replaced by a portrait JPEG under the old name (its preview still cached): the
    // poster reads the new pixels, the pan stays inside them.
    QFile::remove(a);
    QProcess p;
    // The prefix writes JPEG data into a file whose name ends in ".png", so reading it has to go
    // by the content. The size also changes from 60 x 40 to 30 x 90.
    p.start("convert", {"-size", "30x90", "xc:#2244dd", "JPEG:" + a});
    ASSERT_TRUE(p.waitForFinished(30000));
    QImage poster = generate();
    ASSERT_TRUE(prompter.of("error").empty()) << prompter.of("error").front().text.toStdString();
    ASSERT_FALSE(poster.isNull());
    // Blue exists only in the replaced file; red would mean that the poster was made from the
    // cached preview.
    EXPECT_TRUE(near(cell_colour(poster, 0), QColor("#2244dd"))) << cell_colour(poster, 0).name().toStdString();
    EXPECT_TRUE(near(cell_colour(poster, 1), QColor("#22aa44")));

    // Cut short: the job reports the damage and writes nothing.
    QFile::remove(QString::fromStdString(POSTERS_DIR) + "/" +
                  QDir(QString::fromStdString(POSTERS_DIR)).entryList(QDir::Files).first());
    QFile f(b);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    // Opening for writing alone empties the file, so afterwards it holds just the first half of
    // its bytes.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.left(bytes.size() / 2));
    f.close();
    prompter.calls.clear();
    // Called directly and not through generate(), since no poster and no question about one is
    // expected.
    app->_generate();
    ASSERT_TRUE(wait_until([&] { return !app->_generating; }));
    ASSERT_EQ(prompter.of("error").size(), 1u);
    EXPECT_EQ(prompter.of("error")[0].title, "Generate failed");
    // The earlier poster was removed above, so any file here would be left over from the failed
    // job.
    EXPECT_TRUE(QDir(QString::fromStdString(POSTERS_DIR)).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(app->_generate_btn->isEnabled());
}

// The libraries report some damage in several lines; the box keeps one line per file.
TEST_F(PhotoVarietyGuiTest, EachDamagedFileIsOneLineOfTheErrorBox) {
    const QString tif = photos_dir() + "/garbled.tif";
    ASSERT_EQ(QProcess::execute("convert", {"-size", "300x200", "plasma:fractal", "-compress", "LZW", tif}), 0);
    QFile f(tif);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // Overwrites 2000 bytes starting a third of the way in and leaves the beginning intact. The
    // range fits only if the file has at least 3000 bytes, since size / 3 + 2000 must not pass its
    // end.
    for (qsizetype i = bytes.size() / 3; i < bytes.size() / 3 + 2000; ++i) bytes[i] = '\xab';
    // Reading has moved the position to the end, so without this the changed bytes would be
    // appended and the original data would stay intact.
    f.seek(0);
    f.write(bytes);
    f.close();
    const QString bmp = convert_photo(photos_dir() + "/cut.bmp", "#808080", "BMP3:", "300x200");
    ASSERT_TRUE(QFile::resize(bmp, 20000));
    // An undamaged photo comes last, to show that the two failures before it do not stop the
    // loading.
    const QString good = make_photo("good.png", 30, 20);

    load_photos({tif, bmp, good});
    ASSERT_EQ(prompter.of("error").size(), 1u);
    const QStringList lines = prompter.of("error")[0].text.split('\n');
    // Two damaged files give two lines, in loading order. A line break left inside one of the
    // library's messages would raise the count.
    ASSERT_EQ(lines.size(), 2) << prompter.of("error")[0].text.toStdString();
    EXPECT_TRUE(lines[0].startsWith("garbled.tif: ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("cut.bmp: ")) << lines[1].toStdString();
    // Only the good photo enters the list.
    EXPECT_EQ(app->images.size(), 1u);
}

}  // namespace tessory::test
