// glib's headers use "signals" as a name, so they come before any Qt header.
#include <gmodule.h>
#include <vips/vips8>
#include <vips/vector.h>
#include <zlib.h>

#include "output/imaging.h"
#include "base/parallel.h"
#include "base/atomic_file.h"
#include "platform/platform.h"

#include <QImage>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <mutex>

#include <sys/stat.h>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace tessory {

using vips::VError;
using vips::VImage;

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

namespace {

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

[[noreturn]] void rethrow_vips(const VError& e) {
    std::string msg = trimmed(e.what());
    // Loaders report one failure in several lines; the tray and the calendar list one
    // line per file or page.
    for (size_t at; (at = msg.find('\n')) != std::string::npos;) msg.replace(at, 1, "; ");
    vips_error_clear();
    if (msg.empty()) msg = "image operation failed";
    throw ImagingError(msg);
}

// libvips names a missing file only vaguely; the system's own text is clearer.
void require_readable(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw ImagingError(std::string(std::strerror(errno)) + ": '" + path + "'");
    // A folder opens for reading here and then reads as nothing.
    struct stat st {};
    const bool folder = fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode);
    std::fclose(f);
    if (folder) throw ImagingError(std::string(std::strerror(EISDIR)) + ": '" + path + "'");
}

void check_pixel_count(int w, int h) {
    if (w <= 0 || h <= 0) throw ImagingError("image has no pixels");
    if (static_cast<long long>(w) * h > MAX_DECODE_PIXELS)
        throw ImagingError("image too large: " + std::to_string(w) + " \u00d7 " + std::to_string(h) +
                           " pixels (at most " + std::to_string(MAX_DECODE_PIXELS) + " allowed)");
}

bool starts_like_bmp(const std::string& path) {
    char magic[2] = {0, 0};
    size_t got = 0;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        got = std::fread(magic, 1, 2, f);
        std::fclose(f);
    }
    return got == 2 && magic[0] == 'B' && magic[1] == 'M';
}

// Opens libvips' ImageMagick module (see ensure_vips) once; the reason it could not be
// opened, or empty.
const std::string& open_bmp_loader() {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        if (vips_type_find("VipsForeignLoad", "magickload") != 0) return;  // built in, or already open
        // Appended in steps: gcc 12 warns falsely (-Warray-bounds) on a chain of operator+.
        std::string file = TESSORY_VIPS_LIBDIR;
        file.append("/vips-modules-").append(std::to_string(vips_version(0))).append(".");
        file.append(std::to_string(vips_version(1))).append("/vips-magick.so");
        GModule* module = g_module_open(file.c_str(), G_MODULE_BIND_LAZY);
        if (!module) {
            failure = g_module_error();
            return;
        }
        g_module_make_resident(module);  // its types stay registered
    });
    return failure;
}

// The formats the program reads: JPEG, PNG, WebP, TIFF and BMP (the last through the
// ImageMagick module). Whatever else libvips could sniff from a file's bytes (vector
// drawings, documents, animations, the long tail of ImageMagick's formats) is refused,
// so a file named .jpg never reaches a decoder nobody meant to use.
void require_supported_format(const std::string& path) {
    const bool bmp = starts_like_bmp(path);
    if (bmp && !open_bmp_loader().empty())
        throw ImagingError("BMP images cannot be read here: " + open_bmp_loader());
    const char* loader = vips_foreign_find_load(path.c_str());
    vips_error_clear();
    const std::string name = loader ? loader : "";
    for (const char* ok : {"Jpeg", "Png", "Webp", "Tiff"})
        if (name.find(ok) != std::string::npos) return;
    if (bmp && name.find("Magick") != std::string::npos) return;
    // The library sniffs TIFF by reading its directory, which a file cut short while
    // copying has lost: a file that starts like one of ours is damaged, not foreign.
    char head[12] = {};
    size_t got = 0;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
    }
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

VImage header_of(const std::string& path) {
    require_readable(path);
    require_supported_format(path);
    return VImage::new_from_file(path.c_str());
}

