#include "base/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tessory {

namespace fs = std::filesystem;

namespace {

fs::path fs_path(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string utf8_of(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

bool sync_file(int fd) {
#ifdef _WIN32
    return _commit(fd) == 0;
#else
    return ::fsync(fd) == 0;
#endif
}

}  // namespace

std::optional<std::string> resolve_write_target(const std::string& path, std::string* error) {
    fs::path p = fs_path(path);
    for (int hops = 0;; ++hops) {
        std::error_code ec;
        // Anything that cannot be looked at is left to the write, which then fails with
        // the system's own reason.
        if (fs::symlink_status(p, ec).type() != fs::file_type::symlink) return utf8_of(p);
        if (hops == MAX_LINK_HOPS) {
            if (error) *error = std::strerror(ELOOP);
            return std::nullopt;
        }
        const fs::path next = fs::read_symlink(p, ec);
        if (ec) {
            if (error) *error = ec.message();
            return std::nullopt;
        }
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
}

bool write_file_atomic(const std::string& path, const std::string& bytes, std::string* error) {
    const std::optional<std::string> target = resolve_write_target(path, error);
    if (!target) return false;
    const std::string temp = temp_path_for(*target);
    QFile f(QString::fromStdString(temp));
    // Private until it takes the old file's bits at the rename, so that the content of a
    // file only its owner may read is never readable by others on the way.
    std::error_code ec;
    const bool replaces = fs::exists(fs_path(*target), ec);
    const bool opened = replaces ? f.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                                 : f.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    if (!opened) {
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
    bool ok = written == size && f.flush();
    if (!ok && error) *error = f.errorString().toStdString();
    if (ok && !sync_file(f.handle())) {
        ok = false;
        if (error) *error = std::strerror(errno);
    }
    f.close();
    if (!ok) {
        QFile::remove(QString::fromStdString(temp));
        return false;
    }
    return commit_temp_file(temp, *target, error);
}

std::string temp_path_for(const std::string& path) {
    const QFileInfo fi(QString::fromStdString(resolve_write_target(path, nullptr).value_or(path)));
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
    const auto from = fs_path(temp);
    std::error_code ec;
    const std::optional<std::string> target = resolve_write_target(path, error);
    if (target) {
        const fs::file_status old = fs::status(fs_path(*target), ec);
        if (!ec && fs::is_regular_file(old)) fs::permissions(from, old.permissions() & fs::perms::mask, ec);
        // std::filesystem replaces an existing target on Windows too (std::rename refuses
        // there) and takes the UTF-8 names as they are.
        ec.clear();
        fs::rename(from, fs_path(*target), ec);
        if (!ec) return true;
        if (error) *error = ec.message();
    }
    std::error_code ignored;
    fs::remove(from, ignored);
    return false;
}

}  // namespace tessory
