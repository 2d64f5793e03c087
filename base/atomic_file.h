// Files a user would miss if cut short are written beside the target under a
// temporary name and renamed over it, so a failed write never damages a good file.
// A target that is a symbolic link is written through: the link stays, the file it
// points to is replaced, and an existing file keeps its permission bits.
#pragma once

#include <optional>
#include <string>

namespace tessory {

// Links followed at most, as the system itself allows.
inline constexpr int MAX_LINK_HOPS = 40;

// Writes the bytes whole; false with the system's error text in *error on failure,
// leaving any earlier file untouched. The folder must exist.
bool write_file_atomic(const std::string& path, const std::string& bytes, std::string* error);

// The file a write to path replaces: path with every symbolic link of a chain followed
// (a link that points nowhere gives the path it names), or path itself when it is no
// link. nullopt with the system's text for a chain longer than MAX_LINK_HOPS.
std::optional<std::string> resolve_write_target(const std::string& path, std::string* error);

// A fresh temporary name in the folder of path's write target, keeping its extension so
// that writers that choose a format by extension still do.
std::string temp_path_for(const std::string& path);

// Renames a finished temporary file over path's write target, giving it the permission
// bits of the file it replaces; on failure removes it.
bool commit_temp_file(const std::string& temp, const std::string& path, std::string* error);

}  // namespace tessory
