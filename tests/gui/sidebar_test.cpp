// The sidebar's upscale panel, Topaz notice and the deferred redraw after a resize.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QFrame>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <tuple>

#include "editor/canvas_widget.h"
#include "persist/settings.h"
#include "support/app_fixture.h"

namespace tessory::test {

class SidebarTest : public AppFixture {};

TEST_F(SidebarTest, UpscalePanelShowsAtTheFootWhileTicked) {
    start_app();
    EXPECT_FALSE(app->upscale_detail_frame->isVisible());
    // isVisibleTo() asks whether the button would show if the frame did, so this reads the
    // button's own hidden state even while the frame is hidden.
    EXPECT_FALSE(app->_open_upscale_btn->isVisibleTo(app->upscale_detail_frame));
    // Planted so that the empty text expected after the click proves the label was cleared, not
    // merely empty all along.
    app->_scale_recommend_lbl->setText("stale");
    app->_upscale_chk->click();
    QApplication::processEvents();
    EXPECT_TRUE(app->upscale_var.get());
    EXPECT_EQ(app->_scale_recommend_lbl->text(), "") << "no images, no recommendation";
    ASSERT_TRUE(app->upscale_detail_frame->isVisible());
    // Below the template row, not under the tick box.
    const int panel_y = app->upscale_detail_frame->mapTo(app->sidebar, QPoint(0, 0)).y();
    // Both positions are mapped into the sidebar's coordinates, since y values relative to
    // different parents could not be compared.
    const int template_y = app->_load_template_btn->mapTo(app->sidebar, QPoint(0, 0)).y();
    EXPECT_GT(panel_y, template_y + app->_load_template_btn->height());
    EXPECT_EQ(app->_upscale_btn->text(), "Run Upscale");

    app->_upscale_chk->click();
    EXPECT_FALSE(app->upscale_var.get());
    EXPECT_FALSE(app->upscale_detail_frame->isVisible());
}

TEST_F(SidebarTest, TopazNoticeOnlyWhileAProgramIsMissing) {
    // One engine is present without either program and each program found adds one. The notice
    // goes only when both are found: with just the first, the list has 2 entries and the notice
    // stays.
    const struct {
        bool photo_ai, gigapixel, notice;
        int engines;
    } cases[] = {{false, false, true, 1}, {true, false, true, 2}, {true, true, false, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.photo_ai << c.gigapixel);
        use_fresh_environment();
        // Paths chosen by hand earlier are where start-up looks first.
        nlohmann::ordered_json settings = nlohmann::ordered_json::object();
        for (const auto& [found, key, name] : {std::tuple{c.photo_ai, "topaz_photo_ai_path", "tpai.exe"},
                                               std::tuple{c.gigapixel, "topaz_gigapixel_path", "gigapixel.exe"}}) {
            if (!found) continue;
            const QString exe = tmp->path() + "/" + name;
            // The temporary QFile closes at the end of the statement and leaves an empty file,
            // which is enough for the program to count as found.
            QFile(exe).open(QIODevice::WriteOnly);
            settings[key] = exe.toStdString();
        }
        // Saved before start_app(), because start-up is what reads these paths.
        ASSERT_TRUE(_save_settings(SETTINGS_PATH, settings, nullptr));
        start_app();
        // As on Windows: elsewhere the notice never shows (UpscalePanelTest).
        app->_topaz_platform = true;
        // The flag changed after start-up had built the panel, so the notice has to be worked out
        // again.
        app->_refresh_upscale_ui();
        EXPECT_EQ(app->_topaz_info_row->isVisibleTo(app->sidebar), c.notice);
        EXPECT_EQ(app->_locate_topaz_btn->isVisibleTo(app->sidebar), c.notice);
        EXPECT_EQ(app->_engine_cb->count(), c.engines);
        delete window;
        window = nullptr;
    }
}

TEST_F(SidebarTest, TheSelectedCountAgainGoesBackToTheFirstLayout) {
    start_app();
    app->_count_btns[2]->click();
    app->layout_cb->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the test emits it by hand.
    emit app->layout_cb->activated(1);
    ASSERT_EQ(app->current_layout_idx, 1);
    const size_t steps = app->_undo_stack.size();

    // Choosing the count already selected still acts: it records one undo step and resets the
    // layout from 1 to 0, with three cells as before.
    app->_count_btns[2]->click();
    EXPECT_TRUE(app->_count_btns[2]->isChecked());
    EXPECT_EQ(app->_undo_stack.size(), steps + 1);
    EXPECT_EQ(app->current_layout_idx, 0);
    EXPECT_EQ(app->layout_cb->currentText(), "Large top, 2 bottom");
    EXPECT_EQ(app->cell_assignments.size(), 3u);
}

TEST_F(SidebarTest, OpenUpscaledFolderOpensTheOutputFolder) {
    start_app();
    app->_open_upscale_btn->click();
    ASSERT_EQ(prompter.of("open_folder").size(), 1u);
    EXPECT_EQ(prompter.of("open_folder")[0].text, QString::fromStdString(UPSCALE_DIR));
}

TEST_F(SidebarTest, BurstOfResizesEndsInOneDeferredRedraw) {
    start_app();
    // Emptied by hand so that any item found later must come from a redraw.
    app->canvas->items.clear();
    for (int i = 0; i < 10; ++i) app->_on_canvas_frame_resize();
    ASSERT_NE(app->_resize_job, nullptr);
    EXPECT_TRUE(app->_resize_job->isActive());
    EXPECT_TRUE(app->_resize_job->isSingleShot());
    EXPECT_EQ(app->_resize_job->interval(), 60);
    EXPECT_TRUE(app->canvas->items.empty());  // nothing drawn yet
    // Waiting runs the event loop that lets the timer fire; 2000 ms is only the limit, and a
    // single-shot timer turns inactive once it fires.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app->_resize_job->isActive(); }, 2000));
    EXPECT_FALSE(app->canvas->items.empty());
}

}  // namespace tessory::test
