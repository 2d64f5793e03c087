/*
 * Runs the update check, the installer download and the later re-check of the saved file against a
 * local HTTP server, and compares results, error texts and what is left on disk. The version, file
 * name, folder and address helpers are tested first, with no server. The fixture then ties the
 * rest together: a test puts a route on its server, builds a network setup whose check address and
 * time limits suit that server, and makes a blocking call that returns a value or an error text.
 * Downloads land below TEMP, which the fixture points at its own temporary folder, so TEMP has to
 * be set before a download starts. The last test repeats the check over TLS.
 */
#include "updater/updater.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>

#include "support/local_http_server.h"

namespace tessory {
namespace {

using test::LocalHttpServer;
using test::Route;

// The bytes depend on the position alone, so a block that is lost, repeated or swapped changes the
// data. The i / 7 term shifts the pattern between blocks: byte 0 is 0, while byte 65536 is 9362 &
// 0xff = 146. Without it each run of 256 bytes would be the same. The product must fit an int,
// which holds up to about 16 million bytes.
QByteArray installer_bytes(int size) {
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) data[i] = char((i * 131 + i / 7) & 0xff);
    return data;
}

// The digits come out in lower case. Tests that want another spelling of the digest change it
// themselves.
QString sha256_hex(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Points TEMP at a fresh folder for the test and puts the old value back afterwards.
class ScopedEnv {
public:
    // The name is kept as a pointer, not copied, so it must outlive the object; the string
    // literals used here do. Objects for the same variable have to be nested, because each one
    // puts back the value it found when it was made.
    ScopedEnv(const char* name, const QString& value) : name_(name) {
        had_ = qEnvironmentVariableIsSet(name);
        old_ = qgetenv(name);
        qputenv(name, value.toLocal8Bit());
    }
    // A variable that was not set is removed again instead of being left empty.
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    // Kept apart from old_, because qgetenv gives an empty array both for an unset variable and
    // for one set to nothing.
    bool had_;
    QByteArray old_;
};

// Parts are compared as numbers, so 1.10.0 beats 1.9.9 although "1" sorts before "9" as text. When
// one list is the start of the other, the longer one is newer: 2.0.0 beats 2.0. In 2.0.1-beta the
// last part is "1-beta", which counts as 0, so it equals 2.0.0 and neither is newer than the
// other.
TEST(UpdaterVersion, ComparesDottedNumbersFromTheLeft) {
    struct Case {
        const char* candidate;
        const char* running;
        bool newer;
    };
    const Case cases[] = {
        {"1.10.0", "1.9.9", true},   {"1.9.9", "1.10.0", false},
        {"2.0.1-beta", "2.0.0", false},  // the non-numeric part counts as 0
        {"2.0.0", "2.0.1-beta", false},  {"2.0.0", "2.0", true},
        {"2.0", "2.0.0", false},     {"1.9", "1.10", false},
        {"1.2.3", "1.2.3", false},   {" 3 ", "2.99", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_newer_version(c.candidate, c.running), c.newer)
            << c.candidate << " vs " << c.running;
}

TEST(UpdaterVersion, ParsesEachPartAsAWholeNumberOrZero) {
    EXPECT_EQ(_parse_version("2.0.1-beta"), (std::vector<long long>{2, 0, 0}));
    // Splitting at the dots gives six parts: " 1", " +4 ", " -2 ", "x" and two empty ones. Blanks
    // and a sign are accepted around a number; a part that is not a number, or is empty, becomes 0
    // but keeps its place.
    EXPECT_EQ(_parse_version(" 1. +4 . -2 .x.."), (std::vector<long long>{1, 4, -2, 0, 0, 0}));
    // Empty text still has one part, so the list is not empty and the comparison has something to
    // read.
    EXPECT_EQ(_parse_version(""), (std::vector<long long>{0}));
    // The first part does not fit a long long. What it becomes is left open here; the test asks
    // that the parse goes on and still yields two parts.
    EXPECT_EQ(_parse_version("99999999999999999999999.1").size(), 2u);
}

// The query has to go before the last slash is looked for, or "?next=/a/b.exe" would name the file
// b.exe. An empty segment, a dot name, and a name with a backslash or a colon give the default,
// since on Windows those two characters would turn a plain name into a path.
TEST(UpdaterFileName, TakesTheLastSegmentOrTheDefault) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://h.example/dl/setup.exe?x=1&y=2", "setup.exe"},
        {"https://h.example/dl/setup.exe?next=/a/b.exe", "setup.exe"},
        {"https://h.example/dl/", "update_installer.exe"},
        {"https://h.example/dl/..", "update_installer.exe"},
        {"https://h.example/dl/.", "update_installer.exe"},
        {"https://h.example/dl/..\\..\\evil.exe", "update_installer.exe"},
        {"https://h.example/dl/C:evil.exe", "update_installer.exe"},
        {"https://h.example/dl/Tessory-2.1.0.exe", "Tessory-2.1.0.exe"},
    };
    for (const auto& [url, name] : cases) EXPECT_EQ(installer_file_name(url), name) << url;
}

TEST(UpdaterFolder, UsesTempOrElseHome) {
    QTemporaryDir dir;
    {
        ScopedEnv temp("TEMP", dir.path());
        EXPECT_EQ(download_folder(), QDir::toNativeSeparators(dir.path() + "/TessoryV2Update"));
    }
    // TEMP is handled by hand below because ScopedEnv can set a variable but has no way to start
    // with it unset.
    ScopedEnv home("HOME", dir.path());
    const bool had_temp = qEnvironmentVariableIsSet("TEMP");
    const QByteArray old_temp = qgetenv("TEMP");
    qunsetenv("TEMP");
    // This has to be an EXPECT: an ASSERT would leave the function on failure and skip the line
    // that puts TEMP back for later tests.
    EXPECT_EQ(download_folder(), QDir::toNativeSeparators(dir.path() + "/TessoryV2Update"));
    if (had_temp) qputenv("TEMP", old_temp);
}

TEST(UpdaterUrl, IsTheBuildHostWithTheFixedPath) {
    EXPECT_TRUE(UPDATE_CHECK_URL.endsWith("/downloads/tessory/version.json"));
    EXPECT_TRUE(UPDATE_CHECK_URL.startsWith(QStringLiteral(TESSORY_UPDATE_HOST)));
    // A build host written with a slash at its end would give a doubled slash when the path is
    // joined on.
    EXPECT_FALSE(UPDATE_CHECK_URL.contains("//downloads"));
}

// GoogleTest builds a new fixture object for each test, so routes, recorded requests and download
// folders do not carry over from one test to the next.
class UpdaterServerTest : public ::testing::Test {
protected:
    // The limits are short because several tests wait for them to run out; each hanging or stalled
    // request costs about this long.
    UpdaterNetwork net(const QString& path = "/downloads/tessory/version.json") const {
        UpdaterNetwork n;
        n.check_url = server.url(path);
        n.check_timeout_ms = 400;
        n.download_timeout_ms = 400;
        return n;
    }
    // For tests that expect the transfer to succeed: a sanitizer on a busy machine does not
    // always meet 400 ms between bytes.
    UpdaterNetwork patient_net() const {
        UpdaterNetwork n = net();
        n.check_timeout_ms = n.download_timeout_ms = 10000;
        return n;
    }
    // Sets the route anew on each call, so a test can go through many bodies in a loop against the
    // same server.
    UpdateCheckResult check(const QByteArray& body, const QString& running = "1.0.0",
                            int status = 200) {
        server.set_route("/downloads/tessory/version.json", test::json_route(body, status));
        return check_for_update(running, net());
    }
    // The folders downloads were given: "TessoryV2Update-" and six random characters.
    QStringList download_folders() const {
        // The hyphen in the pattern leaves out the plain TessoryV2Update folder that
        // download_folder() names.
        QStringList out;
        for (const QString& name : QDir(temp_dir.path()).entryList({"TessoryV2Update-*"}, QDir::Dirs | QDir::Hidden))
            out << temp_dir.filePath(name);
        return out;
    }
    // Gives bare file names from all the download folders together. Hidden and system files are
    // listed too, so that a forgotten temporary file with a leading dot would show up.
    QStringList files_in_download_folder() const {
        QStringList out;
        for (const QString& folder : download_folders())
            out << QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        return out;
    }

