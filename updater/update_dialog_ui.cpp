/*
 * Looks for a newer version, offers it, downloads its installer and hands over to it.
 * open_update_checker() shows the dialog and calls start(); the answer reaches _on_check_done(),
 * whose download button leads through _start_download() and schedule_launch() to
 * _launch_installer(). The network work runs in background jobs on copied values, and their
 * results come back on the UI thread. What the launch needs is held in a shared LaunchContext, so
 * it can go ahead after the dialog has been closed.
 */
#include "updater/update_dialog_ui.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/prompter.h"
#include "ui/text_widgets.h"
#include "ui/run_job.h"

namespace tessory {

// before_exit is not set here; the launch skips it when it is empty.
InstallerHooks default_installer_hooks() {
    InstallerHooks h;
    h.start_detached = [](const QString& program, QString* error) {
        QProcess process;
        // The path is set as the program and not parsed as a command line, so blanks in it do no
        // harm.
        process.setProgram(program);
        if (process.startDetached()) return true;
        if (error) *error = process.errorString();
        return false;
    };
    h.quit = [](int status) { QCoreApplication::exit(status); };
    return h;
}

QString format_kb(qint64 bytes) {
    // Integer division drops a started kilobyte: 1023 bytes show as 0.
    const QString digits = QString::number(bytes / 1024);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: "1234567" gets one before
        // index 1 and index 4, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

namespace {

// The row must already have its layout, since the button is added to it here.
QPushButton* row_button(const QString& label, int chars, QWidget* row) {
    auto* b = new QPushButton(label, row);
    set_button_width_chars(b, chars);
    row->layout()->addWidget(b);
    return b;
}

}  // namespace

_UpdateDialog::_UpdateDialog(QWidget* root, const QString& version, Prompter& prompter,
                             InstallerHooks hooks, UpdaterNetwork net)
    : QDialog(root), current_version(version), net_(std::move(net)) {
    const InstallerHooks defaults = default_installer_hooks();
    // Gaps are filled one by one, so a caller can replace a single hook and keep the default for
    // the other.
    if (!hooks.start_detached) hooks.start_detached = defaults.start_detached;
    if (!hooks.quit) hooks.quit = defaults.quit;
    // The hooks are moved in after the gaps are filled. The prompter is kept by address and must
    // outlive any launch still pending.
    launch_ = std::make_shared<const LaunchContext>(LaunchContext{root, &prompter, std::move(hooks)});

    // The dialog deletes itself on closing, so code that may run later holds it through a
    // QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Check for Updates"));

    auto* col = new QVBoxLayout(this);
    col->setSizeConstraint(QLayout::SetFixedSize);  // not resizable; follows the status text
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    status_var = new WrapLabel(QStringLiteral("Checking for updates…"), 340, Qt::AlignHCenter, this);
    status_var->setFont(QFont(QStringLiteral("Arial"), 10));
    auto* status_box = new QHBoxLayout();
    status_box->setContentsMargins(20, 20, 20, 10);
    status_box->addWidget(status_var, 0, Qt::AlignHCenter);
    col->addLayout(status_box);

    btn_row = new QWidget(this);
    auto* row = new QHBoxLayout(btn_row);
    row->setContentsMargins(0, 0, 0, 16);
    row->setSpacing(6);
    col->addWidget(btn_row, 0, Qt::AlignHCenter);
    close_btn = row_button(QStringLiteral("Close"), 14, btn_row);
    connect(close_btn, &QPushButton::clicked, this, &QWidget::close);

    progress_box_ = new QWidget(this);
    auto* pb = new QHBoxLayout(progress_box_);
    pb->setContentsMargins(20, 0, 20, 10);
    progress = new QProgressBar(progress_box_);
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(false);
    progress->setFixedWidth(300);
    pb->addWidget(progress);
    col->addWidget(progress_box_, 0, Qt::AlignHCenter);
    progress_box_->hide();
}

QString _UpdateDialog::status_text() const { return status_var->text(); }

void _UpdateDialog::start() {
    // A failure shows in the dialog as the check's own errors do.
    const auto show = [this](const UpdateCheckResult& result) {
        // run_job() already drops results for a destroyed dialog; this covers one that is closed
        // but not yet deleted.
        if (is_open()) _on_check_done(result);
    };
    // Without a prompter a failure opens no box; its message is wrapped as a result and takes the
    // same path as a normal answer.
    run_job(
        this, {nullptr, nullptr, {}, [show](const QString& message) { show({std::nullopt, message}); }},
        [version = current_version, net = net_](const JobLink&) { return check_for_update(version, net); }, show);
}

void _UpdateDialog::clear_buttons() {
    for (QPushButton* b : btn_row->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        btn_row->layout()->removeWidget(b);
        // A click on one of these buttons can lead here, so they are hidden now and deleted later;
        // deleting at once would destroy the sender during its own signal. The member pointers to
        // them must not be used afterwards.
        b->hide();
        b->deleteLater();
    }
}

void _UpdateDialog::_on_check_done(const UpdateCheckResult& result) {
    if (!result.error.isEmpty()) {
        status_var->setText(result.error);
        return;
    }
    if (!result.document) {
        status_var->setText(QStringLiteral("You're up to date (version %1).").arg(current_version));
        return;
    }
    // Kept for _start_download(), which takes the address and checksum from it.
    _update_info = result.document;
    QString text = QStringLiteral("Version %1 is available.").arg(_update_info->version);
    if (!_update_info->notes.isEmpty()) text += QStringLiteral("\n\n") + _update_info->notes;
    status_var->setText(text);

    clear_buttons();
    // A literal "&" in a button label is written "&&"; the label shows two of them.
    download_btn = row_button(QStringLiteral("Download &&&& Install"), 18, btn_row);
    not_now_btn = row_button(QStringLiteral("Not Now"), 10, btn_row);
    connect(download_btn, &QPushButton::clicked, this, &_UpdateDialog::_start_download);
    connect(not_now_btn, &QPushButton::clicked, this, &QWidget::close);
}

void _UpdateDialog::_start_download() {
    if (!_update_info) return;
    clear_buttons();
    progress_box_->show();
    status_var->setText(QStringLiteral("Downloading…"));

    // Owned by the application, not the dialog: a download that completes after the dialog
    // was closed still starts the installer.
    QPointer<_UpdateDialog> dialog(this);
    // launch_ is captured separately because the dialog that holds it may be gone by then.
    const auto finish = [dialog, launch = launch_](const DownloadResult& result) {
        if (dialog && dialog->is_open())
            dialog->_on_download_done(result);
        else if (result.path)
            schedule_launch(launch, result, nullptr);
    };
    run_job(
        QCoreApplication::instance(),
        {nullptr, nullptr, {}, [finish](const QString& message) { finish({std::nullopt, message}); }},
        [dialog, url = _update_info->url, sha256 = _update_info->sha256, net = net_](const JobLink& link) {
            // Called during the download on the job's thread, so it just passes the numbers on;
            // the dialog pointer is tested on the UI thread.
            const auto report = [dialog, link](qint64 downloaded, qint64 total) {
                link.to_ui([dialog, downloaded, total] {
                    if (dialog && dialog->is_open()) dialog->_on_progress(downloaded, total);
                });
            };
            return download_installer(url, sha256, report, net);
        },
        finish);
}

void _UpdateDialog::_on_progress(qint64 downloaded, qint64 total) {
    if (total > 0) {
        // Multiplying first keeps the fraction: 512000 of 2048000 bytes gives 25. The cap holds
        // the bar at 100 if more arrives than was announced.
        progress->setValue(int(std::min<qint64>(100, downloaded * 100 / total)));
        status_var->setText(QStringLiteral("Downloading… %1 / %2 KB")
                                .arg(format_kb(downloaded), format_kb(total)));
    } else {
        // With no known total the bar stays where it is and the text alone shows progress.
        status_var->setText(QStringLiteral("Downloading… %1 KB").arg(format_kb(downloaded)));
    }
}

void _UpdateDialog::_on_download_done(const DownloadResult& result) {
    if (!result.path) {
        status_var->setText(result.error);
        return;
    }
    status_var->setText(update_dialog_text::download_complete);
    schedule_launch(launch_, result, this);
}

void _UpdateDialog::schedule_launch(const std::shared_ptr<const LaunchContext>& ctx,
                                    const DownloadResult& installer,
                                    QPointer<_UpdateDialog> dialog) {
    // Without the main window there is no program left to hand over.
    if (!ctx->root) return;
    // The main window is the timer's context, so the launch is dropped if that window is destroyed
    // during the delay. The dialog is tested when the timer fires, not when it is set.
    QTimer::singleShot(INSTALLER_DELAY_MS, ctx->root, [ctx, installer, dialog] {
        _launch_installer(*ctx, installer, dialog && dialog->is_open() ? dialog.data() : nullptr);
    });
}

void _UpdateDialog::_launch_installer(const LaunchContext& ctx, const DownloadResult& installer,
                                      _UpdateDialog* dialog) {
    // A dialog that has closed cannot carry the error box, so the main window does.
    QWidget* box_parent = dialog ? static_cast<QWidget*>(dialog) : ctx.root.data();
    const auto refuse = [&](const QString& status, const QString& why) {
        if (dialog) dialog->status_var->setText(status);
        ctx.prompter->error(box_parent, QStringLiteral("Couldn't launch installer"), why);
    };
    // The file sat on disk for a while since it was verified; only those bytes may run.
    const QString problem = verify_installer_again(installer);
    // A file that fails the integrity check is deleted; after any other problem it stays on disk.
    // rmdir() removes the folder only if it is empty.
    if (problem == updater_text::integrity_failed) {
        if (installer.path && QFile::remove(*installer.path))
            QDir().rmdir(QFileInfo(*installer.path).absolutePath());
        refuse(problem, problem);
        return;
    }
    if (!problem.isEmpty()) {
        refuse(update_dialog_text::installer_not_started, problem);
        return;
    }
    QString error;
    // The path can be dereferenced because both callers of schedule_launch() have checked that it
    // is set.
    if (!ctx.hooks.start_detached(*installer.path, &error)) {
        refuse(update_dialog_text::installer_not_started, error);
        return;
    }
    // Shutdown begins after the installer has started, so a failed start leaves the program
    // running. before_exit runs ahead of closing the main window.
    if (ctx.hooks.before_exit) ctx.hooks.before_exit();
    if (ctx.root) ctx.root->close();
    ctx.hooks.quit(0);
}

void _UpdateDialog::closeEvent(QCloseEvent* event) {
    closed_ = true;
    QDialog::closeEvent(event);
}

// Escape ends a dialog through reject() and done(), so the flag is set here as well as in
// closeEvent().
void _UpdateDialog::done(int r) {
    closed_ = true;
    QDialog::done(r);
}

// Returns at once, with the check still running; the returned pointer is valid until the dialog
// closes and deletes itself.
_UpdateDialog* open_update_checker(QWidget* root, const QString& current_version,
                                   Prompter& prompter, InstallerHooks hooks, UpdaterNetwork net) {
    auto* dialog = new _UpdateDialog(root, current_version, prompter, std::move(hooks),
                                     std::move(net));
    // Modality has to be set before show() to take effect.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    dialog->start();
    return dialog;
}

}  // namespace tessory
