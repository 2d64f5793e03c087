/*
 * Resolves where each Topaz program sits by running the product's fixed record through a chain of
 * lookups and stopping at the first hit. The file check, registry search and shortcut search are
 * passed in as functions, so the same chain runs against the real system or against substitutes.
 * The settings JSON is only read here, and values of an unexpected type count as absent instead of
 * raising an error. The resolved paths then decide whether the first-run question is due.
 */
#include "upscale/topaz.h"

#include "base/paths.h"
#include "platform/platform.h"
#include "platform/start_menu.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <algorithm>

namespace tessory {

// The record is a function-local static, so references and pointers to it, such as the one
// classify_topaz_executable returns, stay valid while the program runs.
const TopazProduct& topaz_photo_ai() {
    static const TopazProduct p{"Topaz Photo AI", "Topaz Photo AI", "tpai.exe", TOPAZ_PHOTO_AI,
                                "topaz_photo_ai_path"};
    return p;
}

const TopazProduct& topaz_gigapixel() {
    static const TopazProduct p{"Topaz Gigapixel AI", "Topaz Gigapixel AI", "gigapixel.exe",
                                TOPAZ_GIGAPIXEL, "topaz_gigapixel_path"};
    return p;
}

std::string topaz_located_text(const std::string& path) { return "Found and saved:\n" + path; }

namespace {

// A variable that is set but empty comes back as an empty string, not as nullopt;
// start_menu_folders treats both as missing.
std::optional<std::string> env_value(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qEnvironmentVariable(name).toStdString();
}

// A folder at the path does not count.
bool is_file(const std::string& path) {
    return !path.empty() && QFileInfo(QString::fromStdString(path)).isFile();
}

std::string start_menu_under(const std::string& root) {
    std::string p = root;
    for (const char* part : {"Microsoft", "Windows", "Start Menu", "Programs"}) p = join_path(p, part);
    return p;
}

}  // namespace

TopazEnvironment TopazEnvironment::from_process() {
    return TopazEnvironment{env_value("ProgramData"), env_value("APPDATA")};
}

std::vector<std::string> start_menu_folders(const TopazEnvironment& env) {
    // This entry is present even without ProgramData, so the list has one or two folders, and the
    // all-users one comes first.
    std::vector<std::string> folders{start_menu_under(
        env.program_data && !env.program_data->empty() ? *env.program_data : "C:\\ProgramData")};
    if (env.appdata && !env.appdata->empty()) folders.push_back(start_menu_under(*env.appdata));
    return folders;
}

std::optional<std::string> _find_topaz_via_registry(const std::string& name_fragment,
                                                    const std::string& exe_name) {
    return find_in_uninstall_lists(name_fragment, exe_name);
}

std::optional<std::string> _find_topaz_via_shortcut(const std::string& name_fragment,
                                                    const std::string& exe_name,
                                                    const TopazEnvironment& env,
                                                    const ShortcutResolver& resolve) {
    // The walk lives in the platform layer, where the Windows build exercises it too.
    return find_in_start_menus(start_menu_folders(env), name_fragment, exe_name, resolve);
}

std::optional<std::string> _find_topaz_via_shortcut(const std::string& name_fragment,
                                                    const std::string& exe_name) {
    return _find_topaz_via_shortcut(name_fragment, exe_name, TopazEnvironment::from_process(),
                                    resolve_shortcut_target);
}

TopazSearch TopazSearch::system() {
    TopazSearch s;
    // resolve_one calls file_exists without testing it, so a TopazSearch must fill it in; registry
    // and shortcut may be left empty and are then passed over.
    s.file_exists = is_file;
    s.registry = [](const TopazProduct& p) { return _find_topaz_via_registry(p.name_fragment, p.exe_name); };
    s.shortcut = [](const TopazProduct& p) { return _find_topaz_via_shortcut(p.name_fragment, p.exe_name); };
    return s;
}

namespace {

// A stored path that no longer names a file does not end the search: if the program was moved, the
// lookup falls through to the default path and then to the two searches.
std::optional<std::string> resolve_one(const TopazProduct& product, const ordered_json& settings,
                                       const TopazSearch& search) {
    if (settings.is_object()) {
        const auto it = settings.find(product.settings_key);
        // The type check comes before get, which throws when the value is not a string.
        if (it != settings.end() && it->is_string()) {
            const std::string stored = it->get<std::string>();
            if (!stored.empty() && search.file_exists(stored)) return stored;
        }
    }
    if (search.file_exists(product.default_path)) return std::string(product.default_path);
    if (search.registry)
        if (auto found = search.registry(product)) return found;
    if (search.shortcut)
        if (auto found = search.shortcut(product)) return found;
    return std::nullopt;
}

// A hand-edited file may hold 1 or "yes" where true was written.
bool truthy(const ordered_json& v) {
    // Text counts as true by being non-empty, so "false" and "no" are true as well; 0, "", [], {}
    // and null are false.
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0.0;
    if (v.is_string()) return !v.get<std::string>().empty();
    if (v.is_array() || v.is_object()) return !v.empty();
    return false;
}

}  // namespace

TopazPaths _resolve_topaz_paths(const ordered_json& settings, const TopazSearch& search) {
    TopazPaths paths;
    paths.photo_ai = resolve_one(topaz_photo_ai(), settings, search);
    paths.gigapixel = resolve_one(topaz_gigapixel(), settings, search);
    return paths;
}

TopazPaths _resolve_topaz_paths(const ordered_json& settings) {
    return _resolve_topaz_paths(settings, TopazSearch::system());
}

// Only the name is compared, so "D:\Apps\TPAI.EXE" gives Photo AI on Windows whether or not the
// file exists.
const TopazProduct* classify_topaz_executable(const std::string& path) {
    const QString name = QFileInfo(QString::fromStdString(path)).fileName().toLower();
    if (name == "tpai.exe") return &topaz_photo_ai();
    if (name == "gigapixel.exe") return &topaz_gigapixel();
    return nullptr;
}

bool should_prompt_topaz_locate(const TopazPaths& paths, const ordered_json& settings) {
    // One known program is enough to keep the question away.
    if (paths.photo_ai || paths.gigapixel) return false;
    if (settings.is_object()) {
        const auto it = settings.find(TOPAZ_PROMPT_DISMISSED_KEY);
        if (it != settings.end() && truthy(*it)) return false;
    }
    return true;
}

}  // namespace tessory
