// A folder that even root cannot write to: a small tmpfs mounted on a temporary folder
// and remounted read-only once the test has put its files there.
#pragma once

#include <QDir>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mount.h>

class ReadOnlyDir {
public:
    ReadOnlyDir() {
        path_ = QDir(tmp_.path()).filePath("ro").toStdString();
        QDir().mkpath(QString::fromStdString(path_));
        // Mounting needs privileges a test run may lack, so a failure is kept as a reason to skip
        // instead of failing the test.
        if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k") != 0)
            reason_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
        else
            mounted_ = true;
    }
    // Runs before tmp_ is destroyed, so the mount is gone when the temporary folder is deleted.
    // Detaching works even while a file in it is still open.
    ~ReadOnlyDir() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    // A copy would unmount the same path a second time.
    ReadOnlyDir(const ReadOnlyDir&) = delete;
    ReadOnlyDir& operator=(const ReadOnlyDir&) = delete;

    bool usable() const { return mounted_; }
    const std::string& skip_reason() const { return reason_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // Call it after the files are in place; on false, skip_reason() holds the cause.
    bool make_read_only() {
        if (::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0) return true;
        reason_ = std::string("cannot remount read-only: ") + std::strerror(errno);
        return false;
    }

private:
    QTemporaryDir tmp_;
    std::string path_;
    bool mounted_ = false;
    std::string reason_;
};

// GTEST_SKIP returns from the enclosing function, so this belongs directly in the test body.
#define REQUIRE_READ_ONLY_DIR(dir)                                              \
    do {                                                                        \
        if (!(dir).usable()) GTEST_SKIP() << (dir).skip_reason();               \
    } while (0)
