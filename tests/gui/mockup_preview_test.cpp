/*
 * Runs the whole app against small single-colour photos and checks the mockup preview window:
 * which frames it offers, how it follows the page, what it saves and what it remembers.
 * `MockupPreviewTest` starts the app, writes frame photos and a library into the mockups folder
 * and fills the page, after which a test calls `_preview_mockup`. Rendering goes on after that
 * call returns, so tests wait for `settled()` before reading the full image and for the rendering
 * flag to clear after a save. Results are judged by single pixels known to lie inside or outside
 * the frame's insert. The prompter records every question, and `DialogWatch` deals with real
 * dialogs.
 */
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "mockup/calibrate_ui.h"
#include "mockup/library.h"
#include "mockup/preview_window.h"
#include "output/imaging.h"
#include "persist/settings.h"
#include "support/app_fixture.h"
#include "support/wait_until.h"

namespace tessory::test {

namespace {

const char* RENDERING = "Rendering\u2026";

// Every dialog that opens while it lives is handed to `handle` (rejected when none is
// given), so that a dialog the preview should not show cannot hang the test.
class DialogWatch {
public:
    explicit DialogWatch(std::function<void(QDialog&)> handle = {}) : handle_(std::move(handle)) {
        // Scans all top-level widgets, so it needs no parent to search under. The timer is a
        // member, so the polling ends with the watch and the captured `this` stays valid.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<QDialog*>(w);
                // `last_` keeps a dialog that stays open from being handled and counted again on
                // the next tick.
                if (!d || !d->isVisible() || d == last_) continue;
                // Recorded before the handler runs, since a handler that processes events can let
                // the timer fire again while the dialog is still visible.
                last_ = d;
                ++opened;
                if (handle_) handle_(*d);
                else d->reject();
            }
        });
        timer_.start(10);
    }
    int opened = 0;

private:
    std::function<void(QDialog&)> handle_;
    QDialog* last_ = nullptr;
    QTimer timer_;
};

// Looks for the name of the PNG chunk that holds the resolution. A file that cannot be opened also
// gives false, so the caller decodes the file first to prove it is there.
bool file_has_phys_chunk(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.readAll().contains("pHYs");
}

Rgb pixel(const RgbImage& img, int x, int y) {
    const std::uint8_t* p = img.at(x, y);
    return {p[0], p[1], p[2]};
}

}  // namespace

class MockupPreviewTest : public AppFixture {
protected:
    // The order matters: the base fixture is set up first, and the app must be started before its
    // timer can be stopped.
    void SetUp() override {
        AppFixture::SetUp();
        start_app();
        // The start-up questions would otherwise be asked while a render is awaited.
        app->_post_init_timer->stop();
        previews = QString::fromStdString(MOCKUP_PREVIEWS_DIR);
    }

    // A 90 x 120 frame photograph of one colour inside the mockups folder, its insert
    // the middle half of the photo.
    MockupEntry frame(const QString& file, const std::string& orientation, const QString& color) {
        // In pixels the insert runs from 22.5 to 67.5 across and from 30 to 90 down. The tests
        // therefore read the poster at (45, 60) and the bare frame at (3, 3).
        QImage img(90, 120, QImage::Format_RGB888);
        img.fill(QColor(color));
        // `EXPECT` and not `ASSERT`, because a gtest `ASSERT` can only be used in a function
        // returning void.
        EXPECT_TRUE(img.save(QString::fromStdString(MOCKUPS_DIR) + "/" + file));
        return MockupEntry{file.toStdString(), file.toStdString(), orientation,
                           {{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}}};
    }
    void write_library(const std::vector<MockupEntry>& list) {
        std::string error;
        ASSERT_TRUE(_save_mockups(MOCKUPS_JSON, list, &error)) << error;
    }
    // One red photo in every grid cell of the page.
    void fill_page() {
        load_photos({make_photo("red.png", 60, 80, "#ff0000")});
        // Photo 0 goes into as many cells as the page has now, so call this after any change of
        // poster size.
        app->cell_assignments.assign(app->_current_cells().size(), 0);
        app->_draw_canvas();
        // Drops whatever was recorded while loading, so a test counts only the questions its own
        // steps cause.
        prompter.calls.clear();
    }
    bool idle() const { return !app->_mockup_rendering; }
    void wait_idle() { ASSERT_TRUE(wait_until([this] { return idle(); })); }
    // Lists only files directly in the previews folder, sorted by name; the subfolder of a
    // calendar save does not show up here.
    QStringList written() const {
        return QDir(previews).entryList({"*.png", "*.jpg"}, QDir::Files, QDir::Name);
    }
    // Null while no window is open, and again some time after it is closed. Ask anew after a close
    // instead of keeping the pointer.
    MockupPreviewWindow* win() const { return app->_mockup_window; }
    // The window has shown the full render of the page as it is now.
    void wait_settled() {
        // Checked first because the lambda below uses the pointer without a test of its own. On a
        // timeout the status text is printed, which may hold the render error.
        ASSERT_TRUE(win());
        ASSERT_TRUE(wait_until([this] { return win()->settled(); }, 60000)) << win()->status_label()->text().toStdString();
    }
    // "Save…" and the wait for its question.
    void save_and_wait() {
        // `click()` runs the connected slots before it returns, so the wait begins after the save
        // has been requested.
        win()->save_button()->click();
        wait_idle();
    }

