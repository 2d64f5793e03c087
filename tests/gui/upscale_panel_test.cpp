#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QSlider>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#include "upscale/compare_view.h"
#include "upscale/realesrgan.h"

#include "app/paths.h"
#include "support/test_paths.h"
#include "editor/canvas_widget.h"
#include "persist/settings.h"
#include "support/app_fixture.h"
#include "support/wait_until.h"

namespace tessory::test {

// Helpers that read the tray and the output folder afresh at each call, so no test holds a widget
// pointer across a change to the tray.
class UpscalePanelTest : public AppFixture {
protected:
    // The position must exist in the tray: the layout item is dereferenced without a check.
    QWidget* card(int i) const { return app->_tray_layout->itemAt(i)->widget(); }
    // Gives null when the card has no tick box; tests use that to tell a missing box from an
    // unticked one.
    QCheckBox* tick(int i) const { return card(i)->findChild<QCheckBox*>("upscale_tick"); }
    // Sorted by name, so the result can be compared with a literal list whatever order the files
    // were written in.
    QStringList upscaled_files() const {
        return QDir(QString::fromStdString(UPSCALE_DIR)).entryList({"*_upscaled*"}, QDir::Files, QDir::Name);
    }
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
    // Shown where the programs can exist; elsewhere "Locate Topaz…" could find nothing.
    EXPECT_EQ(app->_topaz_info_row->isHidden(), !TOPAZ_PLATFORM);
    // Setting the flag by hand runs both cases on whichever platform the test is built for.
    for (const bool platform : {true, false}) {
        app->_topaz_platform = platform;
        app->_refresh_upscale_ui();
        EXPECT_EQ(app->_topaz_info_row->isHidden(), !platform);
        // Asked relative to the sidebar: isVisible would also depend on the sidebar and its
        // parents being on screen.
        EXPECT_EQ(app->_locate_topaz_btn->isVisibleTo(app->sidebar), platform);
    }
}

// The two refusals differ: an empty list gives a warning dialog, a finished list only a line of
// text in the panel. Neither may leave _upscaling set, because nothing would follow to clear it.
TEST_F(UpscalePanelTest, StartRefusesEmptyListsAndFinishedOnes) {
    start_app();
    app->_start_upscale();
    ASSERT_EQ(prompter.of("warning").size(), 1u);
    EXPECT_EQ(prompter.of("warning")[0].title, "No images");
    EXPECT_EQ(prompter.of("warning")[0].text, "Load some images first.");
    EXPECT_FALSE(app->_upscaling);

    add_image(make_photo("a.png", 20, 20), 20, 20);
    // Having any upscaled_path is what marks a photo as done, so its own path serves here and no
    // second file is needed.
    app->images[0].upscaled_path = app->images[0].path;
    app->_start_upscale();
    EXPECT_FALSE(app->_upscaling);
    EXPECT_EQ(app->_upscale_progress->text(), "All images already upscaled");
    EXPECT_TRUE(app->_upscale_progress->styleSheet().contains("#66cc66"));
    EXPECT_EQ(app->_upscale_btn->text(), "Run Upscale");
}

// A model that cannot be loaded must not leave the panel stuck: the run ends with one error and a
// count of 0/1, and the button can be pressed again.
TEST_F(UpscalePanelTest, MissingModelIsReportedAndTheRunStillCompletes) {
    start_app();
    REALESRGAN_MODEL_PATH = (tmp->path() + "/models/none.onnx").toStdString();
    add_image(make_photo("a.png", 20, 20), 20, 20);
    app->_start_upscale();
    EXPECT_TRUE(app->_upscaling);
    EXPECT_EQ(app->_upscale_btn->text(), "Running\u2026");
    EXPECT_FALSE(app->_upscale_btn->isEnabled());
    // Called directly because the button is disabled by now, so the method itself has to turn the
    // second start away.
    app->_start_upscale();  // pressed again while the job runs: no second job
    ASSERT_TRUE(wait_until([&] { return !app->_upscaling; }, 30000));
    // Spends 300 ms looking for a second error, so that one arriving late is caught too. Running
    // out of time is the expected outcome.
    EXPECT_FALSE(wait_until([&] { return prompter.of("error").size() > 1; }, 300));
    ASSERT_EQ(prompter.of("error").size(), 1u);
    EXPECT_EQ(prompter.of("error")[0].title, "Real-ESRGAN unavailable");
    EXPECT_TRUE(prompter.of("error")[0].text.startsWith("Real-ESRGAN model not found at "));
    EXPECT_EQ(app->_upscale_progress->text(), "\u2713 0/1 upscaled");
    EXPECT_TRUE(app->_upscale_btn->isEnabled());
    EXPECT_FALSE(app->_open_upscale_btn->isHidden());
    // The model path is global and would carry over into later tests in the same process.
    init_paths();
}

TEST_F(UpscalePanelTest, LocatingTopazByHandAddsTheEngineAndIsRemembered) {
    start_app();
    const QString exe = tmp->path() + "/TPAI.EXE";
    // The file is empty, so the program can only be recognised by its name, here in capitals.
    QFile(exe).open(QIODevice::WriteOnly);
    prompter.open_file_answers.push_back(tmp->path() + "/notes.txt");
    app->_locate_topaz();
    ASSERT_EQ(prompter.of("warning").size(), 1u);
    EXPECT_EQ(prompter.of("warning")[0].title, "Unrecognized file");

    prompter.open_file_answers.push_back(exe);
    app->_locate_topaz();
    EXPECT_EQ(app->_topaz_photo_ai_path.value_or(""), exe.toStdString());
    EXPECT_EQ(engines(), (QStringList{"Real-ESRGAN", "Topaz Photo AI"}));
    // With one of the two programs found, the notice changes to name just the one still missing.
    EXPECT_EQ(app->_topaz_info_label->text(), "\u2139 Topaz Gigapixel AI not detected");
    ASSERT_EQ(prompter.of("info").size(), 1u);
    EXPECT_EQ(prompter.of("info")[0].title, "Topaz located");
    EXPECT_EQ(prompter.of("info")[0].text, "Found and saved:\n" + exe);
    // Read back from the settings file and not from the app, which shows that the path was really
    // saved.
    EXPECT_EQ(_load_settings(SETTINGS_PATH).value("topaz_photo_ai_path", ""), exe.toStdString());
}

// The answer has to outlive the window. The second half therefore builds a new app on the same
// settings file, where only the stored topaz_prompt_dismissed can keep the question away.
TEST_F(UpscalePanelTest, FirstRunQuestionIsAskedOnceEvenWhenDeclined) {
    start_app();
    // Not where the programs cannot exist: nothing asked, nothing recorded.
    app->_topaz_platform = false;
    app->_maybe_prompt_topaz_locate();
    EXPECT_TRUE(prompter.of("yes_no").empty());
    EXPECT_FALSE(_load_settings(SETTINGS_PATH).contains("topaz_prompt_dismissed"));
    app->_topaz_platform = true;
    app->_maybe_prompt_topaz_locate();
    ASSERT_EQ(prompter.of("yes_no").size(), 1u);
    EXPECT_EQ(prompter.of("yes_no")[0].title, "Topaz not found");
    EXPECT_EQ(_load_settings(SETTINGS_PATH).value("topaz_prompt_dismissed", false), true);
    delete window;
    window = nullptr;
    // The prompter outlives the window, so the first question would otherwise still be counted
    // below.
    prompter.calls.clear();
    start_app();
    // The new app has a platform flag of its own. Without this line the check below could pass
    // merely because the platform is unsupported.
    app->_topaz_platform = true;
    app->_maybe_prompt_topaz_locate();
    EXPECT_TRUE(prompter.of("yes_no").empty());
}

TEST_F(UpscalePanelTest, AResultReplacesThePhotoAndOnePastTheListIsDropped) {
    start_app();
    add_image(make_photo("a.png", 20, 10), 20, 10);
    const QString out = make_photo("a_2x_upscaled.png", 40, 20);
    // The list holds one photo, so position 1 is just past its end: the result must be ignored and
    // photo 0 left as it was.
    app->_on_image_upscaled(1, out);  // the list has shrunk since the job started
    EXPECT_EQ(app->images[0].path, (photos_dir() + "/a.png").toStdString());
    EXPECT_FALSE(app->images[0].upscaled_path);
    app->_on_image_upscaled(0, out);
    EXPECT_EQ(app->images[0].path, out.toStdString());
    EXPECT_EQ(app->images[0].upscaled_path.value_or(""), out.toStdString());
    // The recorded size follows the new file, from 20 x 10 to 40 x 20.
    EXPECT_EQ(app->images[0].orig_w, 40);
    EXPECT_EQ(app->images[0].orig_h, 20);
}

TEST_F(UpscalePanelTest, AResultRepaintsTheCellShowingThePhoto) {
    start_app();
    load_photos({make_photo("a.png", 40, 40, "#cc2200")});
    ASSERT_EQ(app->images.size(), 1u);
    app->cell_assignments[0] = 0;
    app->_draw_canvas();
    // Takes the middle pixel of the first cell image on the canvas. Without such an item it
    // returns an invalid colour, which equals neither expected one, so an empty canvas fails the
    // check.
    const auto cell_colour = [&] {
        for (const CanvasItem& it : app->canvas->items)
            if (it.tag == "cell_image") return QColor(it.image.pixel(it.image.width() / 2, it.image.height() / 2));
        return QColor();
    };
    EXPECT_EQ(cell_colour(), QColor("#cc2200"));
    // Neither the photo's preview nor its rendered cell may outlive the old file.
    app->_on_image_upscaled(0, make_photo("a_2x_upscaled.png", 80, 80, "#0044cc"));
    // The test asks for no redraw after the result, so _on_image_upscaled has to bring the canvas
    // up to date itself.
    EXPECT_EQ(cell_colour(), QColor("#0044cc"));
}

// Only "a" is processed, growing from 30 x 20 to 60 x 40 at 2x. "b" already has an upscaled_path,
// so it keeps its file but still counts as done, which makes the summary 2/2 and not 1/1.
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
    // Looked up after the run, so this is the label the tray shows now; it has to carry the new
    // file's name.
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

// A position alone does not identify a photo while a run is going on. After the removal position 0
// is valid again but holds "b", so accepting the result made from "a" would put the wrong picture
// there.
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
    // The total is the length of the list at the end, 1, and not the two photos the run began
    // with.
    EXPECT_EQ(app->_upscale_progress->text(), "\u2713 0/1 upscaled");
    init_paths();
}

