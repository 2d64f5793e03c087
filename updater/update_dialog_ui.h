// The "Check for Updates" dialog: check, offer, download with progress, start the
// installer and leave. The network work runs on detached threads; every result comes
// back through the UI event loop.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "updater/updater.h"

class QProgressBar;
class QPushButton;

namespace tessory {

class Prompter;
class WrapLabel;

// How the program leaves for the installer; tests put in a fake installer and a fake exit.
struct InstallerHooks {
    // Starts the program without waiting; false with the system's error text on failure.
    std::function<bool(const QString& program, QString* error)> start_detached;
    // Runs once the installer has started, before the main window goes (the last autosave).
    std::function<void()> before_exit;
    // Ends the program with the given status.
    std::function<void(int)> quit;
};

InstallerHooks default_installer_hooks();

// "12,345": whole KiB of a byte count, in groups of three.
QString format_kb(qint64 bytes);

namespace update_dialog_text {
inline const QString download_complete =
    QStringLiteral("Download complete. The app will now close and the installer will open.");
inline const QString installer_not_started =
    QStringLiteral("Download complete, but the installer couldn't be started.");
}  // namespace update_dialog_text

class _UpdateDialog : public QDialog {
public:
    static constexpr int INSTALLER_DELAY_MS = 1200;

    _UpdateDialog(QWidget* root, const QString& current_version, Prompter& prompter,
                  InstallerHooks hooks, UpdaterNetwork net);

    // Starts the check thread; called once the dialog is on screen.
    void start();

    QString status_text() const;

    void _on_check_done(const UpdateCheckResult& result);
    void _start_download();
    void _on_progress(qint64 downloaded, qint64 total);
    void _on_download_done(const DownloadResult& result);

    // The running version, and the document once one has been offered.
    const QString current_version;
    std::optional<UpdateDocument> _update_info;

    WrapLabel* status_var = nullptr;
    QProgressBar* progress = nullptr;
    QWidget* btn_row = nullptr;
    QPointer<QPushButton> close_btn;
    QPointer<QPushButton> download_btn;
    QPointer<QPushButton> not_now_btn;

    // What the installer launch needs; it outlives the dialog, since a download that
    // completes after the dialog was closed still starts the installer.
    struct LaunchContext {
        QPointer<QWidget> root;
        Prompter* prompter = nullptr;
        InstallerHooks hooks;
    };

    // Starts the verified installer once its bytes have been checked again; on any
    // failure the error box, and the dialog (when still open) says what happened.
    static void _launch_installer(const LaunchContext& ctx, const DownloadResult& installer,
                                  _UpdateDialog* dialog);

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int r) override;

private:
    bool is_open() const { return !closed_; }
    void clear_buttons();
    static void schedule_launch(const std::shared_ptr<const LaunchContext>& ctx,
                                const DownloadResult& installer, QPointer<_UpdateDialog> dialog);

    std::shared_ptr<const LaunchContext> launch_;
    UpdaterNetwork net_;
    QWidget* progress_box_ = nullptr;
    bool closed_ = false;
};

// Opens the dialog over root (modal for the application) and returns at once.
_UpdateDialog* open_update_checker(QWidget* root, const QString& current_version,
                                   Prompter& prompter,
                                   InstallerHooks hooks = default_installer_hooks(),
                                   UpdaterNetwork net = {});

}  // namespace tessory
