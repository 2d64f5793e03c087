/*
 * Checks how the Topaz program files are located, in three settings: with faked lookups, with real
 * files in temporary folders, and on plain values. The faked lookups go into _resolve_topaz_paths
 * as a TopazSearch, whose call log shows the order of the steps and where the search stops. The
 * Start menu test builds real folders with text files as shortcuts and hands the walk a resolver
 * that reads them. The remaining tests cover the environment fallback, recognition of a program by
 * its file name, and the condition for the first-run question.
 */
#include "upscale/topaz.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fstream>
#include <map>

using namespace tessory;

namespace {

// Fake search results: which files exist, what the registry and shortcuts yield.
struct FakeSystem {
    // Paths are compared as exact strings, so a test must list a path just as the code under test
    // will ask for it.
    std::vector<std::string> files;
    std::map<std::string, std::string> registry, shortcut;  // product name -> path
    // Entries are in call order. File checks are not logged, so an empty list means that neither
    // the registry nor the shortcuts were consulted.
    std::vector<std::string> asked;                         // "registry:Topaz Photo AI", …
    // The three functions capture this, so the FakeSystem has to outlive the TopazSearch it
    // returns.
    TopazSearch search() {
        TopazSearch s;
        s.file_exists = [this](const std::string& p) {
            return std::find(files.begin(), files.end(), p) != files.end();
        };
        s.registry = [this](const TopazProduct& p) -> std::optional<std::string> {
            asked.push_back(std::string("registry:") + p.name);
            auto it = registry.find(p.name);
            return it == registry.end() ? std::nullopt : std::optional(it->second);
        };
        s.shortcut = [this](const TopazProduct& p) -> std::optional<std::string> {
            asked.push_back(std::string("shortcut:") + p.name);
            auto it = shortcut.find(p.name);
            return it == shortcut.end() ? std::nullopt : std::optional(it->second);
        };
        return s;
    }
};

// Creates missing parent folders first, since ofstream does not. An existing file is overwritten.
// The shortcut test passes a target path as content.
void touch(const QString& path, const std::string& content = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    std::ofstream(path.toStdString()) << content;
}

}  // namespace

TEST(TopazDiscovery, FirstStepThatYieldsAPathWins) {
    const std::string stored = "/home/u/tpai.exe";
    ordered_json settings = {{"topaz_photo_ai_path", stored}, {"topaz_gigapixel_path", "/gone/gigapixel.exe"}};
    {
        FakeSystem sys;
        sys.files = {stored, TOPAZ_GIGAPIXEL};
        const TopazPaths p = _resolve_topaz_paths(settings, sys.search());
        EXPECT_EQ(p.photo_ai, stored);
        // The stored Gigapixel path no longer exists: the default path is next.
        EXPECT_EQ(p.gigapixel, std::string(TOPAZ_GIGAPIXEL));
        // Both paths came from file checks, so the later steps must not have run at all.
        EXPECT_TRUE(sys.asked.empty());
    }
    {
        FakeSystem sys;  // stored file gone, no default: registry, then shortcuts
        sys.registry["Topaz Gigapixel AI"] = "R:/gigapixel.exe";
        sys.shortcut["Topaz Gigapixel AI"] = "S:/gigapixel.exe";
        sys.shortcut["Topaz Photo AI"] = "S:/tpai.exe";
        // files is empty here, yet the registry and shortcut values are returned. Paths from these
        // two steps are therefore accepted without passing file_exists.
        const TopazPaths p = _resolve_topaz_paths(settings, sys.search());
        EXPECT_EQ(p.photo_ai, "S:/tpai.exe");
        EXPECT_EQ(p.gigapixel, "R:/gigapixel.exe");
        // Photo AI goes through both lookups because its registry entry is missing. Gigapixel
        // stops at the registry, so its shortcut "S:/gigapixel.exe" is neither asked for nor
        // returned.
        EXPECT_EQ(sys.asked, (std::vector<std::string>{"registry:Topaz Photo AI", "shortcut:Topaz Photo AI",
                                                       "registry:Topaz Gigapixel AI"}));
    }
    {
        FakeSystem sys;
        // A stored value of the wrong JSON type, here the number 5, counts as no stored path
        // instead of raising an error. The Gigapixel key is absent altogether.
        const TopazPaths p = _resolve_topaz_paths(ordered_json{{"topaz_photo_ai_path", 5}}, sys.search());
        EXPECT_FALSE(p.photo_ai);
        EXPECT_FALSE(p.gigapixel);
    }
}

