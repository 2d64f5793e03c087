// The program's folders and files as a function of the environment it starts in. The
// application installs the result as its named globals at start; the command-line tool
// and the tests call the function directly.
#pragma once

#include <string>
#include <vector>

namespace tessory {

// What the folders depend on. Empty `appdata` means the variable is not set.
struct Environment {
    std::string appdata;
    std::string home;       // the user's home folder
    std::string resources;  // the resource folder installed with the program
    // The desktop's documents folder, wherever the user moved it and whatever his
    // language calls it; empty: Home\Documents.
    std::string documents;
};

struct Folders {
    std::string settings_dir;         // APPDATA\TessoryV2, or Home\TessoryV2
    std::string settings_path;        // settings.json
    std::string templates_json;       // templates.json
    std::string autosave_path;        // autosave.tsr
    std::string mockups_dir;          // the user's "Mock Ups"
    std::string mockups_json;         // its mockups.json
    std::string mockups_bundled_dir;  // "Mock Ups" among the resources
    std::string output_root;          // Documents\Tessory
    std::string upscale_dir;          // upscaled photos: the output root itself
    std::string posters_dir;
    std::string calendars_dir;
    std::string mockup_previews_dir;
    std::string realesrgan_model_path;
    std::string version_txt;          // VERSION.txt among the resources
};

Folders folders_for(const Environment& env);

// APPDATA, the home and documents folders of this process, and resource_dir().
Environment process_environment();

// The resource folder: "resources" beside the executable, share/tessory when installed,
// else the source tree's resources/ (development runs).
std::string resource_dir();
// The first of the candidate folders that holds VERSION.txt, else the first that exists,
// else the last candidate.
std::string resource_dir_among(const std::vector<std::string>& candidates);

}  // namespace tessory
