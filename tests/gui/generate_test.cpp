// "Generate Poster": the empty-cell check, the job on a snapshot, the busy button and
// the two endings, and the whole road from the tray to a print-resolution file.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "editor/canvas_widget.h"
#include "support/app_fixture.h"
#include "support/wait_until.h"

namespace tessory::test {

class GenerateTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        start_app();
        // The start-up questions would take the scripted answers while a job is awaited.
        app->_post_init_timer->stop();
    }
    QString posters() const { return QString::fromStdString(POSTERS_DIR); }
    QStringList poster_files() const { return QDir(posters()).entryList(QDir::Files); }
    // Done means more than the flag going down: the button must be enabled again and carry its
    // first label, which the job replaces while it runs.
    bool idle() const {
        return !app->_generating && app->_generate_btn->isEnabled() && app->_generate_btn->text() == "Generate Poster";
    }
    // Screen position of the centre of grid cell i on the canvas.
    QPoint cell_centre_on_screen(int i) const {
        const auto [w, h] = app->_get_preview_dims();
        int pw, ph;
        app->_page_size(pw, ph);
        const CellRect c = app->_current_cells()[static_cast<size_t>(i)];
        // Scales page pixels to preview pixels and adds the poster's offset on the canvas. On a
        // 2480 wide page a centre at x = 620 is a quarter across, so it lands at POSTER_OFF + w /
        // 4.
        const QPoint local(POSTER_OFF + static_cast<int>((c.x() + c.w() / 2) * static_cast<double>(w) / pw),
                           POSTER_OFF + static_cast<int>((c.y() + c.h() / 2) * static_cast<double>(h) / ph));
        return app->canvas->mapToGlobal(local);
    }
};

// Cells 0 and 2 are filled, 1 and 3 are not. The warning names the first empty one, counted from
// 1, so index 1 is reported as cell 2, and cell 4 is not mentioned.
TEST_F(GenerateTest, EmptyCellIsNamedAndNothingIsWritten) {
    load_photos({make_photo("a.png", 40, 30)});
    app->image_count = 4;
    app->current_layout_idx = 0;
    app->_refresh_cell_assignments(true);
    app->cell_assignments[0] = 0;
    app->cell_assignments[2] = 0;

    app->_generate();
    ASSERT_EQ(prompter.of("warning").size(), 1u);
    EXPECT_EQ(prompter.of("warning")[0].title, "Empty cell");
    EXPECT_EQ(prompter.of("warning")[0].text, "Cell 2 has no image. Fill all cells before generating.");
    EXPECT_TRUE(idle());
    wait_until([] { return false; }, 200);  // a job, if one had started, could report now
    EXPECT_TRUE(poster_files().isEmpty());
    EXPECT_TRUE(prompter.of("yes_no").empty());
}

// The photo is removed after it was loaded and placed, so the empty-cell check passes and the job
// itself is what meets the missing file.
TEST_F(GenerateTest, MissingPhotoFileFailsAndTheButtonComesBack) {
    const QString photo = make_photo("a.png", 40, 30);
    load_photos({photo});
    app->cell_assignments[0] = 0;
    QFile::remove(photo);

    app->_generate();
    // Read right after the call, before waiting: the busy state must be set by the time
    // _generate() returns.
    EXPECT_FALSE(app->_generate_btn->isEnabled());
    EXPECT_EQ(app->_generate_btn->text(), QString::fromUtf8("Generating\u2026"));
    ASSERT_TRUE(wait_until([&] { return !app->_generating; }));
    ASSERT_EQ(prompter.of("error").size(), 1u);
    EXPECT_EQ(prompter.of("error")[0].title, "Generate failed");
    EXPECT_TRUE(prompter.of("error")[0].text.contains("a.png")) << prompter.of("error")[0].text.toStdString();
    EXPECT_TRUE(idle());
    EXPECT_TRUE(poster_files().isEmpty());
    EXPECT_TRUE(prompter.of("yes_no").empty());
}

TEST_F(GenerateTest, EditsAfterTheStartDoNotReachThePoster) {
    load_photos({make_photo("red.png", 60, 40, "#ff0000"), make_photo("blue.png", 60, 40, "#0000ff")});
    app->size_var.set("Square");
    app->image_count = 1;
    app->current_layout_idx = 0;
    app->_refresh_cell_assignments(true);
    app->cell_assignments[0] = 0;
    app->_text_layers = {_init_text_layer("")};

    prompter.yes_no_answers.push_back(true);
    // The job's copy of the page has to be taken before this call returns, as the edits below
    // follow at once on the same state.
    app->_generate();
    // Edited while the job runs.
    app->cell_assignments[0] = 1;
    app->_divider_color = "#00ff00";
    app->_text_layers[0].text = "LATE";
    app->_text_layers[0].color = "#000000";
    ASSERT_TRUE(wait_until([&] { return !app->_generating; }));

    ASSERT_EQ(poster_files(), QStringList{"poster_Square_1.png"});
    const QImage img(posters() + "/poster_Square_1.png");
    EXPECT_EQ(img.size(), QSize(3000, 3000));
    // The centre would turn blue with the late photo. (1500, 2790) is at 0.93 of the height, where
    // a new text layer sits, so "LATE" could show there in black. (5, 5) is close to the edge,
    // where the late green could come through.
    for (const QPoint p : {QPoint(1500, 1500), QPoint(1500, 2790), QPoint(5, 5)})
        EXPECT_EQ(img.pixelColor(p), QColor("#ff0000")) << p.x() << "," << p.y();

    ASSERT_EQ(prompter.of("yes_no").size(), 1u);
    EXPECT_EQ(prompter.of("yes_no")[0].title, "Poster saved!");
    EXPECT_EQ(prompter.of("yes_no")[0].text,
              QString::fromUtf8("\u2713 poster_Square_1.png\n\nSaved to:\n") + posters() + "\n\nOpen folder?");
    ASSERT_EQ(prompter.of("open_folder").size(), 1u);
    EXPECT_EQ(prompter.of("open_folder")[0].text, posters());
    EXPECT_TRUE(idle());
}

