/*
 * Drives the update dialog against a local HTTP server: the version check, the offer, the download
 * with its digest check and the start of the installer. Most tests publish a version document,
 * open the dialog and wait on its status text or buttons, since results arrive through the event
 * loop. Hooks turn the start of a program and the quit into entries in `started` and `events`, so
 * a test can read what would have been launched and in what order the app would have ended. The
 * last test runs the default launcher hook with a real script.
 */
#include "updater/update_dialog_ui.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

#include "ui/prompter.h"
#include "ui/text_widgets.h"
#include "support/local_http_server.h"

namespace tessory {
namespace {

using test::LocalHttpServer;
using test::Route;

// Records the message boxes; nothing else is asked by the dialog.
class RecordingPrompter : public Prompter {
public:
    struct Box {
        QString kind, title, text;
    };
    std::vector<Box> boxes;

    void info(QWidget*, const QString& t, const QString& x) override { boxes.push_back({"info", t, x}); }
    void warning(QWidget*, const QString& t, const QString& x) override {
        boxes.push_back({"warning", t, x});
    }
    void error(QWidget*, const QString& t, const QString& x) override { boxes.push_back({"error", t, x}); }
    bool ask_yes_no(QWidget*, const QString&, const QString&) override { return false; }
    QStringList open_file_names(QWidget*, const QString&, const QStringList&, const QString&) override {
        return {};
    }
    QString open_file_name(QWidget*, const QString&, const QStringList&, const QString&) override {
        return {};
    }
    QString save_file_name(QWidget*, const QString&, const QString&, const QStringList&) override {
        return {};
    }
    std::optional<QString> choose_color(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<QString> get_text(QWidget*, const QString&, const QString&) override { return {}; }
    void open_folder(const QString&) override {}
};

// What a label looks like once Qt has processed its mnemonics: "&&" shows one "&".
QString shown_label(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips one "&" and takes the character after it: "&&" gives "&" and "&D" gives "D". An
        // "&" at the very end has nothing after it and is kept.
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

QStringList button_texts(const _UpdateDialog& d) {
    QStringList out;
    // The check uses isHidden because, unlike isVisible, it does not depend on whether the dialog
    // itself is on screen.
    for (QPushButton* b : d.btn_row->findChildren<QPushButton*>())
        if (!b->isHidden()) out << b->text();
    return out;
}

// A fixed pattern, so equal sizes give equal bytes and equal digests: byte 0 is 3, byte 1 is 10,
// and byte 37 wraps to 262 - 256 = 6.
QByteArray installer_bytes(int size) {
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) data[i] = char((i * 7 + 3) & 0xff);
    return data;
}

QString sha256_hex(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Gives each test its own server, TEMP folder, parent window and recording hooks. A test publishes
// its document before calling open, because the check starts with the dialog.
class UpdateDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_temp_ = qgetenv("TEMP");
        // The downloads go below TEMP, so pointing it at the test's own folder lets
        // download_folders find them.
        qputenv("TEMP", temp_dir.path().toLocal8Bit());
        root = new QWidget();
        root->resize(300, 200);
        root->show();
        // Records each attempt, then succeeds only while start_error is empty, so `started` lists
        // failed starts too.
        hooks.start_detached = [this](const QString& program, QString* error) {
            started << program;
            if (!start_error.isEmpty()) *error = start_error;
            return start_error.isEmpty();
        };
        hooks.before_exit = [this] { events << "before_exit"; };
        // Only noted, so the test process goes on and can check the order of the two events.
        hooks.quit = [this](int status) { events << QStringLiteral("quit %1").arg(status); };
        net.check_url = server.url("/downloads/tessory/version.json");
        net.check_timeout_ms = 3000;
        net.download_timeout_ms = 3000;
    }
    void TearDown() override {
        // The dialogs are children of root and go with it, while the server, prompter and hooks
        // they use still exist.
        delete root;
        qputenv("TEMP", old_temp_);
    }

