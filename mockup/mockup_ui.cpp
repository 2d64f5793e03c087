// "Preview Mockup": choosing the frame photograph by the poster's orientation, the
// render on a snapshot of the page, the busy state of the button and the two ways a
// render ends.
#include "app/tessory.h"

#include <QPushButton>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "mockup/add_flow_ui.h"
#include "mockup/chooser_ui.h"
#include "mockup/library.h"
#include "mockup/perspective.h"
#include "output/job_reply_ui.h"

namespace tessory {

// Checks the page, settles on one library entry, then hands the render to a background job whose
// result returns through reply_to_ui. Each early return comes before the busy state is set, so a
// refused or cancelled preview leaves the button as it was.
void TessoryV2::_preview_mockup() {
    if (_mode == "calendar") {
        prompter->info(root, "Preview Mockup", "Mockup preview isn't available in calendar mode yet.");
        return;
    }
    // The button is disabled while busy; a direct call must not start a second render.
    if (_mockup_rendering) return;

    int pw = 0, ph = 0;
    _page_size(pw, ph);
    const size_t n = _current_cells(pw, ph).size();
    for (size_t i = 0; i < n; ++i) {
        // cell_assignments may be shorter than the page's cell list; a cell past its end counts as
        // empty.
        if (i >= cell_assignments.size() || !cell_assignments[i]) {
            prompter->warning(root, "Empty cell",
                              QString("Cell %1 has no image. Fill all cells before previewing a mockup.").arg(i + 1));
            return;
        }
    }

    const std::string orientation = _orientation_key(pw, ph);
    std::vector<MockupEntry> matches;
    for (MockupEntry& e : _load_mockups(MOCKUPS_JSON))
        if (e.orientation == orientation) matches.push_back(std::move(e));

    std::optional<MockupEntry> entry;
    // A single match is used without asking, none goes straight to the add flow, and two or more
    // open the dialog, which can also lead to the add flow.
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
    if (!entry) return;

    // From here on, both endings of the job have to clear this state, or the guard above would
    // refuse later previews.
    _set_mockup_state(true);
    // Everything the job needs is copied into locals first, so the render works on this snapshot
    // and not on members that the window may change meanwhile.
    PageDescription page = _page_description();
    const std::string size = size_var.get();
    const std::string mockups_dir = MOCKUPS_DIR;
    const std::string previews_dir = MOCKUP_PREVIEWS_DIR;
    const JobReplyTarget target = job_reply_target(this);
    run_in_background([target, page = std::move(page), entry = std::move(*entry), size, mockups_dir,
                       previews_dir] {
        // Holding target by reference is fine because fail is only called inside the job; the
        // reply outlives that call, so it takes its own copy of the message.
        auto fail = [&target](const QString& message) {
            reply_to_ui(target, [message](TessoryV2& app) {
                app.prompter->error(app.root, "Mockup preview failed", message);
                app._set_mockup_state(false);
            });
        };
        try {
            // Passes the decoded callback on to the poster's composition; render_mockup starts
            // decoding the frame photograph when it is called.
            const auto poster = [&page](const auto& decoded) { return _compose_poster_image(page, decoded); };
            const std::string name = render_mockup_file(poster, entry, mockups_dir, previews_dir, size);
            const QString filename = QString::fromStdString(name);
            const QString filepath = QString::fromStdString(join_path(previews_dir, name));
            reply_to_ui(target, [filename, filepath](TessoryV2& app) { app._on_mockup_done(filename, filepath); });
        } catch (const std::exception& e) {
            fail(QString::fromUtf8(e.what()));
        } catch (...) {
            // Catching everything else as well means that an exception of an unexpected type still
            // sends a reply that ends the busy state.
            fail("Unknown error");
        }
    });
}

void TessoryV2::_set_mockup_state(bool busy) {
    // The flag is set even when there is no button, since _preview_mockup relies on it to refuse a
    // second render.
    _mockup_rendering = busy;
    if (!_mockup_btn) return;
    _mockup_btn->setEnabled(!busy);
    _mockup_btn->setText(busy ? QString::fromUtf8("Rendering\u2026") : QString("Preview Mockup"));
}

void TessoryV2::_on_mockup_done(const QString& filename, const QString& filepath) {
    (void)filepath;
    // Cleared before the question is asked, so the button is usable again whatever the answer.
    _set_mockup_state(false);
    const QString folder = QString::fromStdString(MOCKUP_PREVIEWS_DIR);
    // The two-argument arg fills both places in one pass, so a "%2" inside the file name would not
    // be replaced by the folder.
    const QString text = QString::fromUtf8("\u2713 %1\n\nSaved to:\n%2\n\nOpen folder?").arg(filename, folder);
    if (prompter->ask_yes_no(root, "Mockup preview saved!", text)) prompter->open_folder(folder);
}

}  // namespace tessory