TEST(TopazDiscovery, OnThisSystemOnlyStoredPathsAreFound) {
    QTemporaryDir tmp;
    const QString exe = tmp.filePath("Photo/tpai.exe");
    touch(exe);
    // Points the all-users Start menu at a folder that does not exist, so that shortcuts on the
    // machine cannot affect the result. The variable holds for the whole process and is removed
    // again at the end.
    qputenv("ProgramData", tmp.filePath("nothing").toLocal8Bit());
    const TopazPaths none = _resolve_topaz_paths(ordered_json::object());
    EXPECT_FALSE(none.photo_ai);
    EXPECT_FALSE(none.gigapixel);
    const TopazPaths found = _resolve_topaz_paths(
        ordered_json{{"topaz_photo_ai_path", exe.toStdString()},
                     {"topaz_gigapixel_path", tmp.filePath("gone/gigapixel.exe").toStdString()}});
    EXPECT_EQ(found.photo_ai, exe.toStdString());
    EXPECT_FALSE(found.gigapixel);
    qunsetenv("ProgramData");
}

TEST(TopazDiscovery, StartMenuFoldersFollowTheEnvironment) {
    // The expected text is built with the platform's separator. On Linux "/pd" becomes
    // "/pd/Microsoft/Windows/Start Menu/Programs".
    const std::string sep = QString(QDir::separator()).toStdString();
    const std::string tail = sep + "Microsoft" + sep + "Windows" + sep + "Start Menu" + sep + "Programs";
    // A missing first variable falls back to C:\ProgramData, while a missing second one simply
    // drops its folder, leaving one entry instead of two.
    EXPECT_EQ(start_menu_folders({std::nullopt, std::nullopt}),
              std::vector<std::string>{"C:\\ProgramData" + tail});
    EXPECT_EQ(start_menu_folders({std::string("/pd"), std::string("/ad")}),
              (std::vector<std::string>{"/pd" + tail, "/ad" + tail}));
}

