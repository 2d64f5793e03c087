// Decoding: starting libvips, the formats we read (the BMP and HEIF modules among them), checked
// full and windowed decodes, headers, and previews with shrink-on-load.
#include "output/imaging_internal.h"

#include <gmodule.h>
#include <vips/vector.h>

#include "base/parallel.h"
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <sys/stat.h>

namespace tessory {

using namespace imaging_internal;

void ensure_vips() {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        // libvips opens every plug-in module in its folder as it starts (HEIF, JPEG XL,
        // PDF, slide scanners, ImageMagick): ~8 MB and ~40 ms of each start, for decoders
        // of formats we refuse anyway. It looks for them under $VIPSHOME, so while it
        // starts that names a path under which no folder can exist. ImageMagick, which
        // reads our BMPs, is opened for the first file that needs it.
        const char* nowhere = folder_that_cannot_exist();
        const bool own_home = nowhere && std::getenv("VIPSHOME") == nullptr;
        if (own_home) set_environment_variable("VIPSHOME", nowhere);
        const int started = VIPS_INIT("tessory");
        if (own_home) unset_environment_variable("VIPSHOME");
        if (started != 0) {
            failure = vips_error_buffer();
            vips_error_clear();
            if (failure.empty()) failure = "cannot start libvips";
            return;
        }
        // The operation cache keys loads by file name: a photo replaced on disk (an
        // upscale written over an earlier one) would come back stale.
        vips_cache_set_max(0);
        // No run-time compiled vector code: liborc frees its code memory without a lock,
        // and photos resampled on several threads at once crashed in orc_code_free about
        // once in 500 tray loads. The plain loops give the same Lanczos within a few levels.
        vips_vector_set_enabled(FALSE);
    });
    if (!failure.empty()) throw ImagingError(failure);
}

namespace imaging_internal {

namespace {

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// libvips names a missing file only vaguely; the system's own text is clearer.
void require_readable(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw file_error(errno, path);
    // A folder opens for reading here and then reads as nothing.
    struct stat st {};
    const bool folder = fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode);
    std::fclose(f);
    if (folder) throw file_error(EISDIR, path);
}

// Up to n bytes from the start of the file; how many were read (0 when it cannot be opened).
size_t read_head(const std::string& path, char* buf, size_t n) {
    size_t got = 0;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        got = std::fread(buf, 1, n, f);
        std::fclose(f);
    }
    return got;
}

bool starts_like_bmp(const std::string& path) {
    char magic[2] = {0, 0};
    return read_head(path, magic, 2) == 2 && magic[0] == 'B' && magic[1] == 'M';
}

// One of libvips' plug-in modules (see ensure_vips), opened once from its own folder
// for the first file that needs it.
struct PlugIn {
    const char* loader;  // the load operation it registers
    const char* file;    // in libvips' module folder
    std::once_flag once;
    std::string failure;  // why it could not be opened, or empty
};

const std::string& open_plug_in(PlugIn& m) {
    std::call_once(m.once, [&m] {
        if (vips_type_find("VipsForeignLoad", m.loader) != 0) return;  // built in, or already open
        // Appended in steps: gcc 12 warns falsely (-Warray-bounds) on a chain of operator+.
        std::string file = TESSORY_VIPS_LIBDIR;
        file.append("/vips-modules-").append(std::to_string(vips_version(0))).append(".");
        file.append(std::to_string(vips_version(1))).append("/").append(m.file);
        GModule* module = g_module_open(file.c_str(), G_MODULE_BIND_LAZY);
        if (!module) {
            const char* why = g_module_error();
            m.failure = why && *why ? why : "cannot open " + file;
            return;
        }
        g_module_make_resident(module);  // its types stay registered
        if (vips_type_find("VipsForeignLoad", m.loader) == 0) m.failure = file + " has no " + m.loader;
    });
    return m.failure;
}

// ImageMagick reads our BMPs; libheif, through its module, HEIC, HEIF and AVIF.
const std::string& open_bmp_loader() {
    static PlugIn magick{"magickload", "vips-magick.so", {}, {}};
    return open_plug_in(magick);
}
const std::string& open_heif_loader() {
    static PlugIn heif{"heifload", "vips-heif.so", {}, {}};
    return open_plug_in(heif);
}

