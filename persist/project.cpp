/*
 * Converts the project (photos, page, calendar) to JSON and back, and handles project files,
 * autosave and recovery on top of that. The readers start from default values and lay over them
 * whatever the document holds in a usable form, so a damaged field costs only itself. Cells refer
 * to photos by index into the image list; loading therefore notes which photos were skipped and
 * renumbers the references on each page read. Writers and readers share key names and must be
 * changed together.
 */
#include "persist/project.h"

#include "model/layouts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tessory {

namespace {

// Earlier versions recorded a photo stored turned (EXIF orientation 5 to 8) at its
// stored size; its file now reads upright with the sides swapped. The recorded size
// may be that of the photo before upscaling, so the shape is compared, not the pixels.
bool recorded_sideways(int rw, int rh, int pw, int ph) {
    // Squares have no sideways form, and sizes that already lean the same way need no swap.
    if (rw <= 0 || rh <= 0 || pw <= 0 || ph <= 0 || rw == rh || (rw > rh) == (pw > ph)) return false;
    // Recorded 4000 x 3000 against a file of 3000 x 4000: both ratios are 1.333, so the sides were
    // swapped. A file upscaled to 6000 x 8000 gives the same ratio. The 1 % tolerance absorbs
    // sides rounded to whole pixels.
    const double recorded = static_cast<double>(rw) / rh, swapped = static_cast<double>(ph) / pw;
    return std::abs(recorded - swapped) <= 0.01 * swapped;
}

// All or nothing: one element that is not a finite number, or too few of them, gives nullopt and
// the caller keeps its default. Elements past the first N are ignored.
template <size_t N>
std::optional<std::array<double, N>> as_reals(const ordered_json* v) {
    if (!v || !v->is_array() || v->size() < N) return std::nullopt;
    std::array<double, N> out{};
    for (size_t i = 0; i < N; ++i) {
        auto d = json_real(&(*v)[i]);
        if (!d) return std::nullopt;
        out[i] = *d;
    }
    return out;
}

// Zones lie on the page (one may start at its right or bottom edge). A text box can stick
// out past the page, and a handle drag that keeps its far edge there leaves the centre
// past the edge too: boxes stay under 2 page sides and centres within -1..2 through any
// sequence of moves and resizes. A hand-edited file can hold any number, and the canvas
// and the compositor turn these into pixel ints, so they are kept to those ranges.
template <size_t N>
std::optional<std::array<double, N>> within(const ordered_json* v, const std::array<double, N>& lo,
                                            const std::array<double, N>& hi) {
    // Out-of-range numbers are pulled to the nearest limit, not refused: a centre of [3, 0.5]
    // becomes [2, 0.5]. Only a malformed array gives nullopt.
    auto out = as_reals<N>(v);
    if (out)
        for (size_t i = 0; i < N; ++i) (*out)[i] = std::clamp((*out)[i], lo[i], hi[i]);
    return out;
}

constexpr std::array<double, 2> kCentreMin{-1, -1}, kCentreMax{2, 2};
constexpr std::array<double, 2> kBoxMin{0, 0}, kBoxMax{2, 2};

template <size_t N>
ordered_json reals_json(const std::array<double, N>& a) {
    ordered_json arr = ordered_json::array();
    for (double d : a) arr.push_back(d);
    return arr;
}

// An empty cell is written as null, which image_ref_from_json reads back as empty.
ordered_json ref_json(const ImageRef& r) { return r ? ordered_json(*r) : ordered_json(nullptr); }

QString qpath(const std::string& p) { return QString::fromStdString(p); }

// is_file wants a regular file, while exists also accepts a folder. An empty path is absent for
// both.
bool is_file(const std::string& p) { return !p.empty() && QFileInfo(qpath(p)).isFile(); }
bool exists(const std::string& p) { return !p.empty() && QFileInfo::exists(qpath(p)); }

// On Windows the separators are converted first, so that a path with backslashes is cut at its
// last folder too.
std::string base_name(const std::string& p) {
    return QFileInfo(QDir::fromNativeSeparators(qpath(p))).fileName().toStdString();
}

}  // namespace

