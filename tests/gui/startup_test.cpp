/*
 * Checks the state the program is in after a start: window sizes and the first page, the delayed
 * questions and the autosave clock, the folders and mockups on disk, and settings that are damaged
 * or cannot be written. Whatever a start should find on disk is put there before start_app(),
 * because start-up reads it. A test that starts more than once deletes the window and clears its
 * pointer in between. Questions and errors go to the fixture's prompter, which records them by
 * kind, while the path globals such as SETTINGS_DIR tell both the program and the tests where to
 * look.
 */
#include <cerrno>
#include <cstring>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QMainWindow>
#include <QSplitter>
#include <QTest>
#include <QTimer>

#include "persist/settings.h"
#include "support/app_fixture.h"

namespace tessory::test {

class StartupTest : public AppFixture {};

TEST_F(StartupTest, WindowAndSkeleton) {
    start_app();
    // The document's name with the place of the modified mark, then the program's.
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Untitled[*] \u2014 Tessory"));
    // windowTitle() returns the [*] placeholder as it was set; Qt shows a mark there only while
    // this flag is on.
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(window->minimumSize(), QSize(700, 520));
    ASSERT_NE(app->bottom_bar, nullptr);
    // 54 px while the ribbon is one line; wrapped (this screen is narrow), as high as
    // its lines, and never squeezed by the window.
    EXPECT_EQ(app->bottom_bar->minimumHeight(), app->bottom_bar->maximumHeight());
    // A row exactly as wide as its layout's full size hint did not have to wrap. Otherwise the
    // number of lines depends on the screen, so only a lower bound can be checked.
    if (app->_ribbon_row->width() == app->_ribbon_row->layout()->totalSizeHint().width())
        EXPECT_EQ(app->bottom_bar->height(), 54);
    else
        EXPECT_GE(app->bottom_bar->height(), app->_ribbon_row->height());
    EXPECT_EQ(app->cal_strip_outer->maximumHeight(), 88);
    EXPECT_FALSE(app->cal_strip_outer->isVisible());
    EXPECT_EQ(app->sidebar->minimumWidth(), 150);
    // The window state is a set of flags, so the maximized bit is tested instead of comparing the
    // whole value.
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
    // The sidebar keeps its 300 pixels when the window grows; the right pane takes the rest.
    EXPECT_EQ(app->sidebar->width(), 300);
    EXPECT_EQ(app->right_pane->minimumWidth(), 400);
    // Invariant at the end of start-up: one cell for "Full page".
    EXPECT_EQ(app->cell_assignments.size(), 1u);
    EXPECT_EQ(app->cell_states.size(), 1u);
    EXPECT_EQ(app->_cal_pages.size(), 13u);
    // Calendar pages carry their own text layers: page 0 starts with one although the app's
    // current list is empty.
    EXPECT_EQ(app->_cal_pages[0].text_layers.size(), 1u);
    EXPECT_TRUE(app->_text_layers.empty());
}

TEST_F(StartupTest, RestoredWindowIs900By740) {
    start_app();
    window->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(900, 740));
    // Qt raises each side to the minimum size: 500 becomes 700 and 400 becomes 520.
    window->resize(500, 400);
    EXPECT_EQ(window->size(), QSize(700, 520));
}

// Where the Topaz programs cannot exist (anywhere but Windows) there is no Topaz question:
// it could only lead to a file dialog looking for a Windows program.
TEST_F(StartupTest, PromptsFollowAfter300msInOrderThenTheAutosaveClockStarts) {
    for (const bool topaz_platform : {true, false}) {
        SCOPED_TRACE(topaz_platform ? "Windows" : "elsewhere");
        use_fresh_environment();
        prompter.calls.clear();
        start_app();
        app->_text_layers = {_init_text_layer("left behind")};
        // Written at once instead of waiting for the autosave clock. This file is what makes the
        // second start ask about recovery.
        app->_write_autosave_now();
        delete window;
        window = nullptr;

        start_app();
        EXPECT_EQ(app->_topaz_platform, TOPAZ_PLATFORM);
        // Changed while the question timer is still pending, so both outcomes can be tested on one
        // machine whatever TOPAZ_PLATFORM is.
        app->_topaz_platform = topaz_platform;
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(SETTINGS_PATH))) << "no setting has changed yet";
        ASSERT_TRUE(app->_post_init_timer->isActive());
        EXPECT_TRUE(app->_post_init_timer->isSingleShot());
        EXPECT_EQ(app->_post_init_timer->interval(), 300);
        EXPECT_TRUE(prompter.calls.empty());
        // The clock does not exist until the questions have been asked, so no autosave can replace
        // the file that recovery is about to offer.
        EXPECT_EQ(app->_autosave_timer, nullptr);

        ASSERT_TRUE(QTest::qWaitFor([&] { return !app->_post_init_timer->isActive(); }, 5000));
        QStringList asked;
        // Titles are collected in the order they were asked, so comparing the lists also checks
        // that recovery comes before Topaz.
        for (const auto& call : prompter.of("yes_no")) asked << call.title;
        if (topaz_platform) {
            EXPECT_EQ(asked, (QStringList{"Recover unsaved work?", "Topaz not found"}));
            // The one-time question is what first writes the settings file.
            EXPECT_EQ(_load_settings(SETTINGS_PATH).value("topaz_prompt_dismissed", false), true);
        } else {
            EXPECT_EQ(asked, (QStringList{"Recover unsaved work?"}));
            EXPECT_FALSE(_load_settings(SETTINGS_PATH).contains("topaz_prompt_dismissed"));
        }
        ASSERT_NE(app->_autosave_timer, nullptr);
        EXPECT_TRUE(app->_autosave_timer->isActive());
        EXPECT_EQ(app->_autosave_timer->interval(), AUTOSAVE_INTERVAL_MS);
        delete window;
        window = nullptr;
    }
}