// An ISO media file whose type box names a HEIF or AVIF brand, major or compatible.
bool starts_like_heif(const std::string& path) {
    unsigned char head[64] = {};
    const size_t got = read_head(path, reinterpret_cast<char*>(head), sizeof head);
    if (got < 12 || std::memcmp(head + 4, "ftyp", 4) != 0) return false;
    const size_t box = std::min<size_t>(got, (size_t{head[0]} << 24) | (head[1] << 16) | (head[2] << 8) | head[3]);
    auto heif_brand = [](const unsigned char* b) {
        for (const char* brand : {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs", "mif1", "msf1",
                                  "avif", "avis"})
            if (std::memcmp(b, brand, 4) == 0) return true;
        return false;
    };
    if (heif_brand(head + 8)) return true;
    for (size_t at = 16; at + 4 <= box; at += 4)
        if (heif_brand(head + at)) return true;
    return false;
}

// The formats the program reads: JPEG, PNG, WebP, TIFF, BMP (through the ImageMagick
// module) and, where the installed libvips has its HEIF module, HEIC, HEIF and AVIF,
// for files whose header says so. Whatever else libvips could sniff from a file's bytes (vector
// drawings, documents, animations, the long tail of ImageMagick's formats) is refused,
// so a file named .jpg never reaches a decoder nobody meant to use.
void require_supported_format(const std::string& path) {
    const bool bmp = starts_like_bmp(path);
    if (bmp && !open_bmp_loader().empty())
        throw ImagingError("BMP images cannot be read here: " + open_bmp_loader());
    const bool heif = !bmp && starts_like_heif(path);
    if (heif && !open_heif_loader().empty())
        throw ImagingError("HEIC, HEIF and AVIF images cannot be read here: " + open_heif_loader());
    const char* loader = vips_foreign_find_load(path.c_str());
    vips_error_clear();
    const std::string name = loader ? loader : "";
    for (const char* ok : {"Jpeg", "Png", "Webp", "Tiff"})
        if (name.find(ok) != std::string::npos) return;
    if (bmp && name.find("Magick") != std::string::npos) return;
    if (heif && name.find("Heif") != std::string::npos) return;
    // The library sniffs TIFF by reading its directory, which a file cut short while
    // copying has lost: a file that starts like one of ours is damaged, not foreign.
    char head[12] = {};
    const size_t got = read_head(path, head, sizeof head);
    if (got == 0) throw ImagingError("'" + path + "' is empty");
    auto starts = [&](const char* magic, size_t n, size_t at = 0) {
        return got >= at + n && std::memcmp(head + at, magic, n) == 0;
    };
    const char* kind = starts("\xff\xd8\xff", 3)                                  ? "JPEG"
                       : starts("\x89PNG\r\n\x1a\n", 8)                           ? "PNG"
                       : starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) ||
                               starts("MM\0+", 4)                                    ? "TIFF"
                       : starts("RIFF", 4) && starts("WEBP", 4, 8)                    ? "WebP"
                                                                                     : nullptr;
    if (kind) throw ImagingError("'" + path + "' is a damaged or incomplete " + kind + " image");
    throw ImagingError("'" + path + "' is not a JPEG, PNG, BMP, TIFF or WebP image");
}

// Where the stored pixel (x, y) of a box of w x h lands in the upright box, for EXIF
// orientation o: u = ux x + uy y + uc, v = vx x + vy y + vc.
struct Landing {
    int ux, uy, uc, vx, vy, vc;
};
Landing landing_for(int o, int w, int h) {
    switch (o) {
        case 2: return {-1, 0, w - 1, 0, 1, 0};
        case 3: return {-1, 0, w - 1, 0, -1, h - 1};
        case 4: return {1, 0, 0, 0, -1, h - 1};
        case 5: return {0, 1, 0, 1, 0, 0};
        case 6: return {0, -1, h - 1, 1, 0, 0};
        case 7: return {0, -1, h - 1, -1, 0, w - 1};
        case 8: return {0, 1, 0, -1, 0, w - 1};
        default: return {1, 0, 0, 0, 1, 0};
    }
}