// The JSON type keeps insertion order, so the order of these assignments is the order of the keys
// in a project file.
ordered_json cell_state_to_json(const CellState& s) {
    ordered_json j = ordered_json::object();
    j["zoom"] = s.zoom;
    j["pan_x"] = s.pan_x;
    j["pan_y"] = s.pan_y;
    j["mode"] = s.mode;
    return j;
}

ordered_json text_layer_to_json(const TextLayer& t) {
    ordered_json j = ordered_json::object();
    j["text"] = t.text;
    j["pos_frac"] = reals_json(t.pos_frac);
    j["size_pt"] = t.size_pt;
    j["color"] = t.color;
    j["font_family"] = t.font_family;
    j["box_frac"] = reals_json(t.box_frac);
    return j;
}

ordered_json photo_zone_to_json(const PhotoZone& z) {
    ordered_json j = ordered_json::object();
    j["rect_frac"] = reals_json(z.rect_frac);
    j["assignment"] = ref_json(z.assignment);
    j["state"] = cell_state_to_json(z.state);
    return j;
}

// Starts from the default state; a key that is absent or of the wrong type leaves its default in
// place, and the other keys are still read.
CellState cell_state_from_json(const ordered_json& j) {
    CellState s = _init_cell_state();
    // A stored zoom outside the wheel's range would make the crop larger than the photo or empty.
    if (auto v = json_real(json_member(j, "zoom"))) s.zoom = std::clamp(*v, MIN_ZOOM, MAX_ZOOM);
    if (auto v = json_real(json_member(j, "pan_x"))) s.pan_x = *v;
    if (auto v = json_real(json_member(j, "pan_y"))) s.pan_y = *v;
    if (auto v = json_string(json_member(j, "mode"))) s.mode = *v;
    return s;
}

// Works like cell_state_from_json, with the centre and the box also held to the ranges that the
// canvas and compositor can turn into pixels.
TextLayer text_layer_from_json(const ordered_json& j) {
    TextLayer t = _init_text_layer();
    if (auto v = json_string(json_member(j, "text"))) t.text = *v;
    if (auto v = within<2>(json_member(j, "pos_frac"), kCentreMin, kCentreMax)) t.pos_frac = *v;
    if (auto v = json_int(json_member(j, "size_pt"))) t.size_pt = *v;
    if (auto v = json_string(json_member(j, "color"))) t.color = *v;
    if (auto v = json_string(json_member(j, "font_family"))) t.font_family = *v;
    if (auto v = within<2>(json_member(j, "box_frac"), kBoxMin, kBoxMax)) t.box_frac = *v;
    return t;
}

// Accepts a whole number from 0 to INT_MAX in any JSON number form: 3 and 3.0 give 3, while -1,
// 2.5, null and "3" give an empty reference. Whether a photo with that index exists is not checked
// here.
ImageRef image_ref_from_json(const ordered_json& j) {
    // Tested first because the library counts unsigned values as integers too, and one above the
    // signed 64-bit range would not survive the read as int64.
    if (j.is_number_unsigned()) {
        const auto u = j.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(INT_MAX)) return static_cast<int>(u);
    } else if (j.is_number_integer()) {
        const auto i = j.get<std::int64_t>();
        if (i >= 0 && i <= INT_MAX) return static_cast<int>(i);
    } else if (j.is_number_float()) {
        // The range is checked before the cast, since converting a double that does not fit an int
        // is undefined behaviour.
        const double d = j.get<double>();
        if (d >= 0 && d <= INT_MAX && d == std::trunc(d)) return static_cast<int>(d);
    }
    return std::nullopt;
}

// The lower limit of 0.01 on width and height keeps a zone from vanishing: [1.5, 0.2, 0, 0.3] is
// read as [1, 0.2, 0.01, 0.3]. An absent assignment or state keeps the zone's default.
PhotoZone photo_zone_from_json(const ordered_json& j) {
    PhotoZone z;
    if (auto v = within<4>(json_member(j, "rect_frac"), {0, 0, 0.01, 0.01}, {1, 1, 1, 1})) z.rect_frac = *v;
    if (const auto* a = json_member(j, "assignment")) z.assignment = image_ref_from_json(*a);
    if (const auto* s = json_member(j, "state")) z.state = cell_state_from_json(*s);
    return z;
}

