/*
 * Turns UTF-8 text into ink boxes and blended pixels at a given size. A fit search probes sizes
 * through the loader, which turns a family into an ordered list of paths and takes the first one
 * that opens as a face. Measuring and drawing both run the same layout pass, so a box measured for
 * a text matches the pixels later drawn for it. File bytes, the name index and recently opened
 * faces are shared by the whole process, each behind its own lock or one-time initialisation,
 * while every face also locks itself during layout.
 */
#include "output/fonts.h"

#include "platform/platform.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <mutex>
#include <system_error>
#include <unordered_map>

namespace tessory {

namespace fs = std::filesystem;

namespace {

// The tallest page is under 5000 pixels; beyond that a glyph bitmap only costs memory.
constexpr int MAX_PIXEL_SIZE = 5000;

std::string lower(std::string s) {
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which
    // bytes above 0x7f become where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<char32_t> decode_utf8(const std::string& s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or
        // an invalid lead. Bytes C3 A9 give length 2, then (3 << 6) | 0x29 = 233, which is U+00E9.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
        // The length is checked before any continuation byte is read, so a sequence cut off at the
        // end of the string is not read past it.
        bool ok = len > 0 && i + static_cast<size_t>(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((d & 0xc0) != 0x80) ok = false;
            else cp = (cp << 6) | (d & 0x3f);
        }
        if (!ok) {
            out.push_back(0xfffd);
            // Skipping a single byte lets decoding resume at the next valid lead. A trailing E2 82
            // therefore yields two U+FFFD.
            ++i;
        } else {
            out.push_back(cp);
            i += static_cast<size_t>(len);
        }
    }
    return out;
}

void blend(RgbImage& img, int x, int y, unsigned a, Rgb c) {
    // Clipping happens here for each pixel, so callers may pass coordinates outside the image.
    if (a == 0 || x < 0 || y < 0 || x >= img.width || y >= img.height) return;
    std::uint8_t* d = img.at(x, y);
    if (a >= 255) {
        d[0] = c.r;
        d[1] = c.g;
        d[2] = c.b;
        return;
    }
    // Adding 127 rounds to nearest instead of down: colour 10 over 20 at coverage 128 gives (1280
    // + 2540 + 127) / 255 = 15, where plain division would give 14.
    d[0] = static_cast<std::uint8_t>((c.r * a + d[0] * (255 - a) + 127) / 255);
    d[1] = static_cast<std::uint8_t>((c.g * a + d[1] * (255 - a) + 127) / 255);
    d[2] = static_cast<std::uint8_t>((c.b * a + d[2] * (255 - a) + 127) / 255);
}

// ------------------------------------------------------------------ FreeType

// One library for the process; FreeType wants creating and destroying faces serialised.
// Every face holds a share of it, so the library goes last whatever order the static
// caches (here and in other files) are torn down in at exit.
struct Library {
    FT_Library lib = nullptr;
    std::mutex mutex;
    Library() {
        // A failed start leaves lib null, which TrueTypeFont::open tests before it creates a face.
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    }
    ~Library() {
        if (lib) FT_Done_FreeType(lib);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

std::shared_ptr<Library> library() {
    static const std::shared_ptr<Library> l = std::make_shared<Library>();
    return l;
}

using FileBytes = std::shared_ptr<const std::vector<unsigned char>>;

// Font files are read once and shared by every size of every face made from them.
FileBytes file_bytes(const std::string& path) {
    static std::mutex m;
    static std::map<std::string, FileBytes> cache;
    // Held through the read as well, so threads asking for the same file at once do not load it
    // twice. Failed and empty reads are not cached, so a later call tries the disk again.
    std::lock_guard lock(m);
    auto it = cache.find(path);
    if (it != cache.end()) return it->second;
    std::ifstream f(path, std::ios::binary);
    if (!f) return nullptr;
    auto bytes = std::make_shared<std::vector<unsigned char>>(std::istreambuf_iterator<char>(f),
                                                              std::istreambuf_iterator<char>());
    if (bytes->empty()) return nullptr;
    cache.emplace(path, bytes);
    return bytes;
}

struct Glyph {
    int x = 0, y = 0, w = 0, h = 0;  // bitmap's top-left relative to the origin
    std::vector<std::uint8_t> coverage;
};

class TrueTypeFont final : public Font {
public:
    // Returns null on failure, which lets the loader go on to its next path.
    static std::shared_ptr<TrueTypeFont> open(const std::string& path, int size) {
        FileBytes bytes = file_bytes(path);
        std::shared_ptr<Library> L = library();
        if (!bytes || !L->lib) return nullptr;
        FT_Face face = nullptr;
        {
            // The library lock covers only creating and destroying the face. Sizing it needs no
            // lock because no other thread has the face yet.
            std::lock_guard lock(L->mutex);
            if (FT_New_Memory_Face(L->lib, bytes->data(), static_cast<FT_Long>(bytes->size()), 0, &face) != 0)
                return nullptr;
        }
        // A width of 0 tells FreeType to use the height for both. Bitmap-only fonts are turned
        // away since they cannot be set to an arbitrary size.
        if (!FT_IS_SCALABLE(face) || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0) {
            std::lock_guard lock(L->mutex);
            FT_Done_Face(face);
            return nullptr;
        }
        return std::shared_ptr<TrueTypeFont>(new TrueTypeFont(path, size, std::move(bytes), std::move(L), face));
    }

    ~TrueTypeFont() override {
        // Members are destroyed after this body, so the font bytes and the library outlive
        // FT_Done_Face, and the mutex is unlocked before this font's share of the library is
        // released.
        std::lock_guard lock(library_->mutex);
        FT_Done_Face(face_);
    }

    InkBox ink_bbox(const std::string& utf8) const override {
        InkBox box;
        bool any = false;
        for (const Glyph& g : layout(utf8)) {
            if (g.w <= 0 || g.h <= 0) continue;
            // The first inked glyph sets the box outright; merging it into the zeroed box would
            // wrongly pull the origin in. Right and bottom are exclusive: x 2 with width 5 ends at
            // 7.
            if (!any) {
                box = InkBox{g.x, g.y, g.x + g.w, g.y + g.h};
                any = true;
            } else {
                box.left = std::min(box.left, g.x);
                box.top = std::min(box.top, g.y);
                box.right = std::max(box.right, g.x + g.w);
                box.bottom = std::max(box.bottom, g.y + g.h);
            }
        }
        return box;
    }

    void draw(RgbImage& img, int x, int y, const std::string& utf8, Rgb color) const override {
        for (const Glyph& g : layout(utf8))
            for (int r = 0; r < g.h; ++r) {
                const int py = y + g.y + r;
                // Rows off the image are skipped whole; columns are left to blend to clip.
                if (py < 0 || py >= img.height) continue;
                for (int c = 0; c < g.w; ++c)
                    blend(img, x + g.x + c, py, g.coverage[static_cast<size_t>(r) * g.w + c], color);
            }
    }

    const std::string& file() const override { return path_; }
    int size() const override { return size_; }

private:
    TrueTypeFont(std::string path, int size, FileBytes bytes, std::shared_ptr<Library> library, FT_Face face)
        : path_(std::move(path)), size_(size), bytes_(std::move(bytes)), library_(std::move(library)), face_(face) {}

    // Rendered glyphs placed along the line; the face is used by one thread at a time.
    std::vector<Glyph> layout(const std::string& utf8) const {
        std::vector<Glyph> out;
        // Held for the whole loop because each FT_Load_Glyph overwrites the face's single glyph
        // slot. The coverage is copied out for the same reason.
        std::lock_guard lock(mutex_);
        // FreeType metrics are in 1/64 pixel; adding 63 rounds up, so 650 (10.16 pixels) becomes
        // 11.
        const long ascender = (face_->size->metrics.ascender + 63) >> 6;
        const bool kerning = FT_HAS_KERNING(face_);
        FT_Pos pen = 0;
        FT_UInt previous = 0;
        for (char32_t cp : decode_utf8(utf8)) {
            const FT_UInt index = FT_Get_Char_Index(face_, cp);
            // Index 0 is the font's missing-glyph entry, so pairs that include it are not kerned,
            // nor is the first character.
            if (kerning && previous && index) {
                FT_Vector k{};
                if (FT_Get_Kerning(face_, previous, index, FT_KERNING_DEFAULT, &k) == 0) pen += k.x;
            }
            previous = index;
            if (FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT) != 0) continue;
            if (FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) != 0) {
                // A glyph that loads but cannot be rendered still takes up its width, so the text
                // after it keeps its place.
                pen += face_->glyph->advance.x;
                continue;
            }
            const FT_Bitmap& bm = face_->glyph->bitmap;
            Glyph g;
            // The pen stays in 1/64 pixel and is rounded only here, to nearest, so rounding errors
            // do not add up along the line: pen 100 gives column 2.
            g.x = static_cast<int>((pen + 32) >> 6) + face_->glyph->bitmap_left;
            // bitmap_top counts upwards from the baseline, while y grows down from the ascender
            // line. With ascender 11 and bitmap_top 8 the glyph starts at row 3.
            g.y = static_cast<int>(ascender) - face_->glyph->bitmap_top;
            g.w = static_cast<int>(bm.width);
            g.h = static_cast<int>(bm.rows);
            if (g.w > 0 && g.h > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
                g.coverage.resize(static_cast<size_t>(g.w) * g.h);
                for (int r = 0; r < g.h; ++r) {
                    // Rows are stepped by pitch, not width, because FreeType may pad them.
                    const unsigned char* row = bm.buffer + static_cast<long>(r) * bm.pitch;
                    // Coverage is scaled to 0..255 when the bitmap has fewer grey levels: with 17
                    // levels, a value of 8 becomes 8 * 255 / 16 = 127.
                    const unsigned levels = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
                    for (int c = 0; c < g.w; ++c)
                        g.coverage[static_cast<size_t>(r) * g.w + c] =
                            static_cast<std::uint8_t>(levels == 255 ? row[c] : row[c] * 255u / levels);
                }
                out.push_back(std::move(g));
            }
            pen += face_->glyph->advance.x;
        }
        return out;
    }

