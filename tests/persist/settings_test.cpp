/*
 * Exercises the settings file from raw bytes to parsed object and back, the version text, and the
 * recent-projects list kept inside the settings object. Loading turns whatever is not a JSON
 * object into an empty one, which lets callers set keys and save without checking first. Saving is
 * checked against the exact text on disk and against a folder that refuses writes. The list
 * functions work on the object in memory only, so those tests touch no files.
 */
#include "persist/settings.h"

#include "readonly_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tessory;

namespace {

// Writes the bytes as given, without text mode, so line ends and invalid UTF-8 reach the reader
// unchanged. An existing file of that name is replaced, which lets a loop reuse one name.
std::string write_file(const QTemporaryDir& dir, const std::string& name, const std::string& bytes) {
    const QString path = QDir(dir.path()).filePath(QString::fromStdString(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path.toStdString();
}

std::string read_file(const std::string& path) {
    std::string out;
    read_text_file(path, out, nullptr);
    return out;
}

}  // namespace

TEST(LoadSettings, AnythingButAnObjectReadsAsEmpty) {
    QTemporaryDir tmp;
    // Broken JSON and an empty file stand beside valid JSON of the wrong kind: an array, a number,
    // null and a string.
    const char* contents[] = {"{not json", "[\"recent_colors\"]", "42", "null", "", "\"text\""};
    for (const char* c : contents) {
        const auto path = write_file(tmp, "settings.json", c);
        const auto s = _load_settings(path);
        EXPECT_TRUE(s.is_object()) << c;
        EXPECT_TRUE(s.empty()) << c;
    }
    EXPECT_TRUE(_load_settings(QDir(tmp.path()).filePath("missing.json").toStdString()).empty());
    // The counterpart: a proper object comes through whole, so the loader cannot pass by returning
    // an empty object every time.
    const auto path = write_file(tmp, "settings.json", "{\"topaz_prompt_dismissed\": true}");
    EXPECT_EQ(_load_settings(path), ordered_json::parse("{\"topaz_prompt_dismissed\": true}"));
}

TEST(SaveSettings, CarriesUnknownKeysKeepsOrderAndEscapes) {
    QTemporaryDir tmp;
    // The subfolder does not exist yet, so saving has to create it.
    const std::string path = QDir(tmp.path()).filePath("TessoryV2/settings.json").toStdString();
    // The unknown key begins with "zz" and stands first; writing keys in alphabetical order would
    // move it to the end and fail the text comparison below.
    ASSERT_TRUE(_save_settings(path, ordered_json::parse(R"({"zz_future": {"k": 1}, "recent_colors": ["#ff0000"]})"),
                               nullptr));

    auto settings = _load_settings(path);
    settings["topaz_photo_ai_path"] = "C:\\Programme\\T\u00f6paz\\tpai.exe";
    std::string error;
    ASSERT_TRUE(_save_settings(path, settings, &error)) << error;

    const std::string text = read_file(path);
    EXPECT_EQ(text,
              "{\n"
              "  \"zz_future\": {\n"
              "    \"k\": 1\n"
              "  },\n"
              "  \"recent_colors\": [\n"
              "    \"#ff0000\"\n"
              "  ],\n"
              "  \"topaz_photo_ai_path\": \"C:\\\\Programme\\\\T\\u00f6paz\\\\tpai.exe\"\n"
              "}");
    EXPECT_EQ(_load_settings(path), settings);
}

TEST(SaveSettings, ReplacesAnInvalidFile) {
    QTemporaryDir tmp;
    const auto path = write_file(tmp, "settings.json", "[1, 2");
    auto settings = _load_settings(path);
    // Setting a key works because the loader returned an empty object; a JSON array would throw on
    // a string key.
    settings["topaz_prompt_dismissed"] = true;
    ASSERT_TRUE(_save_settings(path, settings, nullptr));
    EXPECT_EQ(_load_settings(path)["topaz_prompt_dismissed"], true);
}

TEST(SaveSettings, ReadOnlyFolderFailsWithTheSystemsTextAndKeepsTheOldFile) {
    ReadOnlyDir dir;
    REQUIRE_READ_ONLY_DIR(dir);
    const std::string path = dir.file("settings.json");
    // The old file has to be written while the folder still accepts writes.
    ASSERT_TRUE(_save_settings(path, ordered_json::parse(R"({"recent_colors": ["#123456"]})"), nullptr));
    const std::string before = read_file(path);
    if (!dir.make_read_only()) GTEST_SKIP() << dir.skip_reason();

    std::string error;
    EXPECT_FALSE(_save_settings(path, ordered_json::parse(R"({"recent_colors": []})"), &error));
    EXPECT_NE(error.find("Read-only file system"), std::string::npos) << error;
    // A failed save must leave the previous settings byte for byte, not a truncated file.
    EXPECT_EQ(read_file(path), before);
}

TEST(ReadAppVersion, TrimsAndFallsBack) {
    QTemporaryDir tmp;
    const struct {
        const char* content;
        // White space goes from both ends, including several line ends, and bytes that are not
        // valid UTF-8 give the fallback version, as does a missing file.
        const char* version;
    } cases[] = {{"1.4.0\n", "1.4.0"}, {"  2.0.1 \r\n\n", "2.0.1"}, {"3.0", "3.0"}, {"\xff\xfe", "0.0.0"}};
    for (const auto& c : cases)
        EXPECT_EQ(_read_app_version(write_file(tmp, "VERSION.txt", c.content)), c.version) << c.content;
    EXPECT_EQ(_read_app_version(QDir(tmp.path()).filePath("none/VERSION.txt").toStdString()), "0.0.0");
}

TEST(RecentProjects, MostRecentFirstOnceEachAtMostEight) {
    ordered_json settings = ordered_json::object();
    for (int i = 1; i <= 10; ++i) remember_recent_project(settings, "/p/" + std::to_string(i) + ".tsr");
    remember_recent_project(settings, "/p/5.tsr");
    // Ten additions leave 10 down to 3, with 1 and 2 pushed out. Adding 5 again moves it to the
    // front instead of listing it twice, so nothing more is lost and 3 stays last.
    const std::vector<std::string> want = {"/p/5.tsr", "/p/10.tsr", "/p/9.tsr", "/p/8.tsr",
                                           "/p/7.tsr", "/p/6.tsr", "/p/4.tsr", "/p/3.tsr"};
    EXPECT_EQ(recent_projects(settings), want);
    forget_recent_project(settings, "/p/9.tsr");
    // Forgetting one entry closes the gap: 8 moves up to index 2, and the projects pushed out
    // earlier do not return.
    EXPECT_EQ(recent_projects(settings).size(), 7u);
    EXPECT_EQ(recent_projects(settings)[2], "/p/8.tsr");
}

TEST(RecentProjects, DamagedEntriesArePassedOver) {
    const struct {
        const char* json;
        std::vector<std::string> want;
    } cases[] = {
        {R"({})", {}},
        {R"({"recent_projects": "a.tsr"})", {}},
        {R"({"recent_projects": ["a.tsr", 3, null, "", "a.tsr", "b.tsr"]})", {"a.tsr", "b.tsr"}},
    };
    for (const auto& c : cases) EXPECT_EQ(recent_projects(ordered_json::parse(c.json)), c.want) << c.json;
}
