// The Windows side of the platform layer, run under wine in a scratch prefix by
// scripts/windows_platform_test.sh: real registry keys, real shell links made through
// IShellLinkW, and the searches the Topaz discovery uses.
#include "platform/platform.h"
#include "platform/start_menu.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace tessory;

namespace {

int failures = 0;
int checks = 0;

void expect(bool ok, const std::string& what) {
    ++checks;
    if (!ok) {
        ++failures;
        std::printf("FAIL: %s\n", what.c_str());
    }
}

std::string show(const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : "nothing"; }

void expect_eq(const std::optional<std::string>& got, const std::optional<std::string>& want,
               const std::string& what) {
    expect(got == want, what + ": got " + show(got) + ", want " + show(want));
}

std::wstring widen(const std::string& s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

std::string env(const char* name) {
    std::vector<wchar_t> buf(32768);
    const DWORD n = GetEnvironmentVariableW(widen(name).c_str(), buf.data(), DWORD(buf.size()));
    std::string out;
    if (n == 0) return out;
    const std::wstring w(buf.data(), n);
    const int len = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    out.resize(size_t(len));
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), out.data(), len, nullptr, nullptr);
    return out;
}

// Folders made on the way; "\" separated.
void make_dirs(const std::string& path) {
    for (size_t i = 3; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '\\') CreateDirectoryW(widen(path.substr(0, i)).c_str(), nullptr);
}

void make_file(const std::string& path, const std::string& content = "MZ") {
    make_dirs(path.substr(0, path.rfind('\\')));
    const HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    expect(h != INVALID_HANDLE_VALUE, "create " + path);
    DWORD written = 0;
    WriteFile(h, content.data(), DWORD(content.size()), &written, nullptr);
    CloseHandle(h);
}

const wchar_t* const kUninstall = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const wchar_t* const kUninstall32 = L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// One Uninstall entry; a missing value is left out, std::nullopt for DisplayName writes
// it as a number instead, which the search must skip.
void add_entry(HKEY root, const wchar_t* list, const std::string& key, const std::optional<std::string>& display,
               const std::optional<std::string>& location) {
    HKEY h = nullptr;
    const std::wstring path = std::wstring(list) + L"\\" + widen(key);
    expect(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) == ERROR_SUCCESS,
           "create key " + key);
    auto put = [&](const wchar_t* name, const std::string& value) {
        const std::wstring w = widen(value);
        RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                       DWORD((w.size() + 1) * sizeof(wchar_t)));
    };
    if (display) {
        put(L"DisplayName", *display);
    } else {
        const DWORD number = 7;
        RegSetValueExW(h, L"DisplayName", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    }
    if (location) put(L"InstallLocation", *location);
    RegCloseKey(h);
}

void clear_lists() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
        for (const wchar_t* list : {kUninstall, kUninstall32}) {
            HKEY h = nullptr;
            if (RegOpenKeyExW(root, list, 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS) continue;
            for (const wchar_t* key : {L"TessoryTest A", L"TessoryTest B", L"TessoryTest C", L"TessoryTest D",
                                       L"TessoryTest E", L"TessoryTest F", L"TessoryTest G"})
                RegDeleteTreeW(h, key);
            RegCloseKey(h);
        }
}

// A real shell link, saved through the same COM object the search reads with.
void make_shortcut(const std::string& lnk, const std::string& target) {
    make_dirs(lnk.substr(0, lnk.rfind('\\')));
    IShellLinkW* link = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&link));
    expect(SUCCEEDED(hr), "CoCreateInstance(ShellLink)");
    if (FAILED(hr)) return;
    link->SetPath(widen(target).c_str());
    IPersistFile* file = nullptr;
    hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(hr)) {
        hr = file->Save(widen(lnk).c_str(), TRUE);
        file->Release();
    }
    link->Release();
    expect(SUCCEEDED(hr), "save shortcut " + lnk);
}

void test_dpi_awareness() {
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    using Get = HRESULT(WINAPI*)(HANDLE, int*);
    auto get = shcore ? reinterpret_cast<Get>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetProcessDpiAwareness")))
                      : nullptr;
    int before = -1, after = -1;
    if (get) get(nullptr, &before);
    set_process_dpi_aware();
    set_process_dpi_aware();  // a second call fails inside Windows and must stay harmless
    if (!get) {
        std::printf("note: no GetProcessDpiAwareness; only the call's harmlessness checked\n");
        return;
    }
    expect(SUCCEEDED(get(nullptr, &after)), "GetProcessDpiAwareness");
    // Awareness can be set once per process; wine fixes it before main runs.
    if (before == 0)
        expect(after == 1, "an unaware process becomes system-DPI-aware (now " + std::to_string(after) + ")");
    else
        expect(after == before, "awareness fixed before start-up is left alone");
    std::printf("note: DPI awareness %d before the call, %d after\n", before, after);
    FreeLibrary(shcore);
}

