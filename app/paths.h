// Folders and files of the program, derived from the environment at start-up
// (base/folders.h) and kept in the named globals below.
#pragma once

#include <string>
#include <vector>

#include "base/folders.h"
#include "base/paths.h"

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

// A file or folder in resource_dir().
std::string resource_path(const std::string& relative_path);

// First-run copy of the bundled mockup folder.
void _ensure_mockups_seeded();

}  // namespace tessory
