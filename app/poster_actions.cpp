// "Generate Poster" and "Preview Mockup": the checks before a job, the job on a snapshot
// of the page, the busy state of the button and the two ways a job ends.
#include "app/tessory.h"

#include <QPushButton>

#include <optional>
#include <string>
#include <vector>

#include "mockup/add_flow_ui.h"
#include "mockup/chooser_ui.h"
#include "mockup/library.h"
#include "mockup/perspective.h"
#include "output/page_description.h"
#include "ui/job_ui.h"
#include "ui/run_job.h"

namespace tessory {

PageDescription TessoryV2::_page_description() const { return _page_description(_current_page(), false); }

// Turns a page into a description a job can keep by itself, without reaching back into the live
// composition. Serves the live page and stored calendar pages alike; the size comes from size_var
// in both cases.
PageDescription TessoryV2::_page_description(const PageState& page, bool calendar) const {
    // Every photo, so that indices keep their meaning; only paths and preview sizes.
    std::vector<PageImageSource> sources;
    sources.reserve(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        PageImageSource src;
        src.path = images[i].source_path();
        // Previews are keyed by photo index, and a photo may have none yet; its preview size then
        // stays at the default.
        const auto it = _preview_pil.find(static_cast<int>(i));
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
    // The calendar branch comes before the checks below, so an empty cell, which stops a poster,
    // does not stop a calendar here.
    if (_mode == "calendar") {
        _generate_calendar();
        return;
    }
    if (_generating) return;
    // The test is on the optional, not on the number, so an empty cell 0 is caught too. Indices
    // count from 0 and the message from 1: index 0 is reported as Cell 1.
    if (const std::optional<int> empty = first_empty_cell(size_var.get(), _current_page())) {
        prompter->warning(root, "Empty cell",
                          QString("Cell %1 has no image. Fill all cells before generating.").arg(*empty + 1));
        return;
    }
    _set_generate_state(true);
    // Copied once, so that the job writes to the same folder from which the finished path is
    // built.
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

// Poster and calendar jobs share this flag, so neither can start while the other runs. Each way a
// job can end has to clear it, or the button stays busy.
void TessoryV2::_set_generate_state(bool busy) {
    _generating = busy;
    ribbon_->set_generate_busy(busy);
}

void TessoryV2::_on_generate_done(const QString& filename, const QString& filepath) {
    (void)filepath;
    _set_generate_state(false);
    const QString posters = QString::fromStdString(POSTERS_DIR);
    offer_to_open_folder(*prompter, root, "Poster saved!", saved_file_message(filename, posters), posters);
}

// ---- Preview Mockup ------------------------------------------------------------------------

void TessoryV2::_preview_mockup() {
    if (_mode == "calendar") {
        prompter->info(root, "Preview Mockup", "Mockup preview isn't available in calendar mode yet.");
        return;
    }
    // The button is disabled while busy; a direct call must not start a second render.
    if (_mockup_rendering) return;

    if (const std::optional<int> empty = first_empty_cell(size_var.get(), _current_page())) {
        prompter->warning(root, "Empty cell",
                          QString("Cell %1 has no image. Fill all cells before previewing a mockup.").arg(*empty + 1));
        return;
    }
    int pw = 0, ph = 0;
    _page_size(pw, ph);

    // Only frames with the page's orientation are offered, and a newly added one is given the same
    // orientation.
    const std::string orientation = _orientation_key(pw, ph);
    std::vector<MockupEntry> matches;
    for (MockupEntry& e : _load_mockups(MOCKUPS_JSON))
        if (e.orientation == orientation) matches.push_back(std::move(e));

    std::optional<MockupEntry> entry;
    // A single match is used without asking. With none, the add flow starts directly; with
    // several, the user picks one or chooses to add another.
    if (matches.size() == 1) {
        entry = matches.front();
    } else {
        bool add = matches.empty();
        if (!add) {
            const std::optional<MockupChoice> choice = _choose_mockup_dialog(root, matches);
            if (!choice) return;
            add = choice->add;
            if (!add) entry = choice->entry;
        }
        if (add) entry = _add_mockup_flow(root, *prompter, orientation, MOCKUPS_DIR);
    }
    // Still empty when the add flow gave no entry; the preview ends quietly.
    if (!entry) return;

    // Set after the dialogs, so that backing out of one leaves no busy state to clear.
    _set_mockup_state(true);
    const std::string previews_dir = MOCKUP_PREVIEWS_DIR;
    run_job(
        this, {prompter, root, "Mockup preview failed", [this](const QString&) { _set_mockup_state(false); }},
        [page = _page_description(), entry = std::move(*entry), size = size_var.get(), mockups_dir = MOCKUPS_DIR,
         previews_dir](const JobLink&) {
            // The poster is handed over as a function that composes it from decoded photos. It
            // refers to the job's own copy of the page, which outlives the call below.
            const auto poster = [&page](const auto& decoded) { return _compose_poster_image(page, decoded); };
            return render_mockup_file(poster, entry, mockups_dir, previews_dir, size);
        },
        [this, previews_dir](const std::string& name) {
            _on_mockup_done(QString::fromStdString(name), QString::fromStdString(join_path(previews_dir, name)));
        });
}

// Separate from the flag for generating, so a mockup preview and a poster job do not block each
// other.
void TessoryV2::_set_mockup_state(bool busy) {
    _mockup_rendering = busy;
    ribbon_->set_mockup_busy(busy);
}

void TessoryV2::_on_mockup_done(const QString& filename, const QString& filepath) {
    (void)filepath;
    _set_mockup_state(false);
    const QString folder = QString::fromStdString(MOCKUP_PREVIEWS_DIR);
    offer_to_open_folder(*prompter, root, "Mockup preview saved!", saved_file_message(filename, folder), folder);
}

}  // namespace tessory
