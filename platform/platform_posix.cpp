// Registry, shell shortcuts and DPI awareness exist only on Windows.
#ifndef _WIN32

#include "platform/platform.h"

namespace tessory {

void set_process_dpi_aware() {}

std::optional<std::string> find_in_uninstall_lists(const std::string&, const std::string&) {
    return std::nullopt;
}

std::optional<std::string> resolve_shortcut_target(const std::string&) { return std::nullopt; }

}  // namespace tessory

#endif