    QString previews;
};

TEST_F(MockupPreviewTest, TheOnlyMatchOpensTheWindowAndSaveWritesPngThenJpegCountingUp) {
    // The landscape frame comes first in the library but does not suit the portrait page, so it
    // must be filtered out and not simply taken as the first entry.
    write_library({frame("wide.png", "landscape", "#00ff00"), frame("tall.png", "portrait", "#808080")});
    fill_page();
    DialogWatch dialogs;

    app->_preview_mockup();
    ASSERT_TRUE(win());
    EXPECT_TRUE(win()->isVisible());
    EXPECT_FALSE(win()->isModal());
    EXPECT_EQ(win()->thumbnail_row()->count(), 2);  // the frame, then "+ Add new mockup…"
    EXPECT_EQ(win()->thumbnail_row()->item(1)->text(), QString::fromUtf8("+ Add new mockup\u2026"));
    EXPECT_FALSE(win()->save_all_button()->isVisible());  // poster mode
    EXPECT_TRUE(win()->shading_box()->isChecked());
    wait_settled();
    // At least one quick render must have been shown on the way to the full one.
    EXPECT_GE(win()->quick_shown(), 1);
    EXPECT_EQ(dialogs.opened, 0);
    EXPECT_TRUE(prompter.of("open_file").empty());
    EXPECT_TRUE(prompter.calls.empty());
    EXPECT_TRUE(written().isEmpty());  // showing writes nothing
    // a second click brings the same window forward
    MockupPreviewWindow* first = win();
    // The pointer comparison proves that no second window was created.
    app->_preview_mockup();
    EXPECT_EQ(win(), first);

    save_and_wait();
    ASSERT_EQ(written(), QStringList{"mockup_Portrait_A4_1.png"});
    auto asked = prompter.of("yes_no");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Mockup preview saved!");
    EXPECT_EQ(asked[0].text,
              QString::fromUtf8("\u2713 mockup_Portrait_A4_1.png\n\nSaved to:\n") + previews + "\n\nOpen folder?");
    // No answer was queued for the question, and that must not open the folder.
    EXPECT_TRUE(prompter.of("open_folder").empty());
    EXPECT_TRUE(app->_mockup_btn->isEnabled());
    EXPECT_EQ(app->_mockup_btn->text(), "Preview Mockup");

    // The frame photo's size and no resolution tag; the poster inside, the frame around.
    const QString out = previews + "/mockup_Portrait_A4_1.png";
    const RgbImage img = decode_rgb(out.toStdString());
    EXPECT_EQ(img.width, 90);
    EXPECT_EQ(img.height, 120);
    EXPECT_FALSE(file_has_phys_chunk(out));
    // (45, 60) is the middle of the insert, while (3, 3) and (86, 116) lie outside it near
    // opposite corners of the photo, so the frame must be left untouched on both sides.
    EXPECT_EQ(pixel(img, 45, 60), (Rgb{255, 0, 0}));
    EXPECT_EQ(pixel(img, 3, 3), (Rgb{128, 128, 128}));
    EXPECT_EQ(pixel(img, 86, 116), (Rgb{128, 128, 128}));
    // the shown image is that render, reduced at most
    EXPECT_EQ(win()->view()->image().size(), QSize(90, 120));
    // PNG is lossless, so the saved file can be compared byte for byte with the render held by the
    // window.
    EXPECT_EQ(win()->full_image()->pixels, img.pixels);

    // JPEG: the next number of the same sequence, quality 92, tagged sRGB
    win()->format_box()->setCurrentText("JPEG");
    // This time the question is answered with yes, and the folder is expected to be opened once.
    prompter.yes_no_answers.push_back(true);
    save_and_wait();
    EXPECT_EQ(written(), (QStringList{"mockup_Portrait_A4_1.png", "mockup_Portrait_A4_2.jpg"}));
    asked = prompter.of("yes_no");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[1].text.startsWith(QString::fromUtf8("\u2713 mockup_Portrait_A4_2.jpg\n")));
    const auto opened = prompter.of("open_folder");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].text, previews);
    QFile jpeg(previews + "/mockup_Portrait_A4_2.jpg");
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    const QByteArray bytes = jpeg.readAll();
    // FF D8 opens every JPEG file, and ICC_PROFILE is the identifier in front of an embedded
    // colour profile.
    EXPECT_TRUE(bytes.startsWith("\xff\xd8"));
    EXPECT_TRUE(bytes.contains("ICC_PROFILE"));
    const RgbImage back = decode_rgb((previews + "/mockup_Portrait_A4_2.jpg").toStdString());
    ASSERT_EQ(back.width, 90);
    const Rgb centre = pixel(back, 45, 60);
    // JPEG changes colours slightly, so pure red is checked with a margin and not for equality.
    EXPECT_GE(centre.r, 240);
    EXPECT_LE(centre.g, 15);
}