    LocalHttpServer server;
    QTemporaryDir temp_dir;
    // Must stay below temp_dir, whose path it reads while being built. Members are destroyed in
    // reverse order, so TEMP is put back before the folder it pointed at is deleted.
    ScopedEnv temp_env{"TEMP", temp_dir.path()};
};

TEST_F(UpdaterServerTest, OffersANewerVersionWithItsFields) {
    const UpdateCheckResult r = check(
        R"({"version":"2.4.1","notes":"  Faster.\n","url":"http://x/setup.exe","sha256":"AB ","x":1})");
    ASSERT_TRUE(r.document) << r.error.toStdString();
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_EQ(r.document->version, "2.4.1");
    EXPECT_EQ(r.document->notes, "Faster.");
    EXPECT_EQ(r.document->url, "http://x/setup.exe");
    // The notes lose their surrounding blanks but the digest is passed on exactly as sent;
    // download_installer does its own trimming. The unknown key "x" is ignored.
    EXPECT_EQ(r.document->sha256, "AB ");
}

TEST_F(UpdaterServerTest, ComparesTheDocumentWithTheRunningVersion) {
    struct Case {
        const char* running;
        const char* body;
        bool offered;
    };
    const Case cases[] = {
        {"2.0", R"({"version":"2.0.0"})", true},
        {"2.0.0", R"({"version":"2.0"})", false},
        {"1.10", R"({"version":"1.9"})", false},
        {"2.9", R"({"version":3})", true},  // a number is read in its text form
        {"0.0.0", R"({"version":"0.0.1"})", true},
    };
    // Having nothing newer is not a failure: the error stays empty and the missing document alone
    // tells the caller that there is no offer.
    for (const Case& c : cases) {
        const UpdateCheckResult r = check(c.body, c.running);
        EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        EXPECT_EQ(bool(r.document), c.offered) << c.running << " " << c.body;
    }
    EXPECT_EQ(check(R"({"version":3})", "2.9").document->version, "3");
}

TEST_F(UpdaterServerTest, ReportsEachKindOfBadAnswer) {
    struct Case {
        QByteArray body;
        int status;
        QString error;
    };
    // The status is looked at before the body, so a valid document sent with a 500 is still
    // refused. Broken or empty JSON is an unexpected response, while JSON that parses but gives no
    // usable version, including a list, an empty string, 0 and null, is reported as a missing
    // version.
    const Case cases[] = {
        {"not found", 404, "Update check failed (HTTP 404)."},
        {R"({"version":"9.0"})", 500, "Update check failed (HTTP 500)."},
        {R"([{"version":"9.0"}])", 200, updater_text::missing_version},
        {"{\"version\": ", 200, updater_text::unexpected_response},
        {"", 200, updater_text::unexpected_response},
        {R"({"notes":"x"})", 200, updater_text::missing_version},
        {R"({"version":""})", 200, updater_text::missing_version},
        {R"({"version":0})", 200, updater_text::missing_version},
        {R"({"version":null})", 200, updater_text::missing_version},
    };
    for (const Case& c : cases) {
        const UpdateCheckResult r = check(c.body, "1.0.0", c.status);
        EXPECT_FALSE(r.document);
        EXPECT_EQ(r.error, c.error) << c.body.toStdString();
    }
}

TEST_F(UpdaterServerTest, FollowsRedirectsButNotForever) {
    // The target is a bare path, so the client has to resolve it against the address it asked for.
    server.set_route("/old", test::redirect_route("/downloads/tessory/version.json", 301));
    server.set_route("/downloads/tessory/version.json", test::json_route(R"({"version":"5"})"));
    const UpdateCheckResult moved = check_for_update("1.0", net("/old"));
    ASSERT_TRUE(moved.document) << moved.error.toStdString();
    EXPECT_EQ(moved.document->version, "5");

    // The route sends the client back to itself. Without a status argument redirect_route answers
    // 302, which is the code the error text below shows.
    server.set_route("/loop", test::redirect_route(server.url("/loop").toLatin1()));
    const UpdateCheckResult loop = check_for_update("1.0", net("/loop"));
    EXPECT_FALSE(loop.document);
    // The server's last answer was a redirect, not the document.
    EXPECT_EQ(loop.error, "Update check failed (HTTP 302).");
    // Ten redirects at most; Qt may retry a request whose connection the server closed.
    EXPECT_LE(server.requests().count("/loop"), 30);
}

TEST_F(UpdaterServerTest, NoAnswerInTimeOrNoServerIsUnreachable) {
    // The server takes the request and does not answer, so the call ends when the 400 ms from
    // net() have passed.
    Route hang;
    hang.mode = Route::Mode::Hang;
    server.set_route("/downloads/tessory/version.json", hang);
    EXPECT_EQ(check_for_update("1.0", net()).error, updater_text::unreachable_check);

    // Port 0 lets the system choose a free port. The probe is destroyed at the end of the block,
    // which closes the port again, so the later connection finds nobody listening.
    quint16 closed_port;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closed_port = probe.serverPort();
    }
    UpdaterNetwork n = net();
    n.check_url = QStringLiteral("http://127.0.0.1:%1/downloads/tessory/version.json").arg(closed_port);
    EXPECT_EQ(check_for_update("1.0", n).error, updater_text::unreachable_check);
}

TEST_F(UpdaterServerTest, DownloadsInChunksAndVerifies) {
    // The 307217 bytes are four chunks of 65536 and a rest of 45073, so at least five reports are
    // needed and the last chunk is a partial one.
    const QByteArray data = installer_bytes(300 * 1024 + 17);
    Route r;
    r.body = data;
    server.set_route("/files/setup.exe", r);

    std::vector<std::pair<qint64, qint64>> reports;
    // The digest is given in capitals with blanks and a line break after it, and must still match.
    // The query in the address must not end up in the file name.
    const DownloadResult d = download_installer(
        server.url("/files/setup.exe?token=abc"), sha256_hex(data).toUpper() + "  \n",
        [&](qint64 done, qint64 total) { reports.emplace_back(done, total); }, net());
    ASSERT_TRUE(d.path) << d.error.toStdString();
    EXPECT_TRUE(d.error.isEmpty());
    ASSERT_EQ(download_folders().size(), 1);
    // The folder name has a random part, so the expected path is built from what is found on disk.
    EXPECT_EQ(*d.path, QDir::toNativeSeparators(download_folders()[0] + "/setup.exe"));
    QFile f(*d.path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), data);