TEST_F(StartupTest, FirstStartCreatesFoldersAndSeedsMockups) {
    start_app();
    for (const std::string& d : {UPSCALE_DIR, POSTERS_DIR, CALENDARS_DIR, MOCKUP_PREVIEWS_DIR})
        EXPECT_TRUE(QFileInfo(QString::fromStdString(d)).isDir()) << d;
    EXPECT_TRUE(QString::fromStdString(POSTERS_DIR).startsWith(home() + "/Documents/Tessory"));
    EXPECT_EQ(QString::fromStdString(SETTINGS_DIR), appdata() + "/TessoryV2");
    // Plain files of the bundled folder are copied, sub-folders are not.
    QDir bundled(QString::fromStdString(MOCKUPS_BUNDLED_DIR));
    QDir seeded(QString::fromStdString(MOCKUPS_DIR));
    ASSERT_TRUE(seeded.exists());
    const auto files = bundled.entryList(QDir::Files);
    for (const QString& f : files) EXPECT_TRUE(seeded.exists(f)) << f.toStdString();
    EXPECT_TRUE(seeded.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(StartupTest, ExistingEmptyMockupFolderGetsNothing) {
    // Created before start-up because the folder's existence, not its content, decides whether
    // mockups are copied.
    QDir().mkpath(QString::fromStdString(MOCKUPS_DIR));
    start_app();
    EXPECT_TRUE(QDir(QString::fromStdString(MOCKUPS_DIR)).entryList(QDir::Files).isEmpty());
}

TEST_F(StartupTest, SeedingCopiesPlainFilesOnlyAndOnlyIntoAMissingFolder) {
    const QString bundled = tmp->path() + "/resources/Mock Ups";
    QDir().mkpath(bundled + "/extra");
    // ASSERT_TRUE needs a function that returns void, and a failure here leaves only the lambda,
    // not the test.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(bundled + "/frame one.jpg", "jpeg bytes");
    write(bundled + "/.hidden", "");
    write(bundled + "/extra/nested.jpg", "nested");
    {
        // setFileTime() needs an open file, and ReadWrite keeps the bytes that WriteOnly would
        // truncate. The inner scope closes the file before it is copied.
        QFile old(bundled + "/frame one.jpg");
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        old.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime);
    }
    // Pointing the global at a folder made here lets the test expect an exact list of names.
    MOCKUPS_BUNDLED_DIR = bundled.toStdString();
    const QString seeded = QString::fromStdString(MOCKUPS_DIR);
    // AllEntries would also list a copied "extra" folder, and Hidden is needed for ".hidden" to
    // appear at all.
    const auto names = [&] { return QDir(seeded).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };

    _ensure_mockups_seeded();
    EXPECT_EQ(names(), (QStringList{".hidden", "frame one.jpg"}));
    QFile copy(seeded + "/frame one.jpg");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "jpeg bytes");
    EXPECT_GT(QFileInfo(copy).lastModified().date().year(), 2001) << "content only, not the timestamp";

    // The user's copy is never touched again, even with files missing from it.
    QFile::remove(seeded + "/frame one.jpg");
    _ensure_mockups_seeded();
    EXPECT_EQ(names(), QStringList{".hidden"});

    // The settings folder deleted between runs: seeded again.
    ASSERT_TRUE(QDir(QString::fromStdString(SETTINGS_DIR)).removeRecursively());
    // The mockup folder lies inside the settings folder and was deleted with it, so this call sees
    // no folder and copies both files again.
    _ensure_mockups_seeded();
    EXPECT_EQ(names(), (QStringList{".hidden", "frame one.jpg"}));

    // No bundled folder at all: an empty one.
    ASSERT_TRUE(QDir(QString::fromStdString(SETTINGS_DIR)).removeRecursively());
    MOCKUPS_BUNDLED_DIR = (tmp->path() + "/no such folder").toStdString();
    _ensure_mockups_seeded();
    EXPECT_TRUE(QFileInfo(seeded).isDir());
    EXPECT_TRUE(names().isEmpty());
}

