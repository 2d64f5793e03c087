// Files a user would miss if cut short are written beside the target under a
// temporary name and renamed over it, so a failed write never damages a good file.
#pragma once

#include <string>

namespace tessory {

// Writes the bytes whole; false with the system's error text in *error on failure,
// leaving any earlier file untouched.
bool write_file_atomic(const std::string& path, const std::string& bytes, std::string* error);

// A fresh temporary name in the target's folder, keeping its extension so that
// writers that choose a format by extension still do.
std::string temp_path_for(const std::string& path);

// Renames a finished temporary file over the target; on failure removes it.
bool commit_temp_file(const std::string& temp, const std::string& path, std::string* error);

}  // namespace tessory