TEST_F(MockupPreviewTest, TheThumbnailRowSwitchesFramesAndOffersTheAddFlow) {
    write_library({frame("grey.png", "portrait", "#808080"), frame("wide.png", "landscape", "#00ff00"),
                   frame("blue.png", "portrait", "#0000ff")});
    fill_page();
    auto dialogs = std::make_unique<DialogWatch>();

    app->_preview_mockup();  // several portrait frames: no question, the row offers them all
    EXPECT_EQ(dialogs->opened, 0);
    // The watch has to go before the add flow is tried, since without a handler it would reject
    // the calibration dialog.
    dialogs.reset();
    ASSERT_TRUE(win());
    QListWidget* row = win()->thumbnail_row();
    // Two portrait frames and the add tile; the landscape frame between them in the library is
    // left out.
    ASSERT_EQ(row->count(), 3);
    EXPECT_EQ(row->item(0)->text(), "grey.png");
    EXPECT_EQ(row->item(1)->text(), "blue.png");
    EXPECT_FALSE(row->item(0)->icon().isNull());
    EXPECT_EQ(row->currentRow(), 0);
    wait_settled();
    EXPECT_EQ(pixel(*win()->full_image(), 3, 3), (Rgb{128, 128, 128}));

    row->setCurrentRow(1);
    EXPECT_EQ(win()->current_frame()->file, "blue.png");
    // The old image no longer counts as settled as soon as the frame changes, so `wait_settled`
    // really waits for the new one.
    EXPECT_FALSE(win()->settled());
    wait_settled();
    EXPECT_EQ(pixel(*win()->full_image(), 3, 3), (Rgb{0, 0, 255}));
    EXPECT_EQ(pixel(*win()->full_image(), 45, 60), (Rgb{255, 0, 0}));
    const QImage shown = win()->view()->image();
    // The image on screen must have changed as well, not only the full render behind it.
    EXPECT_EQ(shown.pixelColor(3, 3), QColor(0, 0, 255));
    save_and_wait();
    ASSERT_EQ(written(), QStringList{"mockup_Portrait_A4_1.png"});
    EXPECT_EQ(pixel(decode_rgb((previews + "/mockup_Portrait_A4_1.png").toStdString()), 3, 3), (Rgb{0, 0, 255}));

    // arrowing onto "+ Add new mockup…" asks nothing; a click runs the add flow, and when
    // it is given up the row goes back to the frame shown
    row->setCurrentRow(2);
    QApplication::processEvents();
    EXPECT_TRUE(prompter.of("open_file").empty());
    EXPECT_EQ(win()->current_frame()->file, "blue.png");
    row->setCurrentRow(1);
    // `visualItemRect` is in viewport coordinates, so the click must go to the viewport and not to
    // the list itself.
    QTest::mouseClick(row->viewport(), Qt::LeftButton, Qt::NoModifier, row->visualItemRect(row->item(2)).center());
    ASSERT_TRUE(wait_until([&] { return !prompter.of("open_file").empty(); }, 5000));
    EXPECT_EQ(prompter.of("open_file")[0].title, "Choose a portrait mockup photo");
    // The file dialog gets no answer, so the flow ends without a frame and the selection returns
    // from the add tile to row 1.
    ASSERT_TRUE(wait_until([&] { return row->currentRow() == 1; }, 5000));
    EXPECT_EQ(row->count(), 3);

    // an added frame joins the row before the add tile and is shown at once
    const QString photo = QString::fromStdString(MOCKUPS_DIR) + "/green wall.png";
    {
        QImage img(90, 120, QImage::Format_RGB888);
        img.fill(QColor("#00ff00"));
        ASSERT_TRUE(img.save(photo));
    }
    prompter.open_file_answers = {photo};
    {
        DialogWatch calibrate([](QDialog& d) {
            // A cast to a reference throws if some other dialog opens, so an unexpected one cannot
            // pass unnoticed.
            auto& c = dynamic_cast<CalibrateDialog&>(d);
            // On a photo of 90 x 120 these clicks leave a border of 20 pixels, so (2, 2), read at
            // the end, is the green wall itself.
            for (QPoint p : {QPoint(20, 20), QPoint(70, 20), QPoint(70, 100), QPoint(20, 100)})
                QTest::mouseClick(c.canvas(), Qt::LeftButton, Qt::NoModifier, p);
            c.save_button()->click();
        });
        QTest::mouseClick(row->viewport(), Qt::LeftButton, Qt::NoModifier, row->visualItemRect(row->item(2)).center());
        ASSERT_TRUE(wait_until([&] { return row->count() == 4; }, 5000));
    }
    EXPECT_EQ(row->item(2)->text(), "green wall");
    EXPECT_EQ(row->currentRow(), 2);
    EXPECT_EQ(win()->current_frame()->file, "green wall.png");
    // Four entries in the file, including the landscape one; the row also counts four, but there
    // the fourth is the add tile.
    EXPECT_EQ(_load_mockups(MOCKUPS_JSON).size(), 4u);
    wait_settled();
    EXPECT_EQ(pixel(*win()->full_image(), 2, 2), (Rgb{0, 255, 0}));
}

