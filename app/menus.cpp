// The File and Help menus.
#include "app/tessory.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "app/help_dialogs.h"
#include "updater/update_dialog_ui.h"

namespace tessory {

void TessoryV2::_build_menu_bar() {
    QMenuBar* bar = root->menuBar();
    QMenu* file = bar->addMenu("File");
    file->setTearOffEnabled(false);
    file->addAction("Check for Updates\u2026", this, &TessoryV2::_open_update_checker);
    file->addSeparator();
    file->addAction("Exit", this, &TessoryV2::_exit_program);
    _add_export_menu_items(bar, file);

    QMenu* help = bar->addMenu("Help");
    help->setTearOffEnabled(false);
    help->addAction("How This App Works\u2026", this, [this] { _show_how_it_works_dialog(); });
    help->addAction("Shortcuts\u2026", this, [this] { _show_shortcuts_dialog(); });
    help->addSeparator();
    help->addAction("About", this, &TessoryV2::_show_about_dialog);
}

void TessoryV2::_show_about_dialog() {
    show_about_dialog(root, *prompter, QString::fromStdString(APP_VERSION));
}

QWidget* TessoryV2::_show_shortcuts_dialog() { return show_shortcuts_dialog(root); }

QWidget* TessoryV2::_show_how_it_works_dialog() {
    const auto q = [](const std::string& s) { return QString::fromStdString(s); };
    return show_how_it_works_dialog(
        root, HelpFolders{q(POSTERS_DIR), q(UPSCALE_DIR), q(CALENDARS_DIR), q(MOCKUP_PREVIEWS_DIR),
                          q(MOCKUPS_DIR)});
}

InstallerHooks TessoryV2::_installer_hooks() {
    InstallerHooks hooks = default_installer_hooks();
    // Leaving for the installer must not lose the edits since the last tick.
    hooks.before_exit = [this] { _write_autosave_now(); };
    return hooks;
}

void TessoryV2::_open_update_checker() {
    InstallerHooks hooks = _installer_hooks();
    UpdaterNetwork net;
    if (_update_checker_setup) _update_checker_setup(hooks, net);
    open_update_checker(root, QString::fromStdString(APP_VERSION), *prompter, std::move(hooks), net);
}

void TessoryV2::_exit_program() {
    // The close event writes the last autosave; the window is deleted on close.
    root->close();
}

}  // namespace tessory
