// Windows: the registry's Uninstall lists, shell shortcuts and DPI awareness. Plain
// Win32 and COM, no toolkit, so this file also cross-builds on its own.
#ifdef _WIN32

#include "platform/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <vector>

#ifdef _MSC_VER
#pragma comment(lib, "advapi32.lib")
#pragma comment(lib, "ole32.lib")
#pragma comment(lib, "uuid.lib")
#endif

namespace tessory {

namespace {

// The first call measures and the second converts. The length is passed explicitly, so no
// terminating null is counted: the two UTF-8 bytes of "é" give one wchar_t. Empty input returns
// early because the call fails on a length of zero.
std::wstring widen(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

// The reverse of widen, with the same two steps: a character held as a surrogate pair, two
// wchar_t, becomes four bytes.
std::string narrow(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::wstring lower(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

// False for a folder as well as for a path that does not exist or cannot be queried.
bool is_file(const std::wstring& path) {
    const DWORD attr = GetFileAttributesW(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

// Adds a separator only where none is there: both "C:\App" and "C:\App\" with "x.exe" give
// "C:\App\x.exe".
std::wstring join(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty()) return name;
    const wchar_t last = folder.back();
    return last == L'\\' || last == L'/' ? folder + name : folder + L"\\" + name;
}

// Closes the key at the end of its scope, so the many `continue` and `return` exits of the
// registry search need no clean-up. It must not be copied, or the same handle would be closed
// twice.
struct Key {
    HKEY h = nullptr;
    ~Key() {
        if (h) RegCloseKey(h);
    }
};

// Asks for type and size first, then for the data. A value of another type counts as missing, and
// so does one that grows between the two calls, as the second then fails.
std::optional<std::wstring> string_value(HKEY key, const wchar_t* name) {
    DWORD type = 0, bytes = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    // Registry strings may be stored without a terminating null, so one zeroed element is added:
    // 10 bytes give 6 elements, the last still zero after reading. The addition also covers the
    // half element lost when the byte count is odd.
    std::vector<wchar_t> buf(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &bytes) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(buf.data());
}

// COM is needed on whichever thread resolves shortcuts; an apartment set up
// differently by someone else is fine too.
void ensure_com() {
    // Once per thread, since COM is set up per thread. There is no matching CoUninitialize, so the
    // link object that resolve_shortcut_target keeps for the thread stays usable.
    thread_local bool done = false;
    if (done) return;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    done = true;
}

}  // namespace

// Has to run before the program makes windows, because the awareness can be set only once per
// process and a later call is refused. The result is ignored, so a refusal changes nothing here.
void set_process_dpi_aware() {
    // shcore.dll exists from Windows 8.1 on: load it at run time.
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    if (!shcore) return;
    using Fn = HRESULT(WINAPI*)(int);
    if (auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(shcore, "SetProcessDpiAwareness"))))
        fn(1);  // PROCESS_SYSTEM_DPI_AWARE
    // Only after the call, since fn points into this library.
    FreeLibrary(shcore);
}

// Goes through the entries one by one and returns at the first that passes every test. A matching
// name whose folder lacks the file does not end the search. An empty name_fragment matches each
// entry that has a display name.
std::optional<std::string> find_in_uninstall_lists(const std::string& name_fragment,
                                                   const std::string& exe_name) {
    struct List {
        HKEY root;
        const wchar_t* path;
    };
    static const List lists[] = {
        {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
        {HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
        {HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    };
    const std::wstring fragment = lower(widen(name_fragment));
    const std::wstring exe = widen(exe_name);
    for (const List& list : lists) {
        Key root;
        if (RegOpenKeyExW(list.root, list.path, 0, KEY_READ, &root.h) != ERROR_SUCCESS) continue;
        DWORD count = 0, longest = 0;
        if (RegQueryInfoKeyW(root.h, nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            continue;
        // The reported length leaves out the terminating null, so the buffer needs at least one
        // element more.
        std::vector<wchar_t> name(size_t(longest) + 2);
        for (DWORD i = 0; i < count; ++i) {
            // Set anew on each pass: the call overwrites len with the length of the name found,
            // and after a short name the buffer would seem too small for a longer one.
            DWORD len = DWORD(name.size());
            if (RegEnumKeyExW(root.h, i, name.data(), &len, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                continue;
            // A new Key per entry, so each handle is closed before the next entry is opened.
            Key entry;
            if (RegOpenKeyExW(root.h, name.data(), 0, KEY_READ, &entry.h) != ERROR_SUCCESS) continue;
            const auto display = string_value(entry.h, L"DisplayName");
            if (!display || lower(*display).find(fragment) == std::wstring::npos) continue;
            const auto location = string_value(entry.h, L"InstallLocation");
            // Without a folder join would give the bare file name, which would be looked up in the
            // current folder.
            if (!location || location->empty()) continue;
            const std::wstring candidate = join(*location, exe);
            if (is_file(candidate)) return narrow(candidate);
        }
    }
    return std::nullopt;
}

// Loads each shortcut into the same shell link object, replacing the one before. It reads the
// stored path and does not check that the target exists.
std::optional<std::string> resolve_shortcut_target(const std::string& lnk_path) {
    ensure_com();
    // One shell link object per thread, made when the first shortcut needs it.
    thread_local IShellLinkW* link = nullptr;
    if (!link && FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IShellLinkW, reinterpret_cast<void**>(&link)))) {
        link = nullptr;
        return std::nullopt;
    }
    IPersistFile* file = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))))
        return std::nullopt;
    const std::wstring wpath = widen(lnk_path);
    const HRESULT loaded = file->Load(wpath.c_str(), STGM_READ);
    // Released before the result is looked at, so the failing path gives the reference back too.
    // The object itself lives on through link.
    file->Release();
    if (FAILED(loaded)) return std::nullopt;
    std::vector<wchar_t> target(32768, L'\0');
    if (FAILED(link->GetPath(target.data(), int(target.size()), nullptr, 0))) return std::nullopt;
    const std::wstring t(target.data());
    // A shortcut can load well and still name no file path, as those to shell items do; the buffer
    // is then empty.
    if (t.empty()) return std::nullopt;
    return narrow(t);
}

void* load_library_function(const std::string& library, const std::string& function, std::string* error) {
    // LOAD_LIBRARY_SEARCH_DEFAULT_DIRS: the program's folder and System32, never the
    // current folder.
    HMODULE lib = LoadLibraryExW(widen(library).c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!lib) {
        if (error) *error = library + ": cannot be loaded (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    // A library without the function stays loaded as well; only the null result and the message
    // tell the caller.
    FARPROC fn = GetProcAddress(lib, function.c_str());
    if (!fn) {
        if (error) *error = library + ": has no " + function;
        return nullptr;
    }
    return reinterpret_cast<void*>(fn);
}

const char* onnxruntime_library_name() { return "onnxruntime.dll"; }

std::vector<std::string> system_font_folders() {
    std::vector<std::string> dirs;
    // A variable that is not set leaves its folder out. The second folder holds fonts installed
    // for the current user alone.
    if (const char* w = std::getenv("WINDIR")) dirs.push_back(std::string(w) + "\\Fonts");
    if (const char* l = std::getenv("LOCALAPPDATA")) dirs.push_back(std::string(l) + "\\Microsoft\\Windows\\Fonts");
    return dirs;
}

// The font files are named in the bold table and found in the font folders.
std::string system_bold_font_file(const std::string&) { return {}; }

bool file_names_ignore_case() { return true; }

// _commit takes a C runtime descriptor, not a Windows handle, and reports through errno like
// fsync.
bool sync_to_disk(int fd, std::string* error) {
    if (_commit(fd) == 0) return true;
    if (error) *error = std::strerror(errno);
    return false;
}

// libvips finds its modules beside its own library here; nothing is named instead.
const char* folder_that_cannot_exist() { return nullptr; }

// An empty value removes the variable here, which is what unset_environment_variable relies on;
// setenv on POSIX would keep it with an empty value.
void set_environment_variable(const char* name, const char* value) { _putenv_s(name, value); }
void unset_environment_variable(const char* name) { _putenv_s(name, ""); }

}  // namespace tessory

#endif