// Decodes a file's pipeline strip by strip on the calling thread. libvips' worker
// threads sometimes lose a loader's error for a damaged file under load and hand back
// the grey filler; pulled from one thread, every failure is reported. Every row is
// pulled, so the whole file is checked; only the box (inside the image) is kept, turned
// upright as it is copied out: a turned copy made afterwards cost a second buffer and
// pass.
RgbImage pull_rgb_box(const VImage& im, int x0, int y0, int x1, int y1, int orientation = 1) {
    require_rgb8(im);
    const int bw = x1 - x0, bh = y1 - y0;
    const bool turned = orientation >= 5 && orientation <= 8;
    RgbImage out(turned ? bh : bw, turned ? bw : bh);
    const Landing l = landing_for(orientation, bw, bh);
    const std::ptrdiff_t step = (static_cast<std::ptrdiff_t>(l.vx) * out.width + l.ux) * 3;
    VipsRegion* region = vips_region_new(im.get_image());
    if (!region) throw VError();
    const size_t row = static_cast<size_t>(bw) * 3;
    constexpr int strip = 64;
    for (int y = 0; y < im.height(); y += strip) {
        VipsRect r{0, y, im.width(), std::min(strip, im.height() - y)};
        if (vips_region_prepare(region, &r) != 0) {
            g_object_unref(region);
            throw VError();
        }
        const int k0 = std::max(y, y0), k1 = std::min(y + r.height, y1);
        if (k0 >= k1) continue;
        if (turned) {
            // Column by column through the strip: the rows of a strip land side by side in
            // one upright row, so the writes run on and every upright row is touched once.
            const std::uint8_t* rows[strip];
            for (int k = k0; k < k1; ++k)
                rows[k - k0] = reinterpret_cast<const std::uint8_t*>(VIPS_REGION_ADDR(region, x0, k));
            const int n = k1 - k0;
            const std::ptrdiff_t down = (static_cast<std::ptrdiff_t>(l.vy) * out.width + l.uy) * 3;
            for (int x = 0; x < bw; ++x) {
                std::uint8_t* dst = out.at(l.ux * x + l.uy * (k0 - y0) + l.uc, l.vx * x + l.vy * (k0 - y0) + l.vc);
                const size_t at = static_cast<size_t>(x) * 3;
                for (int j = 0; j < n; ++j, dst += down) {
                    const std::uint8_t* src = rows[j] + at;
                    dst[0] = src[0];
                    dst[1] = src[1];
                    dst[2] = src[2];
                }
            }
            continue;
        }
        for (int k = k0; k < k1; ++k) {
            const auto* src = reinterpret_cast<const std::uint8_t*>(VIPS_REGION_ADDR(region, x0, k));
            if (orientation <= 1 || orientation > 8) {
                std::memcpy(out.at(0, k - y0), src, row);
                continue;
            }
            // Mirrored or upside down: each stored row is one upright row.
            const int ly = k - y0;
            std::uint8_t* dst = out.at(l.uy * ly + l.uc, l.vy * ly + l.vc);
            for (int x = 0; x < bw; ++x, src += 3, dst += step) {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
            }
        }
    }
    g_object_unref(region);
    return out;
}

}  // namespace

[[noreturn]] void rethrow_vips(const VError& e) {
    std::string msg = trimmed(e.what());
    // Loaders report one failure in several lines; the tray and the calendar list one
    // line per file or page.
    for (size_t at; (at = msg.find('\n')) != std::string::npos;) msg.replace(at, 1, "; ");
    vips_error_clear();
    if (msg.empty()) msg = "image operation failed";
    throw ImagingError(msg);
}

ImagingError file_error(int err, const std::string& path) {
    return ImagingError(std::string(std::strerror(err)) + ": '" + path + "'");
}

void check_pixel_count(int w, int h) {
    if (w <= 0 || h <= 0) throw ImagingError("image has no pixels");
    if (static_cast<long long>(w) * h > MAX_DECODE_PIXELS)
        throw ImagingError("image too large: " + std::to_string(w) + " \u00d7 " + std::to_string(h) +
                           " pixels (at most " + std::to_string(MAX_DECODE_PIXELS) + " allowed)");
}

