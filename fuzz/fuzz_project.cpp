// Project documents and the autosave file: any bytes go through the parser, the
// document check and the load the application runs, with every photo absent.
#include "fuzz_common.h"

#include "model/layouts.h"
#include "persist/json_io.h"
#include "persist/project.h"

#include <cmath>

using namespace tessory;

namespace {

// Reports an error for every path, so the result never depends on the files of the machine and the
// loaded image list has to stay empty.
ImageProbeResult report_missing(const std::string&) {
    ImageProbeResult r;
    r.error = "No such file or directory";
    return r;
}

// Holds a loaded page to its ranges whatever the document said: zoom from 1 to 4, divider from 0
// to 120, finite zone fractions, and assignments that are empty or not negative.
void check_page(const PageState& p) {
    for (const CellState& s : p.cell_states) FUZZ_CHECK(std::isfinite(s.zoom) && s.zoom >= 1.0 && s.zoom <= 4.0);
    for (const PhotoZone& z : p.custom_cells) {
        FUZZ_CHECK(std::isfinite(z.state.zoom) && z.state.zoom >= 1.0 && z.state.zoom <= 4.0);
        for (double v : z.rect_frac) FUZZ_CHECK(std::isfinite(v));
    }
    for (const ImageRef& r : p.cell_assignments) FUZZ_CHECK(!r || *r >= 0);
    FUZZ_CHECK(p.divider_width_px >= 0 && p.divider_width_px <= 120);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built with an explicit length, so zero bytes inside the input are kept.
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<ordered_json> doc = parse_json_text(text, &error);
    if (!doc) {
        // A refused text must come with a message.
        FUZZ_CHECK(!error.empty());
    } else {
        (void)_project_is_meaningful(*doc);
        std::optional<LoadedProject> loaded = load_project_document(*doc, report_missing, &error);
        // The loader and the separate document check must agree: a document loads exactly when the
        // check finds no problem.
        FUZZ_CHECK(loaded.has_value() == !project_document_problem(*doc).has_value());
        if (loaded) {
            FUZZ_CHECK(loaded->images.empty());
            FUZZ_CHECK(is_poster_size(loaded->size));
            check_page(loaded->page);
            (void)missing_images_message(loaded->missing);
            // What the program writes back reads as the same page.
            const ordered_json again = project_to_json(loaded->size, loaded->page, {});
            std::optional<LoadedProject> reloaded = load_project_document(again, report_missing, &error);
            FUZZ_CHECK(reloaded.has_value());
            FUZZ_CHECK(reloaded->size == loaded->size);
            FUZZ_CHECK(reloaded->page == loaded->page);
            // Compares the written text as well as the pages, so a second write after the round
            // trip must match the first.
            FUZZ_CHECK(autosave_text(again) == autosave_text(project_to_json(reloaded->size, reloaded->page, {})));
        }
    }
    // The same bytes as the autosave file found at start-up.
    const std::string path = fuzz::write_input("autosave.json", data, size);
    const AutosaveRecovery rec = check_autosave(path);
    // An offer to recover must carry a document that is worth restoring and that loads, or the
    // user would accept it and get an error.
    if (rec.action == RecoveryAction::Ask) {
        FUZZ_CHECK(_project_is_meaningful(rec.document));
        FUZZ_CHECK(load_project_document(rec.document, report_missing, &error).has_value());
    }
    return 0;
}