TEST_F(MockupPreviewTest, TheWindowFollowsEditsOfThePage) {
    write_library({frame("tall.png", "portrait", "#808080")});
    load_photos({make_photo("red.png", 60, 80, "#ff0000"), make_photo("green.png", 60, 80, "#00ff00")});
    app->cell_assignments.assign(app->_current_cells().size(), 0);
    app->_draw_canvas();
    prompter.calls.clear();

    app->_preview_mockup();
    wait_settled();
    EXPECT_EQ(pixel(*win()->full_image(), 45, 60), (Rgb{255, 0, 0}));
    const int quick_before = win()->quick_shown();

    // an edit through the editor, picked up by the window's own timer
    app->cell_assignments.assign(app->cell_assignments.size(), 1);
    app->_draw_canvas();
    // The full image can be missing while a new one is being made, so the pointer is tested before
    // the pixel is read.
    ASSERT_TRUE(wait_until([&] { return win()->full_image() && pixel(*win()->full_image(), 45, 60) == Rgb{0, 255, 0}; },
                           20000))
        << win()->status_label()->text().toStdString();
    EXPECT_GT(win()->quick_shown(), quick_before);
    EXPECT_EQ(win()->view()->image().pixelColor(45, 60), QColor(0, 255, 0));

    // a page unchanged is not rendered again
    wait_settled();
    const int full_before = win()->full_shown();
    // Asking for a check on an unchanged page must leave the window settled, without starting a
    // render.
    win()->check_page();
    EXPECT_TRUE(win()->settled());
    // Two follow periods and a margin give the window's own timer time to fire, so an unwanted
    // repeat would show up in the count.
    QTest::qWait(MockupPreviewWindow::FOLLOW_MS * 2 + 100);
    EXPECT_EQ(win()->full_shown(), full_before);

    // shading off: the insert is the plain warp, the poster's own red up to its edges
    win()->shading_box()->setChecked(false);
    app->cell_assignments.assign(app->cell_assignments.size(), 0);
    win()->check_page();  // what the follow timer calls
    wait_settled();
    const RgbImage& plain = *win()->full_image();
    // (23, 31) is just inside the insert, whose top-left corner is at (22.5, 30). With shading off
    // it is pure red; with shading on, the red must drop below 250. `plain` refers to the window's
    // own image, so it is read before the next render is started.
    EXPECT_EQ(pixel(plain, 23, 31), (Rgb{255, 0, 0}));
    win()->shading_box()->setChecked(true);
    wait_settled();
    EXPECT_LT(pixel(*win()->full_image(), 23, 31).r, 250);  // the inner shadow at the top-left
}

