// The few calls that differ between operating systems, behind one small interface.
// The Windows-only ones find nothing and do nothing elsewhere, so callers never need
// #ifdef.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessory {

// Declares the process system-DPI-aware (Windows 8.1 and later); ignored
// where unsupported.
void set_process_dpi_aware();

// Walks the Uninstall lists of HKLM, HKLM\...\WOW6432Node and HKCU, in that order: the
// first entry whose "DisplayName" contains name_fragment (letter case ignored) and
// whose "InstallLocation" joined with exe_name is an existing file gives that path.
// Lists, entries and values that cannot be read are skipped.
std::optional<std::string> find_in_uninstall_lists(const std::string& name_fragment,
                                                   const std::string& exe_name);

// The target path a ".lnk" shortcut points at; nothing when it cannot be read.
std::optional<std::string> resolve_shortcut_target(const std::string& lnk_path);

// Loads a shared library by file name, searched as the system searches this program's
// own libraries (its run path on Linux, its folder on Windows), and returns one of its
// functions; nullptr, with the system's reason in *error, when either cannot be found.
// The library stays loaded for the life of the process.
void* load_library_function(const std::string& library, const std::string& function, std::string* error);

// The file name under which ONNX Runtime's library is searched for.
const char* onnxruntime_library_name();

// The folders the system keeps font files in (the user's own among them).
std::vector<std::string> system_font_folders();

// The file of the system's own bold match for a font family (fontconfig's, e.g. Liberation
// Sans Bold for Arial); empty where the system offers no such lookup or finds nothing.
std::string system_bold_font_file(const std::string& family);

// Whether two paths that differ only in letter case name the same file.
bool file_names_ignore_case();

// Makes the bytes written to an open file descriptor durable; false with the system's
// reason in *error when the disk refuses.
bool sync_to_disk(int fd, std::string* error);

// A path under which no folder can ever exist ("/dev/null"), or nullptr where the system
// has none that libraries would take as a folder.
const char* folder_that_cannot_exist();

// Sets or removes a variable of this process' environment. Not safe while other threads
// may read the environment.
void set_environment_variable(const char* name, const char* value);
void unset_environment_variable(const char* name);

}  // namespace tessory