// Everything we handle ends as 3 bands of 8-bit sRGB; alpha is cut off, not blended.
VImage to_srgb8(VImage im) {
    if (im.has_alpha()) im = im.extract_band(0, VImage::option()->set("n", im.bands() - 1));
    const VipsInterpretation in = im.interpretation();
    if (in != VIPS_INTERPRETATION_sRGB && vips_colourspace_issupported(im.get_image()))
        im = im.colourspace(VIPS_INTERPRETATION_sRGB);
    if (im.format() != VIPS_FORMAT_UCHAR) {
        const bool wide_int = im.format() == VIPS_FORMAT_USHORT || im.format() == VIPS_FORMAT_SHORT ||
                              im.format() == VIPS_FORMAT_UINT || im.format() == VIPS_FORMAT_INT;
        im = im.cast(VIPS_FORMAT_UCHAR, VImage::option()->set("shift", wide_int));
    }
    if (im.bands() == 2) im = im.extract_band(0);
    if (im.bands() == 1) im = im.bandjoin({im, im});
    if (im.bands() > 3) im = im.extract_band(0, VImage::option()->set("n", 3));
    return im;
}

// Evaluates the pipeline straight into our own buffer, sparing a copy of the whole image.
RgbImage to_rgb(const VImage& im) {
    if (im.bands() != 3 || im.format() != VIPS_FORMAT_UCHAR)
        throw ImagingError("unexpected pixel layout from the image library");
    RgbImage out(im.width(), im.height());
    VImage target = VImage::new_from_memory(out.pixels.data(), out.pixels.size(), out.width, out.height, 3,
                                            VIPS_FORMAT_UCHAR);
    im.write(target);
    return out;
}

// A view of our pixels for libvips; the RgbImage must outlive the pipeline.
VImage view_of(const RgbImage& img) {
    return VImage::new_from_memory(const_cast<std::uint8_t*>(img.pixels.data()), img.pixels.size(),
                                   img.width, img.height, 3, VIPS_FORMAT_UCHAR);
}

// libvips picks each output side by rounding; the callers need the size exactly.
VImage resize_exact(VImage in, int w, int h) {
    const double hs = static_cast<double>(w) / in.width();
    const double vs = static_cast<double>(h) / in.height();
    VImage out = in;
    if (in.width() != w || in.height() != h)
        out = in.resize(hs, VImage::option()->set("vscale", vs)->set("kernel", VIPS_KERNEL_LANCZOS3));
    if (out.width() > w || out.height() > h)
        out = out.extract_area(0, 0, std::min(w, out.width()), std::min(h, out.height()));
    if (out.width() < w || out.height() < h)
        out = out.embed(0, 0, w, h, VImage::option()->set("extend", VIPS_EXTEND_COPY));
    return out;
}

VImage open_checked(const std::string& path, int jpeg_shrink) {
    require_supported_format(path);
    auto opts = VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR);
    if (jpeg_shrink > 1) opts->set("shrink", jpeg_shrink);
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

// Decodes a file's pipeline strip by strip on the calling thread. libvips' worker
// threads sometimes lose a loader's error for a damaged file under load and hand back
// the grey filler; pulled from one thread, every failure is reported. Every row is
// pulled, so the whole file is checked; only the box (inside the image) is kept.
RgbImage pull_rgb_box(const VImage& im, int x0, int y0, int x1, int y1) {
    if (im.bands() != 3 || im.format() != VIPS_FORMAT_UCHAR)
        throw ImagingError("unexpected pixel layout from the image library");
    RgbImage out(x1 - x0, y1 - y0);
    VipsRegion* region = vips_region_new(im.get_image());
    if (!region) throw VError();
    const size_t row = static_cast<size_t>(out.width) * 3;
    constexpr int strip = 64;
    for (int y = 0; y < im.height(); y += strip) {
        VipsRect r{0, y, im.width(), std::min(strip, im.height() - y)};
        if (vips_region_prepare(region, &r) != 0) {
            g_object_unref(region);
            throw VError();
        }
        for (int k = std::max(y, y0); k < std::min(y + r.height, y1); ++k)
            std::memcpy(out.at(0, k - y0), VIPS_REGION_ADDR(region, x0, k), row);
    }
    g_object_unref(region);
    return out;
}

RgbImage pull_rgb(const VImage& im) { return pull_rgb_box(im, 0, 0, im.width(), im.height()); }

void validate(const RgbImage& img) {
    if (img.empty() || img.pixels.size() != static_cast<size_t>(img.width) * img.height * 3)
        throw ImagingError("empty or malformed image");
}

// ---------------------------------------------------------------- PNG encoder

