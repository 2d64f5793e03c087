// Layout templates: named page styles kept in one file shared by all projects.
#pragma once

#include "model/records.h"
#include "persist/json_io.h"

#include <optional>
#include <string>
#include <vector>

namespace tessory {

// One entry of the template file. A key that is absent (or of the wrong type in a
// hand-edited file) is nullopt, which applying treats as the documented fallback.
// Keys the program does not know are carried along in `extra`.
struct LayoutTemplate {
    std::optional<std::string> name;
    std::optional<std::string> size;
    std::optional<int> image_count;
    std::optional<int> layout_idx;
    std::optional<std::string> divider_color;
    std::optional<int> divider_width_px;
    std::optional<std::vector<TextLayer>> text_layers;
    ordered_json extra = ordered_json::object();
    bool operator==(const LayoutTemplate&) const = default;
};

// Keys in file order; text layers are written with empty text.
ordered_json template_to_json(const LayoutTemplate& t);
LayoutTemplate template_from_json(const ordered_json& j);

// The line the template list shows: its name, or "?" without one.
std::string template_display_name(const LayoutTemplate& t);

// Missing, unreadable, invalid or not an array → empty; entries that are not objects
// are skipped.
std::vector<LayoutTemplate> _load_templates(const std::string& path);
// The same, with *problem saying why a file that is there gave no list (the words that
// follow its name, see load_error_text); empty when it is missing, blank or fine.
std::vector<LayoutTemplate> _load_templates(const std::string& path, std::string* problem);

// Writes the whole list safely, creating the folder; false with the system's text.
bool _save_templates(const std::string& path, const std::vector<LayoutTemplate>& list,
                     std::string* error);

// The template of a page under the trimmed name; nullopt for a name of blanks only.
std::optional<LayoutTemplate> make_template(const std::string& name, const std::string& size,
                                            const PageState& page);

// Drops every template of exactly that name (letter case counts) and appends tpl.
void upsert_template(std::vector<LayoutTemplate>& list, const LayoutTemplate& tpl);

struct TemplateResult {
    std::string size;
    PageState page;
};

// The page after applying tpl to the page shown at selected_size. Photos, framing and
// zones stay; the cell lists are fitted to the new layout's cell count. Hand-edited
// values are held safe: an unknown size keeps the selected one, the count is held to
// 1..4, the width to 0..120 and the layout index to the available options.
// (The undo step the application records before this uses its last known size.)
TemplateResult apply_template(const std::string& selected_size, const PageState& page,
                              const LayoutTemplate& tpl);

}  // namespace tessory
