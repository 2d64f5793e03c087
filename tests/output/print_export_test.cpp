// Print output read back from the files: the PDF's boxes and its lossless picture, the
// TIFF's and JPEG's resolution and profile, bleed that continues the photo, and refusals.
#include "output/print_export.h"

#include <vips/vips8>

#include "model/calendar_book.h"
#include "model/layouts.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace tessory {
namespace {

// A photo whose red rises to the right and green downwards, so that where a crop
// continues, shifts or turns round shows in the values.
RgbImage export_gradient(int w, int h) {
    RgbImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.at(x, y);
            p[0] = static_cast<std::uint8_t>(x * 255 / (w - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / (h - 1));
            p[2] = static_cast<std::uint8_t>((x / 9 + y / 7) % 2 ? 200 : 40);
        }
    return img;
}

std::string export_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A PDF box as four numbers in hundredths of a point, read from the text.
std::vector<std::array<long, 4>> pdf_boxes(const std::string& pdf, const std::string& name) {
    std::vector<std::array<long, 4>> out;
    const std::regex form("/" + name + " \\[(-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+)\\]");
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), form); it != std::sregex_iterator(); ++it) {
        std::array<long, 4> b{};
        for (int k = 0; k < 4; ++k) b[k] = std::lround(std::stod((*it)[k + 1]) * 100);
        out.push_back(b);
    }
    return out;
}

// The first image XObject's pixels: inflated and the PNG row filters undone.
RgbImage pdf_image(const std::string& pdf) {
    const std::regex head("/Subtype /Image /Width ([0-9]+) /Height ([0-9]+).*?/Predictor 15 .*?/Length ([0-9]+) >>\nstream\n");
    std::smatch m;
    if (!std::regex_search(pdf, m, head)) return {};
    const int w = std::stoi(m[1]), h = std::stoi(m[2]);
    const size_t len = std::stoul(m[3]), at = static_cast<size_t>(m.position(0) + m.length(0));
    const size_t row = static_cast<size_t>(w) * 3 + 1;
    std::vector<std::uint8_t> raw(row * h);
    uLongf raw_len = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &raw_len, reinterpret_cast<const Bytef*>(pdf.data() + at), len) != Z_OK ||
        raw_len != raw.size())
        return {};
    RgbImage img(w, h);
    const int n = w * 3;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* f = raw.data() + row * y;
        std::uint8_t* out = img.at(0, y);
        const std::uint8_t* up = y ? img.at(0, y - 1) : nullptr;
        for (int i = 0; i < n; ++i) {
            const int a = i >= 3 ? out[i - 3] : 0, b = up ? up[i] : 0, c = up && i >= 3 ? up[i - 3] : 0;
            int pred = 0;
            switch (f[0]) {
                case 1: pred = a; break;
                case 2: pred = b; break;
                case 3: pred = (a + b) / 2; break;
                case 4: {
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                    break;
                }
                default: break;
            }
            out[i] = static_cast<std::uint8_t>(f[1 + i] + pred);
        }
    }
    return img;
}

class PrintExportTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }

    // One full-page cell on a size label, the photo framed by `state`, a text near the foot.
    PageDescription page(const std::string& size, const RgbImage& photo, CellState state = CellState{}) {
        save_png(path("photo.png"), photo, std::nullopt);
        PageDescription p;
        EXPECT_TRUE(poster_size(size, p.pw, p.ph)) << size;
        p.cells = _full_page(p.pw, p.ph, 0);
        p.cell_assignments = {0};
        p.cell_states = {state};
        p.divider_color = "#ffffff";
        p.images = {{path("photo.png")}};
        return p;
    }
};

