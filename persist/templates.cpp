/*
 * Converts layout templates to and from JSON, keeps their list in a file and lays a template over
 * a page. Saving runs make_template on the page, upsert_template on the loaded list and then
 * _save_templates; applying hands one entry to apply_template, which works on a copy and returns
 * the new size and page. No state is held between calls, so a caller's list and the file agree
 * only after a load or a successful save. Text is emptied wherever layers enter or leave a
 * template, so it carries the look of the text and not the words.
 */
#include "persist/templates.h"

#include "model/layouts.h"
#include "persist/project.h"

#include <QFileInfo>
#include <QString>

#include <algorithm>

namespace tessory {

namespace {

// Must match the keys that template_to_json and template_from_json handle by name. A key listed
// here is kept out of `extra`, so one that is listed but not read into a field would be lost at
// the next save.
const char* const kKnownKeys[] = {"name",          "size",          "image_count",
                                  "layout_idx",    "divider_color", "divider_width_px",
                                  "text_layers"};

std::vector<TextLayer> blanked(std::vector<TextLayer> layers) {
    for (auto& t : layers) t.text.clear();
    return layers;
}

}  // namespace

ordered_json template_to_json(const LayoutTemplate& t) {
    ordered_json j = ordered_json::object();
    if (t.name) j["name"] = *t.name;
    if (t.size) j["size"] = *t.size;
    if (t.image_count) j["image_count"] = *t.image_count;
    if (t.layout_idx) j["layout_idx"] = *t.layout_idx;
    if (t.divider_color) j["divider_color"] = *t.divider_color;
    if (t.divider_width_px) j["divider_width_px"] = *t.divider_width_px;
    if (t.text_layers) {
        ordered_json layers = ordered_json::array();
        for (const auto& layer : blanked(*t.text_layers)) layers.push_back(text_layer_to_json(layer));
        j["text_layers"] = std::move(layers);
    }
    // Unknown keys come last and never replace a key written above, so a field wins over an entry
    // of the same name in `extra`.
    if (t.extra.is_object())
        for (auto it = t.extra.begin(); it != t.extra.end(); ++it)
            if (!j.contains(it.key())) j[it.key()] = it.value();
    return j;
}

LayoutTemplate template_from_json(const ordered_json& j) {
    LayoutTemplate t;
    t.name = json_string(json_member(j, "name"));
    t.size = json_string(json_member(j, "size"));
    t.image_count = json_int(json_member(j, "image_count"));
    t.layout_idx = json_int(json_member(j, "layout_idx"));
    t.divider_color = json_string(json_member(j, "divider_color"));
    t.divider_width_px = json_int(json_member(j, "divider_width_px"));
    // An empty array still gives a list, which is written back as an empty array; a value of
    // another type leaves the field unset and the key is then left out.
    if (const auto* layers = json_member(j, "text_layers"); layers && layers->is_array()) {
        std::vector<TextLayer> list;
        for (const auto& e : *layers) list.push_back(text_layer_from_json(e));
        t.text_layers = blanked(std::move(list));
    }
    // key() may only be asked of an object's iterator, so other JSON values are kept out of the
    // loop.
    if (j.is_object())
        for (auto it = j.begin(); it != j.end(); ++it)
            if (std::none_of(std::begin(kKnownKeys), std::end(kKnownKeys),
                             [&](const char* k) { return it.key() == k; }))
                t.extra[it.key()] = it.value();
    return t;
}

std::string template_display_name(const LayoutTemplate& t) { return t.name ? *t.name : "?"; }

std::vector<LayoutTemplate> _load_templates(const std::string& path) { return _load_templates(path, nullptr); }

std::vector<LayoutTemplate> _load_templates(const std::string& path, std::string* problem) {
    std::vector<LayoutTemplate> list;
    // Cleared before the first return, so a missing or blank file cannot leave the words of an
    // earlier call behind.
    if (problem) problem->clear();
    if (!QFileInfo::exists(QString::fromStdString(path))) return list;
    std::string text, why;
    if (!read_text_file(path, text, &why)) {
        if (problem) *problem = "could not be read: " + why;
        return list;
    }
    // A file of blanks holds no list and has lost nothing.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return list;
    auto data = parse_json_text(text, problem);
    if (!data) return list;
    if (!data->is_array()) {
        if (problem) *problem = "is not a Tessory template list";
        return list;
    }
    for (const auto& e : *data)
        if (e.is_object()) list.push_back(template_from_json(e));
    return list;
}

bool _save_templates(const std::string& path, const std::vector<LayoutTemplate>& list,
                     std::string* error) {
    ordered_json arr = ordered_json::array();
    for (const auto& t : list) arr.push_back(template_to_json(t));
    return write_text_file_safely(path, json_file_text(arr), error);
}

std::optional<LayoutTemplate> make_template(const std::string& name, const std::string& size,
                                            const PageState& page) {
    // Blanks inside the name stay: "  My page " becomes "My page".
    const std::string trimmed = QString::fromStdString(name).trimmed().toStdString();
    if (trimmed.empty()) return std::nullopt;
    LayoutTemplate t;
    t.name = trimmed;
    t.size = size;
    t.image_count = page.image_count;
    t.layout_idx = page.layout_idx;
    t.divider_color = page.divider_color;
    t.divider_width_px = page.divider_width_px;
    t.text_layers = blanked(page.text_layers);
    return t;
}

// Entries without a name match nothing and stay. A replaced template moves to the end of the list.
// tpl must not refer to an element of list, since the erasing shifts elements before tpl is
// copied.
void upsert_template(std::vector<LayoutTemplate>& list, const LayoutTemplate& tpl) {
    std::erase_if(list, [&](const LayoutTemplate& t) { return t.name && tpl.name && *t.name == *tpl.name; });
    list.push_back(tpl);
}

TemplateResult apply_template(const std::string& selected_size, const PageState& page,
                              const LayoutTemplate& tpl) {
    TemplateResult r{selected_size, page};
    if (tpl.size && is_poster_size(*tpl.size)) r.size = *tpl.size;
    PageState& p = r.page;
    // A count of 9 becomes 4 and 0 becomes 1; without one the page keeps its own.
    if (tpl.image_count) p.image_count = std::clamp(*tpl.image_count, 1, 4);
    // The valid layout indexes depend on size and count, so both must be settled before this line.
    // A template without an index gets the first layout, not the page's present one.
    p.layout_idx = clamp_layout_idx(r.size, p.image_count, tpl.layout_idx.value_or(0));
    if (tpl.divider_color) p.divider_color = *tpl.divider_color;
    if (tpl.divider_width_px) p.divider_width_px = clamp_divider_width(*tpl.divider_width_px);
    // The page's own text layers are replaced in every case; a template that has none leaves the
    // page without text.
    p.text_layers = tpl.text_layers ? blanked(*tpl.text_layers) : std::vector<TextLayer>{};

    int pw = 0, ph = 0;
    if (poster_size(r.size, pw, ph)) {
        const size_t n = layout_cells(r.size, p.image_count, p.layout_idx, p.divider_width_px, pw, ph).size();
        // Both lists get the same length. Going from four cells to two keeps the first two
        // entries; going from two to four adds two empty cells with the initial framing.
        p.cell_assignments.resize(n, std::nullopt);
        p.cell_states.resize(n, _init_cell_state());
    }
    return r;
}

}  // namespace tessory