TEST_F(GenerateTest, SnapshotCarriesSourcesAndPreviewSizes) {
    load_photos({make_photo("a.png", 300, 200), make_photo("b.png", 30, 20)});
    app->images[1].upscaled_path = (photos_dir() + "/b_up.png").toStdString();
    app->images[0].upscaled_path = std::string();
    // Leaves image 1 without a cached preview and makes sure image 0 has one. The snapshot reports
    // 0 for the size of a preview that is not there and does not build one on the way.
    app->_preview_pil.erase(1);
    app->_get_preview_pil(0);
    app->_custom_cells = {PhotoZone{{0.1, 0.2, 0.3, 0.4}, 1, CellState{}}};

    const PageDescription d = app->_page_description();
    // A4 at 300 dots per inch: 210 mm / 25.4 * 300 = 2480 and 297 mm / 25.4 * 300 = 3508, rounded.
    EXPECT_EQ(d.pw, 2480);
    EXPECT_EQ(d.ph, 3508);
    EXPECT_EQ(d.cells, app->_current_cells());
    ASSERT_EQ(d.images.size(), 2u);
    EXPECT_EQ(d.images[0].path, app->images[0].path);  // an empty upscaled path is ignored
    EXPECT_EQ(d.images[0].preview_w, 300);
    EXPECT_EQ(d.images[0].preview_h, 200);
    EXPECT_EQ(d.images[1].path, (photos_dir() + "/b_up.png").toStdString());
    EXPECT_EQ(d.images[1].preview_w, 0);
    EXPECT_EQ(d.zones, app->_custom_cells);
    EXPECT_FALSE(d.calendar);
}

TEST_F(GenerateTest, FromTheTrayToAPrintResolutionPoster) {
    // Two selections: a selection of three or more goes through the threaded loader.
    load_photos({make_photo("red.png", 300, 200, "#ff0000"), make_photo("green.png", 200, 300, "#00ff00")});
    load_photos({make_photo("blue.png", 300, 300, "#0000ff"), make_photo("white.png", 120, 80, "#ffffff")});
    ASSERT_EQ(app->images.size(), 4u);
    app->image_count = 4;
    app->current_layout_idx = 0;
    // The grid must match the new count before the drags, because each drop point is worked out
    // from _current_cells().
    app->_refresh_layouts();
    app->_refresh_cell_assignments();
    app->_draw_canvas();
    ASSERT_EQ(app->_current_cells().size(), 4u);

    for (int i = 0; i < 4; ++i) {
        // The drag starts with photo i and both points are the centre of cell i, so the release
        // position alone picks the cell.
        app->_start_drag(i, cell_centre_on_screen(i));
        app->_on_drag_release(cell_centre_on_screen(i));
    }
    ASSERT_EQ(app->cell_assignments, (std::vector<ImageRef>{0, 1, 2, 3}));

    app->_add_text_layer();
    QTest::keyClicks(app->text_entry, "Summer");
    ASSERT_EQ(app->_text_layers.size(), 1u);
    EXPECT_EQ(app->_text_layers[0].text, "Summer");

    QTest::mouseClick(app->_generate_btn, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !app->_generating; }));
    ASSERT_EQ(poster_files(), QStringList{"poster_Portrait_A4_1.png"});
    const QImage img(posters() + "/poster_Portrait_A4_1.png");
    EXPECT_EQ(img.size(), QSize(2480, 3508));
    // 300 dots per inch in PNG's unit of dots per metre: 300 / 0.0254 = 11811.
    EXPECT_EQ(img.dotsPerMeterX(), 11811);
    EXPECT_EQ(img.dotsPerMeterY(), 11811);
    const auto cells = app->_current_cells();
    const char* colours[] = {"#ff0000", "#00ff00", "#0000ff", "#ffffff"};
    for (int i = 0; i < 4; ++i) {
        const CellRect& c = cells[static_cast<size_t>(i)];
        // Sampled a quarter of the way down, not in the middle, to stay further above the text
        // near the bottom of the page.
        EXPECT_EQ(img.pixelColor(c.x() + c.w() / 2, c.y() + c.h() / 4), QColor(colours[i])) << i;
    }
    // The white text with its dark shadow lies around (0.5, 0.93) over the lower cells.
    int dark = 0;
    // 0.93 * 3508 is about 3262, inside this band. Pure red, green and blue have a lightness near
    // 127 and white has 255, so no plain photo pixel counts as dark; what falls below 40 comes
    // from the shadow.
    for (int x = 900; x < 1580; ++x)
        for (int y = 3200; y < 3400; ++y) dark += img.pixelColor(x, y).lightness() < 40;
    EXPECT_GT(dark, 100);
    ASSERT_EQ(prompter.of("yes_no").size(), 1u);
    EXPECT_EQ(prompter.of("yes_no")[0].title, "Poster saved!");
}

}  // namespace tessory::test
