// "Generate Poster": the check for empty cells, the job on a snapshot of the page, the
// busy state of the button and the two ways a job ends.
#include "app/tessory.h"

#include <QPushButton>

#include <exception>

#include "output/job_reply_ui.h"

namespace tessory {

PageDescription TessoryV2::_page_description() const { return _page_description(_current_page(), false); }

// Collects what the renderer needs into one value, so a background job works from this description
// instead of the live page.
PageDescription TessoryV2::_page_description(const PageState& page, bool calendar) const {
    PageDescription d;
    // Fills in the page's width and height, which the cell layout below depends on.
    _page_size(d.pw, d.ph);
    d.cells = layout_cells(size_var.get(), page.image_count, page.layout_idx,
                           clamp_divider_width(page.divider_width_px), d.pw, d.ph);
    d.cell_assignments = page.cell_assignments;
    d.cell_states = page.cell_states;
    d.zones = page.custom_cells;
    d.text_layers = page.text_layers;
    d.divider_color = page.divider_color;
    d.calendar = calendar;
    // Every photo, so that indices keep their meaning; only paths and preview sizes.
    d.images.reserve(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        PageImageSource src;
        src.path = images[i].source_path();
        const auto it = _preview_pil.find(static_cast<int>(i));
        // A photo with no preview, or an empty one, keeps the default preview size but still gets
        // its slot in the list.
        if (it != _preview_pil.end() && !it->second.empty()) {
            src.preview_w = it->second.width;
            src.preview_h = it->second.height;
        }
        d.images.push_back(std::move(src));
    }
    return d;
}

void TessoryV2::_generate() {
    if (_mode == "calendar") {
        _generate_calendar();
        return;
    }
    // Ignores further requests while a job is running; the flag is cleared by whichever reply ends
    // the job.
    if (_generating) return;
    const size_t n = _current_cells().size();
    for (size_t i = 0; i < n; ++i) {
        // The assignment list may be shorter than the cell list, and cells past its end count as
        // empty. The check stops at the first gap and numbers it from 1, so index 0 is reported as
        // Cell 1.
        if (i >= cell_assignments.size() || !cell_assignments[i]) {
            prompter->warning(root, "Empty cell",
                              QString("Cell %1 has no image. Fill all cells before generating.").arg(i + 1));
            return;
        }
    }
    _set_generate_state(true);
    // Taken before the job starts, so edits made during rendering do not reach this poster.
    PageDescription page = _page_description();
    const std::string size = size_var.get();
    const std::string dir = POSTERS_DIR;
    const JobReplyTarget target = job_reply_target(this);
    // Everything is captured by value and `this` is left out; the job reaches the window only
    // through the target, and each reply is handed the app.
    run_in_background([target, page = std::move(page), size, dir] {
        try {
            const std::string name = render_poster_file(page, dir, size);
            const QString filename = QString::fromStdString(name);
            const QString filepath = QString::fromStdString(join_path(dir, name));
            reply_to_ui(target, [filename, filepath](TessoryV2& app) { app._on_generate_done(filename, filepath); });
        } catch (const std::exception& e) {
            // Copied into a QString because the exception does not outlive this handler, while the
            // reply carries the text onwards.
            const QString message = QString::fromUtf8(e.what());
            reply_to_ui(target, [message](TessoryV2& app) {
                app.prompter->error(app.root, "Generate failed", message);
                app._set_generate_state(false);
            });
        } catch (...) {
            // Catches exceptions not derived from std::exception, so they too are reported and the
            // button is enabled again.
            reply_to_ui(target, [](TessoryV2& app) {
                app.prompter->error(app.root, "Generate failed", "Unknown error");
                app._set_generate_state(false);
            });
        }
    });
}

void TessoryV2::_set_generate_state(bool busy) {
    // Set before the button check, so the guard in _generate works even when there is no button.
    _generating = busy;
    if (!_generate_btn) return;
    _generate_btn->setEnabled(!busy);
    _generate_btn->setText(busy ? QString::fromUtf8("Generating\u2026") : QString("Generate Poster"));
}

void TessoryV2::_on_generate_done(const QString& filename, const QString& filepath) {
    (void)filepath;
    // Leaves the busy state before asking, so the button is not held disabled while the question
    // is open.
    _set_generate_state(false);
    const QString posters = QString::fromStdString(POSTERS_DIR);
    // Passing both values to one arg call substitutes them in a single pass, so a "%2" inside the
    // file name is not replaced.
    const QString text =
        QString::fromUtf8("\u2713 %1\n\nSaved to:\n%2\n\nOpen folder?").arg(filename, posters);
    if (prompter->ask_yes_no(root, "Poster saved!", text)) prompter->open_folder(posters);
}

}  // namespace tessory