// HEIF keeps its turn in the container (irot/imir), which libheif applies when asked;
// libvips then drops the EXIF orientation so that the turn is not made twice.
VImage header_of(const std::string& path) {
    require_readable(path);
    require_supported_format(path);
    return VImage::new_from_file(path.c_str(),
                                 starts_like_heif(path) ? VImage::option()->set("autorotate", true) : nullptr);
}

int orientation_of(const VImage& im) {
    if (im.get_typeof(VIPS_META_ORIENTATION) == 0) return 1;
    const int o = im.get_int(VIPS_META_ORIENTATION);
    return o >= 1 && o <= 8 ? o : 1;
}

// Every decode checks the header first, so a file declaring too many pixels is refused
// before any is decoded.
PhotoHeader decodable_header(const std::string& path) {
    VImage head = header_of(path);
    PhotoHeader h;
    h.raw_w = head.width();
    h.raw_h = head.height();
    check_pixel_count(h.raw_w, h.raw_h);
    h.orientation = orientation_of(head);
    return h;
}

namespace {

// CMYK cannot wait in three bands for its conversion: it is converted as it decodes,
// from its own profile or, without a usable one, the library's default CMYK profile.
VImage cmyk_to_srgb(const VImage& im, const std::string& profile) {
    const bool own = profile_is(profile, ProfileKind::Cmyk);
    auto opts = VImage::option()
                    ->set("input_profile", "cmyk")
                    ->set("embedded", own)
                    ->set("intent", VIPS_INTENT_RELATIVE)
                    ->set("depth", 8);
    VImage four = im.bands() > 4 ? im.extract_band(0, VImage::option()->set("n", 4)) : im;
    if (!own && four.get_typeof(VIPS_META_ICC_NAME) != 0) {
        four = four.copy();
        four.remove(VIPS_META_ICC_NAME);
    }
    return four.icc_transform("srgb", opts);
}

}  // namespace

// Everything we handle ends as 3 bands of 8-bit RGB; alpha is cut off, not blended.
// RGB and grey photos with a profile other than sRGB keep their own colour space, with
// the conversion to apply afterwards: converting the resampled pixels costs a fraction.
Rgb8 to_rgb8(VImage im) {
    Rgb8 out;
    if (im.has_alpha()) im = im.extract_band(0, VImage::option()->set("n", im.bands() - 1));
    const std::string profile = embedded_profile(im);
    const VipsInterpretation in = im.interpretation();
    if (in == VIPS_INTERPRETATION_CMYK && im.bands() >= 4) {
        im = cmyk_to_srgb(im, profile);
    } else {
        if (!profile.empty() && (im.bands() == 1 || im.bands() == 3) &&
            (in == VIPS_INTERPRETATION_sRGB || in == VIPS_INTERPRETATION_RGB16 || in == VIPS_INTERPRETATION_RGB ||
             in == VIPS_INTERPRETATION_B_W || in == VIPS_INTERPRETATION_GREY16 ||
             in == VIPS_INTERPRETATION_MULTIBAND))
            out.colour = conversion_to_srgb(profile, im.bands() == 1);
        // A profile kept for later leaves the bands as they are; only the depth changes below.
        if (!out.colour && in != VIPS_INTERPRETATION_sRGB && vips_colourspace_issupported(im.get_image()))
            im = im.colourspace(VIPS_INTERPRETATION_sRGB);
    }
    if (im.format() != VIPS_FORMAT_UCHAR) {
        const bool wide_int = im.format() == VIPS_FORMAT_USHORT || im.format() == VIPS_FORMAT_SHORT ||
                              im.format() == VIPS_FORMAT_UINT || im.format() == VIPS_FORMAT_INT;
        im = im.cast(VIPS_FORMAT_UCHAR, VImage::option()->set("shift", wide_int));
    }
    if (im.bands() == 2) im = im.extract_band(0);
    if (im.bands() == 1) im = VImage::bandjoin({im, im, im});
    if (im.bands() > 3) im = im.extract_band(0, VImage::option()->set("n", 3));
    out.im = im;
    return out;
}