TEST_F(MockupPreviewTest, TheWindowRemembersItsSizeShadingAndFormat) {
    write_library({frame("tall.png", "portrait", "#808080")});
    fill_page();
    app->_preview_mockup();
    ASSERT_TRUE(win());
    EXPECT_EQ(win()->format_box()->currentText(), "PNG");
    win()->resize(640, 560);
    win()->shading_box()->setChecked(false);
    win()->format_box()->setCurrentText("JPEG");
    win()->close();
    // The app lets go of the window some time after `close()`, so the test waits for the pointer
    // to clear before it reads the stored size and opens a new one.
    ASSERT_TRUE(wait_until([this] { return !win(); }, 5000));
    const auto stored = app->_settings["mockup_preview_size"];
    ASSERT_TRUE(stored.is_array());
    EXPECT_EQ(stored[0].get<int>(), 640);
    EXPECT_EQ(stored[1].get<int>(), 560);
    app->_preview_mockup();
    ASSERT_TRUE(win());
    EXPECT_EQ(win()->size(), QSize(640, 560));
    EXPECT_FALSE(win()->shading_box()->isChecked());
    EXPECT_EQ(win()->format_box()->currentText(), "JPEG");
    wait_settled();
    save_and_wait();
    // The restored format decides the extension, with no choice made in the new window. Nothing
    // was saved before, so the number is 1.
    EXPECT_EQ(written(), QStringList{"mockup_Portrait_A4_1.jpg"});
    // and they survive a restart, through the settings file
    const auto settings = _load_settings(SETTINGS_PATH);
    // The fallbacks, true and an empty string, differ from the expected values, so a key absent
    // from the file fails the test.
    EXPECT_EQ(settings.value("mockup_preview_shading", true), false);
    EXPECT_EQ(settings.value("mockup_preview_format", std::string()), "jpeg");
}

TEST_F(MockupPreviewTest, NoMatchingOrientationGoesToTheAddFlow) {
    write_library({frame("tall.png", "portrait", "#808080")});
    app->size_var.assign("Square");
    // The size change is applied before `fill_page`, which hands out photos according to the cells
    // of the new page.
    app->_on_size_changed();
    fill_page();

    app->_preview_mockup();  // the file dialog is answered with nothing
    const auto asked = prompter.of("open_file");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Choose a square mockup photo");
    EXPECT_EQ(asked[0].dir, QString::fromStdString(MOCKUPS_DIR));
    EXPECT_TRUE(idle());
    EXPECT_FALSE(win());
    EXPECT_EQ(app->_mockup_btn->text(), "Preview Mockup");
    QApplication::processEvents();
    // Still a single call after the pending events have run: no error and no second question
    // follows the cancelled choice.
    EXPECT_EQ(prompter.calls.size(), 1u);
    EXPECT_TRUE(written().isEmpty());
    EXPECT_EQ(_load_mockups(MOCKUPS_JSON).size(), 1u);
}

