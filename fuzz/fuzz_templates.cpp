// templates.json: the list as read, and each entry applied to a page with photos.
#include "fuzz_common.h"

#include "model/layouts.h"
#include "persist/templates.h"

using namespace tessory;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::write_input("templates.json", data, size);
    const std::vector<LayoutTemplate> list = _load_templates(path);

    // Two photos, one with a changed cell state, a text layer and a zone give the template
    // something to keep or lose.
    PageState page;
    page.image_count = 2;
    page.layout_idx = 1;
    page.cell_assignments = {0, 1};
    page.cell_states = {CellState{2.0, 0.1, -0.2, "fit"}, CellState{}};
    page.text_layers = {_init_text_layer("Hello")};
    page.custom_cells = {PhotoZone{{0.1, 0.1, 0.4, 0.4}, 0, CellState{}}};

    for (const LayoutTemplate& tpl : list) {
        (void)template_display_name(tpl);
        for (const char* selected : {"Portrait A4", "Square"}) {
            // The checks below use r.size, the size the template settled on, not the selected one
            // passed in.
            const TemplateResult r = apply_template(selected, page, tpl);
            const PageState& p = r.page;
            FUZZ_CHECK(is_poster_size(r.size));
            FUZZ_CHECK(p.image_count >= 1 && p.image_count <= 4);
            // Clamping a second time must change nothing, which shows that the index already suits
            // this size and image count.
            FUZZ_CHECK(p.layout_idx == clamp_layout_idx(r.size, p.image_count, p.layout_idx));
            int pw = 0, ph = 0;
            poster_size(r.size, pw, ph);
            // The cell count is worked out again from the result's own size, layout and divider.
            // Both per-cell lists must match it, although the page started with two of each.
            const size_t cells = layout_cells(r.size, p.image_count, p.layout_idx, p.divider_width_px, pw, ph).size();
            FUZZ_CHECK(p.cell_assignments.size() == cells);
            FUZZ_CHECK(p.cell_states.size() == cells);
            FUZZ_CHECK(p.divider_width_px >= 0 && p.divider_width_px <= 120);
            // The page only refers to photos 0 and 1, so any other index would have been made up
            // along the way.
            for (const ImageRef& ref : p.cell_assignments) FUZZ_CHECK(!ref || (*ref >= 0 && *ref <= 1));
            // Templates rearrange the grid and must leave the free zones as they were.
            FUZZ_CHECK(p.custom_cells == page.custom_cells);
        }
        // Written back and read again, the entry is the same.
        const LayoutTemplate back = template_from_json(template_to_json(tpl));
        FUZZ_CHECK(back.name == tpl.name && back.size == tpl.size && back.image_count == tpl.image_count &&
                   back.layout_idx == tpl.layout_idx && back.divider_width_px == tpl.divider_width_px);
    }
    return 0;
}
