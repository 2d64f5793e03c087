/*
 * Builds path strings and probes the disk for unused numbered names.
 */
#include "base/paths.h"

#include <QDir>
#include <QString>

#include <filesystem>
#include <system_error>

namespace tessory {

std::string join_path(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    const QString sep = QDir::separator();
    QString left = QString::fromStdString(a);
    // Windows takes both separators, so "C:/out/" must not gain a second one.
    if (left.endsWith('/') || left.endsWith(sep)) return a + b;
    return (left + sep + QString::fromStdString(b)).toStdString();
}

std::string next_free_name(const std::string& dir, const std::string& prefix, const std::string& suffix) {
    namespace fs = std::filesystem;
    for (long long n = 1;; ++n) {
        std::string name = prefix + std::to_string(n) + suffix;
        std::error_code ec;
        // Gaps are refilled: with 1 and 3 taken, 2 is returned. A failed lookup also counts as
        // free, which ends the loop.
        if (!fs::exists(fs::path(dir) / name, ec)) return name;
    }
}

}  // namespace tessory
