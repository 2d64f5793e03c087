// Registry, shell shortcuts and DPI awareness exist only on Windows; libraries open through dlopen.
#ifndef _WIN32

#include "platform/platform.h"

#include <dlfcn.h>

namespace tessory {

void set_process_dpi_aware() {}

std::optional<std::string> find_in_uninstall_lists(const std::string&, const std::string&) {
    return std::nullopt;
}

std::optional<std::string> resolve_shortcut_target(const std::string&) { return std::nullopt; }

void* load_library_function(const std::string& library, const std::string& function, std::string* error) {
    void* lib = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        if (error) *error = dlerror();
        return nullptr;
    }
    dlerror();
    void* fn = dlsym(lib, function.c_str());
    if (!fn) {
        const char* why = dlerror();
        if (error) *error = why ? why : library + ": has no " + function;
    }
    return fn;
}

}  // namespace tessory

#endif