void test_uninstall_lists(const std::string& apps) {
    clear_lists();
    const std::string photo_dir = apps + "\\Topaz Labs LLC\\Topaz Photo AI";
    const std::string giga_hklm = apps + "\\Giga 64";
    const std::string giga_wow = apps + "\\Giga 32";
    const std::string giga_user = apps + "\\Giga User";
    const std::string empty_dir = apps + "\\Empty";
    make_file(photo_dir + "\\tpai.exe");
    make_file(giga_wow + "\\gigapixel.exe");
    make_file(giga_user + "\\gigapixel.exe");
    make_dirs(giga_hklm);
    make_dirs(empty_dir);

    expect_eq(find_in_uninstall_lists("Topaz Photo AI", "tpai.exe"), std::nullopt, "no entries yet");

    // Matching names without a usable InstallLocation are passed over.
    add_entry(HKEY_LOCAL_MACHINE, kUninstall, "TessoryTest A", "Topaz Photo AI", std::nullopt);
    add_entry(HKEY_LOCAL_MACHINE, kUninstall, "TessoryTest B", "Topaz Photo AI 2", "");
    add_entry(HKEY_LOCAL_MACHINE, kUninstall, "TessoryTest C", std::nullopt, photo_dir);
    // Part of the fragment only.
    add_entry(HKEY_LOCAL_MACHINE, kUninstall, "TessoryTest D", "Photo AI", photo_dir);
    expect_eq(find_in_uninstall_lists("Topaz Photo AI", "tpai.exe"), std::nullopt,
              "entries without InstallLocation, with an empty one, without a DisplayName string, with half the name");

    // A match with InstallLocation, letter case aside.
    add_entry(HKEY_LOCAL_MACHINE, kUninstall, "TessoryTest E", "TOPAZ PHOTO AI 3.1.2", photo_dir);
    expect_eq(find_in_uninstall_lists("Topaz Photo AI", "tpai.exe"), photo_dir + "\\tpai.exe",
              "matching DisplayName with InstallLocation");

    // Gigapixel: the 64-bit entry names a folder without the program, so the 32-bit list
    // is next, and it comes before the user's list.
    add_entry(HKEY_LOCAL_MACHINE, kUninstall, "TessoryTest F", "Topaz Gigapixel AI", giga_hklm);
    add_entry(HKEY_CURRENT_USER, kUninstall, "TessoryTest G", "Topaz Gigapixel AI", giga_user);
    expect_eq(find_in_uninstall_lists("Topaz Gigapixel AI", "gigapixel.exe"), giga_user + "\\gigapixel.exe",
              "the user's list when the machine lists give nothing");
    add_entry(HKEY_LOCAL_MACHINE, kUninstall32, "TessoryTest G", "Topaz Gigapixel AI (x86)", giga_wow + "\\");
    expect_eq(find_in_uninstall_lists("Topaz Gigapixel AI", "gigapixel.exe"), giga_wow + "\\gigapixel.exe",
              "the WOW6432Node list before the user's, a trailing backslash joined once");
    expect_eq(find_in_uninstall_lists("Topaz Gigapixel AI", "tpai.exe"), std::nullopt,
              "the executable name has to exist in the folder");
    clear_lists();
}