TEST_F(StartupTest, ResourceFolderIsFoundEvenWithoutItsVersionFile) {
    const QString root = tmp->path() + "/install";
    const std::string missing = (root + "/missing").toStdString(), bare = (root + "/bare").toStdString(),
                      other = (root + "/other").toStdString(), full = (root + "/full").toStdString();
    for (const std::string& d : {bare, other, full}) QDir().mkpath(QString::fromStdString(d));
    QFile version(QString::fromStdString(full) + "/VERSION.txt");
    ASSERT_TRUE(version.open(QIODevice::WriteOnly));
    version.close();
    // A candidate holding VERSION.txt wins even after an existing folder: bare comes before full,
    // yet full is chosen. Without such a file the first existing folder is taken, so bare beats
    // other. If none exists, the last candidate is returned.
    const struct {
        std::vector<std::string> candidates;
        std::string found;
    } cases[] = {{{missing, bare, full}, full}, {{missing, bare, other}, bare}, {{missing, missing + "2"}, missing + "2"}};
    for (const auto& c : cases)
        EXPECT_EQ(resource_dir_among(c.candidates), QDir::toNativeSeparators(QString::fromStdString(c.found)).toStdString())
            << c.found;
}

TEST_F(StartupTest, WithoutAppdataSettingsLiveInHome) {
    qunsetenv("APPDATA");
    // The path globals are worked out from the environment, so they must be computed again once
    // APPDATA is gone.
    init_paths();
    EXPECT_EQ(QString::fromStdString(SETTINGS_DIR), QDir::toNativeSeparators(home() + "/TessoryV2"));
}

TEST_F(StartupTest, DamagedSettingsReadAsEmptyAndAreReplacedOnSave) {
    // The first text does not parse at all; the second is valid JSON but an array, not the object
    // that settings must be. Both have to end as an empty object.
    for (const char* content : {"{not json", "[1, 2, 3]"}) {
        QDir().mkpath(QString::fromStdString(SETTINGS_DIR));
        QFile f(QString::fromStdString(SETTINGS_PATH));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        start_app();
        EXPECT_TRUE(app->_settings.is_object());
        EXPECT_TRUE(app->_settings.empty());
        app->_settings["recent_colors"] = {"#123456"};
        EXPECT_TRUE(app->_save_settings(app->_settings));
        delete window;
        window = nullptr;
        QFile back(QString::fromStdString(SETTINGS_PATH));
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        // The quotes are part of the search, so the colour must have been written as a JSON
        // string.
        EXPECT_TRUE(back.readAll().contains("\"#123456\""));
    }
}

TEST_F(StartupTest, UnwritableSettingsAreReportedAndKeptInMemory) {
    // A plain file where the settings folder belongs: start-up carries on without it.
    QFile blocker(QString::fromStdString(SETTINGS_DIR));
    // With a file standing at the folder's path, no settings file can be created beneath it, and
    // the system reports ENOTDIR.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    start_app();
    EXPECT_TRUE(prompter.calls.empty());

    // Queued before the call, because the colour question takes its answer from this list.
    prompter.color_answers.push_back(QString("#336699"));
    // Picking a colour also adds it to the recent colours and saves the settings, which is where
    // the write fails.
    app->_pick_divider_color();
    ASSERT_EQ(prompter.of("error").size(), 1u);
    EXPECT_EQ(prompter.of("error")[0].title, "Settings save failed");
    EXPECT_EQ(prompter.of("error")[0].text, std::strerror(ENOTDIR));  // the system's words
    EXPECT_EQ(app->_settings["recent_colors"], nlohmann::ordered_json::array({"#336699"}));
    // The failed save does not undo the choice: the divider takes the new colour anyway.
    EXPECT_EQ(app->_divider_color, "#336699");

    // The next save that can write carries the change held in memory.
    ASSERT_TRUE(blocker.remove());
    // Removing the blocker leaves neither file nor folder at that path, so the save has to create
    // the folder as well.
    EXPECT_TRUE(app->_save_settings(app->_settings));
    EXPECT_EQ(_load_settings(SETTINGS_PATH)["recent_colors"], nlohmann::ordered_json::array({"#336699"}));
    // Still the one error from the failed save; the successful one adds none.
    EXPECT_EQ(prompter.of("error").size(), 1u);
}

}  // namespace tessory::test
