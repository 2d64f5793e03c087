/*
 * Puts new contents in place of a file in one step, so that a failed write leaves the old file
 * standing. write_file_atomic does it all for bytes in memory. A caller that writes its own file
 * asks temp_path_for for a name, fills and closes that file, then hands both paths to
 * commit_temp_file.
 */
#include "persist/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tessory {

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
        // The message is read before this call, which sets an error text of its own.
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        if (error) *error = f.errorString().toStdString();
        return false;
    }
    return true;
}

// The name stays in the target's folder, so the rename doesn't cross file systems, and keeps the
// last extension: a.b.png gives .a.b.tmp-, 12 hex digits, then .png.
std::string temp_path_for(const std::string& path) {
    const QFileInfo fi(QString::fromStdString(path));
    const QString suffix = fi.suffix().isEmpty() ? QString() : "." + fi.suffix();
    const QString name = "." + fi.completeBaseName() + ".tmp-" +
                         QUuid::createUuid().toString(QUuid::Id128).left(12) + suffix;
    return QDir(fi.absolutePath()).filePath(name).toStdString();
}

bool commit_temp_file(const std::string& temp, const std::string& path, std::string* error) {
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        // Read before the removal below, which can change errno.
        if (error) *error = std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace tessory
