// Project files, the autosave file and crash recovery, and layout templates, on the
// application object.
#include "app/tessory.h"

#include <QTimer>

#include <stdexcept>

#include "persist/project.h"
#include "persist/template_dialog_ui.h"
#include "persist/templates.h"

namespace tessory {

namespace {
const QStringList kProjectFilters = {"Tessory project (*.tsr)", "All files (*.*)"};
}  // namespace

// Builds the document that the autosave writes and _apply_project_dict() reads back. It has three
// forms: a calendar with the poster state beside it, a poster with a calendar made earlier, and a
// poster alone.
nlohmann::ordered_json TessoryV2::_project_to_dict() const {
    std::vector<ImageRecord> records;
    records.reserve(images.size());
    // Thumbnails are not stored; loading makes them again from the photo files.
    for (const ImageEntry& e : images) records.push_back({e.path, e.upscaled_path, e.orig_w, e.orig_h});
    if (_mode == "calendar") {
        // In calendar mode the page on screen is the active calendar page, so it goes into the
        // calendar state.
        const CalendarState state = calendar_.state(_current_page());
        return project_to_json(size_var.get(), _current_page(), records, "calendar", &state, _poster_state);
    }
    // A calendar made earlier in the session is kept with the poster.
    if (calendar_.has_content()) {
        // In poster mode the page on screen is the poster, so the active calendar page comes from
        // _cal_pages instead. _cal_active must be a valid index there whenever the calendar has
        // content.
        const CalendarState state = calendar_.state(_cal_pages[static_cast<size_t>(_cal_active)]);
        return project_to_json(size_var.get(), _current_page(), records, "poster", &state, std::nullopt);
    }
    return project_to_json(size_var.get(), _current_page(), records, "poster", nullptr, std::nullopt);
}

// Replaces the photos, the calendar and the page with those of the document and returns the paths
// of photos that were not found. Throws when the document is rejected, so a caller has to catch,
// as the autosave recovery does.
QStringList TessoryV2::_apply_project_dict(const nlohmann::ordered_json& data) {
    // Passed to the loader to open one photo. An exception from a broken or missing file becomes
    // an error text with ok left unset, so one bad photo does not end the whole load.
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
    // Up to here nothing in the window has changed, so a rejected document leaves the open project
    // as it was.
    if (!loaded) throw std::runtime_error(error);

    std::vector<ImageEntry> entries;
    for (LoadedImage& li : loaded->images) {
        ImageEntry e;
        e.path = li.path;
        // An empty path counts as not upscaled.
        if (li.upscaled_path && !li.upscaled_path->empty()) e.upscaled_path = li.upscaled_path;
        e.orig_w = li.orig_w;
        e.orig_h = li.orig_h;
        // The pointer form of any_cast gives null instead of throwing when the payload holds no
        // QImage; the entry then goes without a thumbnail.
        if (const auto* thumb = std::any_cast<QImage>(&li.payload)) e.tk_thumb = *thumb;
        entries.push_back(std::move(e));
    }
    images = std::move(entries);
    // Previews are keyed by photo index. Left in place, photo 0 of the new list would show the
    // preview of the old photo 0.
    _preview_pil.clear();
    _preview_cache.clear();

    PageApply how;
    how.forget_history = true;  // the history named photos of the list just replaced
    how.scale_recommendation = true;
    if (loaded->calendar) {
        // Adopted before the page is applied, and also for a poster document, which can carry a
        // calendar made earlier.
        _adopt_loaded_calendar(loaded->size, *loaded->calendar);
        if (loaded->calendar->mode == "calendar") {
            how.repaint = false;  // repainted below with the strip
            _apply_page(loaded->size, CalendarBook::normalised(loaded->page), how);
            _refresh_tray();
            _update_scale_recommendation();
            _preview_cache.clear();
            _draw_canvas();
            _refresh_cal_strip();
        } else {
            _apply_page(loaded->size, loaded->page, how);
        }
    } else {
        _apply_page(loaded->size, loaded->page, how);
    }

    QStringList missing;
    for (const std::string& m : loaded->missing) missing << QString::fromStdString(m);
    return missing;
}

// The sidebar's "💾 Save project" asks for a name every time, as Save As does.
void TessoryV2::_save_project() { _save_document_as(); }

// Asks about unsaved changes before the file dialog. A refusal there or an empty path leaves the
// project open as it is.
void TessoryV2::_load_project() {
    if (!_maybe_save_changes("opening another project")) return;
    const QString path = prompter->open_file_name(root, "Load project", kProjectFilters, QString());
    if (path.isEmpty()) return;
    _read_project_into_window(path);
}

// Hands over the last written text along with the new document, so that an unchanged project need
// not be written again.
void TessoryV2::_write_autosave_now() {
    autosave_write_if_changed(AUTOSAVE_PATH, _project_to_dict(), _last_autosave_json);
}

void TessoryV2::_autosave_tick() {
    _write_autosave_now();
    // Started after the write, so the interval counts from its end and a slow write cannot overlap
    // the next tick.
    if (_autosave_timer) _autosave_timer->start(AUTOSAVE_INTERVAL_MS);
}

void TessoryV2::_clear_autosave() { clear_autosave(AUTOSAVE_PATH, _last_autosave_json); }

// Offers the work left in the autosave file. Refusing the offer, a Clear result and a document
// that fails to load all drop the file; a successful recovery keeps it.
void TessoryV2::_check_for_autosave_recovery() {
    const AutosaveRecovery rec = check_autosave(AUTOSAVE_PATH);
    if (rec.action == RecoveryAction::Nothing) return;
    if (rec.action == RecoveryAction::Clear) {
        _clear_autosave();
        return;
    }
    // A calendar's autosave brings all thirteen pages back: the question says so.
    const auto mode = rec.document.find("mode");
    // A document without a "mode" entry is called a poster in the question.
    const bool calendar = mode != rec.document.end() && *mode == "calendar";
    if (!prompter->ask_yes_no(root, "Recover unsaved work?",
                              QString("Tessory didn't close normally last time. Recover the %1 you were "
                                      "working on?")
                                  .arg(calendar ? "calendar" : "poster"))) {
        _clear_autosave();
        return;
    }
    QStringList missing;
    try {
        missing = _apply_project_dict(rec.document);
    } catch (const std::exception&) {
        // A document that failed to load would fail again at the next start, so the file is
        // cleared and the program goes on with the project it has.
        _clear_autosave();
        return;
    }
    if (!missing.isEmpty()) {
        std::vector<std::string> lines;
        for (const QString& m : missing) lines.push_back(m.toStdString());
        prompter->warning(root, "Some images not found", QString::fromStdString(missing_images_message(lines)));
    }
    // The text on disk now matches the window, so it becomes the text the next autosave compares
    // with. Reached after a successful load, even if some photos are missing.
    _last_autosave_json = rec.text;
}

// ---- Layout templates -------------------------------------------------------------------

void TessoryV2::_save_layout_as_template() {
    // No answer means the dialog was cancelled. A name from which make_template() builds nothing
    // ends the action below, also without a message.
    const std::optional<QString> answer = prompter->get_text(root, "Save Template", "Name this template:");
    if (!answer) return;
    const std::optional<LayoutTemplate> tpl =
        make_template(answer->toStdString(), size_var.get(), _current_page());
    if (!tpl) return;
    std::vector<LayoutTemplate> list = _load_templates(TEMPLATES_JSON);
    // Changes the list in memory; the file changes when _save_templates() writes the whole list.
    upsert_template(list, *tpl);
    std::string error;
    if (!_save_templates(TEMPLATES_JSON, list, &error)) {
        prompter->error(root, "Template save failed", QString::fromStdString(error));
        return;
    }
    prompter->info(root, "Template saved",
                   QString("Saved \"%1\".").arg(QString::fromStdString(*tpl->name)));
}

void TessoryV2::_load_layout_template() {
    // Each pass reads the file again and shows the dialog anew. Cancel and Load return, Delete
    // goes round once more. After the only template is deleted, the next pass finds an empty list
    // and says there are none.
    for (;;) {
        std::string problem;
        std::vector<LayoutTemplate> list = _load_templates(TEMPLATES_JSON, &problem);
        // Saying there are none would be untrue, and the next save would replace the file.
        if (list.empty() && !problem.empty()) {
            prompter->error(root, "Template load failed",
                            QString::fromStdString(load_error_text(TEMPLATES_JSON, problem)));
            return;
        }
        if (list.empty()) {
            prompter->info(root, "No templates", "You haven't saved any templates yet.");
            return;
        }
        QStringList names;
        for (const LayoutTemplate& t : list) names << QString::fromStdString(template_display_name(t));
        TemplateDialog dlg(root, names);
        dlg.exec();
        // The names were added in list order, so the row is also the index into list. Load and
        // Delete depend on it being a valid one.
        const int row = dlg.selected_row();
        switch (dlg.choice()) {
        case TemplateDialog::Choice::Cancel:
            return;
        case TemplateDialog::Choice::Load:
            // Refusing to give up unsaved changes also ends the action; the dialog does not come
            // back.
            if (_maybe_save_changes("loading a template")) _apply_template(list[row]);
            return;
        case TemplateDialog::Choice::Delete: {
            list.erase(list.begin() + row);
            std::string error;
            // If the write fails, the file still has the template, and the next pass shows it
            // again.
            if (!_save_templates(TEMPLATES_JSON, list, &error))
                prompter->error(root, "Template save failed", QString::fromStdString(error));
            break;  // reopen with what the file now holds
        }
        }
    }
}

void TessoryV2::_apply_template(const LayoutTemplate& tpl) {
    // Recorded before the page changes, so that undo brings back the page and size from before the
    // template.
    _push_undo(_last_known_size);
    const TemplateResult r = apply_template(size_var.get(), _current_page(), tpl);
    PageApply how;
    how.keep_zone_selection = true;  // the zones stay on the page
    how.fit_cells = true;
    _apply_page(r.size, r.page, how);
}

}  // namespace tessory
