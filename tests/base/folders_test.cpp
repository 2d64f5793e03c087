/*
 * Checks how the output folders follow from an environment. The first test feeds folders_for
 * hand-made values; the second starts from process_environment, which reads the running system. On
 * Unix desktops it then redirects HOME to a temporary directory with its own user-dirs file, and
 * the variables are put back when the test ends.
 */
#include "base/folders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "base/paths.h"

namespace tessory {
namespace {

TEST(FoldersTest, OutputFoldersLieInTheDocumentsFolder) {
    struct Case {
        const char* documents;
        std::string root;
    };
    const std::string home = join_path("base", "home");
    // An empty documents path falls back to "Documents" under the home folder; a given one is used
    // as it stands, so "elsewhere" puts the posters in elsewhere/Tessory/posters.
    const Case cases[] = {
        {"", join_path(join_path(home, "Documents"), "Tessory")},
        {"elsewhere", join_path("elsewhere", "Tessory")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.documents);
        const Folders f = folders_for({"", home, "res", c.documents});
        EXPECT_EQ(f.output_root, c.root);
        EXPECT_EQ(f.upscale_dir, c.root);
        EXPECT_EQ(f.posters_dir, join_path(c.root, "posters"));
        EXPECT_EQ(f.calendars_dir, join_path(c.root, "calendars"));
        EXPECT_EQ(f.mockup_previews_dir, join_path(c.root, "mockup_previews"));
        // The settings do not move with it.
        EXPECT_EQ(f.settings_dir, join_path(home, "TessoryV2"));
    }
}

// Restores an environment variable when the test ends.
class EnvVar {
public:
    // Only the pointer is kept, so the name must outlive the object. had_ tells an unset variable
    // from one set to nothing, since both leave old_ empty.
    explicit EnvVar(const char* name) : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {}
    ~EnvVar() {
        if (had_) qputenv(name_, old_);
        else qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

TEST(FoldersTest, TheProcessTakesTheSystemsDocumentsFolder) {
    const Environment env = process_environment();
    const QString system = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(env.documents, QDir::toNativeSeparators(system).toStdString());
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // A desktop in another language names the folder otherwise, in its user-dirs file.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Declared after tmp and so destroyed before it: the variables are restored while the
    // directory still exists.
    EnvVar home_var("HOME"), config_var("XDG_CONFIG_HOME");
    qputenv("HOME", tmp.path().toUtf8());
    // Without this variable the lookup falls back to $HOME/.config, where the file below is
    // written.
    qunsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/.config"));
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/Dokumente"));
    QFile dirs(tmp.path() + "/.config/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    // Closing flushes the line to disk before process_environment reads it.
    dirs.close();
    const Environment localized = process_environment();
    EXPECT_EQ(localized.documents, (tmp.path() + "/Dokumente").toStdString());
    EXPECT_EQ(folders_for(localized).posters_dir, (tmp.path() + "/Dokumente/Tessory/posters").toStdString());
#endif
}

}  // namespace
}  // namespace tessory
