// The File, Edit and Help menus and their keys.
#include "app/tessory.h"

#include <QAction>
#include <QKeySequence>
#include <QPushButton>
#include <QMenu>
#include <QMenuBar>

#include "app/help_dialogs.h"
#include "updater/update_dialog_ui.h"

namespace tessory {

void TessoryV2::_build_menu_bar() {
    QMenuBar* bar = root->menuBar();
    QMenu* file = bar->addMenu("&File");
    file->setTearOffEnabled(false);
    file->addAction("&New", QKeySequence::New, this, &TessoryV2::_new_project);
    file->addAction("&Open\u2026", QKeySequence::Open, this, &TessoryV2::_load_project);
    _recent_menu = file->addMenu("Open &Recent");
    _refresh_recent_menu();
    file->addSeparator();
    file->addAction("&Save", QKeySequence::Save, this, [this] { _save_document(); });
    QAction* save_as = file->addAction("Save &As\u2026", this, [this] { _save_document_as(); });
    // setShortcuts() takes all of the platform's bindings for a standard key, while a standard key
    // passed to addAction() becomes a single sequence, the first.
    save_as->setShortcuts(QKeySequence::SaveAs);
    _add_export_action(file);
    file->addSeparator();
    file->addAction("&Generate", this, [this] {
        // The entry follows the button's state at the moment it is chosen: with the button missing
        // or disabled, nothing happens.
        if (_generate_btn && _generate_btn->isEnabled()) _generate();
    });
    file->addSeparator();
    file->addAction("Check for Updates\u2026", this, &TessoryV2::_open_update_checker);
    file->addSeparator();
    QAction* exit = file->addAction("E&xit", this, &TessoryV2::_exit_program);
    exit->setShortcuts(QKeySequence::Quit);

    QMenu* edit = bar->addMenu("&Edit");
    edit->setTearOffEnabled(false);
    _undo_action = edit->addAction("&Undo", this, &TessoryV2::_on_undo);
    _undo_action->setShortcuts(QKeySequence::Undo);
    _redo_action = edit->addAction("&Redo", this, &TessoryV2::_on_redo);
    // Both conventions on every platform: the standard one first, as the menu shows it.
    QList<QKeySequence> redo_keys = QKeySequence::keyBindings(QKeySequence::Redo);
    // Only missing keys are appended, so none is listed twice. If the platform binds Redo to
    // Ctrl+Y alone, the list becomes Ctrl+Y, Ctrl+Shift+Z.
    for (const QKeySequence& k : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)})
        if (!redo_keys.contains(k)) redo_keys << k;
    _redo_action->setShortcuts(redo_keys);
    edit->addSeparator();
    QAction* del = edit->addAction("&Delete", this, &TessoryV2::_delete_selection);
    QList<QKeySequence> del_keys = QKeySequence::keyBindings(QKeySequence::Delete);
    // Backspace joins the platform's own keys, and is skipped where the platform already lists it.
    if (!del_keys.contains(QKeySequence(Qt::Key_Backspace))) del_keys << QKeySequence(Qt::Key_Backspace);
    del->setShortcuts(del_keys);
    edit->addAction("Select &None", QKeySequence(Qt::Key_Escape), this, &TessoryV2::_select_none);
    // Comes after _undo_action and _redo_action are set, so both exist when it runs.
    _update_undo_redo_buttons();

    QMenu* view = bar->addMenu("&View");
    view->setTearOffEnabled(false);
    QAction* zoom_in = view->addAction("Zoom &In", this, [this] { _zoom_view(1); });
    // Ctrl+= as well: on many keyboards "+" needs Shift.
    QList<QKeySequence> in_keys = QKeySequence::keyBindings(QKeySequence::ZoomIn);
    if (!in_keys.contains(QKeySequence(Qt::CTRL | Qt::Key_Equal))) in_keys << QKeySequence(Qt::CTRL | Qt::Key_Equal);
    zoom_in->setShortcuts(in_keys);
    // The sign gives the direction: 1 zooms in, -1 zooms out.
    view->addAction("Zoom &Out", QKeySequence::ZoomOut, this, [this] { _zoom_view(-1); });
    view->addAction("&Fit Page", QKeySequence(Qt::CTRL | Qt::Key_0), this, [this] { _set_view_zoom(1.0); });
    view->addSeparator();
    _add_trim_view_action(view);

    QMenu* help = bar->addMenu("&Help");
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
    // The five paths are all QStrings and are matched by position, so their order must be that of
    // the fields in HelpFolders; a swap would still compile.
    return show_how_it_works_dialog(
        root, HelpFolders{q(POSTERS_DIR), q(UPSCALE_DIR), q(CALENDARS_DIR), q(MOCKUP_PREVIEWS_DIR),
                          q(MOCKUPS_DIR)});
}

// Starts from the default hooks and replaces just before_exit. That hook holds a bare pointer to
// this object, so it must not be called after the object is gone.
InstallerHooks TessoryV2::_installer_hooks() {
    InstallerHooks hooks = default_installer_hooks();
    // Leaving for the installer must not lose the edits since the last tick.
    // The installer is started before the window closes, so no question can stop it: the
    // work stays in the autosave, offered back at the next start.
    hooks.before_exit = [this] {
        _write_autosave_now();
        _leaving_for_installer = true;
    };
    return hooks;
}

void TessoryV2::_open_update_checker() {
    InstallerHooks hooks = _installer_hooks();
    UpdaterNetwork net;
    // This optional callback gets both by name and may alter them in place, so it has to run
    // before they are handed over. hooks is moved from on the next line and must not be used after
    // that.
    if (_update_checker_setup) _update_checker_setup(hooks, net);
    open_update_checker(root, QString::fromStdString(APP_VERSION), *prompter, std::move(hooks), net);
}

// Only asks the window to close: if the close event is refused, the program goes on running.
void TessoryV2::_exit_program() {
    // The close event asks about unsaved work; the window is deleted on close.
    root->close();
}

}  // namespace tessory