void put_be32(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v >> 24));
    s.push_back(static_cast<char>(v >> 16));
    s.push_back(static_cast<char>(v >> 8));
    s.push_back(static_cast<char>(v));
}

std::string png_chunk(const char* type, const std::string& data) {
    std::string c;
    put_be32(c, static_cast<std::uint32_t>(data.size()));
    c.append(type, 4);
    c += data;
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    put_be32(c, static_cast<std::uint32_t>(crc));
    return c;
}

inline std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    if (pb <= pc) return static_cast<std::uint8_t>(b);
    return static_cast<std::uint8_t>(c);
}

// One row with the filter whose output has the smallest sum of magnitudes, the usual
// adaptive choice; it depends only on this row and the one above, so any slice of the
// image filters alike wherever it starts.
void filter_row(const std::uint8_t* row, const std::uint8_t* prev, int n, std::uint8_t* out,
                std::vector<std::uint8_t>& scratch) {
    constexpr int bpp = 3;
    scratch.resize(static_cast<size_t>(n) * 4);
    std::uint8_t* sub = scratch.data();
    std::uint8_t* up = sub + n;
    std::uint8_t* avg = up + n;
    std::uint8_t* pae = avg + n;
    unsigned long long cost[5] = {0, 0, 0, 0, 0};
    auto mag = [](std::uint8_t v) { return static_cast<unsigned>(v < 128 ? v : 256 - v); };
    for (int i = 0; i < n; ++i) {
        const int x = row[i];
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = prev ? prev[i] : 0;
        const int c = (prev && i >= bpp) ? prev[i - bpp] : 0;
        sub[i] = static_cast<std::uint8_t>(x - a);
        up[i] = static_cast<std::uint8_t>(x - b);
        avg[i] = static_cast<std::uint8_t>(x - ((a + b) >> 1));
        pae[i] = static_cast<std::uint8_t>(x - paeth(a, b, c));
        cost[0] += mag(static_cast<std::uint8_t>(x));
        cost[1] += mag(sub[i]);
        cost[2] += mag(up[i]);
        cost[3] += mag(avg[i]);
        cost[4] += mag(pae[i]);
    }
    int best = 0;
    for (int f = 1; f < 5; ++f)
        if (cost[f] < cost[best]) best = f;
    out[0] = static_cast<std::uint8_t>(best);
    const std::uint8_t* src = best == 0 ? row : best == 1 ? sub : best == 2 ? up : best == 3 ? avg : pae;
    std::memcpy(out + 1, src, static_cast<size_t>(n));
}

struct DeflatePiece {
    std::string bytes;
    uLong adler = 1;
    size_t raw_len = 0;
    uLong crc = 0;  // of bytes alone; the IDAT framing folds it in
};

