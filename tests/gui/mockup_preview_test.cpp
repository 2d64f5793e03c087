/*
 * Runs the app's mockup preview from the button's handler to the PNG it writes, with the frame
 * photos and the library file created by each test. The handler picks a library entry that fits
 * the poster's orientation, asks when several fit, or goes to the add flow when none does. The
 * render then continues after the handler has returned, so tests wait for the busy flag to clear
 * before they look at files and prompts. Message and file boxes go to the scripted prompter,
 * whereas the chooser and the calibration are real dialogs that a watcher operates.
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

#include "mockup/calibrate_ui.h"
#include "mockup/chooser_ui.h"
#include "mockup/library.h"
#include "output/imaging.h"
#include "support/app_fixture.h"
#include "support/wait_until.h"

namespace tessory::test {

namespace {

// Compare it through QString::fromUtf8(), because the ellipsis is not an ASCII character.
const char* RENDERING = "Rendering\u2026";

// Every dialog that opens while it lives is handed to `handle` (rejected when none is
// given), so that a dialog the preview should not show cannot hang the test.
class DialogWatch {
public:
    // Create it before the call that may open a dialog: such a call returns only once the dialog
    // is closed, so the dialog has to be handled from a timer tick.
    explicit DialogWatch(std::function<void(QDialog&)> handle = {}) : handle_(std::move(handle)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<QDialog*>(w);
                // A handled dialog may still be open at the next tick, 10 ms later; remembering it
                // keeps it from being handled and counted twice.
                if (!d || !d->isVisible() || d == last_) continue;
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
    // Only compared with other pointers and never followed, because the dialog may be gone by
    // then.
    QDialog* last_ = nullptr;
    // Declared last and therefore destroyed first, so no tick can reach a handler that no longer
    // exists.
    QTimer timer_;
};

// Searches the raw bytes for the name of the PNG chunk that holds the resolution. An unreadable
// file also gives false, so use it on a file known to exist.
bool file_has_phys_chunk(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.readAll().contains("pHYs");
}

// The caller keeps x and y inside the image; the three bytes at that position are red, green and
// blue.
Rgb pixel(const RgbImage& img, int x, int y) {
    const std::uint8_t* p = img.at(x, y);
    return {p[0], p[1], p[2]};
}

}  // namespace

// Starts the app for each test and provides frames, a library and a filled page. The usual order
// is write_library(), any change of the poster size, fill_page(), then the preview.
class MockupPreviewTest : public AppFixture {
protected:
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
        // With the insert from 0.25 to 0.75, the poster covers x from 22.5 to 67.5 and y from 30
        // to 90. Test pixels are picked well inside or outside that area.
        QImage img(90, 120, QImage::Format_RGB888);
        img.fill(QColor(color));
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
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
        // Index 0 is the single loaded photo. The number of cells is taken from the current
        // layout, so call this after changing the poster size.
        app->cell_assignments.assign(app->_current_cells().size(), 0);
        app->_draw_canvas();
        // Drops whatever was recorded during the setup, so that tests count only the prompts of
        // the preview.
        prompter.calls.clear();
    }
    bool idle() const { return !app->_mockup_rendering; }
    void wait_idle() { ASSERT_TRUE(wait_until([this] { return idle(); })); }
    // Sorted by name, so comparisons do not depend on the order in which the file system lists
    // files.
    QStringList written() const { return QDir(previews).entryList({"*.png"}, QDir::Files, QDir::Name); }

    QString previews;
};

TEST_F(MockupPreviewTest, TheOnlyMatchIsUsedWithoutAskingAndNamesCountUp) {
    // The landscape frame comes first, so a choice by position instead of orientation would put
    // green around the poster.
    write_library({frame("wide.png", "landscape", "#00ff00"), frame("tall.png", "portrait", "#808080")});
    fill_page();
    DialogWatch dialogs;

    app->_preview_mockup();
    // The call has returned while the render is still running, and the button shows that state.
    EXPECT_FALSE(app->_mockup_btn->isEnabled());
    EXPECT_EQ(app->_mockup_btn->text(), QString::fromUtf8(RENDERING));
    app->_preview_mockup();  // while busy: no second render
    wait_idle();
    EXPECT_TRUE(app->_mockup_btn->isEnabled());
    EXPECT_EQ(app->_mockup_btn->text(), "Preview Mockup");
    EXPECT_EQ(dialogs.opened, 0);
    EXPECT_TRUE(prompter.of("open_file").empty());
    EXPECT_TRUE(prompter.of("error").empty());
    ASSERT_EQ(written(), QStringList{"mockup_Portrait_A4_1.png"});

    // No answer is queued for this question, and the folder is then not opened.
    auto asked = prompter.of("yes_no");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Mockup preview saved!");
    EXPECT_EQ(asked[0].text,
              QString::fromUtf8("\u2713 mockup_Portrait_A4_1.png\n\nSaved to:\n") + previews + "\n\nOpen folder?");
    EXPECT_TRUE(prompter.of("open_folder").empty());

    // The frame photo's size and no resolution tag; the poster inside, the frame around.
    const QString out = previews + "/mockup_Portrait_A4_1.png";
    const RgbImage img = decode_rgb(out.toStdString());
    EXPECT_EQ(img.width, 90);
    EXPECT_EQ(img.height, 120);
    EXPECT_FALSE(file_has_phys_chunk(out));
    // (45, 60) is the middle of the insert and shows the red poster; (3, 3) and (86, 116) lie on
    // the grey frame, where #808080 is 128 in each channel.
    EXPECT_EQ(pixel(img, 45, 60), (Rgb{255, 0, 0}));
    EXPECT_EQ(pixel(img, 3, 3), (Rgb{128, 128, 128}));
    EXPECT_EQ(pixel(img, 86, 116), (Rgb{128, 128, 128}));

    // This time the folder question is answered with yes. The earlier file is kept and the new one
    // takes the next number.
    prompter.yes_no_answers.push_back(true);
    app->_preview_mockup();
    wait_idle();
    EXPECT_EQ(written(), (QStringList{"mockup_Portrait_A4_1.png", "mockup_Portrait_A4_2.png"}));
    asked = prompter.of("yes_no");
    // The prompts were not cleared in between, so the count covers both runs.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[1].text.startsWith(QString::fromUtf8("\u2713 mockup_Portrait_A4_2.png\n")));
    const auto opened = prompter.of("open_folder");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].text, previews);
}

TEST_F(MockupPreviewTest, NoMatchingOrientationGoesToTheAddFlow) {
    write_library({frame("tall.png", "portrait", "#808080")});
    // The size change is applied by calling its handler here, before the page is filled for the
    // new layout.
    app->size_var.assign("Square");
    app->_on_size_changed();
    fill_page();

    app->_preview_mockup();  // the file dialog is answered with nothing
    const auto asked = prompter.of("open_file");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Choose a square mockup photo");
    EXPECT_EQ(asked[0].dir, QString::fromStdString(MOCKUPS_DIR));
    EXPECT_TRUE(idle());
    EXPECT_EQ(app->_mockup_btn->text(), "Preview Mockup");
    // Gives queued events a chance to run, so that a render started by mistake could still show up
    // in the checks below.
    QApplication::processEvents();
    EXPECT_EQ(prompter.calls.size(), 1u);
    EXPECT_TRUE(written().isEmpty());
    EXPECT_EQ(_load_mockups(MOCKUPS_JSON).size(), 1u);
}

TEST_F(MockupPreviewTest, SeveralMatchesAskWhichOne) {
    write_library({frame("grey.png", "portrait", "#808080"), frame("blue.png", "portrait", "#0000ff")});
    fill_page();

    {  // cancelled: nothing starts
        // Without a handler the watcher rejects the chooser, as a user who cancels would.
        DialogWatch dialogs;
        app->_preview_mockup();
        EXPECT_EQ(dialogs.opened, 1);
        EXPECT_TRUE(idle());
    }
    {  // the second entry
        DialogWatch dialogs([](QDialog& d) {
            // Casting to a reference throws if some other dialog opened, so the wrong dialog
            // cannot pass unnoticed.
            auto& chooser = dynamic_cast<ChooseMockupDialog&>(d);
            ASSERT_EQ(chooser.list()->count(), 3);
            chooser.list()->setCurrentRow(1);
            chooser.ok_button()->click();
        });
        app->_preview_mockup();
        wait_idle();
    }
    // Number 1 is still free, which also shows that the cancelled attempt wrote nothing.
    ASSERT_EQ(written(), QStringList{"mockup_Portrait_A4_1.png"});
    const RgbImage img = decode_rgb((previews + "/mockup_Portrait_A4_1.png").toStdString());
    // Blue is the colour of the second frame, the one picked in row 1.
    EXPECT_EQ(pixel(img, 3, 3), (Rgb{0, 0, 255}));
    EXPECT_EQ(pixel(img, 45, 60), (Rgb{255, 0, 0}));
    {  // "+ Add new mockup…" goes to the add flow
        DialogWatch dialogs([](QDialog& d) {
            auto& chooser = dynamic_cast<ChooseMockupDialog&>(d);
            // The add line follows the two entries. No photo is queued for the file dialog, so the
            // add flow ends there and nothing is rendered.
            chooser.list()->setCurrentRow(2);
            chooser.ok_button()->click();
        });
        app->_preview_mockup();
        ASSERT_EQ(prompter.of("open_file").size(), 1u);
        EXPECT_EQ(prompter.of("open_file")[0].title, "Choose a portrait mockup photo");
        EXPECT_TRUE(idle());
    }
}

TEST_F(MockupPreviewTest, AMockupAddedForASquarePosterRendersAndIsOfferedOnlyForSquarePosters) {
    write_library({});  // an empty library behaves like a missing one
    const QString photo = QString::fromStdString(MOCKUPS_DIR) + "/square wall.png";
    {
        QImage img(100, 100, QImage::Format_RGB888);
        img.fill(QColor("#808080"));
        ASSERT_TRUE(img.save(photo));
    }
    app->size_var.assign("Square");
    app->_on_size_changed();
    fill_page();

    // The file dialog receives this photo, and the watcher then handles the calibration dialog
    // that follows.
    prompter.open_file_answers = {photo};
    DialogWatch dialogs([](QDialog& d) {
        auto& calibrate = dynamic_cast<CalibrateDialog&>(d);
        // A 100 x 100 photo is shown at its own size, so a click at 25 becomes 0.25 and one at 75
        // becomes 0.75.
        for (QPoint p : {QPoint(25, 25), QPoint(75, 25), QPoint(75, 75), QPoint(25, 75)})
            QTest::mouseClick(calibrate.canvas(), Qt::LeftButton, Qt::NoModifier, p);
        calibrate.save_button()->click();
    });
    // One call covers it all: the photo is added, stored in the library and rendered straight
    // away.
    app->_preview_mockup();
    wait_idle();
    EXPECT_EQ(dialogs.opened, 1);
    EXPECT_TRUE(prompter.of("error").empty());
    // The photo lies directly in the mockups folder, so only its file name is stored.
    const MockupEntry added{"square wall", "square wall.png", "square",
                            {{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}}};
    EXPECT_EQ(_load_mockups(MOCKUPS_JSON), std::vector<MockupEntry>{added});
    ASSERT_EQ(written(), QStringList{"mockup_Square_1.png"});
    const RgbImage img = decode_rgb((previews + "/mockup_Square_1.png").toStdString());
    EXPECT_EQ(pixel(img, 50, 50), (Rgb{255, 0, 0}));
    EXPECT_EQ(pixel(img, 10, 10), (Rgb{128, 128, 128}));

    // A portrait poster does not see it and asks for a portrait photo.
    prompter.calls.clear();
    // The library now holds a single square entry, which must not be offered for a portrait
    // poster.
    app->size_var.assign("Portrait A4");
    app->_on_size_changed();
    fill_page();
    app->_preview_mockup();
    const auto asked = prompter.of("open_file");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Choose a portrait mockup photo");
    EXPECT_TRUE(idle());
    EXPECT_EQ(written(), QStringList{"mockup_Square_1.png"});
}

TEST_F(MockupPreviewTest, DeletedFramePhotographFailsAndTheEntryStays) {
    const MockupEntry entry = frame("gone.png", "portrait", "#808080");
    write_library({entry});
    // Removed after the library was written, so the entry still matches and the failure appears
    // only when the photo is read.
    QFile::remove(QString::fromStdString(MOCKUPS_DIR) + "/gone.png");
    fill_page();

    app->_preview_mockup();
    wait_idle();
    const auto errors = prompter.of("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].title, "Mockup preview failed");
    EXPECT_TRUE(errors[0].text.contains("gone.png")) << errors[0].text.toStdString();
    EXPECT_TRUE(prompter.of("yes_no").empty());
    // A failed render has to give the button back just as a successful one does.
    EXPECT_TRUE(app->_mockup_btn->isEnabled());
    EXPECT_EQ(app->_mockup_btn->text(), "Preview Mockup");
    EXPECT_TRUE(written().isEmpty());
    EXPECT_EQ(_load_mockups(MOCKUPS_JSON), std::vector<MockupEntry>{entry});
}

TEST_F(MockupPreviewTest, CalendarModeAndEmptyCellsStartNothing) {
    write_library({frame("tall.png", "portrait", "#808080")});
    fill_page();
    app->image_count = 2;
    // The assignments are set by hand after the refresh, so the second cell is empty whatever the
    // refresh put there.
    app->_refresh_cell_assignments();
    app->cell_assignments = {0, std::nullopt};

    app->_preview_mockup();
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_EQ(prompter.calls[0].kind, "warning");
    EXPECT_EQ(prompter.calls[0].title, "Empty cell");
    // Cells are numbered from 1 for the user, so index 1 appears as "Cell 2".
    EXPECT_EQ(prompter.calls[0].text, "Cell 2 has no image. Fill all cells before previewing a mockup.");
    EXPECT_TRUE(idle());

    prompter.calls.clear();
    app->_switch_mode("calendar");
    // Cleared again so that a prompt raised by switching the mode is not counted as one from the
    // preview.
    prompter.calls.clear();
    app->_preview_mockup();
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_EQ(prompter.calls[0].kind, "info");
    EXPECT_EQ(prompter.calls[0].title, "Preview Mockup");
    EXPECT_EQ(prompter.calls[0].text, "Mockup preview isn't available in calendar mode yet.");
    EXPECT_TRUE(idle());
    EXPECT_EQ(app->_mockup_btn->text(), "Preview Mockup");
    QApplication::processEvents();
    EXPECT_TRUE(written().isEmpty());
}

}  // namespace tessory::test
