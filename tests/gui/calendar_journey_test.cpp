// A whole calendar made the way a user makes it: pages filled out of order through the
// live editor, the same photo on many pages, texts and zones per page, trips to poster
// mode, removals, size changes from loads and templates, and repeated generation.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QImage>
#include <QTimer>

#include <functional>
#include <set>
#include <utility>

#include "output/compositor.h"
#include "persist/templates.h"
#include "support/app_fixture.h"
#include "support/wait_until.h"

namespace tessory::test {

namespace {

std::set<QString> entries_of(const QString& dir) {
    const QStringList l = QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    return {l.begin(), l.end()};
}

// Pixels of a written page against the compositor run on the record in this process.
void expect_same_pixels(const QString& file, const RgbImage& want) {
    QImage got(file);
    ASSERT_FALSE(got.isNull()) << file.toStdString();
    got = got.convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(got.width(), want.width);
    ASSERT_EQ(got.height(), want.height);
    for (int y = 0; y < want.height; y += 7) {
        const uchar* row = got.constScanLine(y);
        for (int x = 0; x < want.width; x += 5) {
            const auto* p = want.at(x, y);
            if (row[3 * x] != p[0] || row[3 * x + 1] != p[1] || row[3 * x + 2] != p[2]) {
                ADD_FAILURE() << file.toStdString() << " differs at " << x << "," << y;
                return;
            }
        }
    }
}

}  // namespace

class CalendarJourneyTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        start_app();
        app->_post_init_timer->stop();
        // These pages are about photos: no date grid takes part of the page.
        app->calendar_settings().grid.style = "none";
        red = make_photo("red.png", 60, 40, "#ff0000");
        green = make_photo("green.png", 40, 60, "#00ff00");
        blue = make_photo("blue.png", 50, 50, "#0000ff");
        load_photos({red, green});
        load_photos({blue});
    }

    QString calendars() const { return QString::fromStdString(CALENDARS_DIR); }

    // Edits the page shown as a user would: the change, then the canvas redraw.
    void edit_page(int page, int count, std::vector<ImageRef> cells) {
        app->_switch_cal_page(page);
        app->image_count = count;
        app->current_layout_idx = 0;
        app->_refresh_cell_assignments(true);
        for (size_t i = 0; i < cells.size(); ++i) app->cell_assignments[i] = cells[i];
        app->_draw_canvas();
    }

    QString red, green, blue;
};

TEST_F(CalendarJourneyTest, PagesFilledOutOfOrderAreWrittenAsComposed) {
    app->size_var.set("Square");
    app->_switch_mode("calendar");
    // December first, then the Cover, then June; red on all three.
    edit_page(12, 1, {0});
    app->_text_layers[0].text = "DEC";
    app->_text_layers[0].color = "#000000";
    app->_draw_canvas();
    edit_page(0, 2, {0, 1});
    app->_divider_color = "#abcdef";
    app->_custom_cells = {PhotoZone{{0.1, 0.1, 0.3, 0.3}, 2, CellState{}}};
    app->_draw_canvas();
    edit_page(6, 3, {2, std::nullopt, 0});  // one empty cell
    app->_switch_mode("poster");
    app->_switch_mode("calendar");
    EXPECT_EQ(app->_cal_active, 6);

    const PromptCall q = generate_and_wait();
    const QString folder = calendars() + "/calendar_1";
    EXPECT_EQ(q.text, QString::fromUtf8("\u2713 3 page(s) saved to:\n") + folder + "\n\nOpen folder?");
    EXPECT_EQ(entries_of(folder), (std::set<QString>{"00_Cover.png", "06_June.png", "12_December.png"}));
    for (int page : {0, 6, 12}) {
        const QString name = QString("%1_%2.png").arg(page, 2, 10, QChar('0')).arg(CALENDAR_LABELS[page]);
        expect_same_pixels(folder + "/" + name, _compose_poster_image(app->_page_description(app->_cal_pages[page], true)));
    }
    const QImage cover(folder + "/00_Cover.png");
    EXPECT_EQ(cover.size(), QSize(3000, 3000));
    EXPECT_EQ(cover.pixelColor(600, 600), QColor("#0000ff"));  // Cover's zone

    // The same calendar again: a second folder with the same files, the first untouched.
    const QDateTime first = QFileInfo(folder + "/00_Cover.png").lastModified();
    const PromptCall again = generate_and_wait();
    EXPECT_TRUE(again.text.contains(calendars() + "/calendar_2\n")) << again.text.toStdString();
    EXPECT_EQ(entries_of(calendars() + "/calendar_2"), entries_of(folder));
    EXPECT_EQ(QFileInfo(folder + "/00_Cover.png").lastModified(), first);
}