    void publish(const QByteArray& json) {
        server.set_route("/downloads/tessory/version.json", test::json_route(json));
    }
    // A published installer and the document that names it.
    QByteArray publish_installer(const QByteArray& data, bool with_length = true,
                                 const QString& sha256 = {}, int delay_ms = 0) {
        // Serves the file and returns the matching document, which the caller still has to
        // publish. The address carries a query, yet the saved file is expected to be named plain
        // setup.exe.
        Route r;
        r.body = data;
        r.content_length = with_length;
        r.delay_ms = delay_ms;
        server.set_route("/files/setup.exe", r);
        // A null digest means the true one of the data; a test passes another to cause a mismatch.
        const QString digest = sha256.isNull() ? sha256_hex(data) : sha256;
        return QStringLiteral(R"({"version":"2.0","url":"%1","sha256":"%2"})")
            .arg(server.url("/files/setup.exe?x=1"), digest)
            .toUtf8();
    }
    QPointer<_UpdateDialog> open(const QString& running = "1.0") {
        return open_update_checker(root, running, prompter, hooks, net);
    }
    static bool wait_status(const QPointer<_UpdateDialog>& d, const QString& text) {
        // d is checked at each turn because the dialog can be deleted during the wait. The 8 s
        // exceed the 3 s network timeouts set in SetUp.
        return QTest::qWaitFor([&] { return d && d->status_text() == text; }, 8000);
    }
    // Each download's own folder under TEMP.
    QStringList download_folders() const {
        QStringList out;
        for (const QString& name : QDir(temp_dir.path()).entryList({"TessoryV2Update-*"}, QDir::Dirs | QDir::Hidden))
            out << temp_dir.filePath(name);
        return out;
    }

    LocalHttpServer server;
    QTemporaryDir temp_dir;
    QWidget* root = nullptr;
    RecordingPrompter prompter;
    InstallerHooks hooks;
    UpdaterNetwork net;
    QStringList started;
    QStringList events;
    QString start_error;

private:
    QByteArray old_temp_;
};

TEST_F(UpdateDialogTest, OpensModalFixedAndChecking) {
    server.set_route("/downloads/tessory/version.json", [] {
        Route r = test::json_route(R"({"version":"1.0"})");
        // Holds the answer back so that the checking state lasts while it is examined.
        r.delay_ms = 300;
        return r;
    }());
    QPointer<_UpdateDialog> d = open("1.0");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Check for Updates");
    EXPECT_EQ(d->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->parentWidget(), root);
    EXPECT_EQ(d->status_text(), "Checking for updates…");
    EXPECT_EQ(d->status_var->font().family(), "Arial");
    EXPECT_EQ(d->status_var->font().pointSize(), 10);
    EXPECT_EQ(d->status_var->wrap_width(), 340);
    EXPECT_EQ(button_texts(*d), QStringList{"Close"});
    EXPECT_FALSE(d->progress->isVisible());
    EXPECT_EQ(d->progress->width(), 300);
    EXPECT_EQ(d->progress->maximum(), 100);
    EXPECT_EQ(d->minimumSize(), d->maximumSize());  // not resizable
    QTest::qWait(20);
    EXPECT_EQ(d->status_var->y(), 20);
    EXPECT_GE(d->status_var->x(), 20);
    // Maps the button's lower edge into the dialog: the distance left to the dialog's bottom is
    // the margin of 16.
    EXPECT_EQ(d->height() - d->close_btn->mapTo(d.data(), QPoint(0, d->close_btn->height())).y(), 16);

    ASSERT_TRUE(wait_status(d, "You're up to date (version 1.0)."));
    EXPECT_EQ(button_texts(*d), QStringList{"Close"});
    EXPECT_EQ(d->minimumSize(), d->maximumSize());
    d->close_btn->click();
    // Closing deletes the dialog rather than just hiding it, which turns the QPointer null.
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.isNull(); }, 2000));
}

TEST_F(UpdateDialogTest, ShowsCheckErrorsWithClose) {
    // Valid JSON, but an array has no version field.
    server.set_route("/downloads/tessory/version.json", test::json_route("[]"));
    QPointer<_UpdateDialog> d = open();
    ASSERT_TRUE(wait_status(d, "Update server response was missing a version number."));
    EXPECT_EQ(button_texts(*d), QStringList{"Close"});

    server.set_route("/downloads/tessory/version.json", test::json_route("gone", 404));
    QPointer<_UpdateDialog> d2 = open();
    ASSERT_TRUE(wait_status(d2, "Update check failed (HTTP 404)."));
}

