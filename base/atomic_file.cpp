#include "base/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tessory {

namespace {

std::filesystem::path fs_path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

bool write_file_atomic(const std::string& path, const std::string& bytes, std::string* error) {
    QSaveFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = f.errorString().toStdString();
        return false;
    }
    // Qt reports no error for a write the disk took only part of; writing the rest
    // fails with the system's reason.
    qint64 written = 0;
    const auto size = static_cast<qint64>(bytes.size());
    while (written < size) {
        const qint64 n = f.write(bytes.data() + written, size - written);
        if (n <= 0) break;
        written += n;
    }
    if (written != size) {
        if (error) *error = f.errorString().toStdString();
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        if (error) *error = f.errorString().toStdString();
        return false;
    }
    return true;
}

std::string temp_path_for(const std::string& path) {
    const QFileInfo fi(QString::fromStdString(path));
    // Short whatever the target's length: a name near the system's limit must still save.
    const auto head = [](const QString& s, int n) {
        const QList<uint> cps = s.toUcs4();
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()),
                                 std::min<qsizetype>(n, cps.size()));
    };
    const QString suffix = fi.suffix().isEmpty() ? QString() : "." + head(fi.suffix(), 8);
    const QString name = "." + head(fi.completeBaseName(), 24) + ".tmp-" +
                         QUuid::createUuid().toString(QUuid::Id128).left(12) + suffix;
    return QDir(fi.absolutePath()).filePath(name).toStdString();
}

bool commit_temp_file(const std::string& temp, const std::string& path, std::string* error) {
    // std::filesystem replaces an existing target on Windows too (std::rename refuses
    // there) and takes the UTF-8 names as they are.
    const auto from = fs_path(temp);
    std::error_code ec;
    std::filesystem::rename(from, fs_path(path), ec);
    if (ec) {
        if (error) *error = ec.message();
        std::error_code ignored;
        std::filesystem::remove(from, ignored);
        return false;
    }
    return true;
}

}  // namespace tessory