    std::string path_;
    int size_;
    FileBytes bytes_;  // FreeType reads the face from this memory
    std::shared_ptr<Library> library_;
    FT_Face face_;
    mutable std::mutex mutex_;
};

// The last resort when the system has no usable font file at all: every visible
// character is an outlined 5 x 8 box on a 6-pixel advance, at this one size.
class BuiltinFont final : public Font {
public:
    InkBox ink_bbox(const std::string& utf8) const override {
        InkBox box;
        bool any = false;
        int x = 0;
        for (char32_t cp : decode_utf8(utf8)) {
            if (visible(cp)) {
                // Left is fixed by the first visible character and right follows the last. "A B"
                // gives 0 to 17 across and 2 to 10 down, as B starts at 12.
                if (!any) box = InkBox{x, 2, x + 5, 10};
                box.right = x + 5;
                any = true;
            }
            x += 6;
        }
        return box;
    }

    // Uses the same rows, columns and advance as ink_bbox; change them together or measured and
    // drawn text will disagree.
    void draw(RgbImage& img, int x, int y, const std::string& utf8, Rgb color) const override {
        int pen = 0;
        for (char32_t cp : decode_utf8(utf8)) {
            if (visible(cp))
                for (int r = 2; r < 10; ++r)
                    for (int c = 0; c < 5; ++c)
                        if (r == 2 || r == 9 || c == 0 || c == 4) blend(img, x + pen + c, y + r, 255, color);
            pen += 6;
        }
    }

