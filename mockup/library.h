// The mockup library: frame photographs with the corners of their insert, kept in
// "mockups.json" inside the mockups folder. Every call reads or writes the file afresh.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace tessory {

struct MockupEntry {
    std::string name;
    std::string file;         // relative to the mockups folder, or absolute
    std::string orientation;  // "portrait", "landscape" or "square"
    // top-left, top-right, bottom-right, bottom-left; fractions of the photo's size
    std::vector<std::array<double, 2>> corners_frac;

    bool operator==(const MockupEntry&) const = default;
};

// The whole library; empty when the file is missing, unreadable, not JSON or not an
// array. Members of the wrong type read as empty; corners that are not all [x, y]
// number pairs read as none, which the render then refuses with a message.
std::vector<MockupEntry> _load_mockups(const std::string& mockups_json_path);

// Writes the whole library (UTF-8, two-space indent, keys in record order, non-ASCII
// as \u escapes) under a temporary name renamed over the file; false with the system's
// text in *error, the earlier file left as it was.
bool _save_mockups(const std::string& path, const std::vector<MockupEntry>& list,
                   std::string* error);

// True when the file exists but does not hold a JSON array, so that rewriting it
// would throw its content away.
bool mockup_library_damaged(const std::string& mockups_json_path);

// Reads the library, appends the entry and writes it back, the earlier entries exactly
// as the file held them (unknown keys and odd items included). A damaged file is first
// renamed to the first free "mockups.damaged[_n].json" beside it so it can still be
// recovered by hand. False with the system's text in *error.
bool append_mockup(const std::string& mockups_json_path, const MockupEntry& entry,
                   std::string* error);

// How an added photograph is stored: its path relative to mockups_dir, or the path
// unchanged when it lies outside that folder (the relative path would climb out with
// "..") or no relative path exists (another drive).
std::string mockup_stored_path(const std::string& chosen_path, const std::string& mockups_dir);

// The chooser's line for an entry: its name, else its file, else "?".
std::string mockup_display_name(const MockupEntry& entry);

}  // namespace tessory
