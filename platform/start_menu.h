// The Start Menu walk behind the shortcut search, in plain C++ so that it builds and
// runs the same on every system (and cross-builds for Windows without the toolkit).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessory {

using ShortcutTargetFn = std::function<std::optional<std::string>(const std::string& lnk_path)>;

// Walks each folder in turn with all its subfolders: a folder's own files (in name
// order, letter case ignored) before its subfolders; symbolic links to folders are not
// followed. Every ".lnk" file whose name contains name_fragment (letter case ignored in
// both) is resolved with `target_of`; the first target whose folder holds an existing
// file exe_name gives that file's path. Missing or unreadable folders and shortcuts
// that cannot be resolved are skipped. Paths are UTF-8.
std::optional<std::string> find_in_start_menus(const std::vector<std::string>& folders,
                                               const std::string& name_fragment,
                                               const std::string& exe_name,
                                               const ShortcutTargetFn& target_of);

}  // namespace tessory