TEST_F(MockupPreviewTest, AMockupAddedForASquarePosterRendersAndIsOfferedOnlyForSquarePosters) {
    write_library({});  // an empty library behaves like a missing one
    const QString photo = QString::fromStdString(MOCKUPS_DIR) + "/square wall.png";
    {
        // With 100 x 100 pixels a click at 25 is the fraction 0.25, so the stored corners can be
        // compared exactly.
        QImage img(100, 100, QImage::Format_RGB888);
        img.fill(QColor("#808080"));
        ASSERT_TRUE(img.save(photo));
    }
    app->size_var.assign("Square");
    app->_on_size_changed();
    fill_page();

    prompter.open_file_answers = {photo};
    DialogWatch dialogs([](QDialog& d) {
        auto& calibrate = dynamic_cast<CalibrateDialog&>(d);
        for (QPoint p : {QPoint(25, 25), QPoint(75, 25), QPoint(75, 75), QPoint(25, 75)})
            QTest::mouseClick(calibrate.canvas(), Qt::LeftButton, Qt::NoModifier, p);
        calibrate.save_button()->click();
    });
    app->_preview_mockup();
    // Only the calibration dialog opened; the new frame is used straight away without a further
    // question.
    EXPECT_EQ(dialogs.opened, 1);
    EXPECT_TRUE(prompter.of("error").empty());
    const MockupEntry added{"square wall", "square wall.png", "square",
                            {{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}}};
    EXPECT_EQ(_load_mockups(MOCKUPS_JSON), std::vector<MockupEntry>{added});
    ASSERT_TRUE(win());
    EXPECT_EQ(win()->current_frame(), added);
    wait_settled();
    save_and_wait();
    ASSERT_EQ(written(), QStringList{"mockup_Square_1.png"});
    const RgbImage img = decode_rgb((previews + "/mockup_Square_1.png").toStdString());
    // The insert runs from 25 to 75 both ways, so (50, 50) shows the poster and (10, 10) the wall.
    EXPECT_EQ(pixel(img, 50, 50), (Rgb{255, 0, 0}));
    EXPECT_EQ(pixel(img, 10, 10), (Rgb{128, 128, 128}));
    win()->close();
    // The first window must be gone, or the check for no window at the end would find this one.
    ASSERT_TRUE(wait_until([this] { return !win(); }, 5000));

    // A portrait poster does not see it and asks for a portrait photo.
    prompter.calls.clear();
    app->size_var.assign("Portrait A4");
    app->_on_size_changed();
    fill_page();
    app->_preview_mockup();
    const auto asked = prompter.of("open_file");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Choose a portrait mockup photo");
    EXPECT_FALSE(win());
    EXPECT_EQ(written(), QStringList{"mockup_Square_1.png"});
}

TEST_F(MockupPreviewTest, DeletedFramePhotographFailsOnceAndTheEntryStays) {
    const MockupEntry entry = frame("gone.png", "portrait", "#808080");
    write_library({entry});
    // The photo is removed after the library is written, so the entry itself is valid and only its
    // file is missing.
    QFile::remove(QString::fromStdString(MOCKUPS_DIR) + "/gone.png");
    fill_page();

    app->_preview_mockup();
    ASSERT_TRUE(win());
    ASSERT_TRUE(wait_until([this] { return !prompter.of("error").empty(); }, 20000));
    // The wait above ends at the first error; this pause leaves time for a second one to arrive
    // before they are counted.
    QTest::qWait(300);
    const auto errors = prompter.of("error");
    ASSERT_EQ(errors.size(), 1u);  // the quick and the full render do not both ask
    EXPECT_EQ(errors[0].title, "Mockup preview failed");
    EXPECT_TRUE(errors[0].text.contains("gone.png")) << errors[0].text.toStdString();
    EXPECT_TRUE(win()->status_label()->text().contains("gone.png"));

    save_and_wait();
    // A save asked for by the user reports the failure again, unlike the repeated renders of the
    // window.
    ASSERT_EQ(prompter.of("error").size(), 2u);
    EXPECT_EQ(prompter.of("error")[1].title, "Mockup preview failed");
    EXPECT_TRUE(prompter.of("yes_no").empty());
    EXPECT_TRUE(app->_mockup_btn->isEnabled());
    EXPECT_EQ(app->_mockup_btn->text(), "Preview Mockup");
    EXPECT_TRUE(written().isEmpty());
    EXPECT_EQ(_load_mockups(MOCKUPS_JSON), std::vector<MockupEntry>{entry});
}

