/*
 * Keeps the library as a JSON array, parsed leniently and written back whole through
 * write_file_atomic. Loading and saving go through MockupEntry, so keys outside its four members
 * don't survive a load followed by a save. Appending works on the parsed document instead, which
 * keeps such keys, and first moves a damaged file aside because the rewrite would replace it. No
 * state is held between calls, and failures come back as empty results or false rather than as
 * exceptions from the parser.
 */
#include "mockup/library.h"

#include "base/atomic_file.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace tessory {

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;

namespace {

// Going through u8string makes the path read the bytes as UTF-8 on every platform; a plain
// std::string would be taken in the native narrow encoding on Windows.
fs::path fs_path(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string utf8_of(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// An empty file counts as read: inserting nothing sets failbit on ss, not on in, so the result is
// true with an empty text. out is assigned only on success.
bool read_bytes(const std::string& path, std::string& out) {
    std::ifstream in(fs_path(path), std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return false;
    out = std::move(ss).str();
    return true;
}

std::optional<ordered_json> parse(const std::string& text) {
    ordered_json doc = ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return std::nullopt;
    return doc;
}

std::string string_member(const ordered_json& obj, const char* key) {
    const auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::vector<std::array<double, 2>> corners_member(const ordered_json& obj) {
    std::vector<std::array<double, 2>> out;
    const auto it = obj.find("corners_frac");
    if (it == obj.end() || !it->is_array()) return out;
    for (const auto& pair : *it) {
        // One bad pair drops the whole list: [[0.1, 0.2], [0.9, "x"]] yields no corners, not one,
        // so the remaining corners can't shift into the wrong positions.
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number() || !pair[1].is_number())
            return {};
        out.push_back({pair[0].get<double>(), pair[1].get<double>()});
    }
    return out;
}

bool only_blanks(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

ordered_json entry_json(const MockupEntry& e) {
    ordered_json corners = ordered_json::array();
    for (const auto& c : e.corners_frac) corners.push_back({c[0], c[1]});
    ordered_json item = ordered_json::object();
    item["name"] = e.name;
    item["file"] = e.file;
    item["orientation"] = e.orientation;
    item["corners_frac"] = std::move(corners);
    return item;
}

bool write_library(const std::string& path, const ordered_json& doc, std::string* error) {
    // The replace handler writes U+FFFD for invalid UTF-8 in a name or path, where the default
    // handler would throw out of the save.
    const std::string text = doc.dump(2, ' ', true, ordered_json::error_handler_t::replace);
    return write_file_atomic(path, text, error);
}

}  // namespace

std::vector<MockupEntry> _load_mockups(const std::string& mockups_json_path) {
    std::string text;
    if (!read_bytes(mockups_json_path, text)) return {};
    const std::optional<ordered_json> doc = parse(text);
    if (!doc || !doc->is_array()) return {};
    std::vector<MockupEntry> out;
    for (const auto& item : *doc) {
        // Something other than an object carries nothing a mockup could use.
        if (!item.is_object()) continue;
        out.push_back({string_member(item, "name"), string_member(item, "file"),
                       string_member(item, "orientation"), corners_member(item)});
    }
    return out;
}

bool _save_mockups(const std::string& path, const std::vector<MockupEntry>& list,
                   std::string* error) {
    ordered_json doc = ordered_json::array();
    for (const MockupEntry& e : list) doc.push_back(entry_json(e));
    return write_library(path, doc, error);
}

bool mockup_library_damaged(const std::string& mockups_json_path) {
    std::error_code ec;
    if (!fs::is_regular_file(fs_path(mockups_json_path), ec)) return false;
    std::string text;
    if (!read_bytes(mockups_json_path, text)) return true;
    // A blank file fails to parse but has no content to lose, so it may be overwritten in place
    // like a missing one.
    if (only_blanks(text)) return false;
    const std::optional<ordered_json> doc = parse(text);
    return !doc || !doc->is_array();
}

bool append_mockup(const std::string& mockups_json_path, const MockupEntry& entry,
                   std::string* error) {
    if (mockup_library_damaged(mockups_json_path)) {
        const fs::path target = fs_path(mockups_json_path);
        fs::path aside;
        // Tries mockups.damaged.json, then mockups.damaged_2.json, mockups.damaged_3.json and so
        // on, so earlier rescued copies keep their names.
        for (int n = 1;; ++n) {
            aside = target.parent_path() /
                    fs_path(n == 1 ? "mockups.damaged.json" : "mockups.damaged_" + std::to_string(n) + ".json");
            std::error_code ec;
            if (!fs::exists(aside, ec)) break;
        }
        std::error_code ec;
        fs::rename(target, aside, ec);
        // Returning here, before anything is written, leaves the damaged file in its place when it
        // can't be moved.
        if (ec) {
            if (error) *error = ec.message();
            return false;
        }
    }
    // The entries already there go back as they were read, keys we do not know and
    // all: an add only puts one entry at the end.
    ordered_json doc = ordered_json::array();
    std::string text;
    // After a rename the read finds no file and doc stays an empty array; a missing or blank
    // library takes the same path.
    if (read_bytes(mockups_json_path, text))
        if (std::optional<ordered_json> parsed = parse(text); parsed && parsed->is_array())
            doc = std::move(*parsed);
    doc.push_back(entry_json(entry));
    return write_library(mockups_json_path, doc, error);
}

std::string mockup_stored_path(const std::string& chosen_path, const std::string& mockups_dir) {
    std::error_code ec;
    // Both paths are made absolute and normalised because lexically_relative compares them purely
    // as text, element by element, without resolving symbolic links.
    fs::path chosen = fs::absolute(fs_path(chosen_path), ec);
    if (ec) return chosen_path;
    fs::path base = fs::absolute(fs_path(mockups_dir), ec);
    if (ec) return chosen_path;
    chosen = chosen.lexically_normal();
    base = base.lexically_normal();
    // A trailing separator leaves an empty last element, so "/m/" is cut to "/m"; a root directory
    // stays as it is.
    if (!base.has_filename() && base.has_parent_path() && base != base.root_path())
        base = base.parent_path();
    const fs::path rel = chosen.lexically_relative(base);
    // With base "/m", "/m/sub/a.jpg" is stored as "sub/a.jpg", while "/x/a.jpg" gives "../x/a.jpg"
    // and is stored as it was passed in. Testing the whole first element keeps a name such as
    // "..a.jpg" inside the folder.
    if (rel.empty() || *rel.begin() == "..") return chosen_path;
    return utf8_of(rel);
}

std::string mockup_display_name(const MockupEntry& entry) {
    if (!entry.name.empty()) return entry.name;
    if (!entry.file.empty()) return entry.file;
    return "?";
}

}  // namespace tessory