void test_shortcuts(const std::string& apps) {
    const std::string all_users = env("ProgramData") + "\\Microsoft\\Windows\\Start Menu\\Programs";
    const std::string user = env("APPDATA") + "\\Microsoft\\Windows\\Start Menu\\Programs";
    expect(!env("ProgramData").empty() && !env("APPDATA").empty(), "ProgramData and APPDATA are set");
    const std::vector<std::string> folders{all_users, user};

    // Non-ASCII in the folder checks the UTF-8 round trip through the shell and the walk.
    const std::string install = apps + "\\Caf\xc3\xa9 Labs\\Topaz Photo AI";
    make_file(install + "\\tpai.exe");
    make_file(install + "\\Topaz Photo AI Launcher.exe");
    const std::string other = apps + "\\Elsewhere";
    make_file(other + "\\tpai.exe");

    // resolve_shortcut_target reads what IShellLinkW wrote.
    const std::string direct = user + "\\Tessory check.lnk";
    make_shortcut(direct, install + "\\Topaz Photo AI Launcher.exe");
    expect_eq(resolve_shortcut_target(direct), install + "\\Topaz Photo AI Launcher.exe", "shortcut target");
    make_file(user + "\\Not a link.lnk", "this is not a shell link");
    expect_eq(resolve_shortcut_target(user + "\\Not a link.lnk"), std::nullopt, "a damaged shortcut");
    DeleteFileW(widen(direct).c_str());
    DeleteFileW(widen(user + "\\Not a link.lnk").c_str());

    std::vector<std::string> seen;
    const ShortcutTargetFn recording = [&](const std::string& lnk) {
        seen.push_back(lnk.substr(lnk.rfind('\\') + 1));
        return resolve_shortcut_target(lnk);
    };

    // Only part of the fragment in the name: not even opened, though it points at tpai.exe.
    make_shortcut(all_users + "\\Photo AI.lnk", other + "\\tpai.exe");
    expect_eq(find_in_start_menus(folders, "Topaz Photo AI", "tpai.exe", recording), std::nullopt,
              "a shortcut named with part of the fragment");
    expect(seen.empty(), "the partial-name shortcut was not opened");

    // In a subfolder of the user's menu, more words after the fragment, pointing at another
    // program file of the installation: tpai.exe of that folder. A damaged shortcut that
    // sorts first is skipped.
    make_file(user + "\\Topaz Labs\\A topaz photo ai (broken).lnk", "garbage");
    make_shortcut(user + "\\Topaz Labs\\Topaz Photo AI 3 Beta.lnk", install + "\\Topaz Photo AI Launcher.exe");
    seen.clear();
    expect_eq(find_in_start_menus(folders, "Topaz Photo AI", "tpai.exe", recording), install + "\\tpai.exe",
              "a shortcut in a subfolder pointing at another program file");
    expect(seen == std::vector<std::string>{"A topaz photo ai (broken).lnk", "Topaz Photo AI 3 Beta.lnk"},
           "shortcuts opened in name order, partial names never");
    expect_eq(find_in_start_menus(folders, "Topaz Gigapixel AI", "gigapixel.exe", recording), std::nullopt,
              "no Gigapixel shortcut");

    // The all-users menu is searched first.
    make_shortcut(all_users + "\\Topaz Photo AI.lnk", other + "\\tpai.exe");
    expect_eq(find_in_start_menus(folders, "Topaz Photo AI", "tpai.exe", recording), other + "\\tpai.exe",
              "the all-users Start Menu before the user's");
    // A target folder without the program gives nothing, and the search goes on.
    DeleteFileW(widen(other + "\\tpai.exe").c_str());
    expect_eq(find_in_start_menus(folders, "Topaz Photo AI", "tpai.exe", recording), install + "\\tpai.exe",
              "a shortcut whose folder lacks the program is passed over");
}

// A system library and one of its functions are found; a missing library and a missing
// function give the reason instead.
void test_library_loading() {
    std::string why;
    void* fn = load_library_function("kernel32.dll", "GetTickCount", &why);
    expect(fn != nullptr, "a function of kernel32.dll");
    if (fn) expect(reinterpret_cast<DWORD(WINAPI*)()>(fn)() > 0, "the function found can be called");
    why.clear();
    expect(load_library_function("no-such-library-here.dll", "f", &why) == nullptr, "a missing library");
    expect(why.find("no-such-library-here.dll") != std::string::npos, "the reason names the library");
    why.clear();
    expect(load_library_function("kernel32.dll", "NoSuchFunction", &why) == nullptr, "a missing function");
    expect_eq(why, std::string("kernel32.dll: has no NoSuchFunction"), "the reason names the function");
}

}  // namespace

int main() {
    test_dpi_awareness();
    test_library_loading();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::string apps = env("SystemDrive").empty() ? "C:\\TessoryTest" : env("SystemDrive") + "\\TessoryTest";
    test_uninstall_lists(apps + "\\reg");
    test_shortcuts(apps + "\\lnk");
    std::printf("%d checks, %d failed\n", checks, failures);
    return failures == 0 ? 0 : 1;
}
