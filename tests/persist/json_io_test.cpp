/*
 * Pins down the JSON text the program writes and the errors it reports on reading. One writer
 * gives indented text in insertion order, the other a single sorted line, and both are parsed back
 * to show that nothing is lost. Parsing, reading and writing report failure through their result
 * and an optional error string, which load_error_text turns into a full sentence naming the file.
 */
#include "persist/json_io.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>

using namespace tessory;

namespace {

bool pure_ascii(const std::string& s) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and would pass
    // as ASCII.
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

TEST(JsonFileText, IndentsByTwoKeepsKeyOrderAndEscapesNonAscii) {
    ordered_json j = ordered_json::object();
    j["zeta"] = 1;
    j["alpha"] = ordered_json::array({0.5, "caf\u00e9"});
    // Lies above U+FFFF, so its escape takes a surrogate pair: 0x1F4BE - 0x10000 = 0xF4BE, whose
    // upper bits 0x3D give d83d and lower ten bits 0xBE give dcbe.
    j["emoji"] = "\U0001F4BE";
    const std::string text = json_file_text(j);
    EXPECT_EQ(text,
              "{\n"
              "  \"zeta\": 1,\n"
              "  \"alpha\": [\n"
              "    0.5,\n"
              "    \"caf\\u00e9\"\n"
              "  ],\n"
              "  \"emoji\": \"\\ud83d\\udcbe\"\n"
              "}");
    EXPECT_TRUE(pure_ascii(text));
    auto back = parse_json_text(text, nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, j);
}

TEST(AutosaveText, OneLineSortedAtEveryLevelWithSpacedSeparators) {
    ordered_json inner = ordered_json::object();
    inner["b"] = nullptr;
    inner["a"] = true;
    ordered_json j = ordered_json::object();
    j["size"] = "Square";
    // Arrays keep their order while object keys are sorted, inside arrays too. The 1.0 must not
    // shrink to 1, or it would be read back as an integer.
    j["cells"] = ordered_json::array({inner, 2, 1.0});
    j["\u00e9"] = "\u00fc";
    j["empty"] = ordered_json::object();
    EXPECT_EQ(autosave_text(j),
              "{\"cells\": [{\"a\": true, \"b\": null}, 2, 1.0], \"empty\": {}, \"size\": \"Square\", "
              "\"\\u00e9\": \"\\u00fc\"}");
}

TEST(AutosaveText, SameValueGivesSameBytesWhateverTheInsertionOrder) {
    ordered_json a = ordered_json::object();
    // Gives 0.30000000000000004, which needs all 17 digits to read back as the same double. The
    // -0.0 below compares equal to 0.0, so a lost sign would show in the text alone.
    a["x"] = 0.1 + 0.2;
    a["y"] = ordered_json::array({1e-7, 123456789.125, -0.0});
    ordered_json b = ordered_json::object();
    b["y"] = a["y"];
    b["x"] = a["x"];
    const std::string text = autosave_text(a);
    EXPECT_EQ(text, autosave_text(b));
    // The number form round-trips, so a document read back writes the same text again.
    auto back = parse_json_text(text, nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ(autosave_text(*back), text);
}

TEST(ParseJsonText, ReportsErrorsInsteadOfThrowing) {
    struct Case {
        const char* text;
        bool ok;
    };
    // The text null parses to a value that is itself null, so success is judged by has_value. The
    // \xff case is a string that is not valid UTF-8.
    const Case cases[] = {{"{\"a\": 1}", true}, {"[1, 2", false}, {"", false},
                          {"{\"a\": 1} trailing", false}, {"\"\xff\"", false}, {"null", true}};
    for (const auto& c : cases) {
        std::string error;
        auto v = parse_json_text(c.text, &error);
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
}

TEST(ParseJsonText, RefusesNestingTooDeepToWalk) {
    // The brackets balance, so depth is the one reason to refuse this text.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    std::string error;
    EXPECT_FALSE(parse_json_text(deep, &error));
    EXPECT_NE(error.find("nested"), std::string::npos);
    // Brackets inside strings are text, not nesting.
    EXPECT_TRUE(parse_json_text("[\"" + std::string(1000, '[') + "\"]", nullptr));
}

TEST(WriteTextFileSafely, CreatesMissingFoldersAndReportsTheSystemsText) {
    QTemporaryDir tmp;
    const std::string target = QDir(tmp.path()).filePath("a/b/file.json").toStdString();
    std::string error;
    ASSERT_TRUE(write_text_file_safely(target, "{}", &error)) << error;
    std::string back;
    ASSERT_TRUE(read_text_file(target, back, nullptr));
    EXPECT_EQ(back, "{}");

    // A plain file standing where the folder should be.
    const std::string blocked = QDir(tmp.path()).filePath("a/b/file.json/inner.json").toStdString();
    EXPECT_FALSE(write_text_file_safely(blocked, "{}", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(read_text_file(QDir(tmp.path()).filePath("nothing").toStdString(), back, &error));
    EXPECT_FALSE(error.empty());
}

TEST(LoadErrorText, NamesTheFileThenSaysWhatIsWrong) {
    EXPECT_EQ(load_error_text("/home/u/holiday.tsr", "is damaged at line 1, column 25"),
              "\"/home/u/holiday.tsr\" is damaged at line 1, column 25.");
    // The line and column are the parser's own.
    std::string error;
    // Columns count from 1: on the third line the 2 standing where a colon belongs is the eighth
    // character.
    const std::string text = "[\n  {\"a\": 1},\n  {\"b\" 2}\n]";
    EXPECT_FALSE(parse_json_text(text, &error));
    EXPECT_EQ(error, "is damaged at line 3, column 8");
    try {
        // Parses the same text with the library directly, which throws, to show that the position
        // is passed on unchanged.
        const ordered_json parsed = ordered_json::parse(text);
        ADD_FAILURE() << parsed.dump();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("at line 3, column 8:"), std::string::npos) << e.what();
    }
}
