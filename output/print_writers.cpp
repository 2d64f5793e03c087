// The print formats' writers: JPEG through libvips with the sRGB profile, a TIFF writer
// and a PDF writer of our own. Qt's PDF writer and cairo can set only the MediaBox, and a
// print shop wants the TrimBox and BleedBox; the PNG encoder's filtered, deflated rows
// are already what a Flate stream with PNG predictors holds, so the picture goes in
// losslessly at the PNG's cost.
#include "output/imaging_internal.h"
#include "output/print_export.h"

#include <zlib.h>

#include "base/atomic_file.h"
#include "base/parallel.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <ctime>
#include <vector>

namespace tessory {

using namespace imaging_internal;

namespace {

// The image as libvips sees it, tagged sRGB at dpi.
VImage tagged_view(const RgbImage& img, int dpi) {
    const std::string& icc = srgb_icc_profile();
    // libvips keeps resolution in pixels per millimetre, so 300 dpi is passed as 300 / 25.4, about
    // 11.81.
    VImage v = view_of(img).copy(VImage::option()
                                     ->set("xres", dpi / MM_PER_INCH)
                                     ->set("yres", dpi / MM_PER_INCH)
                                     ->set("interpretation", VIPS_INTERPRETATION_sRGB));
    vips_image_set_blob_copy(v.get_image(), VIPS_META_ICC_NAME, icc.data(), icc.size());
    return v;
}

}  // namespace

namespace {

// Writes the low byte first whatever the host's byte order, as the "II" mark of the header
// promises: 0x0102 becomes 02 01.
void put16(std::string& s, unsigned v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>((v >> 8) & 0xff));
}

void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}

// One strip of rows with horizontal prediction (each sample less the same sample of the
// pixel before it), deflated as one zlib stream.
std::string tiff_strip(const RgbImage& img, int r0, int r1) {
    const size_t row = static_cast<size_t>(img.width) * 3;
    std::vector<std::uint8_t> raw(row * static_cast<size_t>(r1 - r0));
    for (int y = r0; y < r1; ++y) {
        const std::uint8_t* in = img.pixels.data() + row * static_cast<size_t>(y);
        std::uint8_t* out = raw.data() + row * static_cast<size_t>(y - r0);
        // The first pixel of a row has no left neighbour and is stored as it is, so prediction
        // starts afresh on each row.
        for (size_t i = 0; i < 3 && i < row; ++i) out[i] = in[i];
        // The difference wraps modulo 256 and loses nothing: 10 after 250 is stored as 16, and a
        // reader gets 250 + 16 = 266, which is 10 again.
        for (size_t i = 3; i < row; ++i) out[i] = static_cast<std::uint8_t>(in[i] - in[i - 3]);
    }
    z_stream z{};
    if (deflateInit(&z, 4) != Z_OK) throw ImagingError("zlib: cannot start the compressor");
    // deflateBound covers the worst case for this input, so the single Z_FINISH call below has
    // room to end the stream. That is why any result but Z_STREAM_END counts as failure.
    std::string out(deflateBound(&z, static_cast<uLong>(raw.size())) + 64, '\0');
    z.next_in = raw.data();
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    // Comes before the check of rc so that zlib's memory is released on failure too.
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw ImagingError("zlib: compression failed");
    return out;
}

}  // namespace

