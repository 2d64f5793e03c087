// Registry, shell shortcuts and DPI awareness exist only on Windows; libraries open through dlopen.
#ifndef _WIN32

#include "platform/platform.h"

#include <dlfcn.h>
#include <unistd.h>
#include <fontconfig/fontconfig.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace tessory {

void set_process_dpi_aware() {}

std::optional<std::string> find_in_uninstall_lists(const std::string&, const std::string&) {
    return std::nullopt;
}

std::optional<std::string> resolve_shortcut_target(const std::string&) { return std::nullopt; }

// RTLD_NOW resolves the library's symbols at once, so a missing one fails here with a message and
// not at some later call. RTLD_LOCAL keeps its symbols out of the lookup of other libraries. The
// handle is not closed, so the returned pointer stays valid.
void* load_library_function(const std::string& library, const std::string& function, std::string* error) {
    void* lib = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        if (error) *error = dlerror();
        return nullptr;
    }
    // Discards any older message, so that the one read after dlsym belongs to dlsym.
    dlerror();
    void* fn = dlsym(lib, function.c_str());
    if (!fn) {
        const char* why = dlerror();
        if (error) *error = why ? why : library + ": has no " + function;
    }
    return fn;
}

const char* onnxruntime_library_name() { return "libonnxruntime.so.1"; }

std::vector<std::string> system_font_folders() {
    std::vector<std::string> dirs{"/usr/share/fonts", "/usr/local/share/fonts"};
    // Without HOME only the two shared folders are returned.
    if (const char* h = std::getenv("HOME")) {
        dirs.push_back(std::string(h) + "/.fonts");
        dirs.push_back(std::string(h) + "/.local/share/fonts");
    }
    return dirs;
}

// Answers are remembered for the life of the process, empty ones too, so fonts installed later are
// not noticed for a family already asked about. The lock is held through the whole lookup, which
// also keeps these fontconfig calls to one thread at a time.
std::string system_bold_font_file(const std::string& family) {
    static std::mutex m;
    static std::map<std::string, std::string> answers;
    std::lock_guard lock(m);
    if (auto it = answers.find(family); it != answers.end()) return it->second;
    std::string file;
    if (FcInit()) {
        FcPattern* pat = FcPatternCreate();
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pat, FC_WEIGHT, FC_WEIGHT_BOLD);
        FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
        // Fontconfig wants both substitutions done, the configuration's rules first, before a
        // pattern is matched.
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult result = FcResultNoMatch;
        // Gives the nearest font, not necessarily the family asked for, so an unknown name usually
        // still yields a file.
        if (FcPattern* match = FcFontMatch(nullptr, pat, &result)) {
            FcChar8* f = nullptr;
            // The string belongs to match, so it is copied before match is destroyed.
            if (FcPatternGetString(match, FC_FILE, 0, &f) == FcResultMatch && f)
                file = reinterpret_cast<const char*>(f);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pat);
    }
    answers.emplace(family, file);
    return file;
}

bool file_names_ignore_case() { return false; }

bool sync_to_disk(int fd, std::string* error) {
    if (::fsync(fd) == 0) return true;
    if (error) *error = std::strerror(errno);
    return false;
}

const char* folder_that_cannot_exist() { return "/dev/null"; }

// The 1 makes setenv replace a value that is already there.
void set_environment_variable(const char* name, const char* value) { ::setenv(name, value, 1); }
void unset_environment_variable(const char* name) { ::unsetenv(name); }

}  // namespace tessory

#endif
