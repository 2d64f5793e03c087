// The machine misbehaving while the window runs: output folders full, read-only or
// deleted, and the autosave writer cut short. Every failure is shown with the system's
// own text, an earlier good file survives, and nothing half-written is left behind.
#include <QDir>
#include <QFile>
#include <QPushButton>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "mockup/library.h"
#include "persist/project.h"
#include "mockup/preview_window.h"
#include "support/app_fixture.h"
#include "support/file_bytes.h"
#include "support/mounts.h"
#include "support/wait_until.h"

namespace tessory::test {

namespace {

// Fills the mounted folder up to its last few kilobytes.
void fill_up(const QString& dir) {
    QFile f(dir + "/filler.bin");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (f.write(block) == block.size() && f.flush()) {
    }
}

QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class FaultsTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        start_app();
    }

    void fill_page() {
        load_photos({make_photo("red.png", 60, 80, "#ff0000")});
        app->cell_assignments.assign(app->_current_cells().size(), 0);
        app->_draw_canvas();
        prompter.calls.clear();
    }

    void one_frame_library() {
        QImage img(90, 120, QImage::Format_RGB888);
        img.fill(Qt::gray);
        ASSERT_TRUE(img.save(QString::fromStdString(MOCKUPS_DIR) + "/tall.png"));
        std::string error;
        ASSERT_TRUE(_save_mockups(MOCKUPS_JSON,
                                  {MockupEntry{"tall", "tall.png", "portrait",
                                               {{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}}}},
                                  &error))
            << error;
    }

    // The one error box of a job, after it finished.
    PromptCall only_error() {
        const auto boxes = prompter.of("error");
        EXPECT_EQ(boxes.size(), 1u);
        return boxes.empty() ? PromptCall{} : boxes.front();
    }

    bool idle() const { return !app->_generating && !app->_mockup_rendering; }
};

// Each output on a full disk: poster, calendar, mockup and project file.
TEST_F(FaultsTest, FullDiskKeepsTheEarlierFileAndShowsTheSystemText) {
    fill_page();
    one_frame_library();
    const QString out = QString::fromStdString(OUTPUT_ROOT);
    QDir().mkpath(out);
    TmpfsMount mount(out, "size=512k");
    if (!mount.ok()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    const QString posters = QString::fromStdString(POSTERS_DIR);
    const QString previews = QString::fromStdString(MOCKUP_PREVIEWS_DIR);
    const QString calendars = QString::fromStdString(CALENDARS_DIR);
    QDir().mkpath(posters);
    QDir().mkpath(previews);
    QDir().mkpath(calendars);
    const QByteArray earlier = "an earlier poster";
    write_all(posters + "/poster_Portrait_A4_1.png", earlier);
    write_all(out + "/project.tsr", "{\"size\": \"Square\"}");
    fill_up(out);

    app->_generate();
    ASSERT_TRUE(wait_until([&] { return idle(); }));
    PromptCall box = only_error();
    EXPECT_EQ(box.title, "Generate failed");
    EXPECT_TRUE(box.text.contains("No space left on device")) << box.text.toStdString();
    EXPECT_EQ(read_all(posters + "/poster_Portrait_A4_1.png"), earlier);
    EXPECT_EQ(entries(posters), QStringList{"poster_Portrait_A4_1.png"});
    for (const PromptCall& q : prompter.of("yes_no")) EXPECT_NE(q.title, "Poster saved!");

    prompter.calls.clear();
    app->_preview_mockup();  // the window opens; showing writes nothing, "Save…" does
    ASSERT_TRUE(app->_mockup_window);
    app->_mockup_window->save_button()->click();
    ASSERT_TRUE(wait_until([&] { return idle(); }));
    box = only_error();
    EXPECT_EQ(box.title, "Mockup preview failed");
    EXPECT_TRUE(box.text.contains("No space left on device")) << box.text.toStdString();
    EXPECT_TRUE(entries(previews).isEmpty()) << entries(previews).join(",").toStdString();

    prompter.calls.clear();
    prompter.save_file_answers.push_back(out + "/project.tsr");
    app->_save_project();
    box = only_error();
    EXPECT_EQ(box.title, "Save failed");
    EXPECT_TRUE(box.text.contains("No space left on device")) << box.text.toStdString();
    EXPECT_EQ(read_all(out + "/project.tsr"), "{\"size\": \"Square\"}");
    EXPECT_EQ(entries(out), (QStringList{"filler.bin", "project.tsr"}));

    prompter.calls.clear();
    app->_switch_mode("calendar");
    app->cell_assignments.assign(app->_current_cells().size(), 0);
    app->_generate_calendar();
    ASSERT_TRUE(wait_until([&] { return idle(); }));
    // Pages that fail are listed in the summary with the system's text.
    PromptCall summary;
    for (const PromptCall& q : prompter.of("yes_no"))
        if (q.title == "Calendar saved!") summary = q;
    EXPECT_TRUE(summary.text.contains("No space left on device")) << summary.text.toStdString();
    // No page is left half-written under its own name.
    for (const QString& folder : QDir(calendars).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& page : entries(calendars + "/" + folder)) {
            EXPECT_FALSE(page.startsWith('.')) << page.toStdString();
            EXPECT_FALSE(QImage(calendars + "/" + folder + "/" + page).isNull()) << page.toStdString();
        }
}

TEST_F(FaultsTest, ReadOnlyOutputFolderIsReportedAndTheWindowCarriesOn) {
    fill_page();
    const QString out = QString::fromStdString(OUTPUT_ROOT);
    QDir().mkpath(out);
    TmpfsMount mount(out, "size=4m");
    if (!mount.ok() || !mount.remount_read_only()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";

    app->_generate();
    ASSERT_TRUE(wait_until([&] { return idle(); }));
    const PromptCall box = only_error();
    EXPECT_EQ(box.title, "Generate failed");
    EXPECT_TRUE(box.text.contains("Read-only file system")) << box.text.toStdString();

    // Edits and the canvas still work.
    app->_count_btns[1]->click();
    EXPECT_EQ(app->image_count, 2);
}

TEST_F(FaultsTest, DeletedFoldersAreMadeAgainWhenNeeded) {
    fill_page();
    // Documents/Tessory and the settings folder vanish while the window is open.
    std::filesystem::remove_all(home().toStdString() + "/Documents");
    std::filesystem::remove_all(SETTINGS_DIR);

    app->_generate();
    ASSERT_TRUE(wait_until([&] { return idle(); }));
    EXPECT_TRUE(prompter.of("error").empty()) << only_error().text.toStdString();
    EXPECT_EQ(entries(QString::fromStdString(POSTERS_DIR)), QStringList{"poster_Portrait_A4_1.png"});

    app->_write_autosave_now();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(AUTOSAVE_PATH)));

    prompter.save_file_answers.push_back(home() + "/Documents/Tessory/again.tsr");
    app->_save_project();
    EXPECT_TRUE(prompter.of("error").empty());
    EXPECT_TRUE(QFile::exists(home() + "/Documents/Tessory/again.tsr"));
}