TEST_F(UpdateDialogTest, OffersTheNewVersionWithNotesAndTwoButtons) {
    // Spaces around the notes are trimmed, the line break inside them stays, and a blank line sets
    // them off from the version.
    publish(R"({"version":"2.1.0","notes":"  Faster export.\nNew frames.  "})");
    QPointer<_UpdateDialog> d = open("2.0");
    ASSERT_TRUE(wait_status(d, "Version 2.1.0 is available.\n\nFaster export.\nNew frames."));
    ASSERT_TRUE(d->_update_info);
    EXPECT_FALSE(d->close_btn);
    ASSERT_TRUE(d->download_btn && d->not_now_btn);
    // The literal label has two ampersands. Qt would show "&&" as one, so the button's text has to
    // hold four.
    EXPECT_EQ(shown_label(d->download_btn->text()), "Download && Install");
    // Qt draws the label with mnemonics processed: its width is that of the literal text.
    const QFontMetrics fm(d->download_btn->font());
    EXPECT_EQ(fm.size(Qt::TextShowMnemonic, d->download_btn->text()),
              fm.size(0, "Download && Install"));
    EXPECT_EQ(d->not_now_btn->text(), "Not Now");
    QTest::qWait(20);  // lets the row lay out the new buttons
    EXPECT_GE(d->download_btn->width(), chars_to_px(d->download_btn, 18));
    EXPECT_LT(d->download_btn->x(), d->not_now_btn->x());
    EXPECT_EQ(d->not_now_btn->x() - (d->download_btn->x() + d->download_btn->width()), 6);

    d->not_now_btn->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.isNull(); }, 2000));
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(UpdateDialogTest, OfferWithoutNotesIsOneLine) {
    publish(R"({"version":"3"})");
    // The versions have different lengths; the first part, 3 against 2, decides.
    QPointer<_UpdateDialog> d = open("2.9.9");
    EXPECT_TRUE(wait_status(d, "Version 3 is available."));
}

// The full path: check, offer, download, digest check, a pause, then the start of the installer
// and the end of the app.
TEST_F(UpdateDialogTest, DownloadsVerifiesAndHandsOverToTheInstaller) {
    const QByteArray data = installer_bytes(300 * 1024);
    publish(publish_installer(data));
    QPointer<_UpdateDialog> d = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d && d->download_btn; }, 8000));
    d->download_btn->click();
    EXPECT_TRUE(button_texts(*d).isEmpty());
    EXPECT_TRUE(d->progress->isVisible());
    EXPECT_EQ(d->status_text(), "Downloading…");

    ASSERT_TRUE(wait_status(
        d, "Download complete. The app will now close and the installer will open."));
    EXPECT_EQ(d->progress->value(), 100);
    EXPECT_TRUE(started.isEmpty());  // not before the pause
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.isEmpty(); }, 5000));
    ASSERT_EQ(download_folders().size(), 1);
    const QString installer = QDir::toNativeSeparators(download_folders()[0] + "/setup.exe");
    EXPECT_EQ(started, QStringList{installer});
    // before_exit must come first, as a real quit ends the app.
    EXPECT_EQ(events, (QStringList{"before_exit", "quit 0"}));
    EXPECT_FALSE(root->isVisible());
    QFile f(installer);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file stays on disk after the hand-over, since the installer runs from it.
    EXPECT_EQ(f.readAll(), data);
    EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(UpdateDialogTest, ProgressShowsKilobytesWithGroupSeparators) {
    publish(R"({"version":"1.0"})");
    QPointer<_UpdateDialog> d = open("1.0");
    // Called directly, without a download. The odd 1023 bytes are dropped from the KB count, and
    // 12,345 of 20,000 is 61.7%, so the bar shows 61.
    d->_on_progress(12345 * 1024 + 1023, 20000 * 1024);
    EXPECT_EQ(d->status_text(), "Downloading… 12,345 / 20,000 KB");
    EXPECT_EQ(d->progress->value(), 61);
    d->_on_progress(1234567LL * 1024, 0);
    EXPECT_EQ(d->status_text(), "Downloading… 1,234,567 KB");
    EXPECT_EQ(d->progress->value(), 61);  // no total: the bar stays
    d->_on_progress(999, 0);
    EXPECT_EQ(d->status_text(), "Downloading… 0 KB");
}

