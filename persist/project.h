// Project documents: the page records to and from JSON, the project file and the
// autosave file. Loading is split so that the application only supplies the decoder.
#pragma once

#include "model/records.h"
#include "persist/json_io.h"

#include <any>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessory {

// ---- Records ----------------------------------------------------------------------
// Readers lay a stored object over the defaults key by key; a key of the wrong type
// (or anything that is not an object) counts as absent. They never throw.

ordered_json cell_state_to_json(const CellState& s);
ordered_json text_layer_to_json(const TextLayer& t);
ordered_json photo_zone_to_json(const PhotoZone& z);

// zoom is held to 1.0..4.0; a non-string mode reads as "fill".
CellState cell_state_from_json(const ordered_json& j);
TextLayer text_layer_from_json(const ordered_json& j);
PhotoZone photo_zone_from_json(const ordered_json& j);

// A photo reference: a whole number from 0 up, else null.
ImageRef image_ref_from_json(const ordered_json& j);

// The page's text layers from a stored page or document: the "text_layers" list (an
// empty list gives one default layer), or, when that is absent or not a list, one layer
// from the older single-text keys with the default box.
std::vector<TextLayer> _coerce_text_layers(const ordered_json& data);

// ---- Project document ---------------------------------------------------------------

struct ImageRecord {
    std::string path;
    std::optional<std::string> upscaled_path;  // none or empty: not upscaled
    int orig_w = 0;
    int orig_h = 0;
    bool operator==(const ImageRecord&) const = default;
};

// The "version" the program writes.
inline constexpr int PROJECT_FORMAT_VERSION = 2;

// The document of one page, keys in file order.
ordered_json project_to_json(const std::string& size, const PageState& page,
                             const std::vector<ImageRecord>& images);

// The eight keys of a stored page, and back (lists as stored, references not checked).
ordered_json page_to_json(const PageState& page);
PageState page_from_json(const ordered_json& j);

// The calendar part of a project: the mode it was saved in, the whole calendar, and in
// calendar mode the poster page set aside.
struct ProjectCalendar {
    std::string mode = "poster";  // "poster" | "calendar"
    CalendarState state;
    std::optional<CompositionSnapshot> poster_page;
    bool operator==(const ProjectCalendar&) const = default;
};

// The one-page document with a top-level "mode", and a "calendar" object when `calendar`
// is given. The top-level page keys hold the live page (in calendar mode the active one),
// so that a version without calendars reads the file as that page.
ordered_json project_to_json(const std::string& size, const PageState& page,
                             const std::vector<ImageRecord>& images, const std::string& mode,
                             const CalendarState* calendar, const std::optional<CompositionSnapshot>& poster_page);

// The "calendar" object of a document read over the defaults; nullopt when there is
// none (or it is not an object). Page references are as stored.
std::optional<ProjectCalendar> project_calendar_from_json(const ordered_json& data);

// True when "images", "text_layers" or "custom_cells" is a non-empty array.
bool _project_is_meaningful(const ordered_json& data);

// Why a parsed document cannot be loaded at all, in the words that follow the file's name
// (see load_error_text): top level not an object, an image record without a string
// "path" (said to come from a newer version when its "version" is above ours); nullopt
// when it can. A newer version's file that can be read loads.
std::optional<std::string> project_document_problem(const ordered_json& data);

// What the application's decoder makes of one file: the decoded size and whatever it
// keeps for the image list (thumbnail, …), or an error text.
struct ImageProbeResult {
    bool ok = false;
    int width = 0;
    int height = 0;
    std::any payload;
    std::string error;
};

// Called with the file to open (the upscaled file when it exists, else "path"). It is
// called only for files that exist; an exception it throws counts as a decode failure.
using ImageDecoder = std::function<ImageProbeResult(const std::string& file)>;

struct LoadedImage : ImageRecord {
    std::any payload;  // from the decoder
};

struct LoadedProject {
    std::string size;  // one of the five labels
    PageState page;    // references renumbered past the dropped images
    std::vector<LoadedImage> images;
    std::vector<std::string> missing;  // "name" or "name: error", in document order
    // The calendar the document holds (references renumbered like the page's); its mode
    // is "calendar" only when the document was saved in calendar mode.
    std::optional<ProjectCalendar> calendar;
};

// Everything the load of a document changes, computed without touching the application.
// The lists are taken as stored (not fitted to the layout). nullopt with *error when
// project_document_problem() objects; never throws otherwise.
std::optional<LoadedProject> load_project_document(const ordered_json& data,
                                                   const ImageDecoder& decode, std::string* error);

// Reads and parses a project file; nullopt with the reason read_json_file gives in *error.
std::optional<ordered_json> read_project_file(const std::string& path, std::string* error);

// Writes the project-file text safely; false with the system's text in *error.
bool write_project_file(const std::string& path, const ordered_json& doc, std::string* error);

// The message body of the "Some images not found" warning.
std::string missing_images_message(const std::vector<std::string>& missing);

// ---- Autosave -----------------------------------------------------------------------

// One tick's write: when the document is meaningful and its autosave text differs from
// *last, writes it (creating the folder) and on success stores the text in *last.
// Failures are silent by design; returns whether the file was written.
bool autosave_write_if_changed(const std::string& autosave_path, const ordered_json& doc,
                               std::optional<std::string>& last);

// Forgets the last text and deletes the file; a failure to delete is ignored.
void clear_autosave(const std::string& autosave_path, std::optional<std::string>& last);

enum class RecoveryAction {
    Nothing,  // no autosave file
    Clear,    // unreadable, not a loadable document, or not meaningful: delete silently
    Ask,      // offer the document back
};

struct AutosaveRecovery {
    RecoveryAction action = RecoveryAction::Nothing;
    ordered_json document;  // with Ask
    std::string text;       // with Ask: autosave_text(document), for _last_autosave_json
};

AutosaveRecovery check_autosave(const std::string& autosave_path);

}  // namespace tessory
