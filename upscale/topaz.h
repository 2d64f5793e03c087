// Finding the Topaz Photo AI and Topaz Gigapixel AI program files: stored path,
// default install path, the Uninstall lists, the Start Menu shortcuts.
#pragma once

#include "persist/json_io.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessory {

// Where the installers put the programs by default.
inline constexpr const char* TOPAZ_PHOTO_AI = "C:\\Program Files\\Topaz Labs LLC\\Topaz Photo AI\\tpai.exe";
inline constexpr const char* TOPAZ_GIGAPIXEL =
    "C:\\Program Files\\Topaz Labs LLC\\Topaz Gigapixel AI\\gigapixel.exe";

struct TopazProduct {
    const char* name;           // "Topaz Photo AI"
    const char* name_fragment;  // searched for in display names and shortcut names
    const char* exe_name;       // "tpai.exe"
    const char* default_path;   // TOPAZ_PHOTO_AI
    const char* settings_key;   // "topaz_photo_ai_path"
};

// Photo AI first, then Gigapixel AI: the order of the search.
const TopazProduct& topaz_photo_ai();
const TopazProduct& topaz_gigapixel();

// The programs exist for Windows only: elsewhere there is nothing to find, to ask about or
// to locate.
#ifdef _WIN32
inline constexpr bool TOPAZ_PLATFORM = true;
#else
inline constexpr bool TOPAZ_PLATFORM = false;
#endif

inline constexpr const char* TOPAZ_PROMPT_DISMISSED_KEY = "topaz_prompt_dismissed";

// Texts of the locate dialog and of the first-run question.
inline constexpr const char* TOPAZ_LOCATE_TITLE = "Locate Topaz executable";
inline constexpr const char* TOPAZ_UNRECOGNIZED_TITLE = "Unrecognized file";
inline constexpr const char* TOPAZ_UNRECOGNIZED_TEXT =
    "Expected tpai.exe (Topaz Photo AI) or gigapixel.exe (Topaz Gigapixel AI).";
inline constexpr const char* TOPAZ_LOCATED_TITLE = "Topaz located";
inline constexpr const char* TOPAZ_PROMPT_TITLE = "Topaz not found";
inline constexpr const char* TOPAZ_PROMPT_TEXT =
    "Topaz Photo AI / Gigapixel AI weren't found on this computer.\n\nDo you have Topaz installed "
    "somewhere Tessory can't see automatically? You can locate it manually.";
// "Found and saved:\n{path}"
std::string topaz_located_text(const std::string& path);

// The environment the Start Menu search reads, taken from the process by default.
struct TopazEnvironment {
    std::optional<std::string> program_data;  // ProgramData
    std::optional<std::string> appdata;       // APPDATA
    static TopazEnvironment from_process();
};

// The two Start Menu folders, all users first: ProgramData (C:\ProgramData when
// unset) and APPDATA (left out when unset), each with Microsoft\Windows\Start Menu\Programs.
std::vector<std::string> start_menu_folders(const TopazEnvironment& env);

using ShortcutResolver = std::function<std::optional<std::string>(const std::string& lnk_path)>;

std::optional<std::string> _find_topaz_via_registry(const std::string& name_fragment,
                                                    const std::string& exe_name);

// Walks the Start Menu folders (a folder's own files, in name order, before its
// subfolders) for ".lnk" files whose name contains the fragment, letter case ignored
// in both; the candidate is exe_name in the folder of the shortcut's target.
std::optional<std::string> _find_topaz_via_shortcut(const std::string& name_fragment,
                                                    const std::string& exe_name,
                                                    const TopazEnvironment& env,
                                                    const ShortcutResolver& resolve);
std::optional<std::string> _find_topaz_via_shortcut(const std::string& name_fragment,
                                                    const std::string& exe_name);

// The searches behind the resolution, replaceable for tests.
struct TopazSearch {
    std::function<bool(const std::string&)> file_exists;
    std::function<std::optional<std::string>(const TopazProduct&)> registry;
    std::function<std::optional<std::string>(const TopazProduct&)> shortcut;
    // The real ones: the file system, the Uninstall lists, the Start Menu.
    static TopazSearch system();
};

struct TopazPaths {
    std::optional<std::string> photo_ai;
    std::optional<std::string> gigapixel;
};

// For each product the first of: the stored path (settings key) when it names an
// existing file; the default path when it exists; the registry search; the shortcut
// search; else nothing.
TopazPaths _resolve_topaz_paths(const ordered_json& settings, const TopazSearch& search);
TopazPaths _resolve_topaz_paths(const ordered_json& settings);

// The product a hand-picked file stands for, by its base name in lower case; nullptr
// for any other name.
const TopazProduct* classify_topaz_executable(const std::string& path);

// The first-run question is due: neither program known and not asked before.
bool should_prompt_topaz_locate(const TopazPaths& paths, const ordered_json& settings);

}  // namespace tessory
