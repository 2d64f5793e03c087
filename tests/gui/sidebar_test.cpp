// The sidebar's upscale panel, Topaz notice and the deferred redraw after a resize.
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "editor/canvas_widget.h"
#include "support/app_fixture.h"

namespace tessory::test {

class SidebarTest : public AppFixture {};

TEST_F(SidebarTest, UpscalePanelShowsAtTheFootWhileTicked) {
    start_app();
    EXPECT_FALSE(app->upscale_detail_frame->isVisible());
    EXPECT_FALSE(app->_open_upscale_btn->isVisibleTo(app->upscale_detail_frame));
    app->_upscale_chk->click();
    QApplication::processEvents();
    EXPECT_TRUE(app->upscale_var.get());
    ASSERT_TRUE(app->upscale_detail_frame->isVisible());
    // Below the template row, not under the tick box.
    const int panel_y = app->upscale_detail_frame->mapTo(app->sidebar, QPoint(0, 0)).y();
    const int template_y = app->_load_template_btn->mapTo(app->sidebar, QPoint(0, 0)).y();
    EXPECT_GT(panel_y, template_y + app->_load_template_btn->height());
    EXPECT_EQ(app->_upscale_btn->text(), "Run Upscale");

    app->_upscale_chk->click();
    EXPECT_FALSE(app->upscale_var.get());
    EXPECT_FALSE(app->upscale_detail_frame->isVisible());
}

TEST_F(SidebarTest, TopazNoticeOnlyWhileAProgramIsMissing) {
    start_app();
    // Nothing is installed here, so the notice row is shown.
    EXPECT_EQ(app->_topaz_info_row->isVisible(), !app->_topaz_photo_ai_path || !app->_topaz_gigapixel_path);
}

TEST_F(SidebarTest, OpenUpscaledFolderOpensTheOutputFolder) {
    start_app();
    app->_open_upscale_btn->click();
    ASSERT_EQ(prompter.of("open_folder").size(), 1u);
    EXPECT_EQ(prompter.of("open_folder")[0].text, QString::fromStdString(UPSCALE_DIR));
}

TEST_F(SidebarTest, BurstOfResizesEndsInOneDeferredRedraw) {
    start_app();
    app->canvas->items.clear();
    for (int i = 0; i < 10; ++i) app->_on_canvas_frame_resize();
    ASSERT_NE(app->_resize_job, nullptr);
    EXPECT_TRUE(app->_resize_job->isActive());
    EXPECT_TRUE(app->_resize_job->isSingleShot());
    EXPECT_EQ(app->_resize_job->interval(), 60);
    EXPECT_TRUE(app->canvas->items.empty());  // nothing drawn yet
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app->_resize_job->isActive(); }, 2000));
    EXPECT_FALSE(app->canvas->items.empty());
}

}  // namespace tessory::test