// A baseline TIFF of our own: libtiff deflates its strips one after another (5.2 s for
// the A3 poster against the PNG path's 1.5 s), the strips here are deflated across the
// cores. Little-endian, RGB 8-bit, Adobe deflate with horizontal prediction.
void save_tiff(const std::string& path, const RgbImage& img, int dpi) {
    validate(img);
    const std::string& icc = srgb_icc_profile();
    const size_t row = static_cast<size_t>(img.width) * 3;
    // A strip holds at most 512 KiB of raw rows, but at least one row however wide the image. At
    // 2480 pixels a row is 7440 bytes, which gives 70 rows; a height of 3508 then makes 51 strips,
    // the last with 8 rows.
    const int rows_per_strip = std::max(1, static_cast<int>((512u * 1024u) / row));
    const int strips = (img.height + rows_per_strip - 1) / rows_per_strip;
    std::vector<std::string> data(static_cast<size_t>(strips));
    // Each call fills only its own slot of a vector sized beforehand, so the strips need no lock
    // and keep their order whichever is finished first.
    parallel_for(strips, hardware_workers(), [&](int k) {
        const int r0 = k * rows_per_strip;
        data[static_cast<size_t>(k)] = tiff_strip(img, r0, std::min(img.height, r0 + rows_per_strip));
    });

    // Header, then the strips, then the values too long for a tag, then the directory.
    std::string head("II*\0", 4);
    put32(head, 0);  // the directory's offset, set below
    // The file offset of the next piece, in 64 bits so that the size check below still sees a
    // total that the 32-bit offsets cannot hold.
    unsigned long long at = head.size();
    std::vector<std::uint32_t> offsets, counts;
    for (const std::string& d : data) {
        offsets.push_back(static_cast<std::uint32_t>(at));
        // The count leaves out the padding byte, which belongs to the file's layout and not to the
        // zlib stream.
        counts.push_back(static_cast<std::uint32_t>(d.size()));
        at += d.size() + (d.size() & 1);  // values start on a word boundary
    }
    std::string extra;
    // Gives the file offset of whatever is appended to extra next, so it has to be called before
    // the append. It relies on at staying fixed from here on.
    const auto extra_at = [&] { return static_cast<std::uint32_t>(at + extra.size()); };
    struct Tag {
        unsigned id, type;
        std::uint32_t count, value;
    };
    std::vector<Tag> tags;
    const auto add_array = [&](unsigned id, unsigned type, const std::vector<std::uint32_t>& v) {
        // A single value fits in the tag's own value field. Longer arrays go into extra, and the
        // tag then holds their offset, so an image of one strip is written differently from one
        // with several.
        if (v.size() == 1) return tags.push_back({id, type, 1, v[0]});
        const std::uint32_t where = extra_at();
        for (std::uint32_t x : v) type == 3 ? put16(extra, x) : put32(extra, x);
        if (extra.size() & 1) extra.push_back('\0');
        tags.push_back({id, type, static_cast<std::uint32_t>(v.size()), where});
    };
    // A rational is two 32-bit numbers, here dpi over 1. Tags 282 and 283 share it, the resolution
    // being the same both ways.
    const std::uint32_t res_at = extra_at();
    put32(extra, static_cast<std::uint32_t>(dpi));
    put32(extra, 1);
    const std::string software = "Tessory";
    const std::uint32_t software_at = extra_at();
    extra += software;
    extra.push_back('\0');
    if (extra.size() & 1) extra.push_back('\0');
    const std::uint32_t icc_at = extra_at();
    extra += icc;
    if (extra.size() & 1) extra.push_back('\0');
    // Three 16-bit depths take six bytes, too many for the four-byte value field, so they are
    // stored apart.
    const std::uint32_t bps_at = extra_at();
    for (int i = 0; i < 3; ++i) put16(extra, 8);
    if (extra.size() & 1) extra.push_back('\0');

    constexpr unsigned SHORT = 3, LONG = 4, RATIONAL = 5, ASCII = 2, UNDEFINED = 7;
    tags.push_back({256, LONG, 1, static_cast<std::uint32_t>(img.width)});
    tags.push_back({257, LONG, 1, static_cast<std::uint32_t>(img.height)});
    tags.push_back({258, SHORT, 3, bps_at});
    tags.push_back({259, SHORT, 1, 8});  // Adobe deflate
    tags.push_back({262, SHORT, 1, 2});  // RGB
    // This call and the one for the counts can still append to extra, so the directory's offset
    // may be worked out only after both.
    add_array(273, LONG, offsets);
    tags.push_back({277, SHORT, 1, 3});
    tags.push_back({278, LONG, 1, static_cast<std::uint32_t>(rows_per_strip)});
    add_array(279, LONG, counts);
    tags.push_back({282, RATIONAL, 1, res_at});
    tags.push_back({283, RATIONAL, 1, res_at});
    tags.push_back({284, SHORT, 1, 1});  // contiguous samples
    tags.push_back({296, SHORT, 1, 2});  // inches
    tags.push_back({305, ASCII, static_cast<std::uint32_t>(software.size() + 1), software_at});
    tags.push_back({317, SHORT, 1, 2});  // horizontal differencing
    tags.push_back({34675, UNDEFINED, static_cast<std::uint32_t>(icc.size()), icc_at});
    // TIFF requires the directory's entries in ascending order of tag number.
    std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.id < b.id; });

    const unsigned long long ifd_at = at + extra.size();
    // The directory takes 2 bytes for its count, 12 per tag and 4 for the link to the next one, so
    // 16 tags need 198. The test stands before the file is opened, so offsets that wrapped are
    // never written.
    if (ifd_at + 12ull * tags.size() + 6 > 0xffffffffull) throw ImagingError("the page is too large for TIFF: '" + path + "'");
    std::string ifd;
    put16(ifd, static_cast<unsigned>(tags.size()));
    for (const Tag& t : tags) {
        put16(ifd, t.id);
        put16(ifd, t.type);
        put32(ifd, t.count);
        // A lone SHORT occupies the first two bytes of the four-byte field and zeros fill the
        // rest; other entries use all four, for a value or an offset.
        if (t.type == SHORT && t.count == 1) {
            put16(ifd, t.value);
            put16(ifd, 0);
        } else {
            put32(ifd, t.value);
        }
    }
    put32(ifd, 0);  // no further directory
    // Overwrites the four zero bytes in place. The header keeps its length of 8, on which the
    // strip offsets were based.
    head[4] = static_cast<char>(ifd_at & 0xff);
    head[5] = static_cast<char>((ifd_at >> 8) & 0xff);
    head[6] = static_cast<char>((ifd_at >> 16) & 0xff);
    head[7] = static_cast<char>((ifd_at >> 24) & 0xff);

    const std::string tmp = temp_path_for(path);
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) throw file_error(errno, path);
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    for (const std::string& d : data) {
        if (!ok) break;
        // The zero byte after an odd strip is the one at already counted; without it each later
        // offset would be one too low.
        ok = std::fwrite(d.data(), 1, d.size(), f) == d.size() && ((d.size() & 1) == 0 || std::fputc(0, f) != EOF);
    }
    ok = ok && std::fwrite(extra.data(), 1, extra.size(), f) == extra.size();
    ok = ok && std::fwrite(ifd.data(), 1, ifd.size(), f) == ifd.size();
    const int err = errno;
    ok = std::fflush(f) == 0 && ok;
    // fclose stands on the left of && so that it runs even after a failed write; otherwise the
    // handle would leak.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::remove(tmp.c_str());
        throw file_error(err ? err : EIO, path);
    }
    std::string error;
    if (!commit_temp_file(tmp, path, &error)) throw ImagingError(error + ": '" + path + "'");
}

