// Layout templates on the application object.
#include "app/tessory.h"

#include "persist/template_dialog_ui.h"
#include "persist/templates.h"

namespace tessory {

// Takes the page as it is now, not a stored copy. A cancelled prompt and a name of blanks both end
// without a message and without touching the file.
void TessoryV2::_save_layout_as_template() {
    const std::optional<QString> answer = prompter->get_text(root, "Save Template", "Name this template:");
    if (!answer) return;
    const std::optional<LayoutTemplate> tpl =
        make_template(answer->toStdString(), size_var.get(), _current_page());
    if (!tpl) return;
    std::vector<LayoutTemplate> list = _load_templates(TEMPLATES_JSON);
    // An existing template of the same name is replaced without asking.
    upsert_template(list, *tpl);
    std::string error;
    if (!_save_templates(TEMPLATES_JSON, list, &error)) {
        prompter->error(root, "Template save failed", QString::fromStdString(error));
        return;
    }
    prompter->info(root, "Template saved",
                   QString("Saved \"%1\".").arg(QString::fromStdString(*tpl->name)));
}

// Each turn of the loop reads the file again and opens a new dialog, until the user cancels, loads
// a template or no template is left. Deleting the last one therefore ends with the "No templates"
// message.
void TessoryV2::_load_layout_template() {
    for (;;) {
        std::vector<LayoutTemplate> list = _load_templates(TEMPLATES_JSON);
        if (list.empty()) {
            prompter->info(root, "No templates", "You haven't saved any templates yet.");
            return;
        }
        QStringList names;
        // One line per entry in list order, nameless ones included, so that the dialog's row can
        // serve as the index into list below.
        for (const LayoutTemplate& t : list) names << QString::fromStdString(template_display_name(t));
        TemplateDialog dlg(root, names);
        dlg.exec();
        const int row = dlg.selected_row();
        switch (dlg.choice()) {
        case TemplateDialog::Choice::Cancel:
            return;
        case TemplateDialog::Choice::Load:
            _apply_template(list[row]);
            return;
        case TemplateDialog::Choice::Delete: {
            // Only the copy in memory changes here; the file follows with the save, and if that
            // fails the next turn shows what the file holds.
            list.erase(list.begin() + row);
            std::string error;
            if (!_save_templates(TEMPLATES_JSON, list, &error))
                prompter->error(root, "Template save failed", QString::fromStdString(error));
            break;  // reopen with what the file now holds
        }
        }
    }
}

void TessoryV2::_apply_template(const LayoutTemplate& tpl) {
    // Has to come before any change, while _last_known_size still holds the size from before the
    // template.
    _push_undo(_last_known_size);
    const std::string size_before = size_var.get();
    const TemplateResult r = apply_template(size_var.get(), _current_page(), tpl);
    size_var.set(r.size);
    _last_known_size = r.size;
    _set_current_page(r.page);
    count_var.set(image_count);
    // The selection referred to the text layers just replaced, so it is dropped before the text
    // controls are synced.
    _sel_layer.reset();
    _sync_divider_controls();
    _sync_text_ui_from_layer();
    _refresh_layouts();
    _refresh_cell_assignments();
    _refresh_tray();
    // Emptied before drawing, so that no preview of the former page can be shown.
    _preview_cache.clear();
    _draw_canvas();
    // The calendar has one size: the other pages' thumbnails take the new shape too.
    if (_mode == "calendar" && size_var.get() != size_before)
        for (int i = 0; i < 13; ++i) _update_cal_strip_thumb(i);
}

}  // namespace tessory