TEST(TopazDiscovery, ShortcutSearchWalksStartMenusInOrder) {
    QTemporaryDir tmp;
    const QString all_users = tmp.filePath("ProgramData/Microsoft/Windows/Start Menu/Programs");
    const QString user = tmp.filePath("AppData/Microsoft/Windows/Start Menu/Programs");
    // Two installations; each shortcut points at another program file of its folder.
    touch(tmp.filePath("A/tpai.exe"));
    touch(tmp.filePath("B/tpai.exe"));
    touch(tmp.filePath("C/launcher.exe"));  // no tpai.exe beside it
    // Our stand-in for the shell: a shortcut file holds its target path.
    std::vector<std::string> resolved;
    const ShortcutResolver resolve = [&](const std::string& lnk) -> std::optional<std::string> {
        // Logs the bare file name before reading, so shortcuts that turn out to be unreadable are
        // recorded too.
        resolved.push_back(QFileInfo(QString::fromStdString(lnk)).fileName().toStdString());
        std::ifstream in(lnk);
        std::string target;
        std::getline(in, target);
        if (target == "broken") return std::nullopt;
        return target;
    };
    const TopazEnvironment env{tmp.filePath("ProgramData").toStdString(), tmp.filePath("AppData").toStdString()};

    // Only the user's menu: a subfolder shortcut whose name goes on after the fragment.
    touch(user + "/Topaz Labs/Topaz Photo AI 3 (Beta).lnk", tmp.filePath("B/launcher.exe").toStdString());
    touch(user + "/Photo AI.lnk", tmp.filePath("A/tpai.exe").toStdString());  // partial fragment
    touch(user + "/Topaz Photo AI.txt", tmp.filePath("A/tpai.exe").toStdString());
    EXPECT_EQ(_find_topaz_via_shortcut("Topaz Photo AI", "tpai.exe", env, resolve),
              QDir::toNativeSeparators(tmp.filePath("B/tpai.exe")).toStdString());
    // One resolver call shows that the two decoys were rejected by name: "Photo AI.lnk" lacks the
    // full fragment and the other is not a .lnk file.
    EXPECT_EQ(resolved, std::vector<std::string>{"Topaz Photo AI 3 (Beta).lnk"});

    // A folder's own files come before its subfolders; letter case is ignored; a
    // shortcut the shell cannot read and one without the program beside it are skipped.
    resolved.clear();
    // The leading a, b and c fix the order of the visit. The first gives no target, the second
    // leads to folder C without tpai.exe, and the third succeeds before the subfolder is reached.
    touch(user + "/a broken TOPAZ PHOTO AI.LNK", "broken");
    touch(user + "/b topaz photo ai.lnk", tmp.filePath("C/launcher.exe").toStdString());
    touch(user + "/c Topaz Photo AI.lnk", tmp.filePath("A/tpai.exe").toStdString());
    EXPECT_EQ(_find_topaz_via_shortcut("Topaz Photo AI", "tpai.exe", env, resolve),
              QDir::toNativeSeparators(tmp.filePath("A/tpai.exe")).toStdString());
    EXPECT_EQ(resolved, (std::vector<std::string>{"a broken TOPAZ PHOTO AI.LNK", "b topaz photo ai.lnk",
                                                  "c Topaz Photo AI.lnk"}));

    // The all-users menu is searched first.
    touch(all_users + "/Topaz/Topaz Photo AI.lnk", tmp.filePath("B/tpai.exe").toStdString());
    EXPECT_EQ(_find_topaz_via_shortcut("Topaz Photo AI", "tpai.exe", env, resolve),
              QDir::toNativeSeparators(tmp.filePath("B/tpai.exe")).toStdString());

    // Without APPDATA only the all-users menu is walked; nothing for the other product.
    EXPECT_FALSE(_find_topaz_via_shortcut("Topaz Gigapixel AI", "gigapixel.exe", env, resolve));
    // The user's shortcuts are still on disk and would give A/tpai.exe, so an empty answer proves
    // that their menu was not walked.
    QDir(all_users).removeRecursively();
    EXPECT_FALSE(_find_topaz_via_shortcut("Topaz Photo AI", "tpai.exe",
                                          {env.program_data, std::nullopt}, resolve));
}

TEST(TopazDiscovery, LocatingByHandGoesByTheFileName) {
    // A null product means the file is not recognised. The test compares addresses, so
    // topaz_photo_ai() and topaz_gigapixel() must return the same object on each call.
    struct Case {
        const char* path;
        const TopazProduct* product;
    } cases[] = {
        {"/opt/topaz/TPAI.EXE", &topaz_photo_ai()},
        {"/opt/topaz/tpai.exe", &topaz_photo_ai()},
        {"/x/Gigapixel.exe", &topaz_gigapixel()},
        {"/x/tpai.exe.bak", nullptr},
        {"/x/photoai.exe", nullptr},
    };
    // Letter case is ignored but the whole file name has to match: "TPAI.EXE" is accepted, while
    // "tpai.exe.bak" is not.
    for (const auto& c : cases) EXPECT_EQ(classify_topaz_executable(c.path), c.product) << c.path;
    EXPECT_STREQ(topaz_photo_ai().settings_key, "topaz_photo_ai_path");
    EXPECT_STREQ(topaz_gigapixel().settings_key, "topaz_gigapixel_path");
    EXPECT_EQ(topaz_located_text("/opt/tpai.exe"), "Found and saved:\n/opt/tpai.exe");
}

TEST(TopazDiscovery, FirstRunQuestionOnlyWhenNothingFoundAndNotAskedBefore) {
    // giga_only sets just the second member. One program found is enough to suppress the question.
    const TopazPaths none{}, giga_only{std::nullopt, std::string("/g/gigapixel.exe")};
    EXPECT_TRUE(should_prompt_topaz_locate(none, ordered_json::object()));
    // An explicit false acts like a missing key.
    EXPECT_TRUE(should_prompt_topaz_locate(none, ordered_json{{"topaz_prompt_dismissed", false}}));
    EXPECT_FALSE(should_prompt_topaz_locate(none, ordered_json{{"topaz_prompt_dismissed", true}}));
    EXPECT_FALSE(should_prompt_topaz_locate(giga_only, ordered_json::object()));
}
