/*
 * Fetches a small JSON document from the update server, decides whether it offers a newer version
 * than the running one, and downloads that version's installer with its SHA-256 computed on the
 * way. check_for_update passes the body to parse_update_document; the url and sha256 it yields are
 * what download_installer takes. The resulting path, digest and file identity then go to
 * verify_installer_again, which holds the file on disk against them. Both network calls wait in a
 * local QEventLoop until the reply has finished, and failures come back as text in the result.
 */
#include "updater/updater.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

#include <sys/stat.h>

namespace tessory {

namespace {

QString strip_trailing_slashes(QString s) {
    while (s.endsWith('/')) s.chop(1);
    return s;
}

}  // namespace

// Initialised at run time before main, so a global in another source file must not read it, or
// default-construct an UpdaterNetwork, in its own initialiser: the language leaves the order
// between source files open.
const QString UPDATE_CHECK_URL =
    strip_trailing_slashes(QStringLiteral(TESSORY_UPDATE_HOST)) +
    QStringLiteral("/downloads/tessory/version.json");

namespace {

// A part such as " -3 " reads as -3; anything but sign and digits reads as 0.
long long parse_whole_number(const QString& part) {
    const QString t = part.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    // Empty text or a lone sign holds no digits and counts as 0, so "1..2" reads as 1, 0, 2.
    if (i == t.size()) return 0;
    constexpr long long kMax = std::numeric_limits<long long>::max();
    long long value = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        // One stray character voids the digits before it too: "3-beta" reads as 0, not 3.
        if (c < u'0' || c > u'9') return 0;
        const int digit = c - u'0';
        // Absurdly long parts saturate instead of wrapping round.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return negative ? -value : value;
}

// What the program shows and compares for a JSON value: strings as they are,
// other values in their JSON text form.
QString text_form(const nlohmann::json& v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

// Absent, null, false, zero, empty text or an empty container count as no version.
bool is_missing(const nlohmann::json& v) {
    if (v.is_null()) return true;
    if (v.is_boolean()) return !v.get<bool>();
    if (v.is_number()) return v.get<double>() == 0.0;
    if (v.is_string()) return v.get<std::string>().empty();
    return v.empty();
}

// A field of the wrong type reads like an absent one, so a number under "url" gives empty text
// instead of the exception get<std::string>() would throw.
QString string_field(const nlohmann::json& doc, const char* key) {
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

QNetworkRequest make_request(const QUrl& url, int timeout_ms, const UpdaterNetwork& net) {
    QNetworkRequest req(url);
    // Follows redirects, never from HTTPS down to plain HTTP.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setMaximumRedirectsAllowed(10);
    // Qt restarts this timer on every byte, so it bounds the connect and each wait for data.
    req.setTransferTimeout(timeout_ms);
    req.setRawHeader("User-Agent", "Tessory updater");
    if (!net.extra_ca_certificates.isEmpty()) {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.addCaCertificates(net.extra_ca_certificates);
        req.setSslConfiguration(conf);
    }
    return req;
}

// Empty when no HTTP answer arrived, as with a refused connection; callers use this to tell an
// unreachable server from one that answered with an error status.
std::optional<int> http_status(const QNetworkReply& reply) {
    const QVariant v = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!v.isValid()) return std::nullopt;
    return v.toInt();
}

// 0 stands for unknown: a missing header, text that is no number and a length of zero or less end
// up alike. A limit check against it then passes, so callers must still count the bytes that
// arrive.
qint64 content_length(const QNetworkReply& reply) {
    bool ok = false;
    const qint64 n = reply.rawHeader("Content-Length").trimmed().toLongLong(&ok);
    return ok && n > 0 ? n : 0;
}

std::filesystem::path fs_path(const QString& p) {
    return std::filesystem::path(p.toStdU16String());
}

QString system_error_text(const std::error_code& ec) {
    return QString::fromLocal8Bit(ec.message().c_str());
}

// Works on an open descriptor rather than a path, so it describes the very file being read or
// written even if its name now belongs to another. A failed fstat gives the default identity,
// whose size of -1 no real file has.
FileIdentity identity_of(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return {};
    FileIdentity id;
    id.device = quint64(st.st_dev);
    id.inode = quint64(st.st_ino);
    id.size = qint64(st.st_size);
#ifdef Q_OS_LINUX
    id.modified_ns = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#else
    id.modified_ns = qint64(st.st_mtime) * 1000000000;
#endif
    return id;
}

}  // namespace

// Keeps empty parts when splitting, so the result has at least one number: empty text yields a
// single 0, and " 1.10.2 " yields 1, 10, 2.
std::vector<long long> _parse_version(const QString& v) {
    std::vector<long long> out;
    for (const QString& part : v.trimmed().split('.')) out.push_back(parse_whole_number(part));
    return out;
}

// Numbers are compared, not text, so 1.10 is newer than 1.9. Equal versions give false, while
// 1.2.0 counts as newer than 1.2.
bool is_newer_version(const QString& candidate, const QString& running) {
    // Lexicographic order: the first differing number decides, a longer sequence
    // beats its own beginning.
    return _parse_version(candidate) > _parse_version(running);
}

QString installer_file_name(const QString& url) {
    QString path = url;
    // The query is cut first because it may hold slashes of its own: "files/setup.exe?from=a/b"
    // has to give "setup.exe", not "b".
    const qsizetype q = path.indexOf('?');
    if (q >= 0) path.truncate(q);
    const QString name = path.mid(path.lastIndexOf('/') + 1);
    // An address ending in a slash leaves no name, dots name a folder, and a backslash or colon
    // would be read as part of a path on Windows; such names give way to the default.
    if (name.isEmpty() || name == "." || name == ".." || name.contains('\\') ||
        name.contains(':'))
        return QString::fromLatin1(DEFAULT_INSTALLER_NAME);
    return name;
}

QString download_folder() {
    QString base = qEnvironmentVariable("TEMP");
    if (base.isEmpty()) base = QDir::homePath();
    return QDir::toNativeSeparators(QDir(base).filePath(QString::fromLatin1(DOWNLOAD_DIR_NAME)));
}

UpdateCheckResult check_for_update(const QString& current_version, const UpdaterNetwork& net) {
    QByteArray body;
    {
        QNetworkAccessManager nam;
        std::unique_ptr<QNetworkReply> reply(
            nam.get(make_request(QUrl(net.check_url), net.check_timeout_ms, net)));
        // Read as it comes, so that an endless answer is cut off at the limit rather
        // than buffered whole.
        bool too_large = false;
        const auto take = [&]() {
            if (too_large) return;
            if (content_length(*reply) > MAX_UPDATE_DOCUMENT_BYTES) {
                too_large = true;
            } else {
                // Asks for one byte past the limit so that an overrun shows: with 65,000 bytes
                // held, at most 537 more are read, and the resulting 65,537 exceeds 65,536.
                body += reply->read(MAX_UPDATE_DOCUMENT_BYTES + 1 - body.size());
                too_large = body.size() > MAX_UPDATE_DOCUMENT_BYTES;
            }
            if (too_large) reply->abort();
        };
        // A reply that has already finished does not signal again, so waiting for it here would
        // never end.
        if (!reply->isFinished()) {
            QEventLoop loop;
            QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, take);
            QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // The status is judged before the network error, because Qt reports a 404 as a reply error
        // too and the HTTP number says more.
        const std::optional<int> status = http_status(*reply);
        if (!status) return {std::nullopt, updater_text::unreachable_check};
        if (*status != 200)
            return {std::nullopt,
                    QStringLiteral("Update check failed (HTTP %1).").arg(*status)};
        // Collects what is still buffered after the last readyRead. The size verdict precedes the
        // error check, since abort() leaves an error of its own that would otherwise show as an
        // unreachable server.
        if (!too_large && reply->error() == QNetworkReply::NoError) take();
        if (too_large) return {std::nullopt, updater_text::document_too_large};
        if (reply->error() != QNetworkReply::NoError)
            return {std::nullopt, updater_text::unreachable_check};
    }
    return parse_update_document(body, current_version);
}

UpdateCheckResult parse_update_document(const QByteArray& body, const QString& current_version) {
    const nlohmann::json doc = nlohmann::json::parse(body.constBegin(), body.constEnd(),
                                                     nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return {std::nullopt, updater_text::unexpected_response};
    if (!doc.is_object()) return {std::nullopt, updater_text::missing_version};
    const auto version = doc.find("version");
    if (version == doc.end() || is_missing(*version))
        return {std::nullopt, updater_text::missing_version};

    UpdateDocument info;
    info.version = text_form(*version);
    info.notes = string_field(doc, "notes").trimmed();
    // A missing url or sha256 does not reject the document here; download_installer turns down an
    // empty one when the download is asked for.
    info.url = string_field(doc, "url");
    info.sha256 = string_field(doc, "sha256");
    // No document together with an empty error means "nothing newer", so callers have to look at
    // both fields.
    if (!is_newer_version(info.version, current_version)) return {std::nullopt, QString()};
    return {std::move(info), QString()};
}

DownloadResult download_installer(const QString& url, const QString& sha256_expected,
                                  const DownloadProgress& progress_callback,
                                  const UpdaterNetwork& net) {
    // toHex() gives lower-case digits, so the published digest is brought to that form; text that
    // is no SHA-256 digest simply cannot match.
    const QString expected = sha256_expected.trimmed().toLower();
    if (expected.isEmpty()) return {std::nullopt, updater_text::no_checksum};
    if (url.trimmed().isEmpty()) return {std::nullopt, updater_text::no_address};

    // A fixed folder in a shared TEMP could have been made beforehand by someone else, who
    // could then swap the installer between its check and its start.
    QTemporaryDir dir(download_folder() + QStringLiteral("-XXXXXX"));
    // Until setAutoRemove(false) is reached, dir deletes the folder and its contents on return.
    // file is declared later and therefore closed first, which Windows needs for the deletion.
    if (!dir.isValid()) return {std::nullopt, updater_text::save_failed_prefix + dir.errorString()};
    const QString folder = QDir::toNativeSeparators(dir.path());

    const QString dest = QDir::toNativeSeparators(QDir(folder).filePath(installer_file_name(url)));
    const QString temp = QDir::toNativeSeparators(
        QDir(folder).filePath("." + installer_file_name(url) + ".part"));

    QFile file(temp);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QString failure;
    bool started = false;
    FileIdentity identity;
    {
        QNetworkAccessManager nam;
        std::unique_ptr<QNetworkReply> reply(
            nam.get(make_request(QUrl(url), net.download_timeout_ms, net)));
        // Keeps Qt from buffering far ahead of what has been written out.
        reply->setReadBufferSize(4 * _DOWNLOAD_CHUNK);
        qint64 count = 0;
        qint64 total = 0;

        // Runs at most once, when the status and headers are known: it either sets started or
        // leaves a failure that stops drain. The checks precede the open, so a refused answer
        // creates no file.
        const auto begin = [&]() -> bool {
            const std::optional<int> status = http_status(*reply);
            if (!status) {
                failure = updater_text::unreachable_download;
            } else if (*status != 200) {
                failure = QStringLiteral("Download failed (HTTP %1).").arg(*status);
            } else if (content_length(*reply) > MAX_DOWNLOAD_BYTES) {
                failure = updater_text::download_too_large;
            } else if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly |
                                  QIODevice::Unbuffered)) {
                failure = updater_text::save_failed_prefix + file.errorString();
            } else {
                total = content_length(*reply);
                started = true;
                return true;
            }
            return false;
        };
        const auto drain = [&]() {
            // The first failure has to stand: nothing more is read or written after it, even if
            // the reply signals again.
            if (!failure.isEmpty()) return;
            if (!started && !begin()) {
                reply->abort();
                return;
            }
            while (reply->bytesAvailable() > 0) {
                const QByteArray chunk = reply->read(_DOWNLOAD_CHUNK);
                if (chunk.isEmpty()) break;
                // Both limits are tested before the write, so the file cannot grow past them. With
                // 1,000 bytes announced and 900 written, a chunk of 200 is refused whole.
                if (total > 0 && count + chunk.size() > total) {
                    failure = updater_text::download_longer_than_announced;
                } else if (count + chunk.size() > MAX_DOWNLOAD_BYTES) {
                    failure = updater_text::download_too_large;
                }
                if (!failure.isEmpty()) {
                    reply->abort();
                    return;
                }
                // A disk that fills up first takes part of a chunk without an error; the
                // next write then fails with the system's reason, which is what to show.
                qint64 written = 0;
                while (written < chunk.size()) {
                    const qint64 n = file.write(chunk.constData() + written, chunk.size() - written);
                    if (n <= 0) break;
                    written += n;
                }
                if (written != chunk.size()) {
                    failure = updater_text::save_failed_prefix + file.errorString();
                    reply->abort();
                    return;
                }
                // Bytes are hashed and counted after they were written in full, so digest, count
                // and file agree.
                hash.addData(chunk);
                count += chunk.size();
                if (progress_callback) progress_callback(count, total);
            }
        };

        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, drain);
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished()) loop.exec();