TEST_F(MockupPreviewTest, EmptyCellsOnAPosterStartNothing) {
    write_library({frame("tall.png", "portrait", "#808080")});
    fill_page();
    app->image_count = 2;
    app->_refresh_cell_assignments();
    // The refresh sets the cells up for two images, then the second is emptied. Its index is 1,
    // but the message counts from one and says "Cell 2".
    app->cell_assignments = {0, std::nullopt};

    app->_preview_mockup();
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_EQ(prompter.calls[0].kind, "warning");
    EXPECT_EQ(prompter.calls[0].title, "Empty cell");
    EXPECT_EQ(prompter.calls[0].text, "Cell 2 has no image. Fill all cells before previewing a mockup.");
    EXPECT_TRUE(idle());
    EXPECT_FALSE(win());
}

TEST_F(MockupPreviewTest, CalendarModeShowsTheActivePageAndSavesOneMockupPerPageWithAPhoto) {
    write_library({frame("tall.png", "portrait", "#808080")});
    load_photos({make_photo("red.png", 60, 80, "#ff0000"), make_photo("blue.png", 60, 80, "#0000ff")});
    prompter.calls.clear();
    // Builds a page with a single cell holding the given photo. The assignments and the states are
    // both set to one element, so they stay the same length.
    auto page_with = [](ImageRef ref) {
        PageState p = _init_cal_page();
        p.cell_assignments = {ref};
        p.cell_states = {CellState{}};
        return p;
    };
    app->_cal_pages[0] = page_with(0);
    // Page 1 is left without a photo on purpose: it can be previewed, but the save must skip it.
    app->_cal_pages[2] = page_with(1);
    app->_switch_mode("calendar");

    app->_preview_mockup();  // page 0 is active; no empty-cell question in calendar mode
    ASSERT_TRUE(win());
    EXPECT_TRUE(prompter.calls.empty());
    EXPECT_TRUE(win()->save_all_button()->isVisible());
    wait_settled();
    EXPECT_EQ(pixel(*win()->full_image(), 45, 60), (Rgb{255, 0, 0}));

    // switching the page: the preview follows
    app->_switch_cal_page(2);
    // Nothing calls `check_page` here, so the window has to notice the page switch by itself.
    ASSERT_TRUE(wait_until([&] { return win()->full_image() && pixel(*win()->full_image(), 45, 60) == Rgb{0, 0, 255}; },
                           20000));
    // a page without a photo is shown with its empty cell grey, as the calendar saves it
    app->_switch_cal_page(1);
    ASSERT_TRUE(wait_until([&] { return win()->full_image() && pixel(*win()->full_image(), 45, 60) == Rgb{216, 216, 216}; },
                           20000));

    prompter.yes_no_answers.push_back(false);
    win()->save_all_button()->click();
    wait_idle();
    const QString folder = previews + "/mockup_calendar_1";
    const auto asked = prompter.of("yes_no");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Mockup previews saved!");
    // Pages 0 and 2 have a photo, hence two files, and the folder has a number of its own.
    EXPECT_EQ(asked[0].text, QString::fromUtf8("\u2713 2 page(s) saved to:\n") + folder + "\n\nOpen folder?");
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(pixel(decode_rgb((folder + "/" + files[0]).toStdString()), 45, 60), (Rgb{255, 0, 0}));
    EXPECT_EQ(pixel(decode_rgb((folder + "/" + files[1]).toStdString()), 45, 60), (Rgb{0, 0, 255}));
    // The prefix is the page's index in two digits, not a running count, so the skipped page
    // leaves a gap: 00 is followed by 02. Sorting by name therefore gives the page order.
    EXPECT_TRUE(files[0].startsWith("00_") && files[0].endsWith(".png")) << files[0].toStdString();
    EXPECT_TRUE(files[1].startsWith("02_")) << files[1].toStdString();
    EXPECT_EQ(decode_rgb((folder + "/" + files[0]).toStdString()).width, 90);

    // back in poster mode the button is hidden again
    app->_switch_mode("poster");
    // Called directly so that the button is updated now and the test need not wait for the follow
    // timer.
    win()->check_page();
    EXPECT_FALSE(win()->save_all_button()->isVisible());
}

}  // namespace tessory::test
