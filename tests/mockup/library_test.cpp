/*
 * Runs the mockup library's JSON storage on real files in temporary folders: the exact text a save
 * writes, what a load makes of broken input, and what an append does to content already there. A
 * typical test puts raw bytes on disk with write(), calls the library by path, then compares the
 * parsed entries or the bytes that read() returns. Each test makes its own QTemporaryDir, so no
 * file carries over from one to the next. The last two tests check how a photo's path is stored
 * and how an entry is labelled, and need no library file.
 */
#include "mockup/library.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

using namespace tessory;

namespace {

// ASSERT_TRUE needs a function returning void. A failed open ends only this helper: the failure is
// recorded, but the calling test runs on.
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // WriteOnly has truncated any earlier content, and the QFile destructor flushes and closes, so
    // the caller can load the path straight away.
    f.write(bytes);
}

// An unreadable file and an empty one both give an empty array.
QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(MockupLibrary, RoundTripWritesTheFileFormat) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("mockups.json");
    // The hex escapes are the UTF-8 bytes of an accented e and a long dash. The second entry
    // covers an empty name, an absolute path and whole-number corners.
    const std::vector<MockupEntry> list = {
        {"Caf\xc3\xa9 wall \xe2\x80\x94 oak", "frames/oak.jpg", "portrait",
         {{0.25, 0.125}, {0.75, 0.1}, {0.8, 0.9}, {0.2, 0.875}}},
        {"", "/abs/black.jpg", "square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
    };
    std::string error;
    ASSERT_TRUE(_save_mockups(path.toStdString(), list, &error)) << error;
    EXPECT_EQ(_load_mockups(path.toStdString()), list);

    const QByteArray text = read(path);
    // Plain char may be unsigned; the cast makes bytes from 0x80 up negative on every platform.
    for (char c : text) EXPECT_GE(static_cast<signed char>(c), 0) << "non-ASCII byte";
    EXPECT_TRUE(text.startsWith("[\n  {\n    \"name\": \"Caf\\u00e9 wall \\u2014 oak\",\n"
                                "    \"file\": \"frames/oak.jpg\",\n"
                                "    \"orientation\": \"portrait\",\n"
                                "    \"corners_frac\": [\n      [\n        0.25,\n        0.125\n      ],"))
        << text.toStdString();
}

TEST(MockupLibrary, MissingDamagedOrNonArrayFilesReadAsEmpty) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("mockups.json");
    EXPECT_TRUE(_load_mockups(path.toStdString()).empty());
    // After the empty array come an empty file, text that is not JSON and an array cut short. The
    // last three are valid JSON whose top level is not an array.
    for (const char* text : {"[]", "", "{not json", "[{\"name\": \"a\"", "{\"name\": \"a\", \"file\": \"a.jpg\"}",
                             "\"text\"", "42"}) {
        write(path, text);
        EXPECT_TRUE(_load_mockups(path.toStdString()).empty()) << text;
    }
    // a folder where the file should be cannot be read
    ASSERT_TRUE(QFile::remove(path));
    // mkpath needs the name to be free, hence the remove before it.
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_TRUE(_load_mockups(path.toStdString()).empty());
}

TEST(MockupLibrary, MembersOfTheWrongTypeReadAsEmpty) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("mockups.json");
    write(path, R"([7, {"name": 5, "file": "a.jpg", "orientation": "square",
                        "corners_frac": [[0, 0], [1, "x"], [1, 1], [0, 1]]},
                   {"name": "b", "corners_frac": [[0, 0], [1, 0], [1, 1]]}])");
    const auto list = _load_mockups(path.toStdString());
    // The bare 7 is dropped, so three items give two entries.
    ASSERT_EQ(list.size(), 2u);
    // A single bad number, the "x", empties the whole corner list instead of dropping one corner.
    EXPECT_EQ(list[0], (MockupEntry{"", "a.jpg", "square", {}}));
    // Three corners load as they stand; render_mockup_onto is where such a list is refused.
    EXPECT_EQ(list[1].corners_frac.size(), 3u);
    EXPECT_EQ(list[1].file, "");
}

