// "Generate Poster" and "Preview Mockup": the checks before a job, the job on a snapshot
// of the page, the busy state of the button and the two ways a job ends.
#include "app/tessory.h"

#include <QPushButton>
#include <QStringList>

#include <algorithm>
#include <memory>

#include <optional>
#include <string>
#include <vector>

#include "mockup/add_flow_ui.h"
#include "mockup/library.h"
#include "mockup/perspective.h"
#include "mockup/preview_window.h"
#include "output/page_description.h"
#include "ui/job_ui.h"
#include "ui/run_job.h"

namespace tessory {

PageDescription TessoryV2::_page_description() const { return _page_description(_current_page(), false); }

// Turns the photo list into the source records that describe_page() gets with the page. The
// overload above passes the current page and false for calendar; the calendar hooks further down
// pass a normalised page and true.
PageDescription TessoryV2::_page_description(const PageState& page, bool calendar) const {
    // Every photo, so that indices keep their meaning; only paths and preview sizes.
    std::vector<PageImageSource> sources;
    sources.reserve(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        PageImageSource src;
        src.path = images[i].source_path();
        const auto it = _preview_pil.find(static_cast<int>(i));
        // A photo with no preview, or an empty one, still gets a record; its preview size just
        // keeps the defaults. Leaving the record out would shift the index of the photos after it.
        if (it != _preview_pil.end() && !it->second.empty()) {
            src.preview_w = it->second.width;
            src.preview_h = it->second.height;
        }
        sources.push_back(std::move(src));
    }
    return describe_page(size_var.get(), page, sources, calendar);
}

// ---- Generate Poster -----------------------------------------------------------------------

void TessoryV2::_generate() {
    // Calendar mode leaves before _generating is read, so the flag guards the poster path here.
    if (_mode == "calendar") {
        _generate_calendar();
        return;
    }
    // The flag stays true from the start of a job until its error callback or _on_generate_done()
    // resets it. A call in between returns without a message.
    if (_generating) return;
    // The index counts from 0 and the message from 1: an empty first cell gives 0 and is shown as
    // "Cell 1".
    if (const std::optional<int> empty = first_empty_cell(size_var.get(), _current_page())) {
        prompter->warning(root, "Empty cell",
                          QString("Cell %1 has no image. Fill all cells before generating.").arg(*empty + 1));
        return;
    }
    // Set before run_job(), so that whichever callback ends the job finds the busy state set and
    // resets it.
    _set_generate_state(true);
    // A copy for both lambdas: init_paths() can assign the global again, and the job must not read
    // it meanwhile.
    const std::string dir = POSTERS_DIR;
    run_job(
        this, {prompter, root, "Generate failed", [this](const QString&) { _set_generate_state(false); }},
        [page = _page_description(), size = size_var.get(), dir](const JobLink&) {
            return render_poster_file(page, dir, size);
        },
        [this, dir](const std::string& name) {
            _on_generate_done(QString::fromStdString(name), QString::fromStdString(join_path(dir, name)));
        });
}

// Changes the flag that _generate() tests and the look of the button together. Setting one without
// the other would leave a live button that does nothing, or a busy one that no job will release.
void TessoryV2::_set_generate_state(bool busy) {
    _generating = busy;
    ribbon_->set_generate_busy(busy);
}

// Ends a successful poster job. The busy state goes first, so the button is usable again before
// the user is asked about the folder.
void TessoryV2::_on_generate_done(const QString& filename, const QString& filepath) {
    (void)filepath;
    _set_generate_state(false);
    const QString posters = QString::fromStdString(POSTERS_DIR);
    offer_to_open_folder(*prompter, root, "Poster saved!", saved_file_message(filename, posters), posters);
}

// ---- Preview Mockup ------------------------------------------------------------------------

void TessoryV2::_preview_mockup() {
    // The button is disabled while a save runs; a direct call must not start a second one.
    if (_mockup_rendering) return;
    // One preview window at a time: an open one is brought to the front and keeps its hooks and
    // mockup list.
    if (_mockup_window) {
        _mockup_window->raise();
        _mockup_window->activateWindow();
        return;
    }
    const bool calendar = _mode == "calendar";
    // Calendar pages may keep cells empty: they are painted grey, as the calendar saves them.
    if (!calendar)
        if (const std::optional<int> empty = first_empty_cell(size_var.get(), _current_page())) {
            prompter->warning(root, "Empty cell",
                              QString("Cell %1 has no image. Fill all cells before previewing a mockup.").arg(*empty + 1));
            return;
        }
    int pw = 0, ph = 0;
    _page_size(pw, ph);

    // The page's pixel size decides the orientation key, and mockups with another key are left out
    // of the list.
    const std::string orientation = _orientation_key(pw, ph);
    std::vector<MockupEntry> matches;
    for (MockupEntry& e : _load_mockups(MOCKUPS_JSON))
        if (e.orientation == orientation) matches.push_back(std::move(e));
    if (matches.empty()) {
        // With no fitting mockup the user is asked to add one. Giving up ends the preview here;
        // otherwise the new entry becomes the list, so the window below gets at least one mockup.
        std::optional<MockupEntry> added = _add_mockup_flow(root, *prompter, orientation, MOCKUPS_DIR);
        if (!added) return;
        matches.push_back(std::move(*added));
    }

    // The window reaches the application through these callbacks. They capture this and read the
    // state when called, so later edits to the page show up, and the application object must still
    // exist whenever the window calls one.
    MockupPreviewHooks hooks;
    hooks.page = [this] {
        if (_mode == "calendar") return _page_description(CalendarBook::normalised(_current_page()), true);
        return _page_description();
    };
    // Hands out an image object of its own, so the window's pointer stays valid when _preview_pil
    // is cleared, as it is on loading a project. A missing or empty preview gives a null pointer.
    hooks.preview = [this](int idx) -> std::shared_ptr<const RgbImage> {
        const auto it = _preview_pil.find(idx);
        if (it == _preview_pil.end() || it->second.empty()) return nullptr;
        return std::make_shared<const RgbImage>(it->second);
    };
    hooks.size_label = [this] { return size_var.get(); };
    hooks.calendar_mode = [this] { return _mode == "calendar"; };
    hooks.calendar_pages = [this] {
        // Comes before the loop, so that _cal_pages is read after the active page has been saved.
        _cal_save_active_page();
        std::vector<MockupPageJob> pages;
        // Stops at the shorter of the two lists. Pages without a valid photo are skipped, but the
        // others keep their own index: if page 2 has none, the jobs carry 0, 1, 3 and so on.
        for (size_t i = 0; i < _cal_pages.size() && i < CALENDAR_LABELS.size(); ++i) {
            MockupPageJob job{CALENDAR_LABELS[i], static_cast<int>(i),
                              _page_description(CalendarBook::normalised(_cal_pages[i]), true)};
            if (page_has_valid_photo(job.page)) pages.push_back(std::move(job));
        }
        return pages;
    };
    hooks.empty_cell = [this] { return first_empty_cell(size_var.get(), _current_page()); };
    hooks.set_busy = [this](bool busy) { _set_mockup_state(busy); };
    hooks.saved = [this](const std::string& name) {
        _on_mockup_done(QString::fromStdString(name), QString::fromStdString(join_path(MOCKUP_PREVIEWS_DIR, name)));
    };
    hooks.pages_saved = [this](const MockupPagesResult& result) {
        const QString folder = QString::fromStdString(join_path(MOCKUP_PREVIEWS_DIR, result.folder));
        QString text = QString::fromUtf8("\u2713 %1 page(s) saved to:\n%2").arg(result.saved.size()).arg(folder);
        // Some pages may be saved while others fail. With 11 saved and 1 error the text names both
        // counts and then lists the error.
        if (!result.errors.empty()) {
            QStringList errors;
            for (const std::string& e : result.errors) errors << QString::fromStdString(e);
            text += QString::fromUtf8("\n\n\u26a0 %1 error(s):\n").arg(errors.size()) + errors.join("\n");
        }
        // The window may be closed by the time the result arrives; the main window is then the
        // parent.
        offer_to_open_folder(*prompter, _mockup_window ? static_cast<QWidget*>(_mockup_window) : root,
                             "Mockup previews saved!", text, folder);
    };
    hooks.remember_size = [this](QSize size) {
        _settings["mockup_preview_size"] = {size.width(), size.height()};
        _save_settings(_settings);
    };
    // The type is checked first because get() throws on a JSON value of another type. A missing or
    // odd setting leaves the default of the hook.
    if (const auto it = _settings.find("mockup_preview_shading"); it != _settings.end() && it->is_boolean())
        hooks.shading = it->get<bool>();
    // A string other than "jpeg" is read as png.
    if (const auto it = _settings.find("mockup_preview_format"); it != _settings.end() && it->is_string())
        hooks.format = it->get<std::string>() == "jpeg" ? MockupFormat::jpeg : MockupFormat::png;
    hooks.remember_choices = [this](bool shading, MockupFormat format) {
        _settings["mockup_preview_shading"] = shading;
        _settings["mockup_preview_format"] = format == MockupFormat::jpeg ? "jpeg" : "png";
        _save_settings(_settings);
    };
    hooks.mockups_dir = MOCKUPS_DIR;
    hooks.mockups_json = MOCKUPS_JSON;
    hooks.previews_dir = MOCKUP_PREVIEWS_DIR;

    // The hooks and the list are moved into the window, so every hook must be set before this
    // line.
    _mockup_window = new MockupPreviewWindow(root, *prompter, std::move(hooks), std::move(matches), 0);
    // Without a stored size this is a null value, which fails the is_array() test below and leaves
    // the window at its own size.
    const auto& remembered = _settings.contains("mockup_preview_size") ? _settings["mockup_preview_size"]
                                                                       : nlohmann::ordered_json();
    // Stored as width, height. The lower bounds keep the window usable: a stored 300 by 900 opens
    // as 400 by 900.
    if (remembered.is_array() && remembered.size() == 2 && remembered[0].is_number_integer() &&
        remembered[1].is_number_integer())
        _mockup_window->resize(std::max(400, remembered[0].get<int>()), std::max(320, remembered[1].get<int>()));
    _mockup_window->show();
}

// Sets the flag that _preview_mockup() tests on entry along with the look of the button. The
// window calls it through its set_busy hook.
void TessoryV2::_set_mockup_state(bool busy) {
    _mockup_rendering = busy;
    ribbon_->set_mockup_busy(busy);
}

void TessoryV2::_on_mockup_done(const QString& filename, const QString& filepath) {
    (void)filepath;
    _set_mockup_state(false);
    const QString folder = QString::fromStdString(MOCKUP_PREVIEWS_DIR);
    offer_to_open_folder(*prompter, _mockup_window ? static_cast<QWidget*>(_mockup_window) : root,
                         "Mockup preview saved!", saved_file_message(filename, folder), folder);
}

}  // namespace tessory
