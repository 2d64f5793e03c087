/*
 * Loads and saves a JSON settings object, edits the recent-project list inside it, and reads a
 * version text. The list functions change only the object in memory, so an edit lasts only once
 * _save_settings writes it. Both edits start from recent_projects, so they store back a list
 * already cleared of bad entries and duplicates.
 */
#include "persist/settings.h"

#include <algorithm>

#include <QStringDecoder>

namespace tessory {

ordered_json _load_settings(const std::string& path) {
    auto data = read_json_file(path, nullptr);
    if (!data || !data->is_object()) return ordered_json::object();
    return std::move(*data);
}

bool _save_settings(const std::string& path, const ordered_json& data, std::string* error) {
    return write_text_file_safely(path, json_file_text(data), error);
}

std::string _read_app_version(const std::string& version_txt_path) {
    std::string bytes;
    if (!read_text_file(version_txt_path, bytes, nullptr)) return "0.0.0";
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // Invalid UTF-8 counts as unreadable, but an empty file gives an empty string, not the
    // fallback.
    if (utf8.hasError()) return "0.0.0";
    return text.trimmed().toStdString();
}

namespace {
constexpr const char* kRecentKey = "recent_projects";

void store_recent(ordered_json& settings, const std::vector<std::string>& list) {
    ordered_json arr = ordered_json::array();
    for (const std::string& p : list) arr.push_back(p);
    settings[kRecentKey] = std::move(arr);
}
}  // namespace

std::vector<std::string> recent_projects(const ordered_json& settings) {
    std::vector<std::string> out;
    if (!settings.is_object()) return out;
    const auto it = settings.find(kRecentKey);
    if (it == settings.end() || !it->is_array()) return out;
    for (const ordered_json& e : *it) {
        if (!e.is_string() || e.get_ref<const std::string&>().empty()) continue;
        const std::string& p = e.get_ref<const std::string&>();
        if (std::find(out.begin(), out.end(), p) != out.end()) continue;
        out.push_back(p);
        // Counts kept entries only, so ten stored paths with two duplicates still give eight.
        if (static_cast<int>(out.size()) == RECENT_PROJECTS_LIMIT) break;
    }
    return out;
}

void remember_recent_project(ordered_json& settings, const std::string& path) {
    if (!settings.is_object()) settings = ordered_json::object();
    std::vector<std::string> list = recent_projects(settings);
    // Erasing first makes a known path move: A, B, C with C becomes C, A, B. A new path on a full
    // list makes nine, and the last is dropped.
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
    list.insert(list.begin(), path);
    if (static_cast<int>(list.size()) > RECENT_PROJECTS_LIMIT) list.resize(RECENT_PROJECTS_LIMIT);
    store_recent(settings, list);
}

// An unlisted path still rewrites the list in cleaned form, adding the key if absent.
void forget_recent_project(ordered_json& settings, const std::string& path) {
    if (!settings.is_object()) return;
    std::vector<std::string> list = recent_projects(settings);
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
    store_recent(settings, list);
}

}  // namespace tessory