    ASSERT_GE(reports.size(), 5u);  // at most 64 KiB per report
    // The first number of a report is the running total, not the size of the chunk. It has to grow
    // each time, so a report for zero bytes would fail, and it has to end at the full size.
    qint64 previous = 0;
    for (const auto& [done, total] : reports) {
        EXPECT_GT(done, previous);
        EXPECT_LE(done - previous, _DOWNLOAD_CHUNK);
        EXPECT_EQ(total, data.size());
        previous = done;
    }
    EXPECT_EQ(previous, data.size());
    EXPECT_EQ(files_in_download_folder(), QStringList{"setup.exe"});  // no temporary left
}

TEST_F(UpdaterServerTest, DownloadWithoutLengthReportsZeroTotal) {
    const QByteArray data = installer_bytes(150 * 1024);
    Route r;
    r.body = data;
    r.content_length = false;
    // The address ends in a slash, so this download also takes the default file name.
    server.set_route("/dl/", r);
    std::vector<qint64> totals;
    const DownloadResult d = download_installer(
        server.url("/dl/"), sha256_hex(data),
        [&](qint64, qint64 total) { totals.push_back(total); }, net());
    ASSERT_TRUE(d.path) << d.error.toStdString();
    EXPECT_TRUE(d.path->endsWith("update_installer.exe"));
    // Without this the loop below would pass when no report came at all.
    ASSERT_FALSE(totals.empty());
    for (qint64 t : totals) EXPECT_EQ(t, 0);
}

