#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QMainWindow>
#include <QSplitter>

#include "support/app_fixture.h"

namespace tessory::test {

class StartupTest : public AppFixture {};

TEST_F(StartupTest, WindowAndSkeleton) {
    start_app();
    EXPECT_EQ(window->windowTitle(), "Tessory");
    EXPECT_EQ(window->minimumSize(), QSize(700, 520));
    ASSERT_NE(app->bottom_bar, nullptr);
    EXPECT_EQ(app->bottom_bar->minimumHeight(), 54);
    EXPECT_EQ(app->bottom_bar->maximumHeight(), 54);
    EXPECT_EQ(app->cal_strip_outer->maximumHeight(), 88);
    EXPECT_FALSE(app->cal_strip_outer->isVisible());
    EXPECT_EQ(app->sidebar->minimumWidth(), 150);
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
    // Invariant at the end of start-up: one cell for "Full page".
    EXPECT_EQ(app->cell_assignments.size(), 1u);
    EXPECT_EQ(app->cell_states.size(), 1u);
    EXPECT_EQ(app->_cal_pages.size(), 13u);
    EXPECT_EQ(app->_cal_pages[0].text_layers.size(), 1u);
    EXPECT_TRUE(app->_text_layers.empty());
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
    QDir().mkpath(QString::fromStdString(MOCKUPS_DIR));
    start_app();
    EXPECT_TRUE(QDir(QString::fromStdString(MOCKUPS_DIR)).entryList(QDir::Files).isEmpty());
}

TEST_F(StartupTest, WithoutAppdataSettingsLiveInHome) {
    qunsetenv("APPDATA");
    init_paths();
    EXPECT_EQ(QString::fromStdString(SETTINGS_DIR), QDir::toNativeSeparators(home() + "/TessoryV2"));
}

TEST_F(StartupTest, DamagedSettingsReadAsEmptyAndAreReplacedOnSave) {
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
        EXPECT_TRUE(back.readAll().contains("\"#123456\""));
    }
}

}  // namespace tessory::test
