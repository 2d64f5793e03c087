#include "app/paths.h"

#include "persist/settings.h"

#include <filesystem>
#include <fstream>

namespace tessory {

std::string SETTINGS_DIR, SETTINGS_PATH, TEMPLATES_JSON, AUTOSAVE_PATH, MOCKUPS_DIR, MOCKUPS_JSON,
    MOCKUPS_BUNDLED_DIR, OUTPUT_ROOT, UPSCALE_DIR, POSTERS_DIR, CALENDARS_DIR,
    MOCKUP_PREVIEWS_DIR, REALESRGAN_MODEL_PATH, APP_VERSION;

std::string resource_path(const std::string& relative_path) {
    return join_path(resource_dir(), relative_path);
}

void init_paths() {
    const Folders f = folders_for(process_environment());
    SETTINGS_DIR = f.settings_dir;
    SETTINGS_PATH = f.settings_path;
    TEMPLATES_JSON = f.templates_json;
    AUTOSAVE_PATH = f.autosave_path;
    MOCKUPS_DIR = f.mockups_dir;
    MOCKUPS_JSON = f.mockups_json;
    MOCKUPS_BUNDLED_DIR = f.mockups_bundled_dir;
    OUTPUT_ROOT = f.output_root;
    UPSCALE_DIR = f.upscale_dir;
    POSTERS_DIR = f.posters_dir;
    CALENDARS_DIR = f.calendars_dir;
    MOCKUP_PREVIEWS_DIR = f.mockup_previews_dir;
    REALESRGAN_MODEL_PATH = f.realesrgan_model_path;
    APP_VERSION = _read_app_version(f.version_txt);
}

void _ensure_mockups_seeded() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target = fs::u8path(MOCKUPS_DIR);
    if (fs::is_directory(target, ec)) return;
    if (!fs::create_directories(target, ec) && ec) return;
    const fs::path bundled = fs::u8path(MOCKUPS_BUNDLED_DIR);
    if (!fs::is_directory(bundled, ec)) return;
    for (fs::directory_iterator it(bundled, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        // Content only: no timestamps or permissions. A source that cannot be read
        // leaves no empty file behind.
        std::ifstream in(it->path(), std::ios::binary);
        if (!in) return;
        const fs::path dest = target / it->path().filename();
        std::ofstream out(dest, std::ios::binary | std::ios::trunc);
        if (!out) return;
        if (in.peek() != std::ifstream::traits_type::eof()) out << in.rdbuf();
        // A full disk shows only at the last flush, or as a shorter copy; a cut-off frame
        // photo would stay broken, as no later start copies again.
        out.close();
        if (!out || fs::file_size(dest, ec) != fs::file_size(it->path(), ec) || ec) {
            fs::remove(dest, ec);
            return;
        }
    }
}

}  // namespace tessory
