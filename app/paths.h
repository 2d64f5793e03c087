// Folders and files of the program, derived from the environment at start-up.
#pragma once

#include <string>
#include <vector>

namespace tessory {

extern std::string SETTINGS_DIR;
extern std::string SETTINGS_PATH;
extern std::string TEMPLATES_JSON;
extern std::string AUTOSAVE_PATH;
extern std::string MOCKUPS_DIR;
extern std::string MOCKUPS_JSON;
extern std::string MOCKUPS_BUNDLED_DIR;
extern std::string OUTPUT_ROOT;
extern std::string UPSCALE_DIR;
extern std::string POSTERS_DIR;
extern std::string CALENDARS_DIR;
extern std::string MOCKUP_PREVIEWS_DIR;
extern std::string REALESRGAN_MODEL_PATH;
extern std::string APP_VERSION;

// Recomputes every path above from APPDATA and the home folder, and reads the
// version. Called once at load; tests call it again after pointing the environment
// at temporary folders.
void init_paths();

// The resource folder: "resources" beside the executable, share/tessory when
// installed, else the source tree's resources/ (development runs).
std::string resource_dir();
// The first of the candidate folders that holds VERSION.txt, else the first that
// exists, else the last candidate.
std::string resource_dir_among(const std::vector<std::string>& candidates);
std::string resource_path(const std::string& relative_path);

// Joins with the platform's separator.
std::string join_path(const std::string& a, const std::string& b);

// First-run copy of the bundled mockup folder.
void _ensure_mockups_seeded();

}  // namespace tessory
