// The program's own files saved where a user keeps them behind a symbolic link (a
// settings folder linked into a synced folder, a project linked from the desktop).
#include "persist/project.h"
#include "persist/settings.h"
#include "persist/templates.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <functional>

#include <sys/stat.h>

using namespace tessory;
namespace fs = std::filesystem;

namespace {

// Follows links and keeps the permission bits with setuid, setgid and sticky; 0 means the file
// could not be examined.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// One kind of file the program writes, reduced to a save and a check, so the same link tests run
// over all of them.
struct Saver {
    const char* name;
    std::function<bool(const std::string&, std::string*)> save;
    std::function<bool(const std::string&)> holds_it;  // reads back what was saved
};

// The save functions capture page and tpl by value because they are called after this function has
// returned.
std::vector<Saver> savers() {
    PageState page;
    page.divider_color = "#123456";
    LayoutTemplate tpl;
    tpl.name = "Linked";
    return {
        {"project",
         [=](const std::string& p, std::string* e) {
             return write_project_file(p, project_to_json("Square", page, {}), e);
         },
         [](const std::string& p) {
             const auto doc = read_project_file(p, nullptr);
             return doc && (*doc)["divider_color"] == "#123456";
         }},
        {"template list", [=](const std::string& p, std::string* e) { return _save_templates(p, {tpl}, e); },
         [](const std::string& p) {
             const auto list = _load_templates(p);
             return list.size() == 1 && list[0].name == "Linked";
         }},
        {"settings",
         [](const std::string& p, std::string* e) { return _save_settings(p, {{"last_size", "Square"}}, e); },
         [](const std::string& p) { return _load_settings(p).value("last_size", "") == "Square"; }},
    };
}

// Saving through a link must write to the file behind it. Replacing the link with a regular file
// would leave the linked copy out of date without any error.
TEST(SavedThroughLinks, TheLinkStaysAndItsTargetIsUpdatedWithItsMode) {
    QTemporaryDir tmp;
    const fs::path dir = tmp.path().toStdString();
    for (const Saver& s : savers()) {
        SCOPED_TRACE(s.name);
        const fs::path real = dir / "synced" / s.name / "file.json";
        const fs::path link = dir / "settings" / s.name / "file.json";
        fs::create_directories(real.parent_path());
        fs::create_directories(link.parent_path());
        std::string error;
        ASSERT_TRUE(s.save(real.string(), &error)) << error;
        // A mode narrower than a usual default, so a save that recreates the file without copying
        // the mode is noticed.
        ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
        fs::create_symlink(real, link);
        const auto before = fs::last_write_time(real);
        // Set back an hour so the next save shows even where file times are coarse: a file written
        // at 12:00 is marked 11:00 and must end up later than that.
        std::filesystem::last_write_time(real, before - std::chrono::hours(1));

        ASSERT_TRUE(s.save(link.string(), &error)) << error;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), real);
        EXPECT_GT(fs::last_write_time(real), before - std::chrono::hours(1));
        EXPECT_TRUE(s.holds_it(real.string()));
        EXPECT_EQ(mode_of(real), 0600u);
        // The folder holds the target and nothing else, so no temporary file was left next to it.
        EXPECT_EQ(std::distance(fs::directory_iterator(real.parent_path()), fs::directory_iterator()), 1);
    }
}

// A link whose target is missing is still followed: the save creates the target and its folder,
// and the link remains a link.
TEST(SavedThroughLinks, ADanglingLinkCreatesTheFileItNames) {
    QTemporaryDir tmp;
    const fs::path dir = tmp.path().toStdString();
    for (const Saver& s : savers()) {
        SCOPED_TRACE(s.name);
        // The target's folder does not exist yet either.
        const fs::path real = dir / "elsewhere" / s.name / "file.json";
        const fs::path link = dir / (std::string(s.name) + ".json");
        fs::create_symlink(real, link);
        std::string error;
        ASSERT_TRUE(s.save(link.string(), &error)) << error;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(fs::is_regular_file(real));
        // Reading goes through the link this time, so both directions are covered.
        EXPECT_TRUE(s.holds_it(link.string()));
    }
}

}  // namespace
