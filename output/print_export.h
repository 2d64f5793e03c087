// Print output: the page as PDF, TIFF or JPEG (besides the PNG "Generate Poster" writes),
// with bleed and crop marks, every file tagged sRGB. Free functions of their inputs,
// callable from any thread; failures throw ImagingError with the library's or system's text.
#pragma once

#include "output/compositor.h"
#include "output/imaging.h"
#include "output/page_description.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tessory {

enum class ExportFormat { png, jpeg, tiff, pdf };

inline constexpr int DEFAULT_JPEG_QUALITY = 95;
inline constexpr double DEFAULT_BLEED_MM = 3;
inline constexpr double MAX_BLEED_MM = 10;
// Crop marks start this far outside the trim (or at the bleed's edge when that is
// further), run this long, and leave this much paper beyond their ends.
inline constexpr double CROP_MARK_OFFSET_MM = 3;
inline constexpr double CROP_MARK_LENGTH_MM = 5;
inline constexpr double CROP_MARK_SPARE_MM = 1;

struct ExportOptions {
    ExportFormat format = ExportFormat::pdf;
    int jpeg_quality = DEFAULT_JPEG_QUALITY;
    double bleed_mm = 0;
    bool crop_marks = false;
};

// By the file name's extension, case aside: .png, .jpg/.jpeg, .tif/.tiff, .pdf.
std::optional<ExportFormat> export_format_for_path(const std::string& path);
// "pdf", "tiff", "jpeg", "png": the settings' words, and back (nullopt for others).
std::string export_format_name(ExportFormat f);
std::optional<ExportFormat> export_format_from_name(const std::string& name);
// ".pdf", ".tif", ".jpg", ".png".
std::string export_extension(ExportFormat f);

// Empty when the options can be written, else the reason in the user's words (bleed
// outside 0–10 mm, JPEG quality outside 1–100).
std::string export_options_error(const ExportOptions& o);

// Where everything lies on the sheet. PDF lengths are in hundredths of a point, so that
// the boxes are exact to the hundredth (A4's trim is 59528 x 84189); pixel lengths at
// 300 dpi. Origin bottom-left for the PDF, top-left for pixels.
struct PrintGeometry {
    long trim_w = 0, trim_h = 0, bleed = 0, margin = 0;  // hundredths of a point
    long mark_offset = 0, mark_length = 0;               // from the trim edge
    int bleed_px = 0, margin_px = 0, mark_offset_px = 0, mark_length_px = 0;
    long media_w() const { return trim_w + 2 * (bleed + margin); }
    long media_h() const { return trim_h + 2 * (bleed + margin); }
};

// The geometry for a paper size label (see paper_size_mm; an unknown label is laid
// out as "Portrait A4", as describe_page does).
PrintGeometry print_geometry(const std::string& size_label, const ExportOptions& o);

// Draws crop marks (black, one pixel wide) into the white margin of a page painted with
// g's bleed and margin: pw x ph is the trim in pixels.
void draw_crop_marks(RgbImage& img, int pw, int ph, const PrintGeometry& g);

// Lossless TIFF (deflate with horizontal prediction), sRGB profile, the resolution tag.
void save_tiff(const std::string& path, const RgbImage& img, int dpi);

// A PDF of one or more pages, each one picture covering its bleed box, written to a
// temporary name and renamed over the target by finish(); left unfinished, nothing
// appears. Holds only the page being added, never the ones before it.
class PdfWriter {
public:
    explicit PdfWriter(const std::string& path);
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // picture: the trim plus bleed (g.bleed_px on every side) at 300 dpi.
    void add_page(const RgbImage& picture, const PrintGeometry& g, bool crop_marks);
    void finish();

private:
    int new_object();
    void begin_object(int n);
    void put(const std::string& s);
    void fail();

    std::string path_, tmp_;
    std::FILE* file_ = nullptr;
    long long offset_ = 0;
    std::vector<long long> offsets_;  // by object number; [0] unused
    std::vector<int> pages_;
    int profile_obj_ = 0;
    bool finished_ = false;
};

// Composes the page with the options' bleed (and, for the raster formats, the crop marks'
// margin) and writes it to path in options.format at 300 dpi.
void export_page_file(const PageDescription& page, const std::string& size_label, const std::string& path,
                      const ExportOptions& options);

// The calendar's pages, each composed as the calendar job composes it: as PDF one file
// with every page the calendar is written with (calendar_page_is_written), in order, one
// page in memory at a time; in the other formats one file
// per page beside path, named "{stem}_{page_idx:02d}_{label}{ext}". Returns the names
// written (in page order); a page that fails throws for the whole PDF, costs only its
// own file otherwise (its "{label}: {message}" in *errors).
std::vector<std::string> export_calendar_files(const std::vector<CalendarPageJob>& jobs, const std::string& size_label,
                                               const std::string& path, const ExportOptions& options,
                                               std::vector<std::string>* errors);

}  // namespace tessory
