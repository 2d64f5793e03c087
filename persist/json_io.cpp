/*
 * Carries JSON between files and values. Reading runs from read_json_file through read_text_file
 * to parse_json_text, and a failure comes back as a phrase such as "is empty", which
 * load_error_text puts after the quoted path. For writing, json_file_text or autosave_text makes
 * the text and write_text_file_safely puts it on disk. The json_ getters at the end pick typed
 * values out of a parsed tree and give an empty result, not an exception, for a missing member or
 * a wrong type.
 */
#include "persist/json_io.h"

#include "base/atomic_file.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>


namespace tessory {

namespace {

// Bytes that aren't valid UTF-8 come out as the replacement character; by default dump() would
// throw on them.
constexpr auto kReplace = nlohmann::detail::error_handler_t::replace;

std::string scalar_text(const ordered_json& v) { return v.dump(-1, ' ', true, kReplace); }

// ordered_json keeps insertion order, so keys are sorted by their bytes here, at each level: equal
// content gives equal text however it was built. {"b":1,"a":[2,3]} becomes {"a": [2, 3], "b": 1}.
void write_sorted(const ordered_json& v, std::string& out) {
    if (v.is_object()) {
        std::vector<const std::string*> keys;
        keys.reserve(v.size());
        for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(&it.key());
        std::sort(keys.begin(), keys.end(), [](const auto* a, const auto* b) { return *a < *b; });
        out += '{';
        bool first = true;
        for (const auto* k : keys) {
            if (!first) out += ", ";
            first = false;
            // Wrapping the key as a JSON string gives it its quotes and escapes.
            out += scalar_text(ordered_json(*k));
            out += ": ";
            write_sorted(v.at(*k), out);
        }
        out += '}';
    } else if (v.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& e : v) {
            if (!first) out += ", ";
            first = false;
            write_sorted(e, out);
        }
        out += ']';
    } else {
        out += scalar_text(v);
    }
}

// Nesting depth of the brackets outside strings; the parser sees malformed text anyway.
bool nesting_within(const std::string& text, int limit) {
    int depth = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            // The character after a backslash is passed over, so an escaped quote doesn't end the
            // string and brackets behind it still count as text.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // A depth equal to the limit passes: with a limit of 2, [[1]] is accepted and [[[1]]]
            // stops at its third bracket.
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// The parser's position (1-based, one past the end for text cut short) as the line and
// column it gives in its own message: lines end at '\n', columns count bytes.
std::string damaged_at(const std::string& text, std::size_t byte) {
    const std::size_t end = std::min(byte > 0 ? byte - 1 : 0, text.size());
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < end; ++i)
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    return "is damaged at line " + std::to_string(line) + ", column " + std::to_string(byte - line_start);
}

std::filesystem::path fs_path(const std::string& utf8) {
    // Going through u8string marks the bytes as UTF-8; a plain string would be read in the
    // platform's narrow encoding, which on Windows may differ.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

std::string json_file_text(const ordered_json& value) { return value.dump(2, ' ', true, kReplace); }

std::string autosave_text(const ordered_json& value) {
    std::string out;
    write_sorted(value, out);
    return out;
}

std::optional<ordered_json> parse_json_text(const std::string& text, std::string* error) {
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        if (error) *error = "is empty";
        return std::nullopt;
    }
    // Checked before parsing, so too deep a text is refused before a tree is built that recursive
    // code such as write_sorted would have to walk.
    if (!nesting_within(text, MAX_JSON_DEPTH)) {
        if (error) *error = "is damaged: it is nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels";
        return std::nullopt;
    }
    try {
        return ordered_json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        if (error) *error = damaged_at(text, e.byte);
    } catch (const std::exception& e) {
        // Catches what carries no byte position, such as a number too large for a double.
        if (error) *error = std::string("is damaged: ") + e.what();
    }
    return std::nullopt;
}

bool read_text_file(const std::string& path, std::string& out, std::string* error) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString().toStdString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    // readAll() returns whatever it got, so a failure midway shows only here. out is still
    // untouched at this point.
    if (f.error() != QFileDevice::NoError) {
        if (error) *error = f.errorString().toStdString();
        return false;
    }
    out.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

std::optional<ordered_json> read_json_file(const std::string& path, std::string* error) {
    std::string text;
    std::string why;
    if (!read_text_file(path, text, &why)) {
        if (error) *error = "could not be read: " + why;
        return std::nullopt;
    }
    return parse_json_text(text, error);
}

std::string load_error_text(const std::string& path, const std::string& reason) {
    return "\"" + path + "\" " + reason + ".";
}

bool write_text_file_safely(const std::string& path, const std::string& text, std::string* error) {
    // The folder made is the one the file lands in, which for a link is the target's.
    const std::optional<std::string> target = resolve_write_target(path, error);
    if (!target) return false;
    // A bare file name has an empty parent and needs no folder made.
    const auto parent = fs_path(*target).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        // The error code decides, since create_directories also returns false when the folder
        // already exists.
        if (ec) {
            if (error) *error = ec.message();
            return false;
        }
    }
    return write_file_atomic(*target, text, error);
}

// The pointer leads into obj and holds only while obj lives unchanged. The getters below accept
// the null given for a missing key.
const ordered_json* json_member(const ordered_json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

std::optional<double> json_real(const ordered_json* v) {
    if (!v || !v->is_number()) return std::nullopt;
    const double d = v->get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<int> json_int(const ordered_json* v) {
    if (!v) return std::nullopt;
    // Tested first because is_number_integer() is also true for unsigned values:
    // 18446744073709551615 read as signed would turn into -1 instead of INT_MAX.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(u);
    }
    if (v->is_number_integer()) {
        const auto i = v->get<std::int64_t>();
        return static_cast<int>(std::clamp<std::int64_t>(i, INT_MIN, INT_MAX));
    }
    // Fractions are cut toward zero, 2.9 to 2 and -2.9 to -2. The clamp comes before the cast,
    // which is undefined for a double outside int's range; 1e12 gives INT_MAX.
    if (auto d = json_real(v))
        return static_cast<int>(std::clamp(std::trunc(*d), double(INT_MIN), double(INT_MAX)));
    return std::nullopt;
}

std::optional<std::string> json_string(const ordered_json* v) {
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

}  // namespace tessory