// The IDAT stream is cut into slices of rows compressed independently (each primed with
// the 32 KiB of filtered data before it) and joined at sync-flush boundaries: one valid
// zlib stream, nearly the size of a single-threaded one.
std::vector<DeflatePiece> deflate_rows(const RgbImage& img, int level) {
    const int n = img.width * 3;
    const size_t filtered_row = static_cast<size_t>(n) + 1;
    const int rows_per_slice = std::max(1, static_cast<int>((512u * 1024u) / filtered_row));
    const int slices = (img.height + rows_per_slice - 1) / rows_per_slice;
    const int lead_rows = static_cast<int>((32768 + filtered_row - 1) / filtered_row);
    std::vector<DeflatePiece> pieces(static_cast<size_t>(slices));

    parallel_for(slices, hardware_workers(), [&](int s) {
        const int r0 = s * rows_per_slice;
        const int r1 = std::min(img.height, r0 + rows_per_slice);
        const int lead0 = std::max(0, r0 - lead_rows);
        std::vector<std::uint8_t> buf(static_cast<size_t>(r1 - lead0) * filtered_row);
        std::vector<std::uint8_t> scratch;
        for (int r = lead0; r < r1; ++r) {
            const std::uint8_t* row = img.pixels.data() + static_cast<size_t>(r) * n;
            const std::uint8_t* prev = r > 0 ? row - n : nullptr;
            filter_row(row, prev, n, buf.data() + static_cast<size_t>(r - lead0) * filtered_row, scratch);
        }
        const size_t lead_bytes = static_cast<size_t>(r0 - lead0) * filtered_row;
        const std::uint8_t* own = buf.data() + lead_bytes;
        const size_t own_len = buf.size() - lead_bytes;

        z_stream z{};
        if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw ImagingError("zlib: cannot start the compressor");
        // Level 4's lazy matching with a hash chain of 32 instead of 16: short chains
        // lose whole repeats on fine periodic artwork (ten times the bytes on a 4-pixel
        // checker), the longer chain costs photographs little.
        deflateTune(&z, 4, 4, 16, 32);
        if (lead_bytes > 0) {
            const size_t dict = std::min<size_t>(32768, lead_bytes);
            deflateSetDictionary(&z, own - dict, static_cast<uInt>(dict));
        }
        DeflatePiece& piece = pieces[static_cast<size_t>(s)];
        // Compressed into a buffer of the worst-case size, kept at the size it came to:
        // the pieces of a whole page wait in memory until the file is written.
        std::string out(deflateBound(&z, static_cast<uLong>(own_len)) + 64, '\0');
        z.next_in = const_cast<Bytef*>(own);
        z.avail_in = static_cast<uInt>(own_len);
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        const int flush = s + 1 == slices ? Z_FINISH : Z_FULL_FLUSH;
        int rc = deflate(&z, flush);
        while (rc == Z_OK && z.avail_out == 0) {
            const size_t used = out.size();
            out.resize(used * 2);
            z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
            z.avail_out = static_cast<uInt>(used);
            rc = deflate(&z, flush);
        }
        const bool ok = flush == Z_FINISH ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0);
        piece.bytes.assign(out.data(), z.total_out);
        deflateEnd(&z);
        if (!ok) throw ImagingError("zlib: compression failed");
        piece.adler = adler32(1L, own, static_cast<uInt>(own_len));
        piece.raw_len = own_len;
        piece.crc = crc32(0L, reinterpret_cast<const Bytef*>(piece.bytes.data()),
                          static_cast<uInt>(piece.bytes.size()));
    });
    return pieces;
}

// Writes the parts to a temporary file and renames it over the target once all is on disk.
void write_parts_atomic(const std::string& path, const std::vector<const std::string*>& parts) {
    const std::string tmp = temp_path_for(path);
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) throw ImagingError(std::string(std::strerror(errno)) + ": '" + path + "'");
    bool ok = true;
    int err = 0;
    for (const std::string* p : parts) {
        if (!p->empty() && std::fwrite(p->data(), 1, p->size(), f) != p->size()) {
            ok = false;
            err = errno;
            break;
        }
    }
    if (ok && std::fflush(f) != 0) {
        ok = false;
        err = errno;
    }
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        std::remove(tmp.c_str());
        throw ImagingError(std::string(std::strerror(err ? err : EIO)) + ": '" + path + "'");
    }
    std::string error;
    if (!commit_temp_file(tmp, path, &error)) throw ImagingError(error + ": '" + path + "'");
}

}  // namespace

void probe_size(const std::string& path, int& width, int& height) {
    ensure_vips();
    try {
        VImage im = header_of(path);
        width = im.width();
        height = im.height();
    } catch (const VError& e) {
        rethrow_vips(e);
    }
}

RgbImage decode_rgb(const std::string& path) {
    ensure_vips();
    try {
        {
            VImage head = header_of(path);
            check_pixel_count(head.width(), head.height());
        }
        return pull_rgb(to_srgb8(open_checked(path, 1)));
    } catch (const VError& e) {
        rethrow_vips(e);
    }
}

PhotoWindow decode_rgb_window(const std::string& path, int x0, int y0, int x1, int y1) {
    ensure_vips();
    try {
        {
            VImage head = header_of(path);
            check_pixel_count(head.width(), head.height());
        }
        const VImage im = to_srgb8(open_checked(path, 1));
        PhotoWindow out;
        out.full_w = im.width();
        out.full_h = im.height();
        x0 = std::clamp(x0, 0, out.full_w);
        x1 = std::clamp(x1, 0, out.full_w);
        y0 = std::clamp(y0, 0, out.full_h);
        y1 = std::clamp(y1, 0, out.full_h);
        if (x1 <= x0 || y1 <= y0) x0 = 0, y0 = 0, x1 = out.full_w, y1 = out.full_h;
        out.x0 = x0;
        out.y0 = y0;
        out.pixels = pull_rgb_box(im, x0, y0, x1, y1);
        return out;
    } catch (const VError& e) {
        rethrow_vips(e);
    }
}

