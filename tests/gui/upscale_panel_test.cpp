#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include "app/paths.h"
#include "support/test_paths.h"
#include "editor/canvas_widget.h"
#include "persist/settings.h"
#include "support/app_fixture.h"
#include "support/wait_until.h"

namespace tessory::test {

class UpscalePanelTest : public AppFixture {
protected:
    QStringList engines() const {
        QStringList out;
        for (int i = 0; i < app->_engine_cb->count(); ++i) out << app->_engine_cb->itemText(i);
        return out;
    }
};

TEST_F(UpscalePanelTest, WithoutTopazTheNoticeNamesTheBundledModel) {
    start_app();
    EXPECT_EQ(app->_topaz_info_label->text(), "\u2139 Using bundled Real-ESRGAN (Topaz not detected)");
    EXPECT_EQ(engines(), QStringList{"Real-ESRGAN"});
    EXPECT_FALSE(app->_topaz_info_row->isHidden());
}

TEST_F(UpscalePanelTest, StartRefusesEmptyListsAndFinishedOnes) {
    start_app();
    app->_start_upscale();
    ASSERT_EQ(prompter.of("warning").size(), 1u);
    EXPECT_EQ(prompter.of("warning")[0].title, "No images");
    EXPECT_EQ(prompter.of("warning")[0].text, "Load some images first.");
    EXPECT_FALSE(app->_upscaling);

    add_image(make_photo("a.png", 20, 20), 20, 20);
    app->images[0].upscaled_path = app->images[0].path;
    app->_start_upscale();
    EXPECT_FALSE(app->_upscaling);
    EXPECT_EQ(app->_upscale_progress->text(), "All images already upscaled");
    EXPECT_TRUE(app->_upscale_progress->styleSheet().contains("#66cc66"));
    EXPECT_EQ(app->_upscale_btn->text(), "Run Upscale");
}

TEST_F(UpscalePanelTest, MissingModelIsReportedAndTheRunStillCompletes) {
    start_app();
    REALESRGAN_MODEL_PATH = (tmp->path() + "/models/none.onnx").toStdString();
    add_image(make_photo("a.png", 20, 20), 20, 20);
    app->_start_upscale();
    EXPECT_TRUE(app->_upscaling);
    EXPECT_EQ(app->_upscale_btn->text(), "Running\u2026");
    EXPECT_FALSE(app->_upscale_btn->isEnabled());
    app->_start_upscale();  // pressed again while the job runs: no second job
    ASSERT_TRUE(wait_until([&] { return !app->_upscaling; }, 30000));
    EXPECT_FALSE(wait_until([&] { return prompter.of("error").size() > 1; }, 300));
    ASSERT_EQ(prompter.of("error").size(), 1u);
    EXPECT_EQ(prompter.of("error")[0].title, "Real-ESRGAN unavailable");
    EXPECT_TRUE(prompter.of("error")[0].text.startsWith("Real-ESRGAN model not found at "));
    EXPECT_EQ(app->_upscale_progress->text(), "\u2713 0/1 upscaled");
    EXPECT_TRUE(app->_upscale_btn->isEnabled());
    EXPECT_FALSE(app->_open_upscale_btn->isHidden());
    init_paths();
}

TEST_F(UpscalePanelTest, LocatingTopazByHandAddsTheEngineAndIsRemembered) {
    start_app();
    const QString exe = tmp->path() + "/TPAI.EXE";
    QFile(exe).open(QIODevice::WriteOnly);
    prompter.open_file_answers.push_back(tmp->path() + "/notes.txt");
    app->_locate_topaz();
    ASSERT_EQ(prompter.of("warning").size(), 1u);
    EXPECT_EQ(prompter.of("warning")[0].title, "Unrecognized file");

    prompter.open_file_answers.push_back(exe);
    app->_locate_topaz();
    EXPECT_EQ(app->_topaz_photo_ai_path.value_or(""), exe.toStdString());
    EXPECT_EQ(engines(), (QStringList{"Real-ESRGAN", "Topaz Photo AI"}));
    EXPECT_EQ(app->_topaz_info_label->text(), "\u2139 Topaz Gigapixel AI not detected");
    ASSERT_EQ(prompter.of("info").size(), 1u);
    EXPECT_EQ(prompter.of("info")[0].title, "Topaz located");
    EXPECT_EQ(prompter.of("info")[0].text, "Found and saved:\n" + exe);
    EXPECT_EQ(_load_settings(SETTINGS_PATH).value("topaz_photo_ai_path", ""), exe.toStdString());
}

TEST_F(UpscalePanelTest, FirstRunQuestionIsAskedOnceEvenWhenDeclined) {
    start_app();
    app->_maybe_prompt_topaz_locate();
    ASSERT_EQ(prompter.of("yes_no").size(), 1u);
    EXPECT_EQ(prompter.of("yes_no")[0].title, "Topaz not found");
    EXPECT_EQ(_load_settings(SETTINGS_PATH).value("topaz_prompt_dismissed", false), true);
    delete window;
    window = nullptr;
    prompter.calls.clear();
    start_app();
    app->_maybe_prompt_topaz_locate();
    EXPECT_TRUE(prompter.of("yes_no").empty());
}

TEST_F(UpscalePanelTest, AResultReplacesThePhotoAndOnePastTheListIsDropped) {
    start_app();
    add_image(make_photo("a.png", 20, 10), 20, 10);
    const QString out = make_photo("a_2x_upscaled.png", 40, 20);
    app->_on_image_upscaled(1, out);  // the list has shrunk since the job started
    EXPECT_EQ(app->images[0].path, (photos_dir() + "/a.png").toStdString());
    EXPECT_FALSE(app->images[0].upscaled_path);
    app->_on_image_upscaled(0, out);
    EXPECT_EQ(app->images[0].path, out.toStdString());
    EXPECT_EQ(app->images[0].upscaled_path.value_or(""), out.toStdString());
    EXPECT_EQ(app->images[0].orig_w, 40);
    EXPECT_EQ(app->images[0].orig_h, 20);
}

TEST_F(UpscalePanelTest, AResultRepaintsTheCellShowingThePhoto) {
    start_app();
    load_photos({make_photo("a.png", 40, 40, "#cc2200")});
    ASSERT_EQ(app->images.size(), 1u);
    app->cell_assignments[0] = 0;
    app->_draw_canvas();
    const auto cell_colour = [&] {
        for (const CanvasItem& it : app->canvas->items)
            if (it.tag == "cell_image") return QColor(it.image.pixel(it.image.width() / 2, it.image.height() / 2));
        return QColor();
    };
    EXPECT_EQ(cell_colour(), QColor("#cc2200"));
    // Neither the photo's preview nor its rendered cell may outlive the old file.
    app->_on_image_upscaled(0, make_photo("a_2x_upscaled.png", 80, 80, "#0044cc"));
    EXPECT_EQ(cell_colour(), QColor("#0044cc"));
}

TEST_F(UpscalePanelTest, ARunReplacesThePhotosNotYetUpscaled) {
    start_app();
    REALESRGAN_MODEL_PATH = tiny_model_path();
    load_photos({make_photo("a.png", 30, 20), make_photo("b.png", 12, 12)});
    ASSERT_EQ(app->images.size(), 2u);
    const std::string b = app->images[1].path;
    app->images[1].upscaled_path = b;  // upscaled by an earlier run
    app->scale_var.set("2\u00d7");      // loading recommended 4x for these small photos
    app->_start_upscale();
    ASSERT_TRUE(wait_until([&] { return !app->_upscaling; }, 60000));
    EXPECT_TRUE(prompter.of("error").empty());

    const std::string out = join_path(UPSCALE_DIR, "a_2x_upscaled.png");
    EXPECT_EQ(app->images[0].path, out);
    EXPECT_EQ(app->images[0].upscaled_path.value_or(""), out);
    EXPECT_EQ(app->images[0].orig_w, 60);
    EXPECT_EQ(app->images[0].orig_h, 40);
    EXPECT_EQ(app->images[1].path, b);
    auto* name = app->_tray_layout->itemAt(0)->widget()->findChild<QLabel*>("name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "a_2x_upscaled.png");
    EXPECT_EQ(app->_upscale_progress->text(), "\u2713 2/2 upscaled");
    EXPECT_TRUE(app->_upscale_progress->styleSheet().contains("#66cc66"));
    EXPECT_EQ(app->_upscale_btn->text(), "Run Upscale");
    EXPECT_TRUE(app->_upscale_btn->isEnabled());
    EXPECT_FALSE(app->_open_upscale_btn->isHidden());

    app->_start_upscale();
    EXPECT_EQ(app->_upscale_progress->text(), "All images already upscaled");
    init_paths();
}

TEST_F(UpscalePanelTest, AResultGoesOnlyToThePhotoItWasMadeFrom) {
    start_app();
    REALESRGAN_MODEL_PATH = tiny_model_path();
    load_photos({make_photo("a.png", 30, 20), make_photo("b.png", 12, 12)});
    ASSERT_EQ(app->images.size(), 2u);
    const std::string b = app->images[1].path;
    app->_start_upscale();
    // Removed before any result is handed back: "b" now sits where "a" was, and
    // the result for position 1 is past the end of the list.
    app->_remove_image(0);
    ASSERT_TRUE(wait_until([&] { return !app->_upscaling; }, 60000));
    ASSERT_EQ(app->images.size(), 1u);
    EXPECT_EQ(app->images[0].path, b);
    EXPECT_FALSE(app->images[0].upscaled_path);
    EXPECT_EQ(app->images[0].orig_w, 12);
    EXPECT_EQ(app->_upscale_progress->text(), "\u2713 0/1 upscaled");
    init_paths();
}

TEST_F(UpscalePanelTest, RecommendationSuggestsWithoutOverridingTheScale) {
    start_app();
    app->size_var.set("Square");
    add_image(make_photo("small.png", 60, 80), 600, 800);
    app->scale_var.set("2\u00d7");
    app->_update_scale_recommendation();
    EXPECT_EQ(app->_scale_recommend_lbl->text(), "Recommended: 4\u00d7 \u2192 ~240 DPI");
    // Each photo gets its own scale now ("Auto"), so the suggestion leaves the choice alone.
    EXPECT_EQ(app->scale_var.get(), "2\u00d7");
    app->images[0].orig_w = 3000;
    app->images[0].orig_h = 3000;
    app->_update_scale_recommendation();
    EXPECT_EQ(app->_scale_recommend_lbl->text(), "\u2713 Images are high enough res");
    app->images.clear();
    app->_update_scale_recommendation();
    EXPECT_EQ(app->_scale_recommend_lbl->text(), "");
}

}  // namespace tessory::test