TEST_F(UpdaterServerTest, DownloadFollowsARedirectAndKeepsTheAddressName) {
    const QByteArray data = installer_bytes(1000);
    Route r;
    r.body = data;
    server.set_route("/cdn/blob", r);
    server.set_route("/get/Tessory-9.exe", test::redirect_route("/cdn/blob"));
    // The name comes from the address that was asked for, not from "/cdn/blob", where the redirect
    // ends. The empty braces pass no progress callback, which the download has to accept.
    const DownloadResult d =
        download_installer(server.url("/get/Tessory-9.exe"), sha256_hex(data), {}, net());
    ASSERT_TRUE(d.path) << d.error.toStdString();
    EXPECT_TRUE(d.path->endsWith("Tessory-9.exe"));
}

TEST_F(UpdaterServerTest, MismatchDeletesTheFileAndKeepsNothingUnderItsName) {
    const QByteArray data = installer_bytes(200 * 1024);
    Route r;
    r.body = data;
    server.set_route("/setup.exe", r);
    const DownloadResult d =
        download_installer(server.url("/setup.exe"), sha256_hex("something else"), {}, net());
    EXPECT_FALSE(d.path);
    EXPECT_EQ(d.error, "Downloaded file failed the integrity check. Please try again.");
    // The bytes must be gone under any name, the installer's own or a temporary one. The check
    // lists files, so an empty folder may remain.
    EXPECT_TRUE(files_in_download_folder().isEmpty());
}