RgbImage load_preview(const std::string& path, int max_side) {
    ensure_vips();
    if (max_side < 1) max_side = 1;
    try {
        VImage head = header_of(path);
        const int W = head.width(), H = head.height();
        check_pixel_count(W, H);
        const double s = std::min({1.0, static_cast<double>(max_side) / W, static_cast<double>(max_side) / H});
        // Sides are rounded to nearest, halves away from zero (std::lround), never below 1.
        const int tw = std::max(1, static_cast<int>(std::lround(W * s)));
        const int th = std::max(1, static_cast<int>(std::lround(H * s)));

        RgbImage decoded = pull_rgb(to_srgb8(open_checked(path, jpeg_shrink_for(path, W, H, tw, th))));
        if (decoded.width == tw && decoded.height == th) return decoded;
        // Previews are small: four threads resample one as fast as every core does,
        // holding a quarter of the strips.
        RgbImage out(tw, th);
        resize_region_lanczos_into(out, 0, 0, decoded, 0, 0, decoded.width, decoded.height, tw, th,
                                   std::min(hardware_workers(), 4));
        return out;
    } catch (const VError& e) {
        rethrow_vips(e);
    }
}

namespace {
// The box of src to resample to w x h, clamped to the image (the box is updated), as a
// view without a copy. Throws for an empty box or target.
VImage region_to_resample(const RgbImage& src, int& x0, int& y0, int& x1, int& y1, int w, int h) {
    ensure_vips();
    validate(src);
    if (w <= 0 || h <= 0) throw ImagingError("height and width must be > 0");
    x0 = std::clamp(x0, 0, src.width);
    x1 = std::clamp(x1, 0, src.width);
    y0 = std::clamp(y0, 0, src.height);
    y1 = std::clamp(y1, 0, src.height);
    if (x1 <= x0 || y1 <= y0) throw ImagingError("empty region to resample");
    VImage im = view_of(src);
    if (x0 != 0 || y0 != 0 || x1 != src.width || y1 != src.height)
        im = im.extract_area(x0, y0, x1 - x0, y1 - y0);
    return im;
}

}  // namespace

RgbImage resize_lanczos(const RgbImage& src, int w, int h) {
    return resize_region_lanczos(src, 0, 0, src.width, src.height, w, h);
}

RgbImage resize_region_lanczos(const RgbImage& src, int x0, int y0, int x1, int y1, int w, int h) {
    try {
        VImage im = region_to_resample(src, x0, y0, x1, y1, w, h);
        if (im.width() == w && im.height() == h) return crop(src, x0, y0, x1, y1);
        return to_rgb(resize_exact(im, w, h));
    } catch (const VError& e) {
        rethrow_vips(e);
    }
}

namespace {

struct IntoTarget {
    RgbImage* dst;
    int dx, dy;
    // Addresses that stand for libvips' hand-over of work to its threads and back: its
    // queues lock with GLib's futex mutexes, which ThreadSanitizer cannot see.
    char handed_out = 0, handed_back = 0;
};

// Tells ThreadSanitizer that `sync` orders what came before on this thread before what
// follows on the thread that takes it.
inline void tsan_release([[maybe_unused]] const void* sync) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(sync));
#endif
}
inline void tsan_acquire([[maybe_unused]] const void* sync) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(sync));
#endif
}

// vips_sink_disc hands over finished strips in order from one thread while the
// pipeline is computed on its workers.
int copy_strip_into(VipsRegion* region, VipsRect* area, void* a) {
    auto* t = static_cast<IntoTarget*>(a);
    tsan_acquire(&t->handed_out);
    struct Back {
        IntoTarget* t;
        ~Back() { tsan_release(&t->handed_back); }
    } back{t};
    RgbImage& dst = *t->dst;
    const int sx0 = std::max(area->left, -t->dx);
    const int sx1 = std::min(area->left + area->width, dst.width - t->dx);
    if (sx1 <= sx0) return 0;
    const size_t row = static_cast<size_t>(sx1 - sx0) * 3;
    for (int y = area->top; y < area->top + area->height; ++y) {
        const int ty = t->dy + y;
        if (ty < 0 || ty >= dst.height) continue;
        std::memcpy(dst.at(t->dx + sx0, ty), VIPS_REGION_ADDR(region, sx0, y), row);
    }
    return 0;
}

}  // namespace

