// Project files, the autosave file and crash recovery on the application object.
#include "app/tessory.h"

#include <QTimer>

#include <stdexcept>

#include "persist/project.h"

namespace tessory {

namespace {
const QStringList kProjectFilters = {"Tessory project (*.tsr)", "All files (*.*)"};
}  // namespace

// Snapshots the application into a document without changing it. The braces fill ImageRecord by
// position, so their order must follow the struct's fields; swapping the two sizes would still
// compile.
nlohmann::ordered_json TessoryV2::_project_to_dict() const {
    std::vector<ImageRecord> records;
    records.reserve(images.size());
    for (const ImageEntry& e : images) records.push_back({e.path, e.upscaled_path, e.orig_w, e.orig_h});
    return project_to_json(size_var.get(), _current_page(), records);
}

// Replaces the open project with the document. A refused document throws before a member is
// touched, so the current project survives; photos that failed to load come back as the returned
// list rather than as an error.
QStringList TessoryV2::_apply_project_dict(const nlohmann::ordered_json& data) {
    // A photo that fails verification leaves ok false, and the loader lists it by name with this
    // error text.
    const ImageDecoder decoder = [](const std::string& file) {
        ImageProbeResult r;
        try {
            const VerifiedPhoto photo = verify_and_thumbnail(file);
            r.width = photo.width;
            r.height = photo.height;
            r.payload = to_qimage(photo.thumbnail);
            r.ok = true;
        } catch (const std::exception& e) {
            r.error = e.what();
        }
        return r;
    };
    std::string error;
    std::optional<LoadedProject> loaded = load_project_document(data, decoder, &error);
    if (!loaded) throw std::runtime_error(error);

    std::vector<ImageEntry> entries;
    for (LoadedImage& li : loaded->images) {
        ImageEntry e;
        e.path = li.path;
        if (li.upscaled_path && !li.upscaled_path->empty()) e.upscaled_path = li.upscaled_path;
        e.orig_w = li.orig_w;
        e.orig_h = li.orig_h;
        // any_cast on a pointer gives null unless the payload holds exactly a QImage; the entry
        // then keeps its default thumbnail instead of throwing.
        if (const auto* thumb = std::any_cast<QImage>(&li.payload)) e.tk_thumb = *thumb;
        entries.push_back(std::move(e));
    }
    images = std::move(entries);
    _preview_pil.clear();
    _preview_cache.clear();

    // Read before size_var is overwritten, for the comparison that decides whether the calendar
    // thumbnails are redrawn.
    const std::string size_before = size_var.get();
    size_var.set(loaded->size);
    _last_known_size = loaded->size;
    _set_current_page(loaded->page);
    count_var.set(image_count);
    // The selections referred to layers and zones of the page just replaced.
    _sel_layer.reset();
    _sel_custom_cell.reset();
    // The history named photos of the list just replaced.
    _undo_stack.clear();
    _redo_stack.clear();
    _update_undo_redo_buttons();

    // The refreshes wait until photos, size, page and selection are in place, so none of them
    // shows a mix of two projects.
    _sync_text_ui_from_layer();
    _sync_divider_controls();
    _refresh_layouts();
    _refresh_tray();
    _update_scale_recommendation();
    _draw_canvas();
    // The calendar has one size: the other pages' thumbnails take the new shape too.
    if (_mode == "calendar" && size_var.get() != size_before)
        for (int i = 0; i < 13; ++i) _update_cal_strip_thumb(i);

    QStringList missing;
    for (const std::string& m : loaded->missing) missing << QString::fromStdString(m);
    return missing;
}

void TessoryV2::_save_project() {
    const QString path = prompter->save_file_name(root, "Save project", ".tsr", kProjectFilters);
    if (path.isEmpty()) return;
    std::string error;
    if (!write_project_file(path.toStdString(), _project_to_dict(), &error)) {
        prompter->error(root, "Save failed", QString::fromStdString(error));
        return;
    }
    // Reached only after a successful write, so a failed save leaves the autosave file in place.
    _clear_autosave();
}

void TessoryV2::_load_project() {
    const QString path = prompter->open_file_name(root, "Load project", kProjectFilters, QString());
    if (path.isEmpty()) return;
    std::string error;
    const std::optional<nlohmann::ordered_json> doc = read_project_file(path.toStdString(), &error);
    if (!doc) {
        prompter->error(root, "Load failed", QString::fromStdString(error));
        return;
    }
    QStringList missing;
    try {
        missing = _apply_project_dict(*doc);
    } catch (const std::exception& e) {
        prompter->error(root, "Load failed", QString::fromUtf8(e.what()));
        return;
    }
    if (!missing.isEmpty()) {
        std::vector<std::string> lines;
        for (const QString& m : missing) lines.push_back(m.toStdString());
        prompter->warning(root, "Some images not found", QString::fromStdString(missing_images_message(lines)));
    }
}

void TessoryV2::_write_autosave_now() {
    // The result is ignored: after a failed write _last_autosave_json is unchanged and the next
    // tick tries again.
    autosave_write_if_changed(AUTOSAVE_PATH, _project_to_dict(), _last_autosave_json);
}

void TessoryV2::_autosave_tick() {
    _write_autosave_now();
    // Restarting the timer after the write counts the interval from the end of this tick.
    if (_autosave_timer) _autosave_timer->start(AUTOSAVE_INTERVAL_MS);
}

void TessoryV2::_clear_autosave() { clear_autosave(AUTOSAVE_PATH, _last_autosave_json); }

void TessoryV2::_check_for_autosave_recovery() {
    const AutosaveRecovery rec = check_autosave(AUTOSAVE_PATH);
    if (rec.action == RecoveryAction::Nothing) return;
    if (rec.action == RecoveryAction::Clear) {
        _clear_autosave();
        return;
    }
    if (!prompter->ask_yes_no(root, "Recover unsaved work?",
                              "Tessory didn't close normally last time. Recover the poster you were "
                              "working on?")) {
        _clear_autosave();
        return;
    }
    QStringList missing;
    try {
        missing = _apply_project_dict(rec.document);
    } catch (const std::exception&) {
        // Deleting the file here keeps a document that cannot be applied from being offered at the
        // next start.
        _clear_autosave();
        return;
    }
    if (!missing.isEmpty()) {
        std::vector<std::string> lines;
        for (const QString& m : missing) lines.push_back(m.toStdString());
        prompter->warning(root, "Some images not found", QString::fromStdString(missing_images_message(lines)));
    }
    // Stands for the file still on disk, so the next tick writes only if the project now
    // serialises differently, for example because a missing photo was dropped.
    _last_autosave_json = rec.text;
}

}  // namespace tessory