TEST_F(UpdaterServerTest, RefusesWithoutDigestOrAddressBeforeFetching) {
    Route r;
    r.body = "x";
    server.set_route("/setup.exe", r);
    // A digest of blanks counts as none. The route exists and would answer, so the empty request
    // list below shows that the refusal came first.
    const DownloadResult no_digest = download_installer(server.url("/setup.exe"), "  ", {}, net());
    EXPECT_EQ(no_digest.error, updater_text::no_checksum);
    const DownloadResult no_url = download_installer("", sha256_hex("x"), {}, net());
    EXPECT_EQ(no_url.error, updater_text::no_address);
    EXPECT_FALSE(no_digest.path);
    EXPECT_FALSE(no_url.path);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(download_folders().isEmpty());
}

TEST_F(UpdaterServerTest, TransferFailuresLeaveNoInstaller) {
    const QByteArray data = installer_bytes(256 * 1024);
    Route reset;
    reset.body = data;
    reset.mode = Route::Mode::ResetMidBody;
    server.set_route("/reset.exe", reset);
    // Copied from the reset route so that both send the same body and differ in how it breaks off:
    // one drops the connection, the other goes silent until the time limit.
    Route stall = reset;
    stall.mode = Route::Mode::StallMidBody;
    server.set_route("/stall.exe", stall);
    Route hang;
    hang.mode = Route::Mode::Hang;
    server.set_route("/hang.exe", hang);

    for (const char* path : {"/reset.exe", "/stall.exe", "/hang.exe"}) {
        const DownloadResult d = download_installer(server.url(path), sha256_hex(data), {}, net());
        EXPECT_FALSE(d.path) << path;
        EXPECT_EQ(d.error, updater_text::unreachable_download) << path;
    }
    // No route was set for this path, so the server answers 404. That is reported by its status,
    // unlike the broken transfers above, which count as an unreachable server.
    const DownloadResult missing =
        download_installer(server.url("/gone.exe"), sha256_hex(data), {}, net());
    EXPECT_EQ(missing.error, "Download failed (HTTP 404).");
    // All four attempts used the same temporary folder, so one look covers them.
    EXPECT_TRUE(files_in_download_folder().isEmpty());
}