void resize_region_lanczos_into(RgbImage& dst, int dx, int dy, const RgbImage& src, int x0, int y0, int x1,
                                int y1, int w, int h, int threads) {
    validate(dst);
    try {
        VImage im = region_to_resample(src, x0, y0, x1, y1, w, h);
        if (im.width() == w && im.height() == h) {
            RgbImage part = crop(src, x0, y0, x1, y1);
            paste(dst, part, dx, dy);
            return;
        }
        VImage out = resize_exact(im, w, h);
        if (out.bands() != 3 || out.format() != VIPS_FORMAT_UCHAR)
            throw ImagingError("unexpected pixel layout from the image library");
        if (threads > 0) {
            out = out.copy();  // a cached image may be shared; the hint is this call's own
            out.set(VIPS_META_CONCURRENCY, threads);
        }
        IntoTarget target{&dst, dx, dy, 0, 0};
        tsan_release(&target.handed_out);
        const int failed = vips_sink_disc(out.get_image(), copy_strip_into, &target);
        tsan_acquire(&target.handed_back);
        if (failed != 0) throw VError();
    } catch (const VError& e) {
        rethrow_vips(e);
    }
}

RgbImage crop(const RgbImage& src, int x0, int y0, int x1, int y1) {
    x0 = std::clamp(x0, 0, src.width);
    x1 = std::clamp(x1, 0, src.width);
    y0 = std::clamp(y0, 0, src.height);
    y1 = std::clamp(y1, 0, src.height);
    if (x1 <= x0 || y1 <= y0) return RgbImage();
    RgbImage out(x1 - x0, y1 - y0);
    const size_t row = static_cast<size_t>(out.width) * 3;
    for (int y = y0; y < y1; ++y) std::memcpy(out.at(0, y - y0), src.at(x0, y), row);
    return out;
}

void paste(RgbImage& dst, const RgbImage& src, int x, int y) {
    const int sx0 = std::max(0, -x), sy0 = std::max(0, -y);
    const int sx1 = std::min(src.width, dst.width - x), sy1 = std::min(src.height, dst.height - y);
    if (sx1 <= sx0 || sy1 <= sy0) return;
    const size_t row = static_cast<size_t>(sx1 - sx0) * 3;
    for (int sy = sy0; sy < sy1; ++sy) std::memcpy(dst.at(x + sx0, y + sy), src.at(sx0, sy), row);
}

void paste_masked(RgbImage& dst, const RgbImage& src, const std::vector<std::uint8_t>& mask, int x, int y) {
    if (mask.size() != static_cast<size_t>(src.width) * src.height)
        throw ImagingError("mask size does not match the image");
    const int sx0 = std::max(0, -x), sy0 = std::max(0, -y);
    const int sx1 = std::min(src.width, dst.width - x), sy1 = std::min(src.height, dst.height - y);
    for (int sy = sy0; sy < sy1; ++sy) {
        const std::uint8_t* m = mask.data() + static_cast<size_t>(sy) * src.width;
        for (int sx = sx0; sx < sx1; ++sx) {
            const unsigned a = m[sx];
            if (a == 0) continue;
            std::uint8_t* d = dst.at(x + sx, y + sy);
            const std::uint8_t* s = src.at(sx, sy);
            if (a == 255) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            } else {
                for (int c = 0; c < 3; ++c)
                    d[c] = static_cast<std::uint8_t>((s[c] * a + d[c] * (255 - a) + 127) / 255);
            }
        }
    }
}

void fill_rect(RgbImage& img, int x0, int y0, int x1, int y1, Rgb color) {
    x0 = std::clamp(x0, 0, img.width);
    x1 = std::clamp(x1, 0, img.width);
    y0 = std::clamp(y0, 0, img.height);
    y1 = std::clamp(y1, 0, img.height);
    if (x1 <= x0 || y1 <= y0) return;
    std::vector<std::uint8_t> row(static_cast<size_t>(x1 - x0) * 3);
    for (size_t i = 0; i < row.size(); i += 3) {
        row[i] = color.r;
        row[i + 1] = color.g;
        row[i + 2] = color.b;
    }
    for (int y = y0; y < y1; ++y) std::memcpy(img.at(x0, y), row.data(), row.size());
}