    const std::string& file() const override { return empty_; }
    int size() const override { return 11; }

private:
    // Control characters, space, delete and the no-break space get no box but still advance the
    // pen.
    static bool visible(char32_t cp) { return cp > 0x20 && cp != 0x7f && cp != 0xa0; }
    std::string empty_;
};

// ------------------------------------------------------------------ lookup

std::vector<fs::path> font_folders() {
    std::vector<fs::path> dirs;
    for (const std::string& d : system_font_folders()) dirs.emplace_back(fs::u8path(d));
    return dirs;
}

// Lower-cased file name -> first path found; built once, the folders are large.
const std::unordered_map<std::string, std::string>& font_index() {
    static std::once_flag once;
    static std::unordered_map<std::string, std::string> index;
    // Threads arriving during the first build wait for it; afterwards the map is only read, so
    // lookups take no lock.
    std::call_once(once, [] {
        for (const fs::path& dir : font_folders()) {
            std::error_code ec;
            fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
            for (; !ec && it != end; it.increment(ec)) {
                // A separate error code keeps one unreadable entry from ending the walk of its
                // folder. An error in ec ends only that folder, and the next is still searched.
                std::error_code fec;
                if (!it->is_regular_file(fec)) continue;
                // emplace keeps an existing entry, so earlier folders win over later ones for the
                // same name.
                index.emplace(lower(it->path().filename().string()), it->path().string());
            }
        }
    });
    return index;
}


bool in_table(const std::string& family) {
    return std::any_of(TTF_BOLD_MAP.begin(), TTF_BOLD_MAP.end(),
                       [&](const BoldFontFiles& e) { return family == e.family; });
}

// Recently used (file, size) faces stay open: the fitter asks for a dozen sizes per
// call and the compositor asks again for the same ones.
FontPtr open_cached(const std::string& path, int size) {
    static std::mutex m;
    static std::list<std::pair<std::pair<std::string, int>, FontPtr>> lru;
    constexpr size_t capacity = 64;
    const auto key = std::make_pair(path, size);
    {
        std::lock_guard lock(m);
        for (auto it = lru.begin(); it != lru.end(); ++it)
            if (it->first == key) {
                // Splicing relinks the node without invalidating the iterator, so it can still be
                // read on the next line.
                lru.splice(lru.begin(), lru, it);
                return it->second;
            }
    }
    // Opened without the lock, so a slow load does not hold up cache hits. Two threads missing the
    // same key may each open a face.
    FontPtr font = TrueTypeFont::open(path, size);
    if (!font) return nullptr;
    std::lock_guard lock(m);
    lru.emplace_front(key, font);
    // Evicts the least recently used entry; a caller still holding that font keeps it alive
    // through its own pointer.
    if (lru.size() > capacity) lru.pop_back();
    return font;
}

}  // namespace

