// Update check and installer download. Both calls block and run their own event
// loop, so they belong on a worker thread; they touch no widget and no shared state.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tessory {

// TESSORY_UPDATE_HOST (a build setting) followed by the fixed document path.
extern const QString UPDATE_CHECK_URL;

inline constexpr qint64 _DOWNLOAD_CHUNK = 65536;
inline constexpr int CHECK_TIMEOUT_MS = 10000;
inline constexpr int DOWNLOAD_TIMEOUT_MS = 30000;
inline constexpr const char* DEFAULT_INSTALLER_NAME = "update_installer.exe";
inline constexpr const char* DOWNLOAD_DIR_NAME = "TessoryV2Update";
// A real update document is a few hundred bytes; an installer is well under this.
inline constexpr qint64 MAX_UPDATE_DOCUMENT_BYTES = 64 * 1024;
inline constexpr qint64 MAX_DOWNLOAD_BYTES = qint64(4) * 1024 * 1024 * 1024;

// The fields of the published update document that the program reads.
struct UpdateDocument {
    QString version;  // text form of "version" (a number is read as its text)
    QString notes;    // trimmed; empty when absent
    QString url;      // empty when absent
    QString sha256;   // as published; empty when absent
};

// Where and how patiently to talk to the servers. Defaults are the product's;
// tests point them at a local server and trust its certificate.
struct UpdaterNetwork {
    QString check_url = UPDATE_CHECK_URL;
    int check_timeout_ms = CHECK_TIMEOUT_MS;
    int download_timeout_ms = DOWNLOAD_TIMEOUT_MS;
    QList<QSslCertificate> extra_ca_certificates;  // trusted in addition to the system's
};

struct UpdateCheckResult {
    std::optional<UpdateDocument> document;  // set only when a newer version exists
    QString error;                           // empty on success
};

// Which file on disk the verified bytes were written to: a swapped or rewritten file
// differs in at least one field.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modified_ns = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at path; a default one when it cannot be opened.
FileIdentity file_identity(const QString& path);

struct DownloadResult {
    std::optional<QString> path;  // the verified installer
    QString error;
    QString sha256;         // lower-case hex digest of the verified bytes
    FileIdentity identity;  // of the file they were written to
};

// (bytes so far, total bytes or 0 when the server did not say)
using DownloadProgress = std::function<void(qint64, qint64)>;

// Dotted version text → its numbers; a part that is not a whole number counts as 0.
std::vector<long long> _parse_version(const QString& v);

// True when `candidate` is strictly newer than `running`.
bool is_newer_version(const QString& candidate, const QString& running);

// The file name an installer address is saved under.
QString installer_file_name(const QString& url);

// TEMP/TessoryV2Update, or the home folder's when TEMP is not set: the name each download's
// own folder starts with ("TessoryV2Update-" and six random characters beside it).
QString download_folder();

UpdateCheckResult check_for_update(const QString& current_version,
                                   const UpdaterNetwork& net = {});

// What a 200 answer's body says: a newer version's document, nothing when the running
// version is as new, or the error text for a body that is not a usable document.
UpdateCheckResult parse_update_document(const QByteArray& body, const QString& current_version);

// Streams the installer into a new folder of its own (owner-only, never one that existed
// before), verifying its SHA-256 while it is written. The file appears under its final
// name only once the digest matched, and is then left read-only. On failure the folder
// goes again.
DownloadResult download_installer(const QString& url, const QString& sha256_expected,
                                  const DownloadProgress& progress_callback = {},
                                  const UpdaterNetwork& net = {});

// Empty when the installer file is still the one verified and still holds those bytes
// (hashed again from disk); the integrity text when it does not, or the system's text when
// it cannot be read. Called right before the installer is started.
QString verify_installer_again(const DownloadResult& installer);

namespace updater_text {
inline const QString unreachable_check =
    QStringLiteral("Couldn't reach the update server. Check your internet connection.");
inline const QString unexpected_response =
    QStringLiteral("Unexpected response from the update server.");
inline const QString missing_version =
    QStringLiteral("Update server response was missing a version number.");
inline const QString unreachable_download =
    QStringLiteral("Couldn't reach the download server. Check your internet connection.");
inline const QString save_failed_prefix = QStringLiteral("Couldn't save the downloaded file: ");
inline const QString integrity_failed =
    QStringLiteral("Downloaded file failed the integrity check. Please try again.");
inline const QString no_checksum = QStringLiteral(
    "This update can't be verified (no checksum was published). Please download it from the "
    "website.");
inline const QString no_address = QStringLiteral(
    "This update has no download address. Please download it from the website.");
inline const QString document_too_large =
    QStringLiteral("Update server response was too large (over 64 KB).");
inline const QString download_too_large = QStringLiteral(
    "The download is larger than 4 GB, too large for an installer. Please download it from "
    "the website.");
inline const QString download_longer_than_announced = QStringLiteral(
    "The download server sent more data than it announced. Please try again.");
}  // namespace updater_text

}  // namespace tessory