TEST(MockupLibrary, AppendKeepsEntriesAndSetsADamagedFileAside) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("mockups.json");
    const MockupEntry a{"a", "a.jpg", "portrait", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    const MockupEntry b{"b", "b.jpg", "square", {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}}};
    std::string error;
    ASSERT_TRUE(append_mockup(path.toStdString(), a, &error)) << error;
    ASSERT_TRUE(append_mockup(path.toStdString(), b, &error)) << error;
    EXPECT_EQ(_load_mockups(path.toStdString()), (std::vector<MockupEntry>{a, b}));

    write(path, "[{\"name\": \"half");
    // This has to be asked before the append, which puts a readable library back at the path.
    EXPECT_TRUE(mockup_library_damaged(path.toStdString()));
    ASSERT_TRUE(append_mockup(path.toStdString(), b, &error)) << error;
    EXPECT_EQ(_load_mockups(path.toStdString()), (std::vector<MockupEntry>{b}));
    // The damaged bytes end up unchanged under a second name in the same folder.
    EXPECT_EQ(read(tmp.filePath("mockups.damaged.json")), QByteArray("[{\"name\": \"half"));

    // an empty file holds nothing worth keeping
    write(path, "");
    EXPECT_FALSE(mockup_library_damaged(path.toStdString()));
}

TEST(MockupLibrary, AppendLeavesTheEarlierEntriesAsTheyWere) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("mockups.json");
    // A hand-edited library: an extra key, whole-number corners, corners the reader
    // refuses, and an item that is no entry at all.
    const QByteArray before = R"([
      {"name": "Oak", "file": "oak.jpg", "orientation": "portrait",
       "corners_frac": [[0, 0], [1, 0], [1, 1], [0, 1]], "note": "caf\u00e9 wall"},
      {"name": "Odd", "file": 5, "corners_frac": [[0, 0], [1, "x"]]},
      "stray"
    ])";
    write(path, before);
    const MockupEntry added{"b", "b.jpg", "square", {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}}};
    std::string error;
    ASSERT_TRUE(append_mockup(path.toStdString(), added, &error)) << error;

    // ordered_json keeps the keys in file order, so comparing dumps also catches reordered keys,
    // and a corner rewritten from 0 to 0.0.
    const auto old_items = nlohmann::ordered_json::parse(before.toStdString());
    const auto now = nlohmann::ordered_json::parse(read(path).toStdString());
    ASSERT_EQ(now.size(), 4u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(now[i].dump(), old_items[i].dump()) << i;
    EXPECT_EQ(_load_mockups(path.toStdString()).back(), added);
}

TEST(MockupLibrary, SaveFailureReportsTheSystemText) {
    QTemporaryDir tmp;
    std::string error;
    // The list is empty, so the missing parent folder is what makes this fail; saving does not
    // create it.
    EXPECT_FALSE(_save_mockups(tmp.filePath("no/such/folder/mockups.json").toStdString(), {}, &error));
    EXPECT_FALSE(error.empty());
}

TEST(MockupLibrary, StoredPathIsRelativeOnlyInsideTheMockupsFolder) {
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    const std::string dir = root + "/Mock Ups";
    // The relative result uses the platform's own separator, which is a backslash on Windows.
    const std::string sep(1, std::filesystem::path::preferred_separator);
    struct Case {
        std::string chosen, dir, expected;
    };
    // None of these photos is created, so the answer comes from the path text. "frames/../oak.jpg"
    // is reduced to "oak.jpg", while "..oak.jpg" is an ordinary name and no step out of the
    // folder.
    const std::vector<Case> cases = {
        {dir + "/frames/oak.jpg", dir, "frames" + sep + "oak.jpg"},
        {dir + "/oak.jpg", dir + "/", "oak.jpg"},
        {dir + "/frames/../oak.jpg", dir, "oak.jpg"},
        {dir + "/..oak.jpg", dir, "..oak.jpg"},
        {root + "/Pictures/oak.jpg", dir, root + "/Pictures/oak.jpg"},
        {root + "/Mock Ups2/oak.jpg", dir, root + "/Mock Ups2/oak.jpg"},  // shares a prefix only
    };
    for (const Case& c : cases) EXPECT_EQ(mockup_stored_path(c.chosen, c.dir), c.expected) << c.chosen;
}

TEST(MockupLibrary, DisplayNameFallsBackToFileThenQuestionMark) {
    EXPECT_EQ(mockup_display_name({"Oak", "oak.jpg", "", {}}), "Oak");
    EXPECT_EQ(mockup_display_name({"", "oak.jpg", "", {}}), "oak.jpg");
    EXPECT_EQ(mockup_display_name({"", "", "", {}}), "?");
}