TEST_F(CalendarJourneyTest, RemovingAPhotoSharedByPagesSkipsOrGreysThem) {
    app->_switch_mode("calendar");
    edit_page(1, 1, {1});     // only green: nothing left after the removal
    edit_page(2, 2, {1, 0});  // green beside red: written with a grey cell
    edit_page(3, 1, {2});     // blue, renumbered to 1
    // Removed from the Cover: the page being edited takes the count of the photos left.
    app->_switch_cal_page(0);
    app->_remove_image(1);

    generate_and_wait();
    const QString folder = calendars() + "/calendar_1";
    EXPECT_EQ(entries_of(folder), (std::set<QString>{"02_February.png", "03_March.png"}));
    const QImage feb(folder + "/02_February.png");
    const auto cells = _2_rows(2480, 3508, 30);
    EXPECT_EQ(feb.pixelColor(1240, cells[0].y() + cells[0].h() / 2), QColor("#d8d8d8"));
    EXPECT_EQ(feb.pixelColor(1240, cells[1].y() + cells[1].h() / 2), QColor("#ff0000"));
    EXPECT_EQ(QImage(folder + "/03_March.png").pixelColor(1240, 1754), QColor("#0000ff"));
}

TEST_F(CalendarJourneyTest, DeletedCalendarsFolderIsMadeAgain) {
    app->_switch_mode("calendar");
    edit_page(4, 1, {0});
    QDir(calendars()).removeRecursively();
    const PromptCall q = generate_and_wait();
    EXPECT_EQ(q.title, "Calendar saved!");
    EXPECT_EQ(entries_of(calendars() + "/calendar_1"), (std::set<QString>{"04_April.png"}));
}

// A load or a template that brings another paper size changes the size of the whole
// calendar: every strip thumbnail takes the new shape, not only the page being edited.
TEST_F(CalendarJourneyTest, SizeBroughtByALoadReshapesTheWholeStrip) {
    app->size_var.set("Landscape A4");
    const nlohmann::ordered_json landscape_project = app->_project_to_dict();
    app->size_var.set("Portrait A4");
    LayoutTemplate landscape_template;
    landscape_template.size = "Landscape A4";
    landscape_template.image_count = 1;
    landscape_template.layout_idx = 0;

    const std::vector<std::pair<const char*, std::function<void()>>> loads = {
        {"template", [&] { app->_apply_template(landscape_template); }},
        {"project", [&] { app->_apply_project_dict(landscape_project); }},
    };
    for (const auto& [what, load] : loads) {
        app->_switch_mode("poster");
        app->size_var.set("Portrait A4");
        app->_switch_mode("calendar");
        edit_page(2, 1, {0});
        ASSERT_EQ(app->_cal_strip_photos[5].size(), QSize(39, 56)) << what;
        load();
        EXPECT_EQ(app->size_var.get(), "Landscape A4") << what;
        for (int i = 0; i < 13; ++i) EXPECT_EQ(app->_cal_strip_photos[i].size(), QSize(79, 56)) << what << " " << i;
    }
}

// One photo decoded once for the whole calendar must still give every page its own
// framing: zoomed into opposite corners, fitted, and in a zone.
TEST_F(CalendarJourneyTest, OnePhotoFramedDifferentlyOnEachPage) {
    QImage grad(300, 200, QImage::Format_RGB888);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) grad.setPixelColor(x, y, QColor(x * 255 / 299, y * 255 / 199, (x + y) % 256));
    const QString path = photos_dir() + "/grad.png";
    ASSERT_TRUE(grad.save(path));
    load_photos({path});
    app->_switch_mode("calendar");
    edit_page(1, 1, {3});
    app->cell_states[0] = CellState{3.0, 1000.0, 1000.0, "fill"};
    app->_clamp_pan(0);
    app->_draw_canvas();
    edit_page(2, 1, {3});
    app->cell_states[0] = CellState{3.0, -1000.0, -1000.0, "fill"};
    app->_clamp_pan(0);
    app->_draw_canvas();
    edit_page(3, 2, {3, 3});
    app->cell_states[1].mode = "fit";
    app->_custom_cells = {PhotoZone{{0.6, 0.6, 0.3, 0.2}, 3, CellState{2.0, 0.0, 0.0, "fill"}}};
    app->_draw_canvas();

    ASSERT_GT(app->_cal_pages[1].cell_states[0].pan_y, 0.0);
    ASSERT_LT(app->_cal_pages[2].cell_states[0].pan_y, 0.0);

    generate_and_wait();
    const QString folder = calendars() + "/calendar_1";
    EXPECT_EQ(entries_of(folder), (std::set<QString>{"01_January.png", "02_February.png", "03_March.png"}));
    for (int page : {1, 2, 3}) {
        const QString name = QString("%1_%2.png").arg(page, 2, 10, QChar('0')).arg(CALENDAR_LABELS[page]);
        expect_same_pixels(folder + "/" + name, _compose_poster_image(app->_page_description(app->_cal_pages[page], true)));
    }
}

}  // namespace tessory::test