TEST_F(PrintExportTest, PdfBoxesAreThePaperToTheHundredthAndThePictureIsLossless) {
    // The boxes for the paper sizes, computed, to the hundredth of a point.
    const PrintGeometry a4 = print_geometry("Portrait A4", {});
    EXPECT_EQ(a4.trim_w, 59528);
    EXPECT_EQ(a4.trim_h, 84189);
    EXPECT_EQ(a4.media_w(), 59528);
    const PrintGeometry tabloid = print_geometry("Landscape US Tabloid", {ExportFormat::pdf, 95, 3, true});
    EXPECT_EQ(tabloid.trim_w, 122400);
    EXPECT_EQ(tabloid.trim_h, 79200);
    EXPECT_EQ(tabloid.bleed, 850);        // 3 mm
    EXPECT_EQ(tabloid.margin, 1701);      // marks 5 mm from the bleed's edge, 1 mm spare
    EXPECT_EQ(tabloid.bleed_px, 35);

    struct Case {
        double bleed_mm;
        bool marks;
    };
    const std::string size = "Custom 50 \u00d7 70 mm";  // 591 x 827 px, 141.73 x 198.43 pt
    const PageDescription p = page(size, export_gradient(900, 1200));
    for (const Case c : {Case{0, false}, Case{3, false}, Case{3, true}, Case{8, true}}) {
        SCOPED_TRACE(testing::Message() << "bleed " << c.bleed_mm << " marks " << c.marks);
        const ExportOptions o{ExportFormat::pdf, 95, c.bleed_mm, c.marks};
        const std::string out = path("page.pdf");
        export_page_file(p, size, out, o);
        const std::string pdf = export_file_bytes(out);
        ASSERT_EQ(pdf.rfind("%PDF-1.", 0), 0u);
        const long trim_w = 14173, trim_h = 19843;
        const long b = std::lround(c.bleed_mm / 25.4 * 7200);
        const long m = c.marks ? std::lround((std::max(c.bleed_mm, 3.0) - c.bleed_mm + 6) / 25.4 * 7200) : 0;
        ASSERT_EQ(pdf_boxes(pdf, "TrimBox").size(), 1u);
        EXPECT_EQ(pdf_boxes(pdf, "TrimBox")[0], (std::array<long, 4>{m + b, m + b, m + b + trim_w, m + b + trim_h}));
        EXPECT_EQ(pdf_boxes(pdf, "BleedBox")[0], (std::array<long, 4>{m, m, m + trim_w + 2 * b, m + trim_h + 2 * b}));
        EXPECT_EQ(pdf_boxes(pdf, "MediaBox")[0],
                  (std::array<long, 4>{0, 0, trim_w + 2 * (b + m), trim_h + 2 * (b + m)}));
        EXPECT_EQ(pdf.find(" l S\n") != std::string::npos, c.marks);
        EXPECT_NE(pdf.find("/OutputIntents [<< /Type /OutputIntent"), std::string::npos);
        EXPECT_NE(pdf.find("(sRGB IEC61966-2.1)"), std::string::npos);
        EXPECT_NE(pdf.find(srgb_icc_profile()), std::string::npos);

        // The picture is the bleed area at 300 dpi, pixel for pixel what was composed.
        PageDescription bled = p;
        bled.bleed_px = mm_to_px(c.bleed_mm);
        const RgbImage want = _compose_poster_image(bled);
        const RgbImage got = pdf_image(pdf);
        ASSERT_EQ(got.width, 591 + 2 * mm_to_px(c.bleed_mm));
        ASSERT_EQ(got.height, 827 + 2 * mm_to_px(c.bleed_mm));
        EXPECT_TRUE(got.pixels == want.pixels);
    }
}

