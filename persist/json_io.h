// The two text forms of our JSON files and readers that never throw.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace tessory {

using ordered_json = nlohmann::ordered_json;

// Deepest nesting a file may have; deeper input is refused before parsing so that no
// recursive walk over a document can exhaust the stack.
constexpr int MAX_JSON_DEPTH = 256;

// Project, settings, template and mockup files: two-space indent, keys in insertion
// order, every non-ASCII character as a \u escape (pure ASCII output).
std::string json_file_text(const ordered_json& value);

// The autosave form: one line, keys sorted at every level, ", " between elements and
// ": " after keys, escaped as above. The same value always gives the same bytes.
std::string autosave_text(const ordered_json& value);

// The readers below say why a file cannot be loaded in the words that follow its name in
// a message ("is damaged at line 3, column 14"); load_error_text makes the sentence.
std::string load_error_text(const std::string& path, const std::string& reason);

// Parses UTF-8 JSON text; nullopt on failure with *error "is empty", or "is damaged at
// line L, column C" with the parser's position.
std::optional<ordered_json> parse_json_text(const std::string& text, std::string* error);

// Reads a whole file; false with the system's text in *error.
bool read_text_file(const std::string& path, std::string& out, std::string* error);

// read_text_file + parse_json_text; a file that cannot be read gives "could not be read: "
// and the system's text.
std::optional<ordered_json> read_json_file(const std::string& path, std::string* error);

// Creates the parent folders, then writes the text under a temporary name renamed over
// the target; false with the system's text in *error, an earlier file left untouched.
bool write_text_file_safely(const std::string& path, const std::string& text, std::string* error);

// Typed reads of stored values for readers that lay a file over defaults: nullopt for
// an absent member or a value of the wrong type. None of them throws.
const ordered_json* json_member(const ordered_json& obj, const char* key);
std::optional<double> json_real(const ordered_json* v);  // finite numbers only
std::optional<int> json_int(const ordered_json* v);      // reals truncated, saturating
std::optional<std::string> json_string(const ordered_json* v);

}  // namespace tessory
