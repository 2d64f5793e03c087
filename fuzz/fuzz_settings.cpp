// settings.json: read as an object, then what start-up takes from it.
#include "fuzz_common.h"

#include "persist/settings.h"
#include "upscale/topaz.h"

using namespace tessory;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::write_input("settings.json", data, size);
    ordered_json settings = _load_settings(path);
    FUZZ_CHECK(settings.is_object());

    // Stored paths are believed only when they name a file; nothing else is searched.
    TopazSearch search;
    search.file_exists = [](const std::string&) { return false; };
    search.registry = [](const TopazProduct&) { return std::optional<std::string>(); };
    search.shortcut = [](const TopazProduct&) { return std::optional<std::string>(); };
    const TopazPaths found = _resolve_topaz_paths(settings, search);
    FUZZ_CHECK(!found.photo_ai && !found.gigapixel);
    (void)should_prompt_topaz_locate(found, settings);

    // The object survives a save and a read unchanged.
    std::string error;
    const std::string out = fuzz::scratch_dir() + "/saved/settings.json";
    FUZZ_CHECK(_save_settings(out, settings, &error));
    FUZZ_CHECK(_load_settings(out) == settings);
    return 0;
}