// ---------------------------------------------------------------- PDF

namespace {

// Hundredths of a point as PDF writes a length: "595.28".
std::string pt(long centipoints) {
    char buf[32];
    // The sign is printed separately because -5 / 100 is 0 and would lose it: -5 gives "-0.05",
    // 850 gives "8.50". Working in integers also keeps a locale's decimal comma out of the file.
    const long a = centipoints < 0 ? -centipoints : centipoints;
    std::snprintf(buf, sizeof buf, "%s%ld.%02ld", centipoints < 0 ? "-" : "", a / 100, a % 100);
    return buf;
}

std::string box(long x0, long y0, long x1, long y1) {
    return "[" + pt(x0) + " " + pt(y0) + " " + pt(x1) + " " + pt(y1) + "]";
}

}  // namespace

// offsets_ starts with one entry, so the first object reserved gets number 1. If a write fails in
// here the destructor does not run, and fail() does the cleaning up.
PdfWriter::PdfWriter(const std::string& path) : path_(path), offsets_(1, 0) {
    tmp_ = temp_path_for(path);
    file_ = std::fopen(tmp_.c_str(), "wb");
    if (!file_) throw file_error(errno, path);
    // The binary comment tells transfer programs the file is not text.
    put("%PDF-1.6\n%\xe2\xe3\xcf\xd3\n");
    // finish() writes these two by their fixed numbers 1 and 2, and the pages name 2 as their
    // parent, so both must be reserved before any other object.
    new_object();  // 1: catalog, written last
    new_object();  // 2: page tree, written last
    profile_obj_ = new_object();
    const std::string& icc = srgb_icc_profile();
    begin_object(profile_obj_);
    put("<< /N 3 /Alternate /DeviceRGB /Length " + std::to_string(icc.size()) + " >>\nstream\n");
    put(icc);
    put("\nendstream\nendobj\n");
}