// Reads either a "text_layers" list or, when there is no such array, one layer from the flat
// "text…" keys. The result has at least one layer: an empty list gets a default one.
std::vector<TextLayer> _coerce_text_layers(const ordered_json& data) {
    const auto* list = json_member(data, "text_layers");
    if (list && list->is_array()) {
        std::vector<TextLayer> layers;
        layers.reserve(list->size());
        for (const auto& e : *list) layers.push_back(text_layer_from_json(e));
        if (layers.empty()) layers.push_back(_init_text_layer());
        return layers;
    }
    // The flat form has no key for the box, so the layer keeps the default box.
    TextLayer t = _init_text_layer();
    if (auto v = json_string(json_member(data, "text"))) t.text = *v;
    if (auto v = within<2>(json_member(data, "text_pos_frac"), kCentreMin, kCentreMax)) t.pos_frac = *v;
    if (auto v = json_int(json_member(data, "text_size_pt"))) t.size_pt = *v;
    if (auto v = json_string(json_member(data, "text_color"))) t.color = *v;
    if (auto v = json_string(json_member(data, "text_font_family"))) t.font_family = *v;
    return {t};
}

// The one description of a page in JSON, used for the project's own page, the calendar's pages and
// the poster page; page_from_json is its counterpart.
ordered_json page_to_json(const PageState& page) {
    ordered_json doc = ordered_json::object();
    doc["image_count"] = page.image_count;
    doc["layout_idx"] = page.layout_idx;
    // These are positions in the project's image list, not paths, so they mean something only
    // beside an "images" array in the same order.
    ordered_json cells = ordered_json::array();
    for (const auto& a : page.cell_assignments) cells.push_back(ref_json(a));
    doc["cell_assignments"] = std::move(cells);
    ordered_json states = ordered_json::array();
    for (const auto& s : page.cell_states) states.push_back(cell_state_to_json(s));
    doc["cell_states"] = std::move(states);
    ordered_json texts = ordered_json::array();
    for (const auto& t : page.text_layers) texts.push_back(text_layer_to_json(t));
    doc["text_layers"] = std::move(texts);
    doc["divider_color"] = page.divider_color;
    doc["divider_width_px"] = page.divider_width_px;
    ordered_json zones = ordered_json::array();
    for (const auto& z : page.custom_cells) zones.push_back(photo_zone_to_json(z));
    doc["custom_cells"] = std::move(zones);
    return doc;
}

// Reads one page from any object that holds its keys, which may be the top level of a project;
// other keys there are ignored.
PageState page_from_json(const ordered_json& data) {
    PageState page;
    page.image_count = json_int(json_member(data, "image_count")).value_or(1);
    page.layout_idx = json_int(json_member(data, "layout_idx")).value_or(0);
    // A list in the file replaces the default as a whole, and an unreadable entry becomes an empty
    // cell instead of being dropped, so later cells keep their places: [0, "x", 2] gives 0, empty,
    // 2.
    if (const auto* cells = json_member(data, "cell_assignments"); cells && cells->is_array()) {
        page.cell_assignments.clear();
        for (const auto& c : *cells) page.cell_assignments.push_back(image_ref_from_json(c));
    }
    if (const auto* states = json_member(data, "cell_states"); states && states->is_array()) {
        page.cell_states.clear();
        for (const auto& s : *states) page.cell_states.push_back(cell_state_from_json(s));
    }
    page.text_layers = _coerce_text_layers(data);
    page.divider_color = json_string(json_member(data, "divider_color")).value_or("#ffffff");
    if (auto w = json_int(json_member(data, "divider_width_px"))) page.divider_width_px = clamp_divider_width(*w);
    else page.divider_width_px = DIVIDER_PX;
    // Emptied before the list is looked for, so a document without "custom_cells" gives a page
    // without zones.
    page.custom_cells.clear();
    if (const auto* zones = json_member(data, "custom_cells"); zones && zones->is_array())
        for (const auto& z : *zones) page.custom_cells.push_back(photo_zone_from_json(z));
    return page;
}