RgbImage make_filled(int w, int h, Rgb color) {
    RgbImage img(std::max(0, w), std::max(0, h));
    fill_rect(img, 0, 0, img.width, img.height, color);
    return img;
}

bool parse_hex_color(const std::string& text, Rgb& out) {
    if (text.size() != 7 || text[0] != '#') return false;
    int v[6];
    for (int i = 0; i < 6; ++i) {
        const char c = text[static_cast<size_t>(i) + 1];
        if (c >= '0' && c <= '9') v[i] = c - '0';
        else if (c >= 'a' && c <= 'f') v[i] = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v[i] = c - 'A' + 10;
        else return false;
    }
    out = Rgb{static_cast<std::uint8_t>(v[0] * 16 + v[1]), static_cast<std::uint8_t>(v[2] * 16 + v[3]),
              static_cast<std::uint8_t>(v[4] * 16 + v[5])};
    return true;
}

void save_png(const std::string& path, const RgbImage& img, std::optional<int> dpi) {
    validate(img);
    std::string head("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    put_be32(ihdr, static_cast<std::uint32_t>(img.width));
    put_be32(ihdr, static_cast<std::uint32_t>(img.height));
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, deflate, adaptive filters, no interlace
    head += png_chunk("IHDR", ihdr);
    if (dpi && *dpi > 0) {
        const auto ppm = static_cast<std::uint32_t>(std::lround(*dpi / 0.0254));
        std::string phys;
        put_be32(phys, ppm);
        put_be32(phys, ppm);
        phys.push_back('\x01');
        head += png_chunk("pHYs", phys);
    }

    // Level 4, the fastest level that still matches lazily (chain tuned in deflate_rows):
    // on photographs about 5 % larger than level 6 at well under half its time (zlib's
    // own cost dominates the whole page job); the levels below it lose badly on flat or
    // repetitive artwork.
    std::vector<DeflatePiece> pieces = deflate_rows(img, 4);
    uLong adler = 1;
    for (const DeflatePiece& p : pieces) adler = adler32_combine(adler, p.adler, static_cast<z_off_t>(p.raw_len));
    // The zlib header and trailer go into the first and last IDAT; each chunk's CRC is
    // joined from the pieces' own, computed in the workers.
    const std::string zlib_head("\x78\x9c", 2);
    std::string zlib_tail;
    put_be32(zlib_tail, static_cast<std::uint32_t>(adler));
    std::vector<std::string> framing;
    framing.reserve(pieces.size() * 2 + 1);
    for (size_t i = 0; i < pieces.size(); ++i) {
        DeflatePiece& p = pieces[i];
        const size_t body = p.bytes.size();
        uLong crc = crc32(0L, reinterpret_cast<const Bytef*>("IDAT"), 4);
        if (i == 0) crc = crc32(crc, reinterpret_cast<const Bytef*>(zlib_head.data()), 2);
        crc = crc32_combine(crc, p.crc, static_cast<z_off_t>(body));
        if (i == 0) p.bytes.insert(0, zlib_head);
        if (i + 1 == pieces.size()) {
            crc = crc32(crc, reinterpret_cast<const Bytef*>(zlib_tail.data()), 4);
            p.bytes += zlib_tail;
        }
        std::string pre;
        put_be32(pre, static_cast<std::uint32_t>(p.bytes.size()));
        pre += "IDAT";
        std::string post;
        put_be32(post, static_cast<std::uint32_t>(crc));
        framing.push_back(std::move(pre));
        framing.push_back(std::move(post));
    }
    const std::string tail = png_chunk("IEND", "");
    std::vector<const std::string*> parts{&head};
    for (size_t i = 0; i < pieces.size(); ++i) {
        parts.push_back(&framing[2 * i]);
        parts.push_back(&pieces[i].bytes);
        parts.push_back(&framing[2 * i + 1]);
    }
    parts.push_back(&tail);
    write_parts_atomic(path, parts);
}

void save_jpeg(const std::string& path, const RgbImage& img, int quality, std::optional<int> dpi) {
    ensure_vips();
    validate(img);
    std::string bytes;
    try {
        void* buf = nullptr;
        size_t size = 0;
        view_of(img).write_to_buffer(".jpg", &buf, &size,
                                     VImage::option()->set("Q", std::clamp(quality, 1, 100))->set("strip", true));
        bytes.assign(static_cast<const char*>(buf), size);
        g_free(buf);
    } catch (const VError& e) {
        rethrow_vips(e);
    }
    // libvips keeps the density only in EXIF, which most readers (Qt among them) ignore;
    // a JFIF segment right after the start marker is what they look for.
    if (dpi && *dpi > 0 && bytes.size() > 2) {
        const auto d = static_cast<std::uint16_t>(std::min(*dpi, 65535));
        std::string app0("\xff\xe0\x00\x10JFIF\x00\x01\x01\x01", 12);
        app0.push_back(static_cast<char>(d >> 8));
        app0.push_back(static_cast<char>(d & 0xff));
        app0.push_back(static_cast<char>(d >> 8));
        app0.push_back(static_cast<char>(d & 0xff));
        app0 += std::string("\x00\x00", 2);
        bytes.insert(2, app0);
    }
    write_parts_atomic(path, {&bytes});
}

namespace {

void thumbnail_size(int w, int h, int& tw, int& th) {
    const double ratio = static_cast<double>(w) / h;
    tw = THUMB_W;
    th = static_cast<int>(THUMB_W / ratio);
    if (th > THUMB_MAX_H) {
        th = THUMB_MAX_H;
        tw = static_cast<int>(THUMB_MAX_H * ratio);
    }
    if (tw <= 0 || th <= 0)
        throw ImagingError("thumbnail of a " + std::to_string(w) + " \u00d7 " + std::to_string(h) +
                           " image would be " + std::to_string(tw) + " \u00d7 " + std::to_string(th) +
                           " pixels");
}

// Admits full decodes while their pixel bytes in flight stay within a budget of about
// four 24-megapixel photos; one larger than the whole budget still runs, alone.
class DecodeBudget {
public:
    static DecodeBudget& instance() {
        static DecodeBudget b;
        return b;
    }
    void acquire(long long bytes) {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return in_flight_ == 0 || in_flight_ + bytes <= kBudget; });
        in_flight_ += bytes;
    }
    void release(long long bytes) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            in_flight_ -= bytes;
        }
        cv_.notify_all();
    }

    struct Held {
        explicit Held(long long b) : bytes(b) { instance().acquire(bytes); }
        ~Held() { instance().release(bytes); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        long long bytes;
    };

private:
    static constexpr long long kBudget = 4LL * 6000 * 4000 * 3;
    std::mutex mutex_;
    std::condition_variable cv_;
    long long in_flight_ = 0;
};

}  // namespace