// file_ is null after fail() or a completed close, so the handle is not closed twice. Until
// finish() has succeeded the temporary file is removed.
PdfWriter::~PdfWriter() {
    if (file_) std::fclose(file_);
    if (!finished_) std::remove(tmp_.c_str());
}

// Only reserves a number, so that objects can refer to ones written later. Each reserved number
// needs its begin_object before finish() lists the offsets, or its entry would point to 0.
int PdfWriter::new_object() {
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size()) - 1;
}

// The offset is recorded before the object's first byte goes out, since the cross-reference table
// must point at its number.
void PdfWriter::begin_object(int n) {
    offsets_[static_cast<size_t>(n)] = offset_;
    put(std::to_string(n) + " 0 obj\n");
}

// All output has to pass through here: offset_ is counted, not asked of the file, and the object
// offsets depend on it. After finish() or a failure file_ is null and the call throws.
void PdfWriter::put(const std::string& s) {
    if (!file_) throw ImagingError("the PDF is already closed: '" + path_ + "'");
    if (!s.empty() && std::fwrite(s.data(), 1, s.size(), file_) != s.size()) fail();
    offset_ += static_cast<long long>(s.size());
}

// Saves errno first, as fclose and remove may change it, and clears file_ so that later calls find
// the writer closed.
void PdfWriter::fail() {
    const int err = errno ? errno : EIO;
    std::fclose(file_);
    file_ = nullptr;
    std::remove(tmp_.c_str());
    throw file_error(err, path_);
}

