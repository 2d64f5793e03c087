// The print formats' writers: TIFF and JPEG through libvips with the sRGB profile, and
// a PDF writer of our own. Qt's PDF writer and cairo can set only the MediaBox, and a
// print shop wants the TrimBox and BleedBox; the PNG encoder's filtered, deflated rows
// are already what a Flate stream with PNG predictors holds, so the picture goes in
// losslessly at the PNG's cost.
#include "output/imaging_internal.h"
#include "output/print_export.h"

#include "base/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

namespace tessory {

using namespace imaging_internal;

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

namespace {

// The image as libvips sees it, tagged sRGB at dpi.
VImage tagged_view(const RgbImage& img, int dpi) {
    const std::string& icc = srgb_icc_profile();
    VImage v = view_of(img).copy(VImage::option()
                                     ->set("xres", dpi / MM_PER_INCH)
                                     ->set("yres", dpi / MM_PER_INCH)
                                     ->set("interpretation", VIPS_INTERPRETATION_sRGB));
    vips_image_set_blob_copy(v.get_image(), VIPS_META_ICC_NAME, icc.data(), icc.size());
    return v;
}

}  // namespace

void save_tiff(const std::string& path, const RgbImage& img, int dpi) {
    ensure_vips();
    validate(img);
    const std::string tmp = temp_path_for(path);
    try {
        tagged_view(img, dpi).tiffsave(tmp.c_str(), VImage::option()
                                                       ->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE)
                                                       ->set("predictor", VIPS_FOREIGN_TIFF_PREDICTOR_HORIZONTAL)
                                                       ->set("level", 4)
                                                       ->set("resunit", VIPS_FOREIGN_TIFF_RESUNIT_INCH));
    } catch (const VError& e) {
        std::remove(tmp.c_str());
        rethrow_vips(e);
    }
    std::string error;
    if (!commit_temp_file(tmp, path, &error)) throw ImagingError(error + ": '" + path + "'");
}

void save_jpeg_srgb(const std::string& path, const RgbImage& img, int quality, int dpi) {
    ensure_vips();
    validate(img);
    std::string bytes;
    try {
        void* buf = nullptr;
        size_t size = 0;
        tagged_view(img, dpi).write_to_buffer(".jpg", &buf, &size, VImage::option()->set("Q", std::clamp(quality, 1, 100)));
        bytes.assign(static_cast<const char*>(buf), size);
        g_free(buf);
    } catch (const VError& e) {
        rethrow_vips(e);
    }
    std::string error;
    if (!write_file_atomic(path, bytes, &error)) throw ImagingError(error + ": '" + path + "'");
}

// ---------------------------------------------------------------- PDF

namespace {

// Hundredths of a point as PDF writes a length: "595.28".
std::string pt(long centipoints) {
    char buf[32];
    const long a = centipoints < 0 ? -centipoints : centipoints;
    std::snprintf(buf, sizeof buf, "%s%ld.%02ld", centipoints < 0 ? "-" : "", a / 100, a % 100);
    return buf;
}

std::string box(long x0, long y0, long x1, long y1) {
    return "[" + pt(x0) + " " + pt(y0) + " " + pt(x1) + " " + pt(y1) + "]";
}

}  // namespace

PdfWriter::PdfWriter(const std::string& path) : path_(path), offsets_(1, 0) {
    tmp_ = temp_path_for(path);
    file_ = std::fopen(tmp_.c_str(), "wb");
    if (!file_) throw file_error(errno, path);
    // The binary comment tells transfer programs the file is not text.
    put("%PDF-1.6\n%\xe2\xe3\xcf\xd3\n");
    new_object();  // 1: catalog, written last
    new_object();  // 2: page tree, written last
    profile_obj_ = new_object();
    const std::string& icc = srgb_icc_profile();
    begin_object(profile_obj_);
    put("<< /N 3 /Alternate /DeviceRGB /Length " + std::to_string(icc.size()) + " >>\nstream\n");
    put(icc);
    put("\nendstream\nendobj\n");
}

PdfWriter::~PdfWriter() {
    if (file_) std::fclose(file_);
    if (!finished_) std::remove(tmp_.c_str());
}

int PdfWriter::new_object() {
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size()) - 1;
}

void PdfWriter::begin_object(int n) {
    offsets_[static_cast<size_t>(n)] = offset_;
    put(std::to_string(n) + " 0 obj\n");
}

void PdfWriter::put(const std::string& s) {
    if (!file_) throw ImagingError("the PDF is already closed: '" + path_ + "'");
    if (!s.empty() && std::fwrite(s.data(), 1, s.size(), file_) != s.size()) fail();
    offset_ += static_cast<long long>(s.size());
}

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
    size_t length = 0;
    for (const std::string& p : data) length += p.size();

    const int image = new_object(), content = new_object(), page = new_object();
    const std::string w = std::to_string(picture.width);
    begin_object(image);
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
    std::string ops = "q " + pt(g.trim_w + 2 * b) + " 0 0 " + pt(g.trim_h + 2 * b) + " " + pt(m) + " " + pt(m) +
                      " cm /Im0 Do Q\n";
    if (crop_marks && g.margin > 0) {
        const long o = g.mark_offset, n = g.mark_length;
        ops += "q 0 0 0 RG 0.25 w\n";
        const auto line = [&](long x0, long y0, long x1, long y1) {
            ops += pt(x0) + " " + pt(y0) + " m " + pt(x1) + " " + pt(y1) + " l S\n";
        };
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
    put("<< /Type /Page /Parent 2 0 R /MediaBox " + box(0, 0, g.media_w(), g.media_h()) + " /BleedBox " +
        box(m, m, m + g.trim_w + 2 * b, m + g.trim_h + 2 * b) + " /TrimBox " + box(left, bottom, right, top) +
        " /Resources << /XObject << /Im0 " + std::to_string(image) + " 0 R >> >> /Contents " +
        std::to_string(content) + " 0 R >>\nendobj\n");
    pages_.push_back(page);
}

void PdfWriter::finish() {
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
    const int info = new_object();
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(date, sizeof date, "D:%Y%m%d%H%M%SZ", &utc);
    begin_object(info);
    put(std::string("<< /Producer (Tessory) /CreationDate (") + date + ") /Trapped /False >>\nendobj\n");

    const long long xref = offset_;
    std::string table = "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
    for (size_t i = 1; i < offsets_.size(); ++i) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", offsets_[i]);
        table += entry;
    }
    table += "trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root 1 0 R /Info " + std::to_string(info) +
             " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    put(table);
    if (std::fflush(file_) != 0) fail();
    std::FILE* f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0) {
        const int err = errno ? errno : EIO;
        std::remove(tmp_.c_str());
        throw file_error(err, path_);
    }
    std::string error;
    if (!commit_temp_file(tmp_, path_, &error)) throw ImagingError(error + ": '" + path_ + "'");
    finished_ = true;
}

}  // namespace tessory
