// What calendar mode makes: the button that says so, an empty calendar refused before
// any folder is made, and photo removal that leaves other pages' layouts alone.
#include <QDir>
#include <QPushButton>

#include "support/app_fixture.h"

namespace tessory::test {

class CalendarOutputTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        start_app();
        app->_post_init_timer->stop();
    }
    QStringList calendar_folders() const {
        return QDir(QString::fromStdString(CALENDARS_DIR)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

TEST_F(CalendarOutputTest, TheGenerateButtonNamesWhatItMakes) {
    EXPECT_EQ(app->_generate_btn->text(), "Generate Poster");
    app->_mode_cal_btn->click();
    EXPECT_EQ(app->_generate_btn->text(), "Generate Calendar");
    app->_mode_poster_btn->click();
    EXPECT_EQ(app->_generate_btn->text(), "Generate Poster");
}

TEST_F(CalendarOutputTest, AnEmptyCalendarSaysSoAndMakesNoFolder) {
    // Photos in the tray and on the poster, none on a calendar page.
    load_photos({make_photo("a.png", 60, 40)});
    app->_switch_mode("calendar");
    app->_generate();
    ASSERT_EQ(prompter.of("warning").size(), 1u);
    EXPECT_EQ(prompter.of("warning")[0].title, "Empty calendar");
    EXPECT_TRUE(prompter.of("warning")[0].text.contains("No calendar page holds a photo yet"));
    EXPECT_TRUE(prompter.of("yes_no").empty());
    EXPECT_FALSE(app->_generating);
    EXPECT_TRUE(app->_generate_btn->isEnabled());
    EXPECT_TRUE(calendar_folders().isEmpty());
}

TEST_F(CalendarOutputTest, RemovingAPhotoKeepsTheLayoutOfPagesThatNeverShowedIt) {
    load_photos({make_photo("a.png", 60, 40), make_photo("b.png", 60, 40, "#00ff00"),
                 make_photo("c.png", 60, 40, "#0000ff")});
    app->_switch_mode("calendar");
    // Page 3: three cells in "3 rows" with photos 1 and 2 only.
    app->_switch_cal_page(3);
    app->image_count = 3;
    app->current_layout_idx = 1;
    app->cell_assignments = {1, std::nullopt, 2};
    app->cell_states.assign(3, CellState{});
    // Page 5 shows photo 0 with two others.
    app->_switch_cal_page(5);
    app->image_count = 3;
    app->current_layout_idx = 1;
    app->cell_assignments = {0, 1, 2};
    app->cell_states.assign(3, CellState{});
    app->_switch_cal_page(3);

    app->_remove_image(0);
    EXPECT_EQ(app->image_count, 3);
    EXPECT_EQ(app->current_layout_idx, 1);
    EXPECT_EQ(app->cell_assignments, (std::vector<ImageRef>{0, std::nullopt, 1}));  // renumbered

    app->_switch_cal_page(5);
    app->_remove_image(0);  // photo "b", shown on this page
    EXPECT_EQ(app->image_count, 1);
    EXPECT_EQ(app->current_layout_idx, 0);
    EXPECT_EQ(app->_cal_pages[3].image_count, 3);
    EXPECT_EQ(app->_cal_pages[3].cell_assignments, (std::vector<ImageRef>{std::nullopt, std::nullopt, 0}));
}

}  // namespace tessory::test

namespace tessory::test {

TEST_F(CalendarOutputTest, AThumbnailIsDrawnAgainOnlyWhenItsPageChanged) {
    load_photos({make_photo("a.png", 60, 40, "#ff0000"), make_photo("b.png", 60, 40, "#00ff00")});
    app->_switch_mode("calendar");
    const auto key_of = [&](int i) { return app->_cal_strip_photos[static_cast<size_t>(i)].cacheKey(); };
    const qint64 cover = key_of(0), may = key_of(5);
    app->_draw_canvas();
    app->_on_canvas_hover(10, 10);
    EXPECT_EQ(key_of(0), cover) << "a repaint that changed nothing";

    app->cell_assignments[0] = 1;
    app->_draw_canvas();
    EXPECT_NE(key_of(0), cover);
    // Drawn from the tray picture: the green photo fills the slot.
    const QImage shown = app->_cal_strip_photos[0].toImage();
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor("#00ff00"));
    app->_switch_cal_page(5);
    EXPECT_EQ(key_of(5), may) << "a page switch alone";
}

}  // namespace tessory::test