TEST_F(FaultsTest, AWriterKilledMidAutosaveLeavesTheLastGoodOne) {
    fill_page();
    app->_write_autosave_now();
    const QString autosave = QString::fromStdString(AUTOSAVE_PATH);
    const QByteArray good = read_all(autosave);
    ASSERT_FALSE(good.isEmpty());

    // A child process writes large autosaves over and over and is killed mid-way.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ordered_json doc = app->_project_to_dict();
        doc["text_layers"][0]["text"] = std::string(4 << 20, 'k');
        std::optional<std::string> last;
        for (int i = 0;; ++i) {
            doc["text_layers"][0]["size_pt"] = i;
            autosave_write_if_changed(AUTOSAVE_PATH, doc, last);
        }
    }
    usleep(300 * 1000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    // Whatever the child reached, the file is a whole document and the next start offers
    // it. A writer killed mid-write may leave its temporary file; that is all it leaves.
    const AutosaveRecovery rec = check_autosave(AUTOSAVE_PATH);
    ASSERT_EQ(rec.action, RecoveryAction::Ask);

    // A stray half-written temporary file beside it does not confuse the recovery.
    write_all(QString::fromStdString(SETTINGS_DIR) + "/.autosave.tmp-0123456789ab.json", good.left(good.size() / 2));
    write_all(autosave, good);
    delete window;
    window = nullptr;
    prompter.calls.clear();
    prompter.yes_no_answers.push_back(true);
    start_app();
    app->_post_init_prompts();
    ASSERT_GE(prompter.of("yes_no").size(), 1u);
    EXPECT_EQ(prompter.of("yes_no")[0].title, "Recover unsaved work?");
    ASSERT_EQ(app->images.size(), 1u);
    EXPECT_EQ(app->cell_assignments, std::vector<ImageRef>{0});
}

TEST_F(FaultsTest, AFullSettingsDiskKeepsTheLastGoodAutosave) {
    fill_page();
    app->_write_autosave_now();
    const QString autosave = QString::fromStdString(AUTOSAVE_PATH);
    const QByteArray good = read_all(autosave);
    const QString settings = QString::fromStdString(SETTINGS_DIR);
    {
        TmpfsMount mount(settings, "size=64k");
        if (!mount.ok()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
        write_all(autosave, good);
        fill_up(settings);

        // A bigger document no longer fits.
        app->_text_layers = {_init_text_layer(std::string(16 * 1024, 'w'))};
        app->_write_autosave_now();
        EXPECT_EQ(read_all(autosave), good);
        EXPECT_EQ(check_autosave(AUTOSAVE_PATH).action, RecoveryAction::Ask);
        for (const QString& name : entries(settings)) EXPECT_FALSE(name.contains(".tmp")) << name.toStdString();
    }
}

}  // namespace tessory::test
