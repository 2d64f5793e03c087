// The small settings file and the version text shipped beside the program.
#pragma once

#include "persist/json_io.h"

#include <string>
#include <vector>

namespace tessory {

// The settings object; a missing, unreadable or invalid file, or one whose top level is
// not an object, reads as an empty object without any report.
ordered_json _load_settings(const std::string& path);

// Writes the whole object (keys in their order, unknown keys included), creating the
// folder first. False with the system's error text in *error; the old file survives.
bool _save_settings(const std::string& path, const ordered_json& data, std::string* error);

// The projects opened or saved last, most recent first, kept under "recent_projects".
constexpr int RECENT_PROJECTS_LIMIT = 8;
// The stored list; entries that are not non-empty strings are passed over.
std::vector<std::string> recent_projects(const ordered_json& settings);
// Puts path in front (once), keeping at most RECENT_PROJECTS_LIMIT entries.
void remember_recent_project(ordered_json& settings, const std::string& path);
void forget_recent_project(ordered_json& settings, const std::string& path);

// The trimmed text of VERSION.txt, or "0.0.0" when it cannot be read.
std::string _read_app_version(const std::string& version_txt_path);

}  // namespace tessory
