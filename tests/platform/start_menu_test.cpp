#include "platform/start_menu.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

using namespace tessory;

namespace {
// Shortcuts here are text files holding their target; the walk only needs a resolver.
std::optional<std::string> read_target(const std::string& lnk) {
    std::ifstream in(lnk);
    std::string target;
    if (!std::getline(in, target) || target.empty()) return std::nullopt;
    return target;
}

void write(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << content;
}
}  // namespace

// A folder link back up the tree must not send the walk round for ever, and a linked
// folder is not part of the menu's own tree.
TEST(StartMenuWalk, FolderLinksAreNotFollowed) {
    QTemporaryDir tmp;
    const std::string root = tmp.filePath("menu").toStdString();
    const std::string elsewhere = tmp.filePath("elsewhere").toStdString();
    const std::string install = tmp.filePath("install").toStdString();
    write(install + "/tpai.exe", "");
    write(elsewhere + "/Topaz Photo AI.lnk", install + "/launcher.exe");
    std::filesystem::create_directories(root + "/Topaz Labs");
    std::filesystem::create_directory_symlink(root, root + "/Topaz Labs/loop");
    std::filesystem::create_directory_symlink(elsewhere, root + "/linked");
    EXPECT_FALSE(find_in_start_menus({root}, "Topaz Photo AI", "tpai.exe", read_target));

    write(root + "/Topaz Labs/Topaz Photo AI 3.lnk", install + "/launcher.exe");
    EXPECT_EQ(find_in_start_menus({root}, "Topaz Photo AI", "tpai.exe", read_target),
              std::filesystem::path(install + "/tpai.exe").string());
}

// Letter case is ignored beyond ASCII in names, and names that are not valid UTF-8 are
// still looked at rather than dropped.
TEST(StartMenuWalk, NamesCompareWithoutLetterCase) {
    QTemporaryDir tmp;
    const std::string root = tmp.filePath("menu").toStdString();
    const std::string install = tmp.filePath("install").toStdString();
    write(install + "/app.exe", "");
    write(root + "/\xff odd.lnk", install + "/x.exe");
    write(root + "/CAF\xc3\x89 Programme.LNK", install + "/x.exe");
    EXPECT_EQ(find_in_start_menus({root}, "caf\xc3\xa9 programme", "app.exe", read_target),
              install + "/app.exe");
    EXPECT_EQ(find_in_start_menus({root}, "\xff odd", "app.exe", read_target), install + "/app.exe");
    EXPECT_FALSE(find_in_start_menus({root, tmp.filePath("missing").toStdString()}, "caf programme", "app.exe",
                                     read_target));
}
