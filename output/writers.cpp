// Writing: PNG through our own encoder (deflate spread over the cores), JPEG through
// libvips, both under a temporary name renamed over the target once complete.
#include "output/imaging_internal.h"

#include <zlib.h>

#include "base/atomic_file.h"
#include "base/parallel.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessory {

using namespace imaging_internal;

namespace {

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
    if (!f) throw file_error(errno, path);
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
        throw file_error(err ? err : EIO, path);
    }
    std::string error;
    if (!commit_temp_file(tmp, path, &error)) throw ImagingError(error + ": '" + path + "'");
}

}  // namespace

void save_png(const std::string& path, const RgbImage& img, std::optional<int> dpi) {
    validate(img);
    std::string head("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    put_be32(ihdr, static_cast<std::uint32_t>(img.width));
    put_be32(ihdr, static_cast<std::uint32_t>(img.height));
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, deflate, adaptive filters, no interlace
    head += png_chunk("IHDR", ihdr);
    // Our pixels are sRGB: the sRGB chunk (perceptual intent) says so, and gAMA repeats
    // it for readers that know only gamma.
    head += png_chunk("sRGB", std::string("\x00", 1));
    std::string gama;
    put_be32(gama, 45455);
    head += png_chunk("gAMA", gama);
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

const std::string& srgb_icc_profile() {
    static const std::string bytes = [] {
        ensure_vips();
        try {
            VipsBlob* blob = VImage::profile_load("sRGB");
            size_t n = 0;
            const void* data = vips_blob_get(blob, &n);
            std::string out(static_cast<const char*>(data), n);
            vips_area_unref(VIPS_AREA(blob));
            return out;
        } catch (const VError& e) {
            rethrow_vips(e);
        }
    }();
    return bytes;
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
    // Stripping dropped the profile along with EXIF: the pixels are sRGB, and shops show
    // what the profile says, so it goes back in, after the JFIF segment readers expect first.
    const std::string& icc = srgb_icc_profile();
    const std::size_t length = 2 + 14 + icc.size();
    std::size_t at = 2;
    if (bytes.size() > 6 && static_cast<unsigned char>(bytes[2]) == 0xff && static_cast<unsigned char>(bytes[3]) == 0xe0)
        at = 4 + (static_cast<std::size_t>(static_cast<unsigned char>(bytes[4])) << 8 |
                  static_cast<unsigned char>(bytes[5]));
    if (length <= 0xffff && at <= bytes.size()) {
        std::string app2("\xff\xe2", 2);
        app2.push_back(static_cast<char>(length >> 8));
        app2.push_back(static_cast<char>(length & 0xff));
        app2.append("ICC_PROFILE\0\x01\x01", 14);
        app2 += icc;
        bytes.insert(at, app2);
    }
    write_parts_atomic(path, {&bytes});
}

}  // namespace tessory

namespace tessory::imaging_internal {

std::vector<std::string> png_zlib_stream(const RgbImage& img) {
    validate(img);
    std::vector<DeflatePiece> pieces = deflate_rows(img, 4);
    uLong adler = 1;
    for (const DeflatePiece& p : pieces) adler = adler32_combine(adler, p.adler, static_cast<z_off_t>(p.raw_len));
    std::vector<std::string> parts;
    parts.reserve(pieces.size() + 2);
    parts.emplace_back("\x78\x9c", 2);
    for (DeflatePiece& p : pieces) parts.push_back(std::move(p.bytes));
    std::string tail;
    put_be32(tail, static_cast<std::uint32_t>(adler));
    parts.push_back(std::move(tail));
    return parts;
}

}  // namespace tessory::imaging_internal
