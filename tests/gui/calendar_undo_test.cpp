// Undo and redo in calendar mode: one history over the whole calendar, kept across the
// switches between poster and calendar.
#include <QPushButton>

#include "editor/canvas_widget.h"
#include "support/app_fixture.h"

namespace tessory::test {

class CalendarUndoTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        start_app();
        app->_post_init_timer->stop();
        load_photos({make_photo("a.png", 60, 40), make_photo("b.png", 40, 60, "#aa3300")});
    }

    // A drop from the tray onto the page's first cell, as the user makes it.
    void drop_photo(int idx) {
        app->_draw_canvas();  // the registers of the page shown
        const auto [w, h] = app->_get_preview_dims();
        app->_start_drag(idx, QPoint(0, 0));
        app->_on_drag_release(app->canvas->mapToGlobal(QPoint(POSTER_OFF + w / 2, POSTER_OFF + h / 4)));
    }
};

TEST_F(CalendarUndoTest, StepsAcrossPagesAndModesComeBackWhereTheyWereMade) {
    drop_photo(0);  // a poster step
    ASSERT_EQ(app->cell_assignments[0], 0);
    const CompositionSnapshot poster = app->_snapshot_composition();
    app->_switch_mode("calendar");
    EXPECT_EQ(app->_undo_stack.size(), 1u) << "the mode switch keeps the history";
    EXPECT_TRUE(app->_undo_btn->isEnabled());

    app->_switch_cal_page(2);
    drop_photo(1);
    ASSERT_EQ(app->cell_assignments[0], 1);
    app->_switch_cal_page(5);
    drop_photo(0);
    app->_switch_cal_page(9);
    ASSERT_EQ(app->_undo_stack.size(), 3u);

    // Each undo shows the page its step restores.
    app->_on_undo();
    EXPECT_EQ(app->_cal_active, 5);
    EXPECT_EQ(app->cell_assignments[0], std::nullopt);
    EXPECT_EQ(app->_cal_pages[2].cell_assignments[0], 1);
    app->_on_undo();
    EXPECT_EQ(app->_cal_active, 2);
    EXPECT_EQ(app->cell_assignments[0], std::nullopt);
    EXPECT_FALSE(app->cal_strip_outer->isHidden());

    // Redo lands on the page of the edit it brings back.
    app->_on_redo();
    EXPECT_EQ(app->_cal_active, 2);
    EXPECT_EQ(app->cell_assignments[0], 1);
    app->_on_redo();
    EXPECT_EQ(app->_cal_active, 5);
    EXPECT_EQ(app->cell_assignments[0], 0);
    EXPECT_FALSE(app->_redo_btn->isEnabled());

    // Back past the calendar's first step: the poster's step reopens poster mode.
    app->_on_undo();
    app->_on_undo();
    app->_on_undo();
    EXPECT_EQ(app->_mode, "poster");
    EXPECT_TRUE(app->cal_strip_outer->isHidden());
    EXPECT_EQ(app->cell_assignments[0], std::nullopt);
    EXPECT_FALSE(app->_undo_btn->isEnabled());
    // Redo goes forward in time: into the calendar as it was, with the poster set aside
    // as it was then.
    app->_on_redo();
    EXPECT_EQ(app->_mode, "calendar");
    EXPECT_EQ(app->_cal_active, 2);
    EXPECT_EQ(app->cell_assignments[0], std::nullopt);
    app->_on_redo();
    EXPECT_EQ(app->_cal_active, 2);
    EXPECT_EQ(app->cell_assignments[0], 1);
    app->_switch_mode("poster");
    // As a switch back from calendar mode gives any poster page: with its one text layer.
    EXPECT_EQ(app->_current_page(), CalendarBook::normalised(poster.page));
}

TEST_F(CalendarUndoTest, ASizeChangeIsOneStepOverEveryPage) {
    app->_switch_mode("calendar");
    for (int i : {0, 6}) {
        app->_switch_cal_page(i);
        app->image_count = 3;
        app->current_layout_idx = 1;
        app->_refresh_cell_assignments();
    }
    app->_switch_cal_page(0);
    const std::vector<PageState> before = app->_cal_pages;
    app->size_var.assign("Square");
    app->_on_size_changed();
    ASSERT_NE(app->_cal_pages, before);

    app->_switch_cal_page(3);
    app->_on_undo();
    EXPECT_EQ(app->size_var.get(), "Portrait A4");
    EXPECT_EQ(app->_cal_pages, before);
    EXPECT_EQ(app->_cal_active, 0);
    EXPECT_EQ(app->current_layout_idx, 1);
}

}  // namespace tessory::test