namespace {

// Where the pixel (u, v) of the upright picture is stored: x = xu u + xv v + xc, and
// the same for y, for a stored picture of w x h.
struct Turn {
    int xu, xv, xc, yu, yv, yc;
};
Turn turn_for(int orientation, int w, int h) {
    switch (orientation) {
        case 2: return {-1, 0, w - 1, 0, 1, 0};
        case 3: return {-1, 0, w - 1, 0, -1, h - 1};
        case 4: return {1, 0, 0, 0, -1, h - 1};
        case 5: return {0, 1, 0, 1, 0, 0};
        case 6: return {0, 1, 0, -1, 0, h - 1};
        case 7: return {0, -1, w - 1, -1, 0, h - 1};
        case 8: return {0, -1, w - 1, 1, 0, 0};
        default: return {1, 0, 0, 0, 1, 0};
    }
}

}  // namespace

RgbImage upright(RgbImage raw, int orientation) {
    if (orientation <= 1 || orientation > 8 || raw.empty()) return raw;
    const bool turned = orientation >= 5;
    RgbImage out(turned ? raw.height : raw.width, turned ? raw.width : raw.height);
    const Turn t = turn_for(orientation, raw.width, raw.height);
    const std::ptrdiff_t step = (static_cast<std::ptrdiff_t>(t.yu) * raw.width + t.xu) * 3;
    // Tiles of 64 x 64: a quarter turn reads down the stored columns, which in whole rows
    // would leave the cache on every pixel.
    constexpr int tile = 64;
    const int tiles_down = (out.height + tile - 1) / tile;
    const int workers = static_cast<long long>(out.width) * out.height < 1'000'000 ? 1 : hardware_workers();
    parallel_for(tiles_down, workers, [&](int k) {
        const int v1 = std::min(out.height, (k + 1) * tile);
        for (int u0 = 0; u0 < out.width; u0 += tile) {
            const int u1 = std::min(out.width, u0 + tile);
            for (int v = k * tile; v < v1; ++v) {
                const std::uint8_t* src = raw.at(t.xu * u0 + t.xv * v + t.xc, t.yu * u0 + t.yv * v + t.yc);
                std::uint8_t* dst = out.at(u0, v);
                for (int u = u0; u < u1; ++u, src += step, dst += 3) {
                    dst[0] = src[0];
                    dst[1] = src[1];
                    dst[2] = src[2];
                }
            }
        }
    });
    return out;
}

// The stored box holding the upright box [x0, x1) x [y0, y1) of a photo stored w x h.
void raw_box(int orientation, int w, int h, int& x0, int& y0, int& x1, int& y1) {
    const Turn t = turn_for(orientation, w, h);
    const int xa = t.xu * x0 + t.xv * y0 + t.xc, xb = t.xu * (x1 - 1) + t.xv * (y1 - 1) + t.xc;
    const int ya = t.yu * x0 + t.yv * y0 + t.yc, yb = t.yu * (x1 - 1) + t.yv * (y1 - 1) + t.yc;
    x0 = std::min(xa, xb);
    x1 = std::max(xa, xb) + 1;
    y0 = std::min(ya, yb);
    y1 = std::max(ya, yb) + 1;
}

VImage open_checked(const std::string& path, int jpeg_shrink) {
    require_supported_format(path);
    auto opts = VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR);
    if (jpeg_shrink > 1) opts->set("shrink", jpeg_shrink);
    if (starts_like_heif(path)) opts->set("autorotate", true);
    return VImage::new_from_file(path.c_str(), opts);
}

// Shrink-on-load: JPEG decodes at 1/2, 1/4 or 1/8 scale inside the DCT. The largest
// factor whose decoded size still covers the target on both axes, as the usual
// thumbnailers choose it; the Lanczos step then only ever reduces. The loader's header
// rounds the scaled sides down, and a side of 0 trips an assertion inside libvips, so the
// sides rounded down must cover the target. Other formats decode in full (1).
int jpeg_shrink_for(const std::string& path, int W, int H, int tw, int th) {
    const char* loader = vips_foreign_find_load(path.c_str());
    vips_error_clear();
    if (!loader || !std::strstr(loader, "Jpeg")) return 1;
    tw = std::max(tw, 1);
    th = std::max(th, 1);
    int shrink = 1;
    while (shrink < 8) {
        const int next = shrink * 2;
        if (W / next < tw || H / next < th) break;
        shrink = next;
    }
    return shrink;
}