ordered_json project_to_json(const std::string& size, const PageState& page,
                             const std::vector<ImageRecord>& images) {
    ordered_json doc = ordered_json::object();
    doc["version"] = PROJECT_FORMAT_VERSION;
    doc["size"] = size;
    doc["layout_idx"] = page.layout_idx;
    doc["image_count"] = page.image_count;
    ordered_json imgs = ordered_json::array();
    for (const auto& im : images) {
        ordered_json r = ordered_json::object();
        r["path"] = im.path;
        // No upscaled file and an empty path are both stored as null.
        r["upscaled_path"] = (im.upscaled_path && !im.upscaled_path->empty())
                                 ? ordered_json(*im.upscaled_path)
                                 : ordered_json(nullptr);
        r["orig_w"] = im.orig_w;
        r["orig_h"] = im.orig_h;
        imgs.push_back(std::move(r));
    }
    doc["images"] = std::move(imgs);
    // The page's remaining keys are moved over by name so that they follow the images; layout_idx
    // and image_count are already written above. A key added to page_to_json must be added to this
    // list too, or the top level of the project will lack it.
    ordered_json rest = page_to_json(page);
    for (const char* key : {"cell_assignments", "cell_states", "text_layers", "divider_color", "divider_width_px",
                            "custom_cells"})
        doc[key] = std::move(rest[key]);
    return doc;
}

