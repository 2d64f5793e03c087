#include "app/paths.h"

#include "base/build_info.h"

#include "persist/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <filesystem>
#include <fstream>
#include <vector>

namespace tessory {

std::string SETTINGS_DIR, SETTINGS_PATH, TEMPLATES_JSON, AUTOSAVE_PATH, MOCKUPS_DIR, MOCKUPS_JSON,
    MOCKUPS_BUNDLED_DIR, OUTPUT_ROOT, UPSCALE_DIR, POSTERS_DIR, CALENDARS_DIR,
    MOCKUP_PREVIEWS_DIR, REALESRGAN_MODEL_PATH, APP_VERSION;

std::string join_path(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    const QString sep = QDir::separator();
    QString left = QString::fromStdString(a);
    if (left.endsWith('/') || left.endsWith(sep)) return a + b;
    return (left + sep + QString::fromStdString(b)).toStdString();
}

namespace {
std::string home_dir() { return QDir::toNativeSeparators(QDir::homePath()).toStdString(); }

}  // namespace

std::string resource_dir_among(const std::vector<std::string>& candidates) {
    const auto native = [](const QString& c) { return QDir::toNativeSeparators(QDir::cleanPath(c)).toStdString(); };
    for (const std::string& c : candidates)
        if (QFileInfo(QString::fromStdString(c) + "/VERSION.txt").isFile()) return native(QString::fromStdString(c));
    // A resource folder that lost only its VERSION.txt still holds the model and the
    // mockups: the version reads "0.0.0" and the rest is found.
    for (const std::string& c : candidates)
        if (QFileInfo(QString::fromStdString(c)).isDir()) return native(QString::fromStdString(c));
    return candidates.empty() ? std::string() : native(QString::fromStdString(candidates.back()));
}

std::string resource_dir() {
    std::vector<std::string> candidates;
    if (QCoreApplication::instance()) {
        const std::string exe_dir = QCoreApplication::applicationDirPath().toStdString();
        candidates = {exe_dir + "/resources", exe_dir + "/../resources", exe_dir + "/../share/tessory"};
    }
    candidates.push_back(tessory_source_dir() + "/resources");
    return resource_dir_among(candidates);
}

std::string resource_path(const std::string& relative_path) {
    return join_path(resource_dir(), relative_path);
}

void init_paths() {
    const QByteArray appdata = qgetenv("APPDATA");
    SETTINGS_DIR = join_path(appdata.isEmpty() ? home_dir() : QString::fromLocal8Bit(appdata).toStdString(),
                             "TessoryV2");
    SETTINGS_PATH = join_path(SETTINGS_DIR, "settings.json");
    TEMPLATES_JSON = join_path(SETTINGS_DIR, "templates.json");
    AUTOSAVE_PATH = join_path(SETTINGS_DIR, "autosave.tsr");
    MOCKUPS_DIR = join_path(SETTINGS_DIR, "Mock Ups");
    MOCKUPS_JSON = join_path(MOCKUPS_DIR, "mockups.json");
    MOCKUPS_BUNDLED_DIR = resource_path("Mock Ups");
    OUTPUT_ROOT = join_path(join_path(home_dir(), "Documents"), "Tessory");
    UPSCALE_DIR = OUTPUT_ROOT;
    POSTERS_DIR = join_path(OUTPUT_ROOT, "posters");
    CALENDARS_DIR = join_path(OUTPUT_ROOT, "calendars");
    MOCKUP_PREVIEWS_DIR = join_path(OUTPUT_ROOT, "mockup_previews");
    REALESRGAN_MODEL_PATH = resource_path(join_path("models", "realesr-general-x4v3.onnx"));
    APP_VERSION = _read_app_version(resource_path("VERSION.txt"));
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