std::vector<std::string> bold_font_candidates(const std::string& family) {
    std::vector<std::string> out;
    for (const BoldFontFiles& e : TTF_BOLD_MAP)
        if (family == e.family) out.assign(e.files.begin(), e.files.end());
    if (out.empty()) out.emplace_back("arialbd.ttf");
    // Must stay last: _load_bold_ttf takes the final name as the fallback and places the system's
    // match before it.
    out.emplace_back(FALLBACK_BOLD_FILE);
    return out;
}

std::string find_font_file(const std::string& name) {
    if (name.empty()) return {};
    std::error_code ec;
    const fs::path local = fs::current_path(ec) / name;
    // If the working directory cannot be read, the lookup falls through to the index, which is
    // built on first need.
    if (!ec && fs::is_regular_file(local, ec)) return local.string();
    const auto& index = font_index();
    auto it = index.find(lower(name));
    return it == index.end() ? std::string() : it->second;
}

FontPtr _load_bold_ttf(const std::string& family, int size_pt) {
    const int size = std::clamp(size_pt, 1, MAX_PIXEL_SIZE);
    std::vector<std::string> paths;
    const std::vector<std::string> names = bold_font_candidates(family);
    // Stops one short of the end to hold back the fallback. For "Arial" the order is arialbd.ttf,
    // Arial Bold.ttf, the system's match for Arial, DejaVuSans-Bold.ttf, then the system's
    // sans-serif.
    for (size_t i = 0; i + 1 < names.size(); ++i) paths.push_back(find_font_file(names[i]));
    paths.push_back(system_bold_font_file(in_table(family) ? family : "Arial"));
    paths.push_back(find_font_file(names.back()));
    paths.push_back(system_bold_font_file("sans-serif"));
    for (const std::string& p : paths) {
        if (p.empty()) continue;
        // A file that exists but does not open as a scalable font is passed over like a missing
        // one.
        if (FontPtr f = open_cached(p, size)) return f;
    }
    static const FontPtr builtin = std::make_shared<BuiltinFont>();
    return builtin;
}

int _fit_text_size_to_box(const std::string& text, const std::string& family, int box_w_px, int box_h_px,
                          int min_size, int max_size) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    // all_of is true for empty text, so that returns min_size too.
    if (std::all_of(text.begin(), text.end(), blank) || box_w_px <= 0 || box_h_px <= 0) return min_size;
    // Bisection relies on the ink box growing with the size. If 100 is the largest fit in 8..600,
    // the probes are 304, 155, 81, 118, 99, 108, 103, 101, 100. The built-in font measures the
    // same at each size, so it ends at max_size or min_size.
    int lo = min_size, hi = max_size, best = min_size;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const InkBox b = _load_bold_ttf(family, mid)->ink_bbox(text);
        if (b.width() <= box_w_px && b.height() <= box_h_px) {
            best = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return best;
}

}  // namespace tessory
