// A phone photo stored turned (EXIF 6) from the tray to the poster, and a project the
// earlier version saved with such a photo: it recorded the stored, sideways size and
// pans made against the sideways preview.
#include <vips/vips8>

#include <QDir>
#include <QImage>

#include "app/paths.h"
#include "editor/canvas_widget.h"
#include "support/app_fixture.h"

namespace tessory::test {

namespace {

// Upright 400 x 600: red top half, blue bottom half; stored 600 x 400 with EXIF 6.
QString make_turned_photo(const QString& path) {
    std::vector<std::uint8_t> px(static_cast<size_t>(400) * 600 * 3);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 400; ++x) {
            std::uint8_t* p = px.data() + (static_cast<size_t>(y) * 400 + x) * 3;
            p[0] = y < 300 ? 220 : 20;
            p[1] = 20;
            p[2] = y < 300 ? 20 : 220;
        }
    vips::VImage stored =
        vips::VImage::new_from_memory(px.data(), px.size(), 400, 600, 3, VIPS_FORMAT_UCHAR).rot270().copy();
    stored.set(VIPS_META_ORIENTATION, 6);
    stored.write_to_file(path.toUtf8().constData(), vips::VImage::option()->set("Q", 95));
    return path;
}

}  // namespace

class TurnedPhotoTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        start_app();
        app->_post_init_timer->stop();
        QDir().mkpath(photos_dir());
        photo = make_turned_photo(photos_dir() + "/phone.jpg");
    }
    QString poster_file() const {
        const QStringList files = QDir(QString::fromStdString(POSTERS_DIR)).entryList(QDir::Files);
        return files.size() == 1 ? QString::fromStdString(POSTERS_DIR) + "/" + files[0] : QString();
    }
    // The written poster shows the photo upright: red above, blue below.
    void expect_upright_poster() {
        const PromptCall done = generate_and_wait();
        EXPECT_EQ(done.kind, "yes_no") << done.text.toStdString();
        const QImage img(poster_file());
        ASSERT_FALSE(img.isNull());
        const QColor top = img.pixelColor(img.width() / 2, img.height() / 5);
        const QColor bottom = img.pixelColor(img.width() / 2, img.height() * 4 / 5);
        EXPECT_GT(top.red(), 180);
        EXPECT_LT(top.blue(), 60);
        EXPECT_GT(bottom.blue(), 180);
        EXPECT_LT(bottom.red(), 60);
    }
    QString photo;
};

TEST_F(TurnedPhotoTest, TrayKnowsThePhotoAsPortraitAndThePosterShowsItUpright) {
    load_photos({photo});
    ASSERT_EQ(app->images.size(), 1u);
    EXPECT_EQ(app->images[0].orig_w, 400);
    EXPECT_EQ(app->images[0].orig_h, 600);
    EXPECT_LT(app->images[0].tk_thumb.width(), app->images[0].tk_thumb.height());
    app->size_var.set("Portrait A4");
    app->image_count = 1;
    app->current_layout_idx = 0;
    app->_refresh_cell_assignments(true);
    app->cell_assignments = {0};
    expect_upright_poster();
}

TEST_F(TurnedPhotoTest, ProjectOfTheEarlierVersionLoadsWithItsSizeTurnedAndPansClamped) {
    // What the earlier version saved: the stored size and pans far beyond the upright
    // photo's range.
    add_image(photo, 600, 400);
    app->size_var.set("Portrait A4");
    app->image_count = 1;
    app->current_layout_idx = 0;
    app->cell_assignments = {0};
    app->cell_states = {CellState{1.5, 900.0, -700.0, "fill"}};
    const QString file = tmp->path() + "/old.tsr";
    prompter.save_file_answers.push_back(file);
    app->_save_project();
    ASSERT_TRUE(prompter.of("error").empty());

    delete window;
    window = nullptr;
    start_app();
    app->_post_init_timer->stop();
    prompter.open_file_answers.push_back(file);
    app->_load_project();
    EXPECT_TRUE(prompter.of("warning").empty());
    EXPECT_TRUE(prompter.of("error").empty());
    ASSERT_EQ(app->images.size(), 1u);
    EXPECT_EQ(app->images[0].orig_w, 400);
    EXPECT_EQ(app->images[0].orig_h, 600);

    // The canvas paints it, and the pans come into the upright photo's range as any
    // out-of-range pan does.
    app->canvas->repaint();
    app->_clamp_pan(0);
    const CellState st = app->cell_states[0];
    EXPECT_LT(st.pan_x, 900.0);
    EXPECT_GT(st.pan_y, -700.0);
    app->cell_states = {CellState{1.0, 900.0, -700.0, "fill"}};
    expect_upright_poster();
}

}  // namespace tessory::test