TEST_F(UpdateDialogTest, WithoutContentLengthTheBarStaysAtZero) {
    const QByteArray data = installer_bytes(200 * 1024);
    publish(publish_installer(data, /*with_length=*/false));
    QPointer<_UpdateDialog> d = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d && d->download_btn; }, 8000));
    d->download_btn->click();
    ASSERT_TRUE(wait_status(
        d, "Download complete. The app will now close and the installer will open."));
    // No total was ever known, so not even a finished download moves the bar.
    EXPECT_EQ(d->progress->value(), 0);
}

// Without a digest the download could not be verified, so it is refused before the installer is
// requested: the server sees only the version check.
TEST_F(UpdateDialogTest, NoDigestRefusesAndFetchesNothing) {
    Route r;
    r.body = installer_bytes(100);
    server.set_route("/files/setup.exe", r);
    publish(QStringLiteral(R"({"version":"2.0","url":"%1"})").arg(server.url("/files/setup.exe")).toUtf8());
    QPointer<_UpdateDialog> d = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d && d->download_btn; }, 8000));
    d->download_btn->click();
    ASSERT_TRUE(wait_status(d, updater_text::no_checksum));
    EXPECT_TRUE(button_texts(*d).isEmpty());
    EXPECT_EQ(server.requests(), QStringList{"/downloads/tessory/version.json"});
    // Leaves time for a start that comes late to show up in `started`.
    QTest::qWait(1500);
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(UpdateDialogTest, MismatchDeletesTheFileAndSaysSo) {
    const QByteArray data = installer_bytes(100 * 1024);
    publish(publish_installer(data, true, sha256_hex("other")));
    QPointer<_UpdateDialog> d = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d && d->download_btn; }, 8000));
    d->download_btn->click();
    ASSERT_TRUE(wait_status(d, "Downloaded file failed the integrity check. Please try again."));
    // The whole download folder goes, not only the file in it.
    EXPECT_TRUE(download_folders().isEmpty());
    QTest::qWait(1500);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(UpdateDialogTest, InstallerThatCannotStartShowsABoxAndStays) {
    // Makes the hook fail with this text, which must reach the box unchanged.
    start_error = "Permission denied";
    publish(publish_installer(installer_bytes(1000)));
    QPointer<_UpdateDialog> d = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d && d->download_btn; }, 8000));
    d->download_btn->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter.boxes.empty(); }, 8000));
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].kind, "error");
    EXPECT_EQ(prompter.boxes[0].title, "Couldn't launch installer");
    EXPECT_EQ(prompter.boxes[0].text, "Permission denied");
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(d && d->isVisible());
    EXPECT_TRUE(root->isVisible());
    // No longer the promise that the app closes.
    EXPECT_EQ(d->status_text(), "Download complete, but the installer couldn't be started.");
}