RgbImage pull_rgb(const VImage& im) { return pull_rgb_box(im, 0, 0, im.width(), im.height()); }

}  // namespace imaging_internal

void probe_size(const std::string& path, int& width, int& height) {
    ensure_vips();
    try {
        VImage im = header_of(path);
        const bool turned = orientation_of(im) >= 5;
        width = turned ? im.height() : im.width();
        height = turned ? im.width() : im.height();
    } catch (const VError& e) {
        rethrow_vips(e);
    }
}

RgbImage decode_rgb(const std::string& path) {
    PhotoWindow win = decode_rgb_window(path, 0, 0, 0, 0, true);
    if (win.colour) convert_to_srgb(*win.colour, win.pixels);
    return std::move(win.pixels);
}

PhotoWindow decode_rgb_window(const std::string& path, int x0, int y0, int x1, int y1, bool colour_later) {
    ensure_vips();
    try {
        const PhotoHeader head = decodable_header(path);
        Rgb8 decoded = to_rgb8(open_checked(path, 1));
        const int raw_w = decoded.im.width(), raw_h = decoded.im.height();
        const bool turned = head.turned();
        PhotoWindow out;
        out.full_w = turned ? raw_h : raw_w;
        out.full_h = turned ? raw_w : raw_h;
        clamp_box(x0, y0, x1, y1, out.full_w, out.full_h);
        if (x1 <= x0 || y1 <= y0) x0 = 0, y0 = 0, x1 = out.full_w, y1 = out.full_h;
        out.x0 = x0;
        out.y0 = y0;
        raw_box(head.orientation, raw_w, raw_h, x0, y0, x1, y1);
        out.pixels = pull_rgb_box(decoded.im, x0, y0, x1, y1, head.orientation);
        if (decoded.colour) {
            if (colour_later) out.colour = std::move(decoded.colour);
            else convert_to_srgb(*decoded.colour, out.pixels);
        }
        return out;
    } catch (const VError& e) {
        rethrow_vips(e);
    }
}

void preview_size(int w, int h, int max_side, int& pw, int& ph) {
    if (w <= 0 || h <= 0) {
        pw = ph = 0;
        return;
    }
    if (max_side < 1) max_side = 1;
    const double s = std::min({1.0, static_cast<double>(max_side) / w, static_cast<double>(max_side) / h});
    // Sides are rounded to nearest, halves away from zero (std::lround), never below 1.
    pw = std::max(1, static_cast<int>(std::lround(w * s)));
    ph = std::max(1, static_cast<int>(std::lround(h * s)));
}

RgbImage load_preview(const std::string& path, int max_side) {
    ensure_vips();
    try {
        const PhotoHeader head = decodable_header(path);
        int tw = 0, th = 0;
        preview_size(head.width(), head.height(), max_side, tw, th);
        // Shrunk and resampled as stored, turned once small.
        const int rw = head.turned() ? th : tw, rh = head.turned() ? tw : th;
        Rgb8 pipe = to_rgb8(open_checked(path, jpeg_shrink_for(path, head.raw_w, head.raw_h, rw, rh)));
        RgbImage decoded = pull_rgb(pipe.im);
        RgbImage out;
        if (decoded.width == rw && decoded.height == rh) {
            out = std::move(decoded);
        } else {
            // Previews are small: four threads resample one as fast as every core does,
            // holding a quarter of the strips.
            out = RgbImage(rw, rh);
            resize_region_lanczos_into(out, 0, 0, decoded, 0, 0, decoded.width, decoded.height, rw, rh,
                                       std::min(hardware_workers(), 4));
        }
        out = upright(std::move(out), head.orientation);
        if (pipe.colour) convert_to_srgb(*pipe.colour, out, 0, 0, out.width, out.height, std::min(hardware_workers(), 4));
        return out;
    } catch (const VError& e) {
        rethrow_vips(e);
    }
}

bool heif_readable() {
    ensure_vips();
    return open_heif_loader().empty();
}

std::string image_file_patterns() {
    std::string out = "*.jpg *.jpeg *.png *.bmp *.tiff *.tif *.webp";
    if (heif_readable()) out += " *.heic *.heif *.avif";
    return out;
}

}  // namespace tessory
