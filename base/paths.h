// Joining paths, and the first free name for a new output file or folder.
#pragma once

#include <string>

namespace tessory {

// Joins with the platform's separator; a trailing separator on `a` is kept as the only one.
std::string join_path(const std::string& a, const std::string& b);

// prefix + n + suffix for the smallest n from 1 whose path in dir does not exist yet.
std::string next_free_name(const std::string& dir, const std::string& prefix, const std::string& suffix);

}  // namespace tessory
