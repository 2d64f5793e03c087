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
    if (f.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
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
    const QString suffix = fi.suffix().isEmpty() ? QString() : "." + fi.suffix();
    const QString name = "." + fi.completeBaseName() + ".tmp-" +
                         QUuid::createUuid().toString(QUuid::Id128).left(12) + suffix;
    return QDir(fi.absolutePath()).filePath(name).toStdString();
}

bool commit_temp_file(const std::string& temp, const std::string& path, std::string* error) {
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        if (error) *error = std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace tessory