void PdfWriter::add_page(const RgbImage& picture, const PrintGeometry& g, bool crop_marks) {
    validate(picture);
    const std::vector<std::string> data = png_zlib_stream(picture);
    // /Length stands ahead of the data in the file, so the pieces are summed before the first is
    // written.
    size_t length = 0;
    for (const std::string& p : data) length += p.size();

    // The profile is object 3, so the first page takes 4, 5 and 6 and the next 7, 8 and 9.
    const int image = new_object(), content = new_object(), page = new_object();
    const std::string w = std::to_string(picture.width);
    begin_object(image);
    // /Colors, /BitsPerComponent and /Columns tell the reader how long a predicted row is, so they
    // must match the picture's encoding. The colour space refers to the one profile object, which
    // all pages share.
    put("<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + std::to_string(picture.height) +
        " /ColorSpace [/ICCBased " + std::to_string(profile_obj_) +
        " 0 R] /BitsPerComponent 8 /Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors 3 "
        "/BitsPerComponent 8 /Columns " +
        w + " >> /Length " + std::to_string(length) + " >>\nstream\n");
    for (const std::string& p : data) put(p);
    put("\nendstream\nendobj\n");

    // The picture fills the bleed box; the marks sit on the trim's lines outside it.
    const long m = g.margin, b = g.bleed;
    const long left = m + b, bottom = m + b, right = left + g.trim_w, top = bottom + g.trim_h;
    // An image fills a unit square, so the matrix scales it to the bleed box and moves it in by
    // the margin. For A4 with 3 mm bleed and crop marks this is 612.28 by 858.89 points at 17.01,
    // 17.01.
    std::string ops = "q " + pt(g.trim_w + 2 * b) + " 0 0 " + pt(g.trim_h + 2 * b) + " " + pt(m) + " " + pt(m) +
                      " cm /Im0 Do Q\n";
    if (crop_marks && g.margin > 0) {
        const long o = g.mark_offset, n = g.mark_length;
        ops += "q 0 0 0 RG 0.25 w\n";
        const auto line = [&](long x0, long y0, long x1, long y1) {
            ops += pt(x0) + " " + pt(y0) + " m " + pt(x1) + " " + pt(y1) + " l S\n";
        };
        // In the same example left is 2551, the offset 850 and the length 1417, so the left marks
        // run from 2.84 to 17.01 points and end where the bleed begins.
        for (const long y : {bottom, top}) {
            line(left - o - n, y, left - o, y);
            line(right + o, y, right + o + n, y);
        }
        for (const long x : {left, right}) {
            line(x, bottom - o - n, x, bottom - o);
            line(x, top + o, x, top + o + n);
        }
        ops += "Q\n";
    }
    begin_object(content);
    put("<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "endstream\nendobj\n");

    begin_object(page);
    // Without crop marks m is 0 and the media box equals the bleed box.
    put("<< /Type /Page /Parent 2 0 R /MediaBox " + box(0, 0, g.media_w(), g.media_h()) + " /BleedBox " +
        box(m, m, m + g.trim_w + 2 * b, m + g.trim_h + 2 * b) + " /TrimBox " + box(left, bottom, right, top) +
        " /Resources << /XObject << /Im0 " + std::to_string(image) + " 0 R >> >> /Contents " +
        std::to_string(content) + " 0 R >>\nendobj\n");
    pages_.push_back(page);
}

void PdfWriter::finish() {
    // Stops before anything more is written; the destructor then discards the temporary file.
    if (pages_.empty()) throw ImagingError("a PDF needs at least one page: '" + path_ + "'");
    std::string kids;
    for (int p : pages_) kids += (kids.empty() ? "" : " ") + std::to_string(p) + " 0 R";
    begin_object(2);
    put("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_.size()) + " >>\nendobj\n");
    begin_object(1);
    put("<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX "
        "/OutputCondition (sRGB) /OutputConditionIdentifier (sRGB IEC61966-2.1) /RegistryName "
        "(http://www.color.org) /Info (sRGB IEC61966-2.1) /DestOutputProfile " +
        std::to_string(profile_obj_) + " 0 R >>] >>\nendobj\n");
    // Reserved before the table is built, because /Size and the loop below take in every number
    // handed out.
    const int info = new_object();
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(date, sizeof date, "D:%Y%m%d%H%M%SZ", &utc);
    begin_object(info);
    put(std::string("<< /Producer (Tessory) /CreationDate (") + date + ") /Trapped /False >>\nendobj\n");

    // Taken before the table is written, as startxref must give the offset of the word "xref"
    // itself.
    const long long xref = offset_;
    std::string table = "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
    for (size_t i = 1; i < offsets_.size(); ++i) {
        char entry[24];
        // A reader finds entries by position, so each must be exactly 20 bytes, including the
        // blank before the newline.
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", offsets_[i]);
        table += entry;
    }
    table += "trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root 1 0 R /Info " + std::to_string(info) +
             " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    put(table);
    if (std::fflush(file_) != 0) fail();
    std::FILE* f = file_;
    // Cleared before fclose, which ends the handle even when it fails, so the destructor cannot
    // close it again.
    file_ = nullptr;
    if (std::fclose(f) != 0) {
        const int err = errno ? errno : EIO;
        std::remove(tmp_.c_str());
        throw file_error(err, path_);
    }
    std::string error;
    if (!commit_temp_file(tmp_, path_, &error)) throw ImagingError(error + ": '" + path_ + "'");
    // Set only once the commit has succeeded; if that throws, the destructor still removes the
    // temporary file.
    finished_ = true;
}

}  // namespace tessory