namespace {

// Accepts exactly "#" and six hex digits. The cast matters: isxdigit is undefined for negative
// values, which a plain char can hold for non-ASCII bytes.
bool is_hex_colour(const std::string& s) {
    if (s.size() != 7 || s[0] != '#') return false;
    return std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

bool is_locale_name(const std::string& s) {
    // "en_GB", "de", "sr_Latn_RS": letters, digits and separators, nothing a path could use.
    if (s.empty() || s.size() > 32) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
}

ordered_json grid_to_json(const CalendarGrid& g) {
    ordered_json j = ordered_json::object();
    j["style"] = g.style;
    j["rect_frac"] = reals_json(g.rect_frac);
    j["font_family"] = g.font_family;
    j["color"] = g.color;
    j["accent_color"] = g.accent_color;
    j["week_numbers"] = g.week_numbers;
    return j;
}

// Each field is checked on its own, and a refused one leaves the default of CalendarGrid.
CalendarGrid grid_from_json(const ordered_json& j) {
    CalendarGrid g;
    if (auto v = json_string(json_member(j, "style")); v && is_grid_style(*v)) g.style = *v;
    // A start of at most 0.95 leaves at least 0.05 of the page for the size, so the trimming below
    // cannot empty the box: [0.9, 0.1, 0.5, 0.4] has its width cut to 0.1 and keeps the rest.
    if (auto v = within<4>(json_member(j, "rect_frac"), {0, 0, 0.05, 0.05}, {0.95, 0.95, 1, 1})) {
        // The box stays on the page.
        (*v)[2] = std::min((*v)[2], 1.0 - (*v)[0]);
        (*v)[3] = std::min((*v)[3], 1.0 - (*v)[1]);
        g.rect_frac = *v;
    }
    if (auto v = json_string(json_member(j, "font_family")); v && !v->empty()) g.font_family = *v;
    if (auto v = json_string(json_member(j, "color")); v && is_hex_colour(*v)) g.color = *v;
    if (auto v = json_string(json_member(j, "accent_color")); v && is_hex_colour(*v)) g.accent_color = *v;
    if (const auto* v = json_member(j, "week_numbers"); v && v->is_boolean()) g.week_numbers = v->get<bool>();
    return g;
}

// The zero padding is needed for reading back: event_from_json takes the parts from fixed
// positions in exactly ten characters, so the year 987 must be written as "0987".
std::string event_date(const CalendarEvent& e) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", e.year, e.month, e.day);
    return buf;
}

// An entry that does not qualify gives nullopt, and the caller drops that event alone. A missing
// summary is no obstacle and becomes empty.
std::optional<CalendarEvent> event_from_json(const ordered_json& j) {
    const auto date = json_string(json_member(j, "date"));
    if (!date || date->size() != 10 || (*date)[4] != '-' || (*date)[7] != '-') return std::nullopt;
    CalendarEvent e;
    // std::stoi throws when a part does not start with a number, as in "20ab-xx-01", and the
    // exception must not leave the reader.
    try {
        e.year = std::stoi(date->substr(0, 4));
        e.month = std::stoi(date->substr(5, 2));
        e.day = std::stoi(date->substr(8, 2));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (e.year < 1 || e.month < 1 || e.month > 12 || e.day < 1 || e.day > 31) return std::nullopt;
    e.summary = json_string(json_member(j, "summary")).value_or("");
    return e;
}

}  // namespace

// Extends the plain project document, so the top-level page keys are the same with and without a
// calendar. With a null calendar only "mode" is added, and poster_page is then not written.
ordered_json project_to_json(const std::string& size, const PageState& page,
                             const std::vector<ImageRecord>& images, const std::string& mode,
                             const CalendarState* calendar, const std::optional<CompositionSnapshot>& poster_page) {
    ordered_json doc = project_to_json(size, page, images);
    doc["mode"] = mode;
    if (!calendar) return doc;
    const CalendarSettings& st = calendar->settings;
    ordered_json cal = ordered_json::object();
    cal["year"] = st.year;
    cal["first_weekday"] = st.first_weekday;
    cal["locale"] = st.locale;
    cal["grid"] = grid_to_json(st.grid);
    cal["active_page"] = calendar->active;
    ordered_json pages = ordered_json::array();
    for (const PageState& p : calendar->pages) pages.push_back(page_to_json(p));
    cal["pages"] = std::move(pages);
    // The size sits in the same object as the page's keys; the reader takes both from there.
    if (poster_page) {
        ordered_json poster = page_to_json(poster_page->page);
        poster["size"] = poster_page->size;
        cal["poster_page"] = std::move(poster);
    }
    ordered_json events = ordered_json::array();
    for (const CalendarEvent& e : st.events) {
        ordered_json ev = ordered_json::object();
        ev["date"] = event_date(e);
        ev["summary"] = e.summary;
        events.push_back(std::move(ev));
    }
    cal["events"] = std::move(events);
    doc["calendar"] = std::move(cal);
    return doc;
}

// nullopt means that the document has no calendar object. Inside one, unusable values fall back to
// defaults and never fail the load.
std::optional<ProjectCalendar> project_calendar_from_json(const ordered_json& data) {
    const auto* cal = json_member(data, "calendar");
    if (!cal || !cal->is_object()) return std::nullopt;
    ProjectCalendar out;
    const auto mode = json_string(json_member(data, "mode"));
    // Every value but "calendar", a missing one included, means poster mode.
    out.mode = mode && *mode == "calendar" ? "calendar" : "poster";
    CalendarSettings& st = out.state.settings;
    // A year out of range is pulled to the limit (12000 becomes 9999), but a weekday out of range
    // is ignored, leaving the default.
    if (auto v = json_int(json_member(*cal, "year"))) st.year = std::clamp(*v, 1, 9999);
    if (auto v = json_int(json_member(*cal, "first_weekday")); v && *v >= 1 && *v <= 7) st.first_weekday = *v;
    if (auto v = json_string(json_member(*cal, "locale")); v && is_locale_name(*v)) st.locale = *v;
    if (const auto* g = json_member(*cal, "grid")) st.grid = grid_from_json(*g);
    if (const auto* list = json_member(*cal, "events"); list && list->is_array())
        for (const auto& e : *list)
            if (auto ev = event_from_json(e)) st.events.push_back(std::move(*ev));

    constexpr int kPages = 13;
    // All 13 pages exist before any is read, so a short list leaves defaults at the end, an entry
    // that is not an object leaves its own default, and surplus entries are ignored. The active
    // index is accepted only from 0 to 12, because load_project_document uses it to index this
    // vector.
    out.state.pages.assign(kPages, _init_cal_page());
    if (const auto* pages = json_member(*cal, "pages"); pages && pages->is_array())
        for (size_t i = 0; i < pages->size() && i < static_cast<size_t>(kPages); ++i)
            if ((*pages)[i].is_object()) out.state.pages[i] = page_from_json((*pages)[i]);
    if (auto v = json_int(json_member(*cal, "active_page")); v && *v >= 0 && *v < kPages) out.state.active = *v;
    if (const auto* poster = json_member(*cal, "poster_page"); poster && poster->is_object()) {
        CompositionSnapshot snap;
        const auto size = json_string(json_member(*poster, "size"));
        snap.size = size && is_poster_size(*size) ? *size : "Portrait A4";
        snap.page = page_from_json(*poster);
        out.poster_page = std::move(snap);
    }
    return out;
}

// Decides whether a document is worth autosaving or offering for recovery. An entry in one of the
// three arrays is enough, whatever the entry holds.
bool _project_is_meaningful(const ordered_json& data) {
    for (const char* key : {"images", "text_layers", "custom_cells"}) {
        const auto* v = json_member(data, key);
        if (v && v->is_array() && !v->empty()) return true;
    }
    return false;
}

// Returns the reason for refusing a document, or nullopt when it can be loaded. A missing image
// list is no reason: such a project loads without photos.
std::optional<std::string> project_document_problem(const ordered_json& data) {
    if (!data.is_object()) return "is not a Tessory project";
    const auto* images = json_member(data, "images");
    if (!images || !images->is_array()) return std::nullopt;
    // A newer version's file loads as far as this one understands it; only when it does
    // not is its version the likely reason.
    const auto version = json_real(json_member(data, "version"));
    const std::string why = version && *version > PROJECT_FORMAT_VERSION ? "was written by a newer version of Tessory"
                                                                         : "is not a Tessory project";
    // load_project_document relies on this check when it reads each path without testing it.
    // Records are counted from 1 in the message.
    for (size_t i = 0; i < images->size(); ++i)
        if (!json_string(json_member((*images)[i], "path")))
            return why + ": image record " + std::to_string(i + 1) + " has no path";
    return std::nullopt;
}

// Fails only on a document that project_document_problem refuses. A photo that is absent or cannot
// be decoded is listed in `missing` and the rest still loads.
std::optional<LoadedProject> load_project_document(const ordered_json& data,
                                                   const ImageDecoder& decode, std::string* error) {
    if (auto problem = project_document_problem(data)) {
        if (error) *error = *problem;
        return std::nullopt;
    }
    LoadedProject out;

    // One flag for each image record, in file order; each path through the loop must push exactly
    // one, or the renumbering below would shift.
    std::vector<bool> skipped;
    const auto* images = json_member(data, "images");
    if (images && images->is_array()) {
        for (const auto& rec : *images) {
            const std::string path = *json_string(json_member(rec, "path"));
            const auto up = json_string(json_member(rec, "upscaled_path"));
            // The upscaled file is preferred; when it is gone, the original is used and the photo
            // loads as one not upscaled.
            const bool up_usable = up && is_file(*up);
            const std::string file = up_usable ? *up : path;
            if (!exists(file)) {
                out.missing.push_back(base_name(path));
                skipped.push_back(true);
                continue;
            }
            ImageProbeResult probe;
            // The decoder comes from the caller and may throw. An exception becomes a failed
            // probe, so that one bad photo cannot end the load.
            try {
                probe = decode(file);
            } catch (const std::exception& e) {
                probe = ImageProbeResult{};
                probe.error = e.what();
            } catch (...) {
                probe = ImageProbeResult{};
                probe.error = "unknown error";
            }
            if (!probe.ok) {
                out.missing.push_back(base_name(path) + ": " + probe.error);
                skipped.push_back(true);
                continue;
            }
            LoadedImage im;
            im.path = path;
            im.upscaled_path = up_usable ? up : std::nullopt;
            // Without a recorded size, the size of the decoded file stands in, which is that of
            // the upscaled file when that one was used.
            im.orig_w = json_int(json_member(rec, "orig_w")).value_or(probe.width);
            im.orig_h = json_int(json_member(rec, "orig_h")).value_or(probe.height);
            if (recorded_sideways(im.orig_w, im.orig_h, probe.width, probe.height)) std::swap(im.orig_w, im.orig_h);
            im.payload = std::move(probe.payload);
            out.images.push_back(std::move(im));
            skipped.push_back(false);
        }
    }

    const auto size = json_string(json_member(data, "size"));
    out.size = size && is_poster_size(*size) ? *size : "Portrait A4";

    out.page = page_from_json(data);
    // With the second of three photos skipped, the third moves from index 2 to index 1 in
    // out.images, so a cell that named 2 has to name 1.
    const ImageRemap map = skip_remap(skipped);
    remap_page(out.page, map);
    // The calendar's pages and the poster page use the same image numbering and need the same map,
    // once each. The active page is replaced after that, by a page already renumbered; copying it
    // earlier would renumber it twice.
    if ((out.calendar = project_calendar_from_json(data))) {
        for (PageState& p : out.calendar->state.pages) remap_page(p, map);
        if (out.calendar->poster_page) remap_page(out.calendar->poster_page->page, map);
        // In calendar mode the top-level keys hold the active page: one page, read once.
        if (out.calendar->mode == "calendar")
            out.calendar->state.pages[static_cast<size_t>(out.calendar->state.active)] = out.page;
    }
    return out;
}

std::optional<ordered_json> read_project_file(const std::string& path, std::string* error) {
    return read_json_file(path, error);
}

bool write_project_file(const std::string& path, const ordered_json& doc, std::string* error) {
    return write_text_file_safely(path, json_file_text(doc), error);
}

// One entry a line, without a line break after the last.
std::string missing_images_message(const std::vector<std::string>& missing) {
    std::string text = "These files could not be loaded:\n";
    for (size_t i = 0; i < missing.size(); ++i) {
        if (i) text += '\n';
        text += missing[i];
    }
    return text;
}

// True only when a file was written; false covers a document with nothing in it, an unchanged one
// and a failed write. The comparison works because autosave_text gives the same bytes for the same
// value.
bool autosave_write_if_changed(const std::string& autosave_path, const ordered_json& doc,
                               std::optional<std::string>& last) {
    if (!_project_is_meaningful(doc)) return false;
    std::string text = autosave_text(doc);
    if (last && *last == text) return false;
    if (!write_text_file_safely(autosave_path, text, nullptr)) return false;
    // Remembered only after the write succeeded, so a failed one is tried again at the next call
    // even if nothing changed.
    last = std::move(text);
    return true;
}

// The remembered text has to go with the file; otherwise an unchanged document would count as
// saved and the file would not be written again.
void clear_autosave(const std::string& autosave_path, std::optional<std::string>& last) {
    last.reset();
    QFile::remove(qpath(autosave_path));
}

// Without a file the default result is returned.
AutosaveRecovery check_autosave(const std::string& autosave_path) {
    AutosaveRecovery r;
    if (!exists(autosave_path)) return r;
    // Set before the checks, so each early return below asks for the file to be cleared; only a
    // document that parses, passes the project check and holds something is offered to the user.
    r.action = RecoveryAction::Clear;
    auto doc = read_json_file(autosave_path, nullptr);
    if (!doc || project_document_problem(*doc) || !_project_is_meaningful(*doc)) return r;
    r.action = RecoveryAction::Ask;
    // Written out again in the autosave form, not taken from the file's bytes, so it can be
    // compared with later autosaves. It must come before the document is moved from.
    r.text = autosave_text(*doc);
    r.document = std::move(*doc);
    return r;
}

}  // namespace tessory
