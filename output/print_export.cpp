/*
 * Turns export options into sheet measurements and drives a page, or a whole calendar, through
 * composing to files on disk. The options are checked first, print_geometry then fixes one set of
 * lengths, and with_print_geometry hands them to the compositor through the page description. From
 * there the PDF branch feeds pictures to a PdfWriter and closes it with finish(), while the raster
 * branch draws crop marks into the pixels and saves one file per page.
 */
#include "output/print_export.h"

#include "model/layouts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "base/memory.h"

namespace tessory {

namespace fs = std::filesystem;

namespace {

// The result keeps its dot, so "Page.TIFF" gives ".tiff", and a name without an extension gives an
// empty string that matches no format. The lambda takes unsigned char because std::tolower is
// undefined for negative char values.
std::string lower_extension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// An inch is 72 points, so 7200 hundredths: 3 mm gives 850.39 and rounds to 850.
long mm_to_centipoints(double mm) { return std::lround(mm / MM_PER_INCH * 7200.0); }

}  // namespace

std::optional<ExportFormat> export_format_for_path(const std::string& path) {
    const std::string ext = lower_extension(path);
    if (ext == ".png") return ExportFormat::png;
    if (ext == ".jpg" || ext == ".jpeg") return ExportFormat::jpeg;
    if (ext == ".tif" || ext == ".tiff") return ExportFormat::tiff;
    if (ext == ".pdf") return ExportFormat::pdf;
    return std::nullopt;
}

std::string export_format_name(ExportFormat f) {
    switch (f) {
        case ExportFormat::png: return "png";
        case ExportFormat::jpeg: return "jpeg";
        case ExportFormat::tiff: return "tiff";
        // Leaving the switch here gives every path a return value, even for a number outside the
        // enumerators.
        case ExportFormat::pdf: break;
    }
    return "pdf";
}

// Compares against export_format_name, so the words are spelled in one place; a new format has to
// join this list to be found. The match is exact: "jpeg" is known, "jpg" and "JPEG" are not.
std::optional<ExportFormat> export_format_from_name(const std::string& name) {
    for (ExportFormat f : {ExportFormat::png, ExportFormat::jpeg, ExportFormat::tiff, ExportFormat::pdf})
        if (export_format_name(f) == name) return f;
    return std::nullopt;
}

std::string export_extension(ExportFormat f) {
    switch (f) {
        case ExportFormat::png: return ".png";
        case ExportFormat::jpeg: return ".jpg";
        case ExportFormat::tiff: return ".tif";
        case ExportFormat::pdf: break;
    }
    return ".pdf";
}

std::string export_options_error(const ExportOptions& o) {
    // The isfinite test is needed because NaN compares false with both limits and would pass them.
    if (!std::isfinite(o.bleed_mm) || o.bleed_mm < 0 || o.bleed_mm > MAX_BLEED_MM)
        return "The bleed must be between 0 and 10 mm.";
    // Checked whatever the format is, so a quality of 0 also refuses a PDF.
    if (o.jpeg_quality < 1 || o.jpeg_quality > 100) return "The JPEG quality must be between 1 and 100.";
    return {};
}

PrintGeometry print_geometry(const std::string& size_label, const ExportOptions& o) {
    double w_mm = 0, h_mm = 0;
    if (!paper_size_mm(size_label, w_mm, h_mm)) paper_size_mm("Portrait A4", w_mm, h_mm);
    PrintGeometry g;
    g.trim_w = mm_to_centipoints(w_mm);
    g.trim_h = mm_to_centipoints(h_mm);
    // The geometry can be asked for with unchecked options, so a bleed that is not finite counts
    // as 0 and the rest is held to the permitted range.
    const double bleed_mm = std::clamp(std::isfinite(o.bleed_mm) ? o.bleed_mm : 0.0, 0.0, MAX_BLEED_MM);
    g.bleed = mm_to_centipoints(bleed_mm);
    g.bleed_px = mm_to_px(bleed_mm);
    if (o.crop_marks) {
        // The margin lies outside the bleed, while the marks are measured from the trim. Without
        // bleed the margin is 3 + 5 + 1 = 9 mm; with 3 mm it is 3 - 3 + 5 + 1 = 6 mm; with 5 mm
        // the marks start at 5 mm and the margin is again 6 mm.
        const double offset_mm = std::max(bleed_mm, CROP_MARK_OFFSET_MM);
        const double margin_mm = offset_mm - bleed_mm + CROP_MARK_LENGTH_MM + CROP_MARK_SPARE_MM;
        g.margin = mm_to_centipoints(margin_mm);
        g.mark_offset = mm_to_centipoints(offset_mm);
        g.mark_length = mm_to_centipoints(CROP_MARK_LENGTH_MM);
        g.margin_px = mm_to_px(margin_mm);
        g.mark_offset_px = mm_to_px(offset_mm);
        g.mark_length_px = mm_to_px(CROP_MARK_LENGTH_MM);
    }
    return g;
}

void draw_crop_marks(RgbImage& img, int pw, int ph, const PrintGeometry& g) {
    // margin_px stays 0 when crop marks are off, and then there is no white border to draw in.
    if (g.margin_px <= 0) return;
    const Rgb black{0, 0, 0};
    const int left = g.margin_px + g.bleed_px, top = left;
    const int right = left + pw, bottom = top + ph;  // one past the trim's last pixel
    const int o = g.mark_offset_px, n = g.mark_length_px;
    // Lines on the trim's edges, one pixel on the trim side of each.
    for (const int y : {top, bottom - 1}) {
        // With left at 106, o at 35 and n at 59, this mark runs from x = 12 up to 71, clear of the
        // bleed.
        fill_rect(img, left - o - n, y, left - o, y + 1, black);
        fill_rect(img, right + o, y, right + o + n, y + 1, black);
    }
    for (const int x : {left, right - 1}) {
        fill_rect(img, x, top - o - n, x + 1, top - o, black);
        fill_rect(img, x, bottom + o, x + 1, bottom + o + n, black);
    }
}

namespace {

// The page as one export writes it: the bleed always, the margin only where the marks
// are pixels (the PDF draws its marks as lines around the picture).
PageDescription with_print_geometry(PageDescription page, const PrintGeometry& g, ExportFormat f) {
    // page is the function's own copy, so the caller's description keeps its values and can be
    // exported again with other options.
    page.bleed_px = g.bleed_px;
    page.margin_px = f == ExportFormat::pdf ? 0 : g.margin_px;
    return page;
}

// Draws into img itself, so the caller's picture carries the marks afterwards. pw and ph are the
// trim's size, not the picture's, which includes bleed and margin. Both callers deal with PDF
// before they get here.
void write_raster(const std::string& path, RgbImage& img, int pw, int ph, const PrintGeometry& g,
                  const ExportOptions& o) {
    draw_crop_marks(img, pw, ph, g);
    switch (o.format) {
        case ExportFormat::png: save_png(path, img, PAGE_DPI); break;
        case ExportFormat::jpeg: save_jpeg(path, img, o.jpeg_quality, PAGE_DPI); break;
        case ExportFormat::tiff: save_tiff(path, img, PAGE_DPI); break;
        case ExportFormat::pdf: break;
    }
}

void check_options(const ExportOptions& o) {
    const std::string why = export_options_error(o);
    if (!why.empty()) throw ImagingError(why);
}

}  // namespace

void export_page_file(const PageDescription& page, const std::string& size_label, const std::string& path,
                      const ExportOptions& options) {
    check_options(options);
    const PrintGeometry g = print_geometry(size_label, options);
    RgbImage img = _compose_poster_image(with_print_geometry(page, g, options.format));
    if (options.format == ExportFormat::pdf) {
        PdfWriter pdf(path);
        pdf.add_page(img, g, options.crop_marks);
        // Frees the pixels before the closing tables are written; the writer has already put the
        // picture in its file.
        img = RgbImage();
        pdf.finish();
        return;
    }
    write_raster(path, img, page.pw, page.ph, g, options);
}

std::vector<std::string> export_calendar_files(const std::vector<CalendarPageJob>& jobs, const std::string& size_label,
                                               const std::string& path, const ExportOptions& options,
                                               std::vector<std::string>* errors) {
    // Bad options throw here, before a page is composed or a file opened, rather than being
    // reported once per page in errors.
    check_options(options);
    const PrintGeometry g = print_geometry(size_label, options);
    std::vector<std::string> written;
    // A finished page's buffers go back to the system before the next page starts.
    const auto trim_pool = [] { release_free_memory(); };
    if (options.format == ExportFormat::pdf) {
        PdfWriter pdf(path);
        for (const CalendarPageJob& job : jobs) {
            if (!calendar_page_is_written(job)) continue;
            RgbImage img = compose_calendar_page(job, with_print_geometry(job.page, g, options.format), {});
            // An exception in this loop ends the export, and the destructor of pdf then removes
            // the temporary file.
            pdf.add_page(img, g, options.crop_marks);
            // img is still in scope here, so it must be emptied by hand before trim_pool can give
            // its memory back.
            img = RgbImage();
            trim_pool();
        }
        // Throws if no job passed the test above, whereas the raster branch returns an empty list
        // in that case.
        pdf.finish();
        written.push_back(fs::path(path).filename().string());
        return written;
    }
    const fs::path base(path);
    const std::string stem = base.stem().string();
    for (const CalendarPageJob& job : jobs) {
        if (!calendar_page_is_written(job)) continue;
        char index[16];
        std::snprintf(index, sizeof index, "_%02d_", job.page_idx);
        // The extension comes from the format, not from path: "cal.png" exported as JPEG gives
        // "cal_03_March.jpg" for page 3 labelled "March".
        const std::string name = stem + index + job.label + export_extension(options.format);
        try {
            RgbImage img = compose_calendar_page(job, with_print_geometry(job.page, g, options.format), {});
            write_raster((base.parent_path() / name).string(), img, job.page.pw, job.page.ph, g, options);
            written.push_back(name);
        } catch (const std::exception& e) {
            if (errors) errors->push_back(job.label + ": " + e.what());
        }
        // Placed after the try block, so img is already destroyed, and a failed page is cleaned up
        // after as well.
        trim_pool();
    }
    return written;
}

}  // namespace tessory