        // A 404 without a body never signals readyRead, so begin() has not seen its status and it
        // is reported here. Once the download has started, an error means the transfer broke off.
        if (failure.isEmpty() && reply->error() != QNetworkReply::NoError) {
            const std::optional<int> status = http_status(*reply);
            failure = (!started && status && *status != 200)
                          ? QStringLiteral("Download failed (HTTP %1).").arg(*status)
                          : updater_text::unreachable_download;
        }
        // Also picks up bytes still buffered when the reply ended. For an empty 200 answer begin()
        // creates the file, and the digest check decides.
        if (failure.isEmpty()) drain();  // an empty body never signals readyRead
        // Qt now and then reports a connection cut mid-body as a clean end.
        if (failure.isEmpty() && total > 0 && count != total)
            failure = updater_text::unreachable_download;
    }

    if (file.isOpen()) {
        // Taken from the descriptor the bytes went through, before anything else can
        // reach the file.
        if (failure.isEmpty()) identity = identity_of(file.handle());
        file.close();
        if (failure.isEmpty() && file.error() != QFileDevice::NoError)
            failure = updater_text::save_failed_prefix + file.errorString();
    }
    if (!failure.isEmpty()) return {std::nullopt, failure};

    const QString digest = QString::fromLatin1(hash.result().toHex());
    if (digest != expected) return {std::nullopt, updater_text::integrity_failed};

    std::error_code ec;
    // Renaming and changing permissions leave inode, size and modification time as they were, so
    // the identity taken before still fits dest.
    std::filesystem::rename(fs_path(temp), fs_path(dest), ec);
    if (ec) return {std::nullopt, updater_text::save_failed_prefix + system_error_text(ec)};
    // Read-only from now on; the Linux build starts the installer directly, which needs
    // the execute bit.
    QFile::setPermissions(dest, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // From here on the folder outlives dir; a return placed before this line would delete the
    // installer with it.
    dir.setAutoRemove(false);
    return {dest, QString(), digest, identity};
}

FileIdentity file_identity(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return identity_of(f.handle());
}

QString verify_installer_again(const DownloadResult& installer) {
    if (!installer.path || installer.sha256.isEmpty()) return updater_text::integrity_failed;
    // One handle serves both the identity and the digest, so the two are about the same file even
    // if the path is replaced in between.
    QFile f(*installer.path);
    if (!f.open(QIODevice::ReadOnly)) return f.errorString();
    // The identity catches a file put in its place; the digest, one rewritten in place
    // with its size and time put back.
    if (identity_of(f.handle()) != installer.identity) return updater_text::integrity_failed;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) return f.errorString();
    if (QString::fromLatin1(hash.result().toHex()) != installer.sha256)
        return updater_text::integrity_failed;
    return {};
}

}  // namespace tessory