TEST_F(PrintExportTest, TiffIsLosslessAndJpegCloseBothTagged300DpiAndSrgb) {
    const std::string size = "Custom 40 \u00d7 30 mm";
    const PageDescription p = page(size, export_gradient(700, 500));
    for (const bool marks : {false, true}) {
        const ExportOptions base{ExportFormat::tiff, 95, 2, marks};
        PageDescription bled = p;
        const PrintGeometry g = print_geometry(size, base);
        bled.bleed_px = g.bleed_px;
        bled.margin_px = g.margin_px;
        RgbImage want = _compose_poster_image(bled);
        draw_crop_marks(want, p.pw, p.ph, g);
        if (marks) {
            // A mark's pixel on the trim's left line, above the sheet's bleed.
            const int x = g.margin_px + g.bleed_px, y = g.margin_px + g.bleed_px - g.mark_offset_px - 1;
            EXPECT_EQ(want.at(x, y)[0], 0);
            EXPECT_EQ(want.at(x + 2, y)[0], 255);
        }
        for (const ExportFormat f : {ExportFormat::tiff, ExportFormat::jpeg}) {
            ExportOptions o = base;
            o.format = f;
            const std::string out = path(f == ExportFormat::tiff ? "page.tif" : "page.jpg");
            export_page_file(p, size, out, o);
            vips::VImage im = vips::VImage::new_from_file(out.c_str());
            EXPECT_EQ(im.width(), want.width);
            EXPECT_EQ(im.height(), want.height);
            EXPECT_NEAR(im.xres() * 25.4, 300.0, 1e-3);
            EXPECT_NEAR(im.yres() * 25.4, 300.0, 1e-3);
            ASSERT_TRUE(vips_image_get_typeof(im.get_image(), VIPS_META_ICC_NAME));
            size_t n = 0;
            const void* icc = im.get_blob(VIPS_META_ICC_NAME, &n);
            EXPECT_EQ(std::string(static_cast<const char*>(icc), n), srgb_icc_profile());
            const RgbImage got = decode_rgb(out);
            if (f == ExportFormat::tiff) {
                EXPECT_TRUE(got.pixels == want.pixels);
            } else {
                long long err = 0;
                for (size_t i = 0; i < got.pixels.size(); ++i) err += std::abs(got.pixels[i] - want.pixels[i]);
                EXPECT_LT(static_cast<double>(err) / got.pixels.size(), 3.0);
                // Readers that look only at the JFIF segment see the density too.
                EXPECT_EQ(QImage(QString::fromStdString(out)).dotsPerMeterX(), 11811);
            }
        }
    }
}

TEST_F(PrintExportTest, BleedContinuesThePhotoAndKeepsTheTrimAsItWas) {
    const std::string size = "Custom 40 \u00d7 40 mm";  // 472 px square
    const RgbImage photo = export_gradient(2000, 1000);
    // Zoomed in: the photo has pixels past every edge of the crop, so the bleed shows
    // them at the same scale and the trim is unchanged.
    PageDescription p = page(size, photo, CellState{1.5, 0, 0, "fill"});
    p.text_layers = {_init_text_layer("Trim", {0.5, 0.8}, 60)};
    p.text_layers[0].color = "#00ff00";
    const RgbImage plain = _compose_poster_image(p);
    PageDescription bled = p;
    bled.bleed_px = mm_to_px(3);
    const int b = bled.bleed_px;
    const RgbImage with = _compose_poster_image(bled);
    ASSERT_EQ(with.width, 472 + 2 * b);
    // The trim's outermost pixels differ by nature: without bleed the resampler
    // repeats the crop's edge, with it it reads the photo's next pixels. The crop boxes
    // are whole photo pixels, so the two registrations may part by a fraction of one:
    // the smooth channels show a shift or a rescale, the checkered one would show that
    // fraction at every edge.
    int worst = 0, wx = 0, wy = 0;
    for (int y = 4; y < 468; ++y)
        for (int x = 4; x < 468; ++x)
            for (int k = 0; k < 2; ++k) {
                const int d = std::abs(with.at(x + b, y + b)[k] - plain.at(x, y)[k]);
                if (d > worst) {
                    worst = d;
                    wx = x;
                    wy = y;
                }
            }
    EXPECT_LE(worst, 3) << "the trim moved or was rescaled at " << wx << "," << wy;  // text edges resample a hair apart
    // Red falls on leftwards into the bleed at the trim's own slope (not mirrored, not
    // stretched), green upwards.
    const int mid = 236 + b;
    const double red_slope = (with.at(b + 100, mid)[0] - with.at(b, mid)[0]) / 100.0;
    EXPECT_GT(red_slope, 0.1);
    EXPECT_NEAR(with.at(0, mid)[0], with.at(b, mid)[0] - red_slope * b, 2.0);
    EXPECT_NEAR(with.at(with.width - 1, mid)[0], with.at(b + 471, mid)[0] + red_slope * b, 2.0);
    const double green_slope = (with.at(mid, b + 100)[1] - with.at(mid, b)[1]) / 100.0;
    EXPECT_NEAR(with.at(mid, 0)[1], with.at(mid, b)[1] - green_slope * b, 2.0);

    // Unzoomed the photo's full height is in the crop: the bleed still shows the photo
    // (a slight enlargement), rising from its top row, never a mirror of the trim.
    const PageDescription p1 = page(size, photo);
    PageDescription bled1 = p1;
    bled1.bleed_px = b;
    const RgbImage one = _compose_poster_image(bled1);
    EXPECT_LE(one.at(mid, 0)[1], 3);  // the photo's top row
    for (int y = 1; y < one.height; y += 7) EXPECT_GE(one.at(mid, y)[1] + 1, one.at(mid, y - 1)[1]) << y;
    for (int x = 1; x < one.width; x += 7) EXPECT_GE(one.at(x, mid)[0] + 1, one.at(x - 1, mid)[0]) << x;
}

