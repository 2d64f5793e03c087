// The work as a document: its name in the title, whether it holds unsaved changes, the
// question before they would be lost, Save and Save As, New, Open and Open Recent, and the
// clean way out that leaves no autosave behind.
#include "app/tessory.h"

#include <QAction>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QTimer>

#include "persist/json_io.h"
#include "persist/project.h"
#include "persist/settings.h"

namespace tessory {

namespace {
const QStringList kProjectFilters = {"Tessory project (*.tsr)", "All files (*.*)"};
}  // namespace

QString TessoryV2::_project_name() const {
    if (!_project_path) return "Untitled";
    return QFileInfo(QString::fromStdString(*_project_path)).completeBaseName();
}

bool TessoryV2::_is_modified() const { return autosave_text(_project_to_dict()) != _saved_text; }

void TessoryV2::_note_possible_change() {
    if (!_title_timer) {
        // Many edits come in one burst (a drag, typing): one comparison after them.
        _title_timer = new QTimer(this);
        _title_timer->setSingleShot(true);
        _title_timer->setInterval(0);
        connect(_title_timer, &QTimer::timeout, this, &TessoryV2::_update_window_title);
    }
    if (!_title_timer->isActive()) _title_timer->start();
}

void TessoryV2::_update_window_title() {
    // "[*]" is where the toolkit shows the platform's modified mark.
    root->setWindowTitle(_project_name() + QString::fromUtf8("[*] \u2014 Tessory"));
    root->setWindowModified(_is_modified());
}

void TessoryV2::_mark_saved() {
    _saved_text = autosave_text(_project_to_dict());
    _update_window_title();
}

bool TessoryV2::_maybe_save_changes(const QString& doing) {
    if (!_is_modified()) return true;
    const SaveChoice choice = prompter->ask_save_changes(
        root, "Unsaved changes", QString("Save changes to %1 before %2?").arg(_project_name(), doing));
    switch (choice) {
    case SaveChoice::Save:
        return _save_document();
    case SaveChoice::DontSave:
        return true;
    case SaveChoice::Cancel:
        break;
    }
    return false;
}

bool TessoryV2::_write_project_to(const QString& path) {
    std::string error;
    if (!write_project_file(path.toStdString(), _project_to_dict(), &error)) {
        prompter->error(root, "Save failed", QString::fromStdString(error));
        return false;
    }
    _project_path = path.toStdString();
    _clear_autosave();
    _mark_saved();
    _remember_recent_project(path);
    return true;
}

bool TessoryV2::_save_document() {
    if (_project_path) return _write_project_to(QString::fromStdString(*_project_path));
    return _save_document_as();
}

bool TessoryV2::_save_document_as() {
    const QString path = prompter->save_file_name(root, "Save project", ".tsr", kProjectFilters);
    if (path.isEmpty()) return false;
    return _write_project_to(path);
}

void TessoryV2::_new_project() {
    if (!_maybe_save_changes("starting a new project")) return;
    _set_photo_zone_mode(false);
    images.clear();
    _preview_pil.clear();
    _preview_cache.clear();
    PageApply how;
    how.forget_history = true;  // the history names photos no longer in the list
    how.scale_recommendation = true;
    _apply_page(_blank_size, _blank_page, how);
    _project_path.reset();
    // What was not saved is gone on purpose: a crash now must not offer it back.
    _clear_autosave();
    _mark_saved();
}

void TessoryV2::_open_project_path(const QString& path) {
    if (!_maybe_save_changes("opening another project")) return;
    _read_project_into_window(path);
}

bool TessoryV2::_read_project_into_window(const QString& path) {
    const auto failed = [&](const std::string& reason) {
        prompter->error(root, "Load failed", QString::fromStdString(load_error_text(path.toStdString(), reason)));
    };
    std::string error;
    const std::optional<nlohmann::ordered_json> doc = read_project_file(path.toStdString(), &error);
    if (!doc) {
        failed(error);
        return false;
    }
    QStringList missing;
    try {
        missing = _apply_project_dict(*doc);
    } catch (const std::exception& e) {
        failed(e.what());
        return false;
    }
    _project_path = path.toStdString();
    // The page as it came in is the saved state, photos that did not come back included:
    // the file still names them, so nothing is lost by leaving without saving.
    _mark_saved();
    _remember_recent_project(path);
    if (!missing.isEmpty()) {
        std::vector<std::string> lines;
        for (const QString& m : missing) lines.push_back(m.toStdString());
        prompter->warning(root, "Some images not found", QString::fromStdString(missing_images_message(lines)));
    }
    return true;
}

void TessoryV2::_remember_recent_project(const QString& path) {
    const QString full = QFileInfo(path).absoluteFilePath();
    remember_recent_project(_settings, full.toStdString());
    _save_settings(_settings);
    _refresh_recent_menu();
}

void TessoryV2::_refresh_recent_menu() {
    if (!_recent_menu) return;
    _recent_menu->clear();
    const std::vector<std::string> list = recent_projects(_settings);
    for (size_t i = 0; i < list.size(); ++i) {
        const QString path = QString::fromStdString(list[i]);
        // "&1" .. "&8": a digit picks the entry from the keyboard.
        QAction* a = _recent_menu->addAction(
            QString("&%1  %2").arg(i + 1).arg(QFileInfo(path).fileName().replace("&", "&&")));
        a->setToolTip(path);
        a->setStatusTip(path);
        a->setData(path);
        connect(a, &QAction::triggered, this, [this, path] {
            if (!QFileInfo::exists(path)) {
                prompter->error(root, "Load failed",
                                QString::fromStdString(load_error_text(path.toStdString(), "is no longer there")));
                forget_recent_project(_settings, path.toStdString());
                _save_settings(_settings);
                _refresh_recent_menu();
                return;
            }
            _open_project_path(path);
        });
    }
    _recent_menu->setEnabled(!list.empty());
}

bool TessoryV2::_may_close() {
    if (_leaving_for_installer) return true;
    if (!_maybe_save_changes("closing")) return false;
    // Saved, or not to be saved: the autosave is only for a way out nobody chose.
    _clear_autosave();
    return true;
}

}  // namespace tessory