TEST_F(UpdaterServerTest, UnwritableFolderIsASaveError) {
    // A file where the folder that holds the download folders should be.
    const QString blocker_path = temp_dir.filePath("not-a-folder");
    QFile blocker(blocker_path);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Hides the fixture's TEMP until the test ends; its destructor runs before the fixture's, so
    // the values are put back in the right order.
    ScopedEnv blocked("TEMP", blocker_path);
    // No route is needed: the folder cannot be made below a plain file, and the download gives up
    // before it sends a request.
    const DownloadResult d =
        download_installer(server.url("/setup.exe"), sha256_hex("x"), {}, net());
    EXPECT_FALSE(d.path);
    EXPECT_TRUE(d.error.startsWith("Couldn't save the downloaded file: ")) << d.error.toStdString();
    // Something has to follow the fixed words, namely the reason for the failure.
    EXPECT_GT(d.error.size(), QString("Couldn't save the downloaded file: ").size());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(UpdaterServerTest, FullDiskIsASaveErrorAndLeavesNothing) {
    const QString mount_point = temp_dir.filePath("small");
    ASSERT_TRUE(QDir().mkpath(mount_point));
    // A filesystem of 64 KiB cannot hold the 400 KiB body, so writing fails part of the way
    // through. Mounting needs rights that a normal user lacks, hence the skip.
    if (::mount("tmpfs", mount_point.toLocal8Bit().constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    {
        // The block ends before the unmount, so TEMP no longer points at the mount by then. The
        // checks inside are EXPECTs, which do not return, so the unmount is reached even when one
        // fails.
        ScopedEnv small("TEMP", mount_point);
        const QByteArray data = installer_bytes(400 * 1024);
        Route r;
        r.body = data;
        server.set_route("/setup.exe", r);
        const DownloadResult d =
            download_installer(server.url("/setup.exe"), sha256_hex(data), {}, net());
        EXPECT_FALSE(d.path);
        EXPECT_EQ(d.error.toStdString(), "Couldn't save the downloaded file: No space left on device");
        EXPECT_TRUE(files_in_download_folder().isEmpty());
    }
    ::umount(mount_point.toLocal8Bit().constData());
}

// Keeps the permission bits with the set-id and sticky bits and drops the file type. A failed stat
// gives 0, which matches neither of the modes expected below.
unsigned mode_of(const QString& path) {
    struct stat st {};
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

TEST_F(UpdaterServerTest, EachDownloadGetsANewOwnerOnlyFolder) {
    // Someone else's folder under the old fixed name, with a file of the installer's name.
    const QString planted_dir = download_folder();
    ASSERT_TRUE(QDir().mkpath(planted_dir));
    QFile planted(planted_dir + "/setup.exe");
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write("planted");
    planted.close();
    // In Qt's flags each hex digit is one class of user, so this opens the folder to everybody for
    // reading, writing and entering.
    QFile::setPermissions(planted_dir, QFileDevice::Permissions(0x7777));

    const QByteArray data = installer_bytes(70 * 1024);
    Route r;
    r.body = data;
    server.set_route("/setup.exe", r);
    QStringList folders;
    // Two downloads of the same address, so that the folders can be compared: the second must not
    // reuse the first.
    for (int i = 0; i < 2; ++i) {
        const DownloadResult d = download_installer(server.url("/setup.exe"), sha256_hex(data), {}, patient_net());
        ASSERT_TRUE(d.path) << d.error.toStdString();
        const QFileInfo installer(*d.path);
        folders << installer.absolutePath();
        EXPECT_EQ(installer.fileName(), "setup.exe");
        // Owner-only folder; the installer read-only and executable.
        EXPECT_EQ(mode_of(installer.absolutePath()), 0700);
        EXPECT_EQ(mode_of(*d.path), 0500);
        EXPECT_EQ(d.sha256, sha256_hex(data));
    }
    EXPECT_NE(folders[0], folders[1]);
    for (const QString& f : folders) {
        EXPECT_NE(QDir::cleanPath(f), QDir::cleanPath(planted_dir));
        EXPECT_EQ(QDir::cleanPath(QFileInfo(f).absolutePath()), QDir::cleanPath(temp_dir.path()));
    }
    // The old file must be untouched: neither download may have written into the folder with the
    // fixed name.
    ASSERT_TRUE(planted.open(QIODevice::ReadOnly));
    EXPECT_EQ(planted.readAll(), "planted");
}

TEST_F(UpdaterServerTest, RefusesAnUpdateDocumentOver64KiB) {
    // A valid document padded with blanks to the size given.
    const auto padded = [](int size) {
        QByteArray doc = R"({"version":"9.0"})";
        return doc + QByteArray(size - doc.size(), ' ');
    };
    struct Case {
        int size;
        bool with_length;
        QString error;
    };
    // Exactly 65536 bytes are accepted and 66560 are not. Each size is sent with and without a
    // length header, so the limit has to hold for the bytes that arrive as well as for the size
    // announced.
    const Case cases[] = {
        {64 * 1024, true, ""},
        {64 * 1024, false, ""},
        {65 * 1024, true, updater_text::document_too_large},
        {65 * 1024, false, updater_text::document_too_large},
    };
    for (const Case& c : cases) {
        Route r = test::json_route(padded(c.size));
        r.content_length = c.with_length;
        server.set_route("/downloads/tessory/version.json", r);
        const UpdateCheckResult result = check_for_update("1.0", patient_net());
        EXPECT_EQ(result.error, c.error) << c.size << " " << c.with_length;
        EXPECT_EQ(bool(result.document), c.error.isEmpty()) << c.size;
    }
}

TEST_F(UpdaterServerTest, RefusesADownloadAnnouncedOver4GiB) {
    Route r;
    r.body = installer_bytes(1000);
    // The body stays at 1000 bytes; the announced length alone goes one byte over the limit, so no
    // large transfer is needed to reach the refusal.
    r.announced_length = MAX_DOWNLOAD_BYTES + 1;
    server.set_route("/setup.exe", r);
    const DownloadResult d = download_installer(server.url("/setup.exe"), sha256_hex(r.body), {}, net());
    EXPECT_FALSE(d.path);
    EXPECT_EQ(d.error, updater_text::download_too_large);
    EXPECT_TRUE(download_folders().isEmpty());
}

TEST_F(UpdaterServerTest, TheInstallerIsCheckedAgainFromDisk) {
    const QByteArray data = installer_bytes(100 * 1024);
    Route r;
    r.body = data;
    server.set_route("/setup.exe", r);
    QByteArray changed = data;
    // Flips one bit, so the length stays the same and a comparison of sizes would notice nothing.
    changed[5000] = char(changed[5000] ^ 1);

    struct Case {
        const char* what;
        std::function<void(const QString&)> change;
        QString expected;
    };
    const auto overwrite = [](const QString& path, const QByteArray& bytes) {
        // A finished installer is read-only, so it needs write permission before it can be
        // changed. For a path that does not exist yet this call fails harmlessly and the open
        // below creates the file.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile f(path);
        // ReadWrite does not cut the file down first, which is enough because the new bytes are as
        // long as the old ones.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(bytes);
    };
    const Case cases[] = {
        {"untouched", [](const QString&) {}, QString()},
        {"rewritten in place", [&](const QString& p) { overwrite(p, changed); },
         updater_text::integrity_failed},
        {"rewritten with its time put back",
         [&](const QString& p) {
             // Read before the overwrite, which would move the time forward. With size and time
             // both as before, the change has to be found in some other way.
             const QDateTime when = QFileInfo(p).lastModified();
             overwrite(p, changed);
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
         },
         updater_text::integrity_failed},
        {"replaced by another file",
         [&](const QString& p) {
             // Equal contents are not enough to pass: a different file put in the installer's
             // place is refused as well. std::rename is used because QFile::rename does not
             // replace an existing file.
             overwrite(p + ".new", data);  // the same bytes, another file
             ASSERT_TRUE(std::rename((p + ".new").toLocal8Bit().constData(), p.toLocal8Bit().constData()) == 0);
         },
         updater_text::integrity_failed},
        {"removed", [](const QString& p) { ASSERT_TRUE(QFile::remove(p)); }, "No such file or directory"},
    };
    // Each case downloads again, since the one before may have changed or removed its installer.
    // An empty text from verify_installer_again means that the file was accepted.
    for (const Case& c : cases) {
        const DownloadResult d = download_installer(server.url("/setup.exe"), sha256_hex(data), {}, patient_net());
        ASSERT_TRUE(d.path) << d.error.toStdString();
        c.change(*d.path);
        EXPECT_EQ(verify_installer_again(d), c.expected) << c.what;
    }
}

// A self-signed certificate for 127.0.0.1, made with the openssl tool.
struct TestCertificate {
    QSslCertificate cert;
    QSslKey key;
};

// Returns nothing if openssl is absent, fails or takes over 30 seconds. The address is also
// written as a subject alternative name, against which a client checks the host. The key is stored
// without a passphrase, so QSslKey can read it directly, and its type must match the QSsl::Ec
// given there.
std::optional<TestCertificate> make_certificate(const QString& dir) {
    QProcess openssl;
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                   "-nodes", "-keyout", dir + "/key.pem", "-out", dir + "/cert.pem", "-days", "2",
                   "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) return std::nullopt;
    QFile c(dir + "/cert.pem");
    QFile k(dir + "/key.pem");
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly)) return std::nullopt;
    return TestCertificate{QSslCertificate(c.readAll()), QSslKey(k.readAll(), QSsl::Ec)};
}

TEST(UpdaterTls, VerifiesTheServerCertificate) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "Qt has no TLS backend here";
    QTemporaryDir dir;
    const std::optional<TestCertificate> cert = make_certificate(dir.path());
    ASSERT_TRUE(cert) << "openssl could not make a test certificate";
    ASSERT_FALSE(cert->cert.isNull());
    ASSERT_FALSE(cert->key.isNull());

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(cert->cert);
    tls.setPrivateKey(cert->key);
    // The server asks for no certificate from the client; the client's check of the server is what
    // is under test.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    LocalHttpServer server(tls);
    server.set_route("/downloads/tessory/version.json", test::json_route(R"({"version":"7.0"})"));

    UpdaterNetwork net;
    net.check_url = server.url("/downloads/tessory/version.json");
    // Makes sure that the test really runs over TLS and does not pass on plain HTTP.
    ASSERT_TRUE(net.check_url.startsWith("https://127.0.0.1:"));
    net.check_timeout_ms = 5000;

    const UpdateCheckResult untrusted = check_for_update("1.0", net);
    EXPECT_FALSE(untrusted.document);
    EXPECT_EQ(untrusted.error,
              "Couldn't reach the update server. Check your internet connection.");

    // The one thing changed between the two calls is that the client now accepts this certificate
    // as an authority. The first failure was therefore a matter of trust, not of the server or its
    // route.
    net.extra_ca_certificates = {cert->cert};
    const UpdateCheckResult trusted = check_for_update("1.0", net);
    ASSERT_TRUE(trusted.document) << trusted.error.toStdString();
    EXPECT_EQ(trusted.document->version, "7.0");
}

}  // namespace
}  // namespace tessory
