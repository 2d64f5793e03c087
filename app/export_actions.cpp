// "Export…" (print formats with bleed and crop marks), sizes of the user's own, and the
// canvas' trim and safe-area view: their menu entries, the button beside "Generate
// Poster", the options remembered in the settings, and the export job.
#include "app/tessory.h"

#include <QAction>
#include <QBoxLayout>
#include <QFileInfo>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/export_dialog.h"
#include "app/ribbon.h"
#include "editor/page_editor.h"
#include "output/print_export.h"
#include "ui/job_ui.h"
#include "ui/run_job.h"

namespace tessory {

namespace {

// Takes an export from the menu or the small button to the written files: the content is checked,
// the options are asked for and remembered, a file name is chosen, and a job writes the page or
// the calendar pages. The remembered options are read back defensively, so a missing or unusable
// setting leaves its default. _add_export_action has to run before _add_export_button, which adds
// nothing without the action. _exporting is held from the start of the job until its result or
// failure and keeps a second export out.
ExportOptions options_from_settings(const nlohmann::ordered_json& s) {
    ExportOptions o;
    o.bleed_mm = DEFAULT_BLEED_MM;
    if (auto it = s.find("export_format"); it != s.end() && it->is_string())
        if (auto f = export_format_from_name(it->get<std::string>()); f && *f != ExportFormat::png) o.format = *f;
    if (auto it = s.find("export_jpeg_quality"); it != s.end() && it->is_number_integer()) {
        const auto q = it->get<long long>();
        if (q >= 1 && q <= 100) o.jpeg_quality = static_cast<int>(q);
    }
    if (auto it = s.find("export_bleed_mm"); it != s.end() && it->is_number()) {
        const double b = it->get<double>();
        if (std::isfinite(b) && b >= 0 && b <= MAX_BLEED_MM) o.bleed_mm = b;
    }
    if (auto it = s.find("export_crop_marks"); it != s.end() && it->is_boolean()) o.crop_marks = it->get<bool>();
    return o;
}

// PDF leaves the switch and shares the final return, so a value outside the listed formats gets
// the PDF filter too.
QString filter_for(ExportFormat f) {
    switch (f) {
        case ExportFormat::tiff: return "TIFF image (*.tif *.tiff)";
        case ExportFormat::jpeg: return "JPEG image (*.jpg *.jpeg)";
        case ExportFormat::png: return "PNG image (*.png)";
        case ExportFormat::pdf: break;
    }
    return "PDF document (*.pdf)";
}

}  // namespace

// The action is kept because the button's menu shows this same object, so its text and enabled
// state stay alike in both places.
QAction* TessoryV2::_add_export_action(QMenu* file) {
    _export_action = file->addAction(QString::fromUtf8("&Export\u2026"), this, [this] { _export_page(); });
    return _export_action;
}

QAction* TessoryV2::_add_trim_view_action(QMenu* view) {
    _trim_view_action = view->addAction("Show &Trim and Safe Area");
    _trim_view_action->setCheckable(true);
    // toggled fires however the check mark changes, by the user or from code, so the canvas
    // follows in both cases.
    connect(_trim_view_action, &QAction::toggled, this, [this](bool on) {
        editor_->set_show_trim(on);
        _draw_canvas();
    });
    return _trim_view_action;
}

void TessoryV2::_add_export_button() {
    // The small menu button at the left of "Generate Poster".
    QPushButton* generate = ribbon_->widgets().generate_btn;
    QWidget* column = generate ? generate->parentWidget() : nullptr;
    auto* col = column ? qobject_cast<QBoxLayout*>(column->layout()) : nullptr;
    // The place is read while the button is still in the column. It is -1 when there is no button,
    // no box layout or the button sits elsewhere, and then nothing is rearranged.
    const int at = col ? col->indexOf(generate) : -1;
    if (at >= 0 && _export_action && !_export_menu_btn) {
        // In the column's own layout, so it floats and docks into the ribbon with it.
        _export_menu_btn = new QToolButton(column);
        _export_menu_btn->setText(QString::fromUtf8("\u25be"));
        _export_menu_btn->setToolTip(QString::fromUtf8("Export\u2026"));
        _export_menu_btn->setPopupMode(QToolButton::InstantPopup);
        _export_menu_btn->setStyleSheet(
            "QToolButton { background: #2ECC71; color: white; border: none; padding: 0 6px; }"
            "QToolButton::menu-indicator { image: none; }");
        auto* menu = new QMenu(_export_menu_btn);
        menu->addAction(_export_action);
        _export_menu_btn->setMenu(menu);
        _export_menu_btn->setFixedWidth(22);
        _export_menu_btn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        // Taking the button out of the layout does not delete it. It goes into a row with the menu
        // button, and the row takes the old index, so the rest of the column keeps its order.
        col->removeWidget(generate);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        row->addWidget(_export_menu_btn);
        row->addWidget(generate);
        col->insertLayout(at, row);
    }
}

void TessoryV2::_choose_custom_size() {
    const std::string before = size_var.get();
    // The list goes back to the size in use until a new one is taken.
    ribbon_->show_size(QString::fromStdString(before));
    const std::optional<QString> text =
        prompter->get_text(root, "Custom size",
                           QString::fromUtf8("Width \u00d7 height, in mm or in (10\u20131200 mm a side), for "
                                             "example 300 \u00d7 400 mm or 8.5 \u00d7 11 in:"));
    if (!text || text->trimmed().isEmpty()) return;
    std::string why;
    const std::optional<std::string> label = parse_custom_size(text->toStdString(), &why);
    if (!label) {
        prompter->error(root, "Custom size", QString::fromStdString(why));
        return;
    }
    // An entry that comes out as the size in use changes nothing, so the size handler is not run.
    if (*label == before) return;
    size_var.set(*label);  // the list takes the new entry and shows it
    _on_size_changed();
}

ExportOptions TessoryV2::_export_options() const { return options_from_settings(_settings); }

// Writes the same four keys that options_from_settings reads; a key renamed on one side only would
// silently bring back its default.
void TessoryV2::_remember_export_options(const ExportOptions& o) {
    _settings["export_format"] = export_format_name(o.format);
    _settings["export_jpeg_quality"] = o.jpeg_quality;
    _settings["export_bleed_mm"] = o.bleed_mm;
    _settings["export_crop_marks"] = o.crop_marks;
    _save_settings(_settings);
}

void TessoryV2::_export_page() {
    // Neither an export nor a generation may be running, so the two jobs do not overlap from here.
    if (_exporting || _generating) return;
    const bool calendar = _mode == "calendar";
    std::vector<CalendarPageJob> jobs;
    if (calendar) {
        _cal_save_active_page();
        // The pages as "Generate Calendar" writes them, date grids included.
        jobs = _calendar_jobs();
        // A calendar needs just one photo on any page, whereas a poster below must have every cell
        // filled.
        if (std::none_of(jobs.begin(), jobs.end(), [](const CalendarPageJob& j) { return j.has_photo; })) {
            prompter->warning(root, "Empty calendar",
                              "No calendar page holds a photo yet. Drop photos onto its pages first.");
            return;
        }
    } else if (const std::optional<int> empty = first_empty_cell(size_var.get(), _current_page())) {
        // The cell index counts from zero and the message from one, so an empty first cell, index
        // 0, is reported as cell 1.
        prompter->warning(root, "Empty cell",
                          QString("Cell %1 has no image. Fill all cells before exporting.").arg(*empty + 1));
        return;
    }
    const std::optional<ExportOptions> chosen = ask_export_options(root, _export_options());
    if (!chosen) return;
    if (const std::string why = export_options_error(*chosen); !why.empty()) {
        prompter->error(root, "Export failed", QString::fromStdString(why));
        return;
    }
    // Remembered before the file name is asked for, so the options stay even if that dialog is
    // cancelled.
    _remember_export_options(*chosen);
    // The dot is dropped, ".pdf" becoming "pdf", and is put back when the extension is appended.
    // With PDF chosen, "poster" ends as "poster.pdf" and "poster.png" as "poster.png.pdf".
    const QString ext = QString::fromStdString(export_extension(chosen->format)).mid(1);
    QString path = prompter->save_file_name(root, QString::fromUtf8("Export\u2026"), ext, {filter_for(chosen->format)});
    if (path.isEmpty()) return;
    // The file gets the chosen format's extension unless it already has one of its own.
    if (export_format_for_path(path.toStdString()) != chosen->format) path += "." + ext;

    PageDescription page;
    // Described before the job starts, so edits made to the composition while it runs do not reach
    // the file.
    if (!calendar) page = _page_description();
    _exporting = true;
    struct Result {
        std::vector<std::string> written, errors;
    };
    // The work function captures its inputs by value, the size included, and not this, so it does
    // not read the window's state while writing.
    run_job(
        this, {prompter, root, "Export failed", [this](const QString&) { _exporting = false; }},
        [jobs = std::move(jobs), page = std::move(page), size = size_var.get(), out = path.toStdString(),
         options = *chosen, calendar](const JobLink&) {
            Result r;
            if (calendar) {
                // Page errors are collected beside the files that were written, so a calendar that
                // fails in part still reports what was saved.
                r.written = export_calendar_files(jobs, size, out, options, &r.errors);
            } else {
                export_page_file(page, size, out, options);
                r.written.push_back(QFileInfo(QString::fromStdString(out)).fileName().toStdString());
            }
            return r;
        },
        [this, folder = QFileInfo(path).absolutePath()](const Result& r) {
            _exporting = false;
            // A single file is named in the message. Any other number, zero included, is given as
            // a count with the folder.
            QString text = r.written.size() == 1
                               ? saved_file_message(QString::fromStdString(r.written.front()), folder)
                               : QString::fromUtf8("\u2713 %1 file(s) saved to:\n%2").arg(r.written.size()).arg(folder);
            if (!r.errors.empty()) {
                QStringList errors;
                for (const auto& e : r.errors) errors << QString::fromStdString(e);
                text += QString::fromUtf8("\n\n\u26a0 %1 error(s):\n").arg(errors.size()) + errors.join("\n");
            }
            offer_to_open_folder(*prompter, root, "Export saved!", text, folder);
        });
}

}  // namespace tessory