TEST_F(PrintExportTest, OutOfRangeOptionsAreRefusedAndWriteNothing) {
    const std::string size = "Custom 20 \u00d7 20 mm";
    const PageDescription p = page(size, export_gradient(100, 100));
    struct Case {
        double bleed;
        int quality;
        const char* why;
    };
    for (const Case c : {Case{10.5, 95, "The bleed must be between 0 and 10 mm."},
                         Case{-1, 95, "The bleed must be between 0 and 10 mm."},
                         Case{NAN, 95, "The bleed must be between 0 and 10 mm."},
                         Case{3, 0, "The JPEG quality must be between 1 and 100."},
                         Case{3, 101, "The JPEG quality must be between 1 and 100."}}) {
        const ExportOptions o{ExportFormat::jpeg, c.quality, c.bleed, false};
        EXPECT_EQ(export_options_error(o), c.why);
        const std::string out = path("refused.jpg");
        try {
            export_page_file(p, size, out, o);
            ADD_FAILURE() << "written with bleed " << c.bleed << ", quality " << c.quality;
        } catch (const ImagingError& e) {
            EXPECT_EQ(std::string(e.what()), c.why);
        }
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(out)));
    }
    EXPECT_EQ(export_options_error({ExportFormat::pdf, 95, 10, true}), "");
    EXPECT_EQ(export_format_for_path("a/b.PDF"), ExportFormat::pdf);
    EXPECT_EQ(export_format_for_path("x.jpeg"), ExportFormat::jpeg);
    EXPECT_EQ(export_format_for_path("x.TIFF"), ExportFormat::tiff);
    EXPECT_FALSE(export_format_for_path("x.bmp"));
    EXPECT_FALSE(export_format_for_path("pdf"));
}

TEST_F(PrintExportTest, ACalendarIsOnePdfOfEveryPageOrOneFilePerPage) {
    const std::string size = "Custom 30 \u00d7 40 mm";
    const PageDescription p = page(size, export_gradient(300, 400));
    std::vector<CalendarPageJob> jobs;
    for (int i = 0; i < 3; ++i) {
        PageDescription d = p;
        d.divider_color = "";
        // January has no photo but its date grid: written, as the calendar's own page;
        // February has neither: left out, as "Generate Calendar" leaves it out.
        if (i > 0) d.cell_assignments = {std::nullopt};
        if (i == 1) d.grid_marks = {GridMark{GridMark::Kind::Rect, 0, 300, 300, 100, "", 0, "#202020", 1.0}};
        jobs.push_back({CALENDAR_LABELS[i], i, d, i == 0});
    }
    std::vector<std::string> errors;
    const auto pdf_names = export_calendar_files(jobs, size, path("cal.pdf"), {ExportFormat::pdf, 95, 3, true}, &errors);
    EXPECT_EQ(pdf_names, std::vector<std::string>{"cal.pdf"});
    const std::string pdf = export_file_bytes(path("cal.pdf"));
    EXPECT_NE(pdf.find("/Count 2"), std::string::npos);
    EXPECT_EQ(pdf_boxes(pdf, "TrimBox").size(), 2u);
    const auto tiffs = export_calendar_files(jobs, size, path("cal.tif"), {ExportFormat::tiff, 95, 0, false}, &errors);
    EXPECT_EQ(tiffs, (std::vector<std::string>{"cal_00_Cover.tif", "cal_01_January.tif"}));
    EXPECT_TRUE(errors.empty());
    // Calendar pages paint as the calendar job does: white background, grey empty cell.
    const RgbImage empty_page = decode_rgb(path("cal_01_January.tif"));
    EXPECT_EQ(empty_page.at(10, 10)[0], 0xd8);
    EXPECT_EQ(empty_page.at(150, 350)[0], 0x20);  // the grid, drawn over the page
}

}  // namespace
}  // namespace tessory
