// Small tmpfs mounts for tests that need a read-only or full folder. Tests run as root,
// and permission bits do not stop root.
#pragma once

#include <QDir>
#include <QString>

#include <cstdlib>
#include <string>

namespace tessory::test {

class TmpfsMount {
public:
    // options such as "size=64k"; mounted on a new folder `dir`.
    TmpfsMount(const QString& dir, const QString& options) : dir_(dir) {
        QDir().mkpath(dir);
        const std::string cmd = "mount -t tmpfs -o " + options.toStdString() + " tmpfs '" +
                                dir.toStdString() + "' 2>/dev/null";
        ok_ = std::system(cmd.c_str()) == 0;
    }
    ~TmpfsMount() {
        if (ok_) std::system(("umount -l '" + dir_.toStdString() + "' 2>/dev/null").c_str());
    }
    bool ok() const { return ok_; }
    bool remount_read_only() {
        return std::system(("mount -o remount,ro '" + dir_.toStdString() + "' 2>/dev/null").c_str()) == 0;
    }

private:
    QString dir_;
    bool ok_ = false;
};

}  // namespace tessory::test