TEST_F(UpscalePanelTest, RecommendationSuggestsWithoutOverridingTheScale) {
    start_app();
    app->size_var.set("Square");
    // The file is really 60 x 80; the recommendation works from the recorded 600 x 800. About 240
    // DPI after 4x means about 60 DPI now, so 2x would reach only about 120.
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

namespace {

// Copies the tile's first sample everywhere, slowly enough for a run to be caught midway.
struct SlowRunner : TileRunner {
    // Raised on the worker's thread and read by the test's, hence atomic. It goes up after a tile
    // is filled, so it counts finished tiles.
    std::atomic<int> runs{0};
    void run(int, const float* in, float* out) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        // Fills a whole output tile: three channels of 1024 x 1024 samples.
        std::fill_n(out, size_t(3) * 1024 * 1024, in[0]);
        ++runs;
    }
};

}  // namespace

TEST_F(UpscalePanelTest, TicksFollowThePrintResolutionAndAutoPicksTheScalePerPhoto) {
    struct Case {
        const char* picker;
        QStringList files;  // what the run writes
    } cases[] = {
        {"Auto", {"mid_2x_upscaled.png", "small_4x_upscaled.png"}},
        {"4\u00d7", {"mid_4x_upscaled.png", "small_4x_upscaled.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picker);
        // Each case needs its own app and folders, or files written by the first would show up in
        // the second's listing.
        if (window) {
            delete window;
            window = nullptr;
            use_fresh_environment();
        }
        start_app();
        REALESRGAN_MODEL_PATH = tiny_model_path();
        // Portrait A4 with three cells: one photo far too small, one a little small, one large.
        load_photos({make_photo("small.png", 40, 30), make_photo("mid.png", 800, 1100),
                     make_photo("full.png", 2480, 3508), make_photo("low.png", 60, 40)});
        ASSERT_EQ(app->images.size(), 4u);
        const double mid = app->_photo_coverage(1).value_or(0);
        ASSERT_TRUE(mid >= 0.5 && mid < 1.0) << mid;  // 2x is enough for it
        ASSERT_GE(app->_photo_coverage(2).value_or(0), 1.0);

        EXPECT_EQ(tick(0), nullptr);  // shown with the upscale panel only
        app->upscale_var.set(true);
        app->_on_upscale_toggled();
        for (int i : {0, 1, 3}) {
            ASSERT_NE(tick(i), nullptr) << i;
            EXPECT_TRUE(tick(i)->isChecked()) << i;
        }
        ASSERT_NE(tick(2), nullptr);
        EXPECT_FALSE(tick(2)->isChecked());
        EXPECT_TRUE(tick(2)->text().endsWith("dpi here, not needed")) << tick(2)->text().toStdString();
        EXPECT_EQ(tick(1)->text(), QString("Upscale \u2014 %1 dpi here").arg(int(300 * mid)));
        // The box was ticked by default, so one click clears it. The choice is stored as an
        // explicit false, which an empty optional would not equal.
        tick(3)->click();  // the user leaves this one out
        EXPECT_EQ(app->images[3].upscale_tick, std::optional<bool>(false));

        app->scale_var.set(c.picker);
        app->_start_upscale();
        ASSERT_TRUE(wait_until([&] { return !app->_upscaling; }, 120000));
        EXPECT_TRUE(prompter.of("error").empty());
        EXPECT_EQ(upscaled_files(), c.files);
        EXPECT_FALSE(app->images[2].upscaled_path);
        EXPECT_FALSE(app->images[3].upscaled_path);
        // The summary is one line for the count and one for each skipped photo with its reason, in
        // list order.
        const QStringList lines = app->_upscale_progress->text().split('\n');
        ASSERT_EQ(lines.size(), 3) << app->_upscale_progress->text().toStdString();
        EXPECT_EQ(lines[0], "\u2713 2/4 upscaled");
        EXPECT_TRUE(lines[1].startsWith("full.png: skipped \u2014 already ")) << lines[1].toStdString();
        EXPECT_EQ(lines[2], "low.png: skipped \u2014 not ticked");
        // Nothing is recommended for what has been done; the unticked photo is still low.
        EXPECT_TRUE(app->_scale_recommend_lbl->text().startsWith("Recommended: "));
        // Upscaled photos lose their tick; the badge tells the scale the file was made at.
        EXPECT_EQ(tick(0), nullptr);
        // small.png is made at 4x under both pickers, so the same badge holds for each case.
        EXPECT_EQ(card(0)->findChild<QLabel*>("badge")->text(), " 4\u00d7 ");
    }
    init_paths();
}

TEST_F(UpscalePanelTest, NothingTickedSaysSoAndTheLineGoesWithTheNextChange) {
    start_app();
    load_photos({make_photo("full.png", 2480, 3508)});
    app->_start_upscale();
    EXPECT_FALSE(app->_upscaling);
    EXPECT_TRUE(app->_upscale_progress->text().startsWith("No photo ticked for upscaling\nfull.png: skipped"))
        << app->_upscale_progress->text().toStdString();
    // The message speaks of a photo that is now gone, so the removal has to clear it, and the
    // recommendation with it.
    app->_remove_image(0);
    EXPECT_EQ(app->_upscale_progress->text(), "");
    EXPECT_EQ(app->_scale_recommend_lbl->text(), "");
}

TEST_F(UpscalePanelTest, CancelKeepsFinishedPhotosAndClosingDuringARunAsksFirst) {
    start_app();
    auto runner = std::make_shared<SlowRunner>();
    *app->_onnx_session = runner;
    // The large photos take several tiles at 80 ms or more each, which leaves time to act in the
    // middle of one.
    load_photos({make_photo("one.png", 10, 10), make_photo("two.png", 900, 900), make_photo("three.png", 900, 900)});
    app->scale_var.set("2\u00d7");
    app->_start_upscale();
    ASSERT_TRUE(app->_upscaling);
    QPushButton* cancel = app->_upscale_cancel_btn;
    EXPECT_FALSE(cancel->isHidden());
    // The first photo is one tile; stop during the second.
    ASSERT_TRUE(wait_until([&] { return app->images[0].upscaled_path.has_value() && runner->runs >= 3; }, 30000));
    // At least three tiles are done: the one of one.png and two of two.png. The finished photo
    // must be kept, and the half-done one must leave no file behind.
    cancel->click();
    ASSERT_TRUE(wait_until([&] { return !app->_upscaling; }, 30000));
    EXPECT_EQ(upscaled_files(), QStringList{"one_2x_upscaled.png"});
    EXPECT_FALSE(app->images[1].upscaled_path);
    EXPECT_TRUE(app->_upscale_progress->text().contains("Cancelled during two.png (nothing written for it)"));
    EXPECT_TRUE(cancel->isHidden());

    // Closing during the next run: "No" keeps it going, "Yes" stops it before the window goes.
    const int first_run = runner->runs;
    app->_start_upscale();
    ASSERT_TRUE(wait_until([&] { return runner->runs >= first_run + 5; }, 30000));
    // Compared as a difference, so questions asked earlier in the test do not matter.
    const size_t asked_before = prompter.of("yes_no").size();
    prompter.yes_no_answers.push_back(false);
    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(app->_upscaling);
    ASSERT_EQ(prompter.of("yes_no").size(), asked_before + 1);
    EXPECT_EQ(prompter.of("yes_no").back().title, "Upscale running");
    prompter.yes_no_answers.push_back(true);
    window->close();
    EXPECT_FALSE(window->isVisible());
    const int runs = runner->runs;
    // 200 ms is longer than two tiles take, so a worker still running would have raised the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(runner->runs, runs);  // the worker has stopped
    EXPECT_EQ(upscaled_files(), QStringList{"one_2x_upscaled.png"});
}

TEST_F(UpscalePanelTest, TheBadgeOpensTheComparisonWhereRevertBringsBackTheOriginal) {
    start_app();
    load_photos({make_photo("a.png", 40, 30, "#cc2200")});
    const std::string original = app->images[0].path;
    const QString out = make_photo("a_4x_upscaled.png", 160, 120, "#0044cc");
    app->_on_image_upscaled(0, out);
    ASSERT_EQ(app->images[0].original_path, original);

    // The same part of both: the original enlarged, the upscaled file at 100 %.
    const ComparisonCrops crops = comparison_crops(original, out.toStdString(), 100, 60);
    ASSERT_EQ(crops.before.width, crops.after.width);
    ASSERT_EQ(crops.before.height, crops.after.height);
    EXPECT_EQ(crops.after.width, 100);
    EXPECT_EQ(crops.after.height, 60);
    EXPECT_EQ(Rgb(crops.before.at(50, 30)[0], crops.before.at(50, 30)[1], crops.before.at(50, 30)[2]), (Rgb{0xcc, 0x22, 0x00}));
    EXPECT_EQ(Rgb(crops.after.at(50, 30)[0], crops.after.at(50, 30)[1], crops.after.at(50, 30)[2]), (Rgb{0x00, 0x44, 0xcc}));

    // Returns null on failure and leaves the ASSERT to the caller, since gtest's ASSERT macros
    // cannot be used in a function that returns a value. The badge is looked up at each call
    // because the card may have been rebuilt.
    auto open_from_badge = [&] {
        auto* badge = card(0)->findChild<QLabel*>("badge");
        EXPECT_NE(badge, nullptr);
        if (!badge) return static_cast<UpscaleCompareDialog*>(nullptr);
        QTest::mouseClick(badge, Qt::LeftButton);
        EXPECT_TRUE(wait_until([&] { return !app->_compare_dialog.isNull(); }, 2000));
        EXPECT_FALSE(app->_drag_image_idx.has_value());  // a click on the badge is not a drag
        return qobject_cast<UpscaleCompareDialog*>(app->_compare_dialog.data());
    };
    UpscaleCompareDialog* dlg = open_from_badge();
    ASSERT_NE(dlg, nullptr);
    dlg->slider()->setValue(250);
    EXPECT_EQ(dlg->split(), 250);
    dlg->keep_button()->click();
    // Keeping closes the matter without a change: the photo still points to the upscaled file.
    EXPECT_EQ(app->images[0].path, out.toStdString());

    dlg = open_from_badge();
    ASSERT_NE(dlg, nullptr);
    dlg->revert_button()->click();
    // Reverting has to restore path, size and tray card together; clearing upscaled_path also
    // makes the photo eligible for another run.
    EXPECT_EQ(app->images[0].path, original);
    EXPECT_FALSE(app->images[0].upscaled_path);
    EXPECT_EQ(app->images[0].orig_w, 40);
    EXPECT_EQ(app->images[0].orig_h, 30);
    EXPECT_EQ(card(0)->findChild<QLabel*>("badge"), nullptr);
    EXPECT_TRUE(QFile::exists(out));  // the file stays where a saved project may name it
}

}  // namespace tessory::test
