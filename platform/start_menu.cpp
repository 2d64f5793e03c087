/*
 * Finds a program's file by way of the shortcuts in a set of folders. find_in_start_menus folds
 * the name fragment once and hands each existing folder to walk, which lists it, sorts the
 * entries, tries the matching shortcuts and then calls itself on the subfolders. The first hit
 * ends the whole search, so the order of the folders and the sorting decide between several
 * candidates. Names are compared in folded form, while the disk is accessed with the original
 * paths.
 */
#include "platform/start_menu.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <system_error>

namespace tessory {

namespace fs = std::filesystem;

namespace {

// The char8_t string tells the path that its bytes are UTF-8; a plain string would be read in the
// system's code page on Windows.
fs::path from_utf8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

std::string to_utf8(const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

// Code points in lower case, for comparisons that ignore letter case beyond ASCII.
// Malformed bytes stand for themselves, so no name is ever dropped.
std::u32string folded(const std::string& s) {
    std::u32string out;
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte tells how many bytes follow and how many of its own bits count. "É" is C3
        // 89: one byte follows, C3 gives 3, and (3 << 6) | 9 is C9, which is lowered to E9 where
        // the locale knows the letter.
        size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        char32_t cp = extra ? char32_t(c & (0x3F >> extra)) : char32_t(c);
        // False when the sequence would run past the end of the string.
        bool ok = i + extra < s.size();
        for (size_t k = 1; ok && k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            ok = (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Only the lead byte is used up, so a sound character right after a broken one is still
        // read: in C3 41 the "A" is decoded on the next pass.
        if (!ok) {
            cp = c;
            extra = 0;
        }
        i += extra + 1;
        // towlower knows only what fits in a wchar_t (16 bits on Windows).
        if (cp <= static_cast<char32_t>(WCHAR_MAX))
            cp = static_cast<char32_t>(std::towlower(static_cast<wint_t>(cp)));
        out.push_back(cp);
    }
    return out;
}

// The size test comes first, since comparing backwards would otherwise run past the start of s.
bool ends_with(const std::u32string& s, const std::u32string& tail) {
    return s.size() >= tail.size() && std::equal(tail.rbegin(), tail.rend(), s.rbegin());
}

struct Named {
    std::u32string key;
    fs::path path;
};

// Names that differ only in case have equal keys; the path then settles the order, so it does not
// depend on how the system lists them.
void sort_by_name(std::vector<Named>& v) {
    std::sort(v.begin(), v.end(), [](const Named& a, const Named& b) {
        return a.key != b.key ? a.key < b.key : a.path < b.path;
    });
}

std::optional<std::string> walk(const fs::path& folder, const std::u32string& fragment,
                                const fs::path& exe_name, const ShortcutTargetFn& target_of) {
    std::vector<Named> files, subfolders;
    std::error_code ec;
    // An error ends the listing, but the entries gathered until then are still searched.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, so that one entry whose type cannot be read does not end the loop.
        std::error_code kind_ec;
        const std::u32string key = folded(to_utf8(it->path().filename()));
        if (it->is_directory(kind_ec) && !it->is_symlink(kind_ec))
            subfolders.push_back({key, it->path()});
        else if (it->is_regular_file(kind_ec))
            files.push_back({key, it->path()});
    }
    sort_by_name(files);
    sort_by_name(subfolders);
    static const std::u32string lnk = U".lnk";
    for (const Named& f : files) {
        if (!ends_with(f.key, lnk) || f.key.find(fragment) == std::u32string::npos) continue;
        const auto target = target_of(to_utf8(f.path.lexically_normal()));
        if (!target || target->empty()) continue;
        // The target's folder counts, not the target: a shortcut to "C:\App\start.exe" with
        // exe_name "tool.exe" tries "C:\App\tool.exe".
        const fs::path candidate = from_utf8(*target).parent_path() / exe_name;
        std::error_code exists_ec;
        if (fs::is_regular_file(candidate, exists_ec)) return to_utf8(candidate);
    }
    for (const Named& d : subfolders)
        if (auto found = walk(d.path, fragment, exe_name, target_of)) return found;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> find_in_start_menus(const std::vector<std::string>& folders,
                                               const std::string& name_fragment,
                                               const std::string& exe_name,
                                               const ShortcutTargetFn& target_of) {
    const std::u32string fragment = folded(name_fragment);
    for (const std::string& folder : folders) {
        std::error_code ec;
        const fs::path root = from_utf8(folder);
        // The error code overload makes a folder that cannot be queried count as missing and not
        // throw.
        if (folder.empty() || !fs::is_directory(root, ec)) continue;
        if (auto found = walk(root, fragment, from_utf8(exe_name), target_of)) return found;
    }
    return std::nullopt;
}

}  // namespace tessory