// The digest has to hold at the moment of the start too, as the file can change during the pause
// after the first check. Both cases must end with no start, one box and the file removed.
TEST_F(UpdateDialogTest, InstallerChangedAfterItsCheckIsNotStarted) {
    const QByteArray data = installer_bytes(64 * 1024);
    QByteArray other = data;
    // One changed byte at equal length, so a check of the size alone would find nothing.
    other[100] = char(other[100] ^ 0x55);
    // Each lands between the verification and the start, in the pause before the start.
    const std::pair<const char*, std::function<void(const QString&)>> cases[] = {
        {"rewritten in place",
         [&](const QString& path) {
             // Grants write access, which the finished download may not have; ReadWrite then
             // overwrites the same file without emptying it first.
             QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.write(other);
         }},
        {"replaced by another file",
         [&](const QString& path) {
             QFile f(path + ".new");
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(other);
             f.close();
             // QFile::rename does not overwrite an existing file, so the old one has to go first.
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QFile::rename(path + ".new", path));
         }},
    };
    for (const auto& [what, change] : cases) {
        started.clear();
        prompter.boxes.clear();
        publish(publish_installer(data));
        QPointer<_UpdateDialog> d = open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return d && d->download_btn; }, 8000)) << what;
        d->download_btn->click();
        ASSERT_TRUE(wait_status(d, "Download complete. The app will now close and the installer will open."));
        const QStringList folders = download_folders();
        ASSERT_EQ(folders.size(), 1) << what;
        const QString installer = QDir::toNativeSeparators(folders[0] + "/setup.exe");
        // Has to happen within the pause, whose beginning is marked by the status text awaited
        // above.
        change(installer);

        ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter.boxes.empty(); }, 8000)) << what;
        EXPECT_TRUE(started.isEmpty()) << what;
        EXPECT_TRUE(events.isEmpty()) << what;
        ASSERT_EQ(prompter.boxes.size(), 1u) << what;
        EXPECT_EQ(prompter.boxes[0].title, "Couldn't launch installer");
        EXPECT_EQ(prompter.boxes[0].text, updater_text::integrity_failed);
        EXPECT_EQ(d->status_text(), updater_text::integrity_failed) << what;
        EXPECT_FALSE(QFile::exists(installer)) << what;
        EXPECT_TRUE(root->isVisible());
        d->close();
        // Lets the closed dialog be deleted before the next case opens its own.
        QTest::qWait(20);
    }
}

// Closing drops what a check brings, but a download already begun goes on to the installer.
TEST_F(UpdateDialogTest, ResultsAfterClosingAreDroppedButACompletedDownloadStillLaunches) {
    // A check answered after the dialog closed changes nothing.
    server.set_route("/downloads/tessory/version.json", [] {
        Route r = test::json_route(R"({"version":"9.0"})");
        r.delay_ms = 200;
        return r;
    }());
    QPointer<_UpdateDialog> early = open();
    early->close();
    // Well past the 200 ms delay, so the late answer has had time to arrive.
    QTest::qWait(600);
    EXPECT_TRUE(early.isNull());
    EXPECT_TRUE(prompter.boxes.empty());

    // A download finishing after the dialog closed still hands over to the installer.
    publish(publish_installer(installer_bytes(50 * 1024), true, {}, /*delay_ms=*/300));
    QPointer<_UpdateDialog> d = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d && d->download_btn; }, 8000));
    d->download_btn->click();
    // The file is held back for 300 ms, so the dialog closes before the download ends.
    d->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.isEmpty(); }, 8000));
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(events, (QStringList{"before_exit", "quit 0"}));
}

// With no dialog left to show it, the mismatch gives neither a box nor a start.
TEST_F(UpdateDialogTest, FailedDownloadAfterClosingEndsSilently) {
    publish(publish_installer(installer_bytes(50 * 1024), true, sha256_hex("other"), 300));
    QPointer<_UpdateDialog> d = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d && d->download_btn; }, 8000));
    d->download_btn->click();
    d->close();
    // Proves that the download was requested; otherwise the silence below would mean nothing.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return server.requests().contains("/files/setup.exe?x=1"); }, 5000));
    QTest::qWait(1800);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(prompter.boxes.empty());
}

// Uses the real hook in place of the recording one. A detached program hands no result back to the
// test, so the script leaves a file as the sign that it ran.
TEST(InstallerLauncher, StartsARealProgramDetachedOrReportsWhy) {
    const InstallerHooks hooks = default_installer_hooks();
    QString error;
    EXPECT_FALSE(hooks.start_detached("/nonexistent/dir/setup.exe", &error));
    EXPECT_FALSE(error.isEmpty());

    QTemporaryDir dir;
    const QString marker = dir.filePath("ran");
    const QString script = dir.filePath("installer.sh");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
    f.close();
    // Without the execute right the script could not be started as a program.
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    error.clear();
    EXPECT_TRUE(hooks.start_detached(script, &error)) << error.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 5000));
}

}  // namespace
}  // namespace tessory
