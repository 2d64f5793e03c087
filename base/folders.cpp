/*
 * Turns the process environment into the full set of paths the program reads and writes.
 * process_environment() does the lookups, including resource_dir(), and folders_for() then only
 * joins strings, so equal environments give equal paths. Neither creates a folder or checks that
 * the results exist.
 */
#include "base/folders.h"

#include "base/build_info.h"
#include "base/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

namespace tessory {

Folders folders_for(const Environment& env) {
    Folders f;
    // With both appdata and home empty, the settings path has no base folder in front of it.
    f.settings_dir = join_path(env.appdata.empty() ? env.home : env.appdata, "TessoryV2");
    f.settings_path = join_path(f.settings_dir, "settings.json");
    f.templates_json = join_path(f.settings_dir, "templates.json");
    f.autosave_path = join_path(f.settings_dir, "autosave.tsr");
    f.mockups_dir = join_path(f.settings_dir, "Mock Ups");
    f.mockups_json = join_path(f.mockups_dir, "mockups.json");
    f.mockups_bundled_dir = join_path(env.resources, "Mock Ups");
    const std::string documents = env.documents.empty() ? join_path(env.home, "Documents") : env.documents;
    f.output_root = join_path(documents, "Tessory");
    f.upscale_dir = f.output_root;
    f.posters_dir = join_path(f.output_root, "posters");
    f.calendars_dir = join_path(f.output_root, "calendars");
    f.mockup_previews_dir = join_path(f.output_root, "mockup_previews");
    f.realesrgan_model_path = join_path(env.resources, join_path("models", "realesr-general-x4v3.onnx"));
    f.version_txt = join_path(env.resources, "VERSION.txt");
    return f;
}

Environment process_environment() {
    Environment env;
    const QByteArray appdata = qgetenv("APPDATA");
    // An unset and an empty variable both leave env.appdata empty, which makes folders_for() fall
    // back to home.
    if (!appdata.isEmpty()) env.appdata = QString::fromLocal8Bit(appdata).toStdString();
    env.home = QDir::toNativeSeparators(QDir::homePath()).toStdString();
    // The system's own answer: the known folder on Windows, the user-dirs entry on other
    // desktops, each following a moved or localized folder.
    env.documents =
        QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).toStdString();
    env.resources = resource_dir();
    return env;
}

std::string resource_dir_among(const std::vector<std::string>& candidates) {
    // cleanPath resolves ".." in the text alone: "/opt/app/bin/../resources" becomes
    // "/opt/app/resources".
    const auto native = [](const QString& c) { return QDir::toNativeSeparators(QDir::cleanPath(c)).toStdString(); };
    // This pass covers the whole list first, so a later folder with VERSION.txt wins over an
    // earlier one without it.
    for (const std::string& c : candidates)
        if (QFileInfo(QString::fromStdString(c) + "/VERSION.txt").isFile()) return native(QString::fromStdString(c));
    // A resource folder that lost only its VERSION.txt still holds the model and the
    // mockups: the version reads "0.0.0" and the rest is found.
    for (const std::string& c : candidates)
        if (QFileInfo(QString::fromStdString(c)).isDir()) return native(QString::fromStdString(c));
    // The result may name a folder that does not exist.
    return candidates.empty() ? std::string() : native(QString::fromStdString(candidates.back()));
}

std::string resource_dir() {
    std::vector<std::string> candidates;
    // applicationDirPath() needs the application object; called before it exists, only the source
    // tree is considered.
    if (QCoreApplication::instance()) {
        const std::string exe_dir = QCoreApplication::applicationDirPath().toStdString();
        candidates = {exe_dir + "/resources", exe_dir + "/../resources", exe_dir + "/../share/tessory"};
    }
    // Kept last, since resource_dir_among() returns the last candidate when none exists.
    candidates.push_back(tessory_source_dir() + "/resources");
    return resource_dir_among(candidates);
}

}  // namespace tessory