RgbImage make_thumbnail(const RgbImage& photo) {
    validate(photo);
    int tw = 0, th = 0;
    thumbnail_size(photo.width, photo.height, tw, th);
    return resize_lanczos(photo, tw, th);
}

VerifiedPhoto verify_and_thumbnail(const std::string& path) {
    ensure_vips();
    VerifiedPhoto out;
    try {
        VImage head = header_of(path);
        out.width = head.width();
        out.height = head.height();
        check_pixel_count(out.width, out.height);
    } catch (const VError& e) {
        rethrow_vips(e);
    }
    int tw = 0, th = 0;
    thumbnail_size(out.width, out.height, tw, th);
    const int shrink = jpeg_shrink_for(path, out.width, out.height, tw, th);
    if (shrink == 1) {
        const long long bytes = static_cast<long long>(out.width) * out.height * 3;
        const DecodeBudget::Held held(bytes);
        out.thumbnail = resize_lanczos(decode_rgb(path), tw, th);
        return out;
    }
    try {
        // Every scan is still entropy-decoded, so a cut or damaged file fails here as
        // it does in full. Resampled strip by strip on this thread, straight from the
        // decoder: no shrunk copy of the photo and no pool of library threads per file,
        // which many files loading side by side would each hold at once.
        out.thumbnail = pull_rgb(resize_exact(to_srgb8(open_checked(path, shrink)), tw, th));
    } catch (const VError& e) {
        rethrow_vips(e);
    }
    return out;
}

QImage to_qimage(const RgbImage& img) {
    if (img.empty()) return QImage();
    QImage q(img.width, img.height, QImage::Format_RGB888);
    if (q.isNull()) throw ImagingError("out of memory for a display image");
    const size_t row = static_cast<size_t>(img.width) * 3;
    for (int y = 0; y < img.height; ++y) std::memcpy(q.scanLine(y), img.at(0, y), row);
    return q;
}

}  // namespace tessory
