// A locale whose decimal mark is a comma, built for a test with glibc's localedef: the
// toolkit adopts the user's locale at start-up, so C's number formatting and parsing
// follow it. Only LC_NUMERIC is defined.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <clocale>
#include <cstring>
#include <string>

namespace tessory::test {

class CommaDecimalLocale {
public:
    static constexpr const char* kName = "comma.UTF-8";

    // Builds the locale; switch_numeric also makes it this process's LC_NUMERIC (undone
    // when the object goes), otherwise it is only there for child processes (locpath()).
    explicit CommaDecimalLocale(bool switch_numeric = true) {
        const QString localedef = QStandardPaths::findExecutable("localedef");
        if (localedef.isEmpty() || !dir_.isValid()) return;
        QFile src(dir_.filePath("comma.src"));
        if (!src.open(QIODevice::WriteOnly)) return;
        src.write("LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"\"\ngrouping -1\nEND LC_NUMERIC\n");
        src.close();
        // -c: the other categories are left undefined on purpose.
        QProcess::execute(localedef, {"-c", "-i", src.fileName(), "-f", "UTF-8", dir_.filePath(kName)});
        old_locpath_ = qgetenv("LOCPATH");
        had_locpath_ = qEnvironmentVariableIsSet("LOCPATH");
        qputenv("LOCPATH", dir_.path().toLocal8Bit());
        saved_ = std::setlocale(LC_NUMERIC, nullptr);
        active_ = std::setlocale(LC_NUMERIC, kName) != nullptr &&
                  std::strcmp(std::localeconv()->decimal_point, ",") == 0;
        if (!switch_numeric) std::setlocale(LC_NUMERIC, saved_.c_str());
    }
    ~CommaDecimalLocale() {
        if (!saved_.empty()) std::setlocale(LC_NUMERIC, saved_.c_str());
        if (had_locpath_) qputenv("LOCPATH", old_locpath_);
        else qunsetenv("LOCPATH");
    }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    bool active() const { return active_; }
    QString locpath() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    std::string saved_;
    QByteArray old_locpath_;
    bool had_locpath_ = false;
    bool active_ = false;
};

}  // namespace tessory::test
