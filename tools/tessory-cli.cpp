// tessory-cli: the program's renders without the window, for batch use and benchmarks.
// Each command does what the matching button does, through the same routines.
#include "base/folders.h"
#include "base/paths.h"
#include "mockup/perspective.h"
#include "output/compositor.h"
#include "output/imaging.h"
#include "output/page_description.h"
#include "model/calendar_book.h"
#include "output/print_export.h"
#include "persist/project.h"
#include "persist/settings.h"
#include "upscale/realesrgan.h"
#include "upscale/upscale_job.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <any>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

using namespace tessory;

namespace {

// The program's folders, as the application computes them at start.
Folders g_folders;
// Filled once in run() before a command is dispatched; both --version and about print it.
std::string g_version;

// The text is written apart from the checks it describes, so a changed limit has to be changed
// twice: the JPEG quality range is tested in cmd_render, the two scales in cmd_upscale, the
// extensions by export_format_for_path and mockup_format_for.
constexpr const char* kUsage =
    "Usage:\n"
    "  tessory-cli render PROJECT.tsr OUT [--bleed MM] [--crop-marks] [--quality Q]\n"
    "      Composes the project's page at full resolution, as \"Generate Poster\" does,\n"
    "      and writes it at 300 dpi in the format OUT's extension names: .png, .jpg or\n"
    "      .jpeg, .tif or .tiff (lossless), .pdf (trim, bleed and media boxes); any\n"
    "      other extension is refused. --bleed adds 0-10 mm of bleed on every side,\n"
    "      --crop-marks draws crop marks outside it, --quality sets the JPEG quality\n"
    "      (1-100, default 95).\n"
    "  tessory-cli calendar PROJECT.tsr OUT_DIR|OUT.pdf\n"
    "      Writes the project's calendar as \"Generate Calendar\" does: one PNG per page\n"
    "      (month pages with their date grids), 300 dpi, into OUT_DIR; prints the names.\n"
    "      With OUT.pdf: one PDF of those pages, as Export… writes it.\n"
    "  tessory-cli mockup PROJECT.tsr FRAME_PHOTO \"x0,y0 x1,y1 x2,y2 x3,y3\" OUT.png|OUT.jpg\n"
    "                    [--shading on|off]\n"
    "      Composes the page and warps it onto the frame photograph; the corners are\n"
    "      fractions of the photograph's width and height (top-left, top-right,\n"
    "      bottom-right, bottom-left). OUT's extension picks PNG or JPEG (quality 92,\n"
    "      sRGB). --shading (default on): the frame's inner shadow and the photograph's\n"
    "      light on the print.\n"
    "  tessory-cli upscale PHOTO --scale 2|4 [--model MODEL.onnx] OUT.png\n"
    "      Enlarges one photo with Real-ESRGAN as the upscale job does (PNG, 300 dpi);\n"
    "      tile progress goes to stderr.\n"
    "  tessory-cli about\n"
    "      Prints the version, the resource folder in use, and whether the upscaling\n"
    "      model and the bundled mockups were found there.\n"
    "  tessory-cli --version\n"
    "  tessory-cli --help\n"
    "\n"
    "Every failure prints one line on stderr and exits with status 1 (2 for bad usage).\n";

// A request that was well formed but could not be carried out. run() has no handler of its own for
// it: the one for std::exception prints it and exits with 1, as it does for exceptions coming out
// of the libraries.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A mistake in the command line itself, which ends in status 2 and a pointer to --help. It is kept
// apart from Failure because both derive from std::runtime_error and only the type tells run()
// which status to return.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string one_line(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The page of a project file as the application would hold it after loading it, with
// the preview sizes its canvas would have cached for the photos in grid cells.
struct ProjectPage {
    // The size as the project stores it; describe_page and export_page_file must both be given
    // this same value.
    std::string size;
    PageDescription page;
};

// A photo's size as its file's header gives it.
struct HeaderSize {
    // Travels from the probe in load_project_checked to image_sources inside a std::any, so both
    // ends must name exactly this type; a mismatch compiles and then throws std::bad_any_cast at
    // run time.
    int w = 0, h = 0;
};

// Reads the file into a document, then builds the project from it, and turns a failure of either
// step into a Failure naming the file. A project with missing photos is refused as well, so
// callers get one whose photos were all found.
LoadedProject load_project_checked(const std::string& file) {
    std::string error;
    auto doc = read_project_file(file, &error);
    if (!doc) throw Failure("Load failed: " + file + ": " + error);
    // Headers suffice here: the compositor decodes every photo in full and reports a
    // damaged one itself. The size rides in the payload too, since the document's own
    // orig_w/orig_h take precedence over the probe's and describe the photo before upscaling.
    const ImageDecoder probe = [](const std::string& path) {
        ImageProbeResult r;
        // A header that cannot be read becomes an error text in the result instead of an exception
        // passing through the loader.
        try {
            probe_size(path, r.width, r.height);
            r.payload = HeaderSize{r.width, r.height};
            r.ok = true;
        } catch (const std::exception& e) {
            r.error = e.what();
        }
        return r;
    };
    auto loaded = load_project_document(*doc, probe, &error);
    if (!loaded) throw Failure("Load failed: " + file + ": " + error);
    // All the missing files are named in one message, joined by "; ", so that one run is enough to
    // learn what has to be put back.
    if (!loaded->missing.empty()) {
        std::string list;
        for (const auto& m : loaded->missing) list += (list.empty() ? "" : "; ") + m;
        throw Failure("These files could not be loaded: " + list);
    }
    // *loaded is not a plain local name, so without std::move the whole project would be copied on
    // return.
    return std::move(*loaded);
}

// Each photo as the page descriptions name it; a photo in a grid cell of any of `pages`
// gets the preview size the editor has cached for it, since pans are stored in pixels of
// that preview. The size follows from the header: decoding the previews one after another
// added two thirds to the render of an A3 page of four 24-megapixel photos.
std::vector<PageImageSource> image_sources(const LoadedProject& loaded, const std::vector<PageState>& pages) {
    // Positions in loaded.images, gathered over every page before any source is made. A photo used
    // in several cells or on several pages is entered once, and empty cells add nothing.
    std::set<int> in_cells;
    for (const PageState& st : pages)
        for (const ImageRef& r : st.cell_assignments)
            if (r) in_cells.insert(*r);
    std::vector<PageImageSource> out;
    for (size_t i = 0; i < loaded.images.size(); ++i) {
        const LoadedImage& im = loaded.images[i];
        PageImageSource src;
        // An upscaled_path that is set but empty counts as no upscaled file, and the photo's own
        // path is used.
        src.path = im.upscaled_path && !im.upscaled_path->empty() ? *im.upscaled_path : im.path;
        if (in_cells.count(static_cast<int>(i))) {
            // Relies on the payload the probe stored for this photo. Photos outside the grid cells
            // skip this and keep the preview size a new PageImageSource starts with.
            const auto& header = std::any_cast<const HeaderSize&>(im.payload);
            preview_size(header.w, header.h, PREVIEW_MAX_SIZE, src.preview_w, src.preview_h);
        }
        // One source is added per photo, used or not, so out[i] belongs to loaded.images[i]. Pages
        // refer to photos by that index; leaving out unused photos would shift the later ones.
        out.push_back(std::move(src));
    }
    return out;
}

// Shared by render and mockup, so both start from the same page description and refuse the same
// incomplete pages.
ProjectPage load_project_page(const std::string& file) {
    const LoadedProject loaded = load_project_checked(file);
    ProjectPage out;
    out.size = loaded.size;
    const PageState& st = loaded.page;
    // The index counts from 0 and the message from 1: an empty first cell is reported as "Cell 1".
    // Testing here stops an unfinished page before anything is composed.
    if (const auto empty = first_empty_cell(out.size, st))
        throw Failure("Cell " + std::to_string(*empty + 1) + " has no image.");
    out.page = describe_page(out.size, st, {}, false);
    // Set after describe_page, since the assignment above replaces the whole page, its images
    // included.
    out.page.images = image_sources(loaded, {st});
    return out;
}

// Splits on white space, then each piece at its first comma: "0.1,0.2 0.9,0.2 0.9,0.8 0.1,0.8"
// gives four corners in the order typed. A space after a comma breaks a pair, because "0.1, 0.2"
// is read as "0.1," and "0.2", and the first has no y. The numbers need only be finite; no range
// is applied here.
CornerFracs parse_corners(const std::string& text) {
    CornerFracs corners;
    std::istringstream in(text);
    std::string pair;
    while (in >> pair) {
        const auto comma = pair.find(',');
        if (comma == std::string::npos) throw UsageError("Corner \"" + pair + "\" is not of the form x,y.");
        // from_chars reads a decimal point whatever the user's locale (std::stod would
        // follow it, and a German one stops "0.2" at its point).
        const auto number = [](const char* first, const char* last) -> std::optional<double> {
            double v = 0;
            const auto [end, ec] = std::from_chars(first, last, v);
            // The end test refuses text left over after the number, as in "0.2x" or the "2,3" that
            // remains of "1,2,3". The finite test is needed because from_chars also accepts "inf"
            // and "nan".
            if (ec != std::errc() || end != last || !std::isfinite(v)) return std::nullopt;
            return v;
        };
        const auto x = number(pair.data(), pair.data() + comma);
        const auto y = number(pair.data() + comma + 1, pair.data() + pair.size());
        if (!x || !y) throw UsageError("Corner \"" + pair + "\" is not a pair of numbers.");
        corners.push_back({*x, *y});
    }
    // Counted after the loop, so that the message can say how many pairs were given, be it none or
    // five.
    if (corners.size() != 4)
        throw UsageError("Four corners are needed, \"x0,y0 x1,y1 x2,y2 x3,y3\"; got " +
                         std::to_string(corners.size()) + ".");
    return corners;
}

// The same file the application loads.
std::string model_path() { return g_folders.realesrgan_model_path; }

// A report, not a check: a missing model or missing mockups are printed as such and the status is
// still 0.
int cmd_about(const std::vector<std::string>& args) {
    if (!args.empty()) throw UsageError("about takes no arguments.");
    std::printf("Tessory %s\n", g_version.c_str());
    std::printf("Resource folder: %s\n", resource_dir().c_str());
    // isFile is false for a folder of that name, which is then reported as missing.
    const bool model = QFileInfo(QString::fromStdString(g_folders.realesrgan_model_path)).isFile();
    std::printf("Model: %s %s\n", model ? "found" : "missing", g_folders.realesrgan_model_path.c_str());
    // What the first start would copy: the regular files directly inside the folder.
    const QDir bundled(QString::fromStdString(g_folders.mockups_bundled_dir));
    // A folder that exists but holds no files counts 0, and is reported as missing just like one
    // that does not exist.
    const qsizetype files = bundled.exists() ? bundled.entryList(QDir::Files).size() : 0;
    if (files > 0)
        std::printf("Mockups: found %lld files in %s\n", static_cast<long long>(files), g_folders.mockups_bundled_dir.c_str());
    else
        std::printf("Mockups: missing %s\n", g_folders.mockups_bundled_dir.c_str());
    return 0;
}

// A number option's value, the whole text a finite number.
double number_value(const std::string& option, const std::string& text) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Refuses text after the number ("3mm"), an empty value, and numbers too large for a double
    // ("1e999"), which from_chars reports through ec.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        throw UsageError(option + " needs a number, not \"" + text + "\".");
    return v;
}

// Options may stand before, between or after the two paths. Whatever is not a known option counts
// as a path, so a misspelt option shows up as a wrong number of paths. The command line is checked
// in full before the project is loaded.
int cmd_render(const std::vector<std::string>& args) {
    std::vector<std::string> plain;
    ExportOptions options;
    bool quality_given = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--crop-marks") {
            options.crop_marks = true;
        } else if (a == "--bleed" || a == "--quality") {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value.");
            // Stepping i here keeps the value from being taken for a path on the next round. The
            // reference a was bound before the step and still names the option.
            const double v = number_value(a, args[++i]);
            if (a == "--bleed") {
                options.bleed_mm = v;
            } else {
                // 92.5, 0 and 101 are all refused, so the cast below loses nothing.
                if (v != std::floor(v) || v < 1 || v > 100) throw UsageError("--quality must be a whole number from 1 to 100.");
                options.jpeg_quality = static_cast<int>(v);
                // Remembered separately because the value cannot tell: "--quality 95" equals the
                // default, yet must still be refused for a PDF.
                quality_given = true;
            }
        } else {
            plain.push_back(a);
        }
    }
    if (plain.size() != 2) throw UsageError("render takes PROJECT.tsr OUT.");
    const std::string& out = plain[1];
    const auto format = export_format_for_path(out);
    if (!format)
        throw UsageError("Cannot write \"" + out + "\": the extension must be .png, .jpg, .jpeg, .tif, .tiff or .pdf.");
    if (quality_given && *format != ExportFormat::jpeg) throw UsageError("--quality applies to JPEG output only.");
    options.format = *format;
    // Asked only once the format and all options are in place, so it judges the combination. An
    // empty text means there is no objection.
    if (const std::string why = export_options_error(options); !why.empty()) throw UsageError(why);
    const ProjectPage p = load_project_page(plain[0]);
    // The plain PNG stays byte for byte what it was; the print options go through export.
    if (options.format == ExportFormat::png && options.bleed_mm == 0 && !options.crop_marks)
        save_png(out, _compose_poster_image(p.page), 300);
    else
        export_page_file(p.page, p.size, out, options);
    return 0;
}

// Builds one job per calendar page, then hands the same jobs either to the PDF export or to the
// page renderer.
int cmd_calendar(const std::vector<std::string>& args) {
    if (args.size() != 2) throw UsageError("calendar takes PROJECT.tsr OUT_DIR|OUT.pdf.");
    const QString out = QString::fromStdString(args[1]);
    // Letter case is ignored, so "Year.PDF" is a PDF. Any other name is taken as a folder, even
    // one that looks like an image file.
    const bool pdf = out.endsWith(".pdf", Qt::CaseInsensitive);
    const LoadedProject loaded = load_project_checked(args[0]);
    if (!loaded.calendar) throw Failure(args[0] + " holds no calendar.");
    const CalendarState& cal = loaded.calendar->state;
    // Made once for all pages: a photo placed in a cell on any page gets its preview size, and
    // every page can use the same indexes.
    const std::vector<PageImageSource> sources = image_sources(loaded, cal.pages);
    std::vector<CalendarPageJob> jobs;
    for (size_t i = 0; i < cal.pages.size(); ++i) {
        CalendarPageJob job;
        // Label, page_idx and page content all come from the same i, so CALENDAR_LABELS must have
        // an entry for every page, in page order.
        job.label = CALENDAR_LABELS[i];
        job.page_idx = static_cast<int>(i);
        job.page = describe_calendar_page(loaded.size, CalendarBook::normalised(cal.pages[i]), sources, cal.settings,
                                          static_cast<int>(i));
        // Read from the finished description, so it has to follow the assignment of job.page.
        job.has_photo = page_has_valid_photo(job.page);
        jobs.push_back(std::move(job));
    }
    // As "Generate Calendar" does: nothing is made for a calendar without photos.
    if (std::none_of(jobs.begin(), jobs.end(), [](const CalendarPageJob& j) { return j.has_photo; }))
        throw Failure("No calendar page holds a photo yet.");
    if (pdf) {
        // One PDF of every page the calendar is written with, as Export… writes it.
        std::vector<std::string> errors;
        export_calendar_files(jobs, loaded.size, args[1], ExportOptions{ExportFormat::pdf}, &errors);
        std::printf("%s\n", args[1].c_str());
        return 0;
    }
    // mkpath makes missing parent folders too and succeeds when the folder is already there.
    if (!QDir().mkpath(out)) throw Failure("Cannot make the folder " + args[1]);
    const CalendarResult result = render_calendar_pages(jobs, args[1]);
    // The pages that were written are listed before any failure is thrown, so stdout names them
    // even when the command ends with status 1.
    for (const std::string& name : result.saved) std::printf("%s\n", name.c_str());
    if (result.errors.empty()) return 0;
    std::string all;
    for (const std::string& e : result.errors) all += (all.empty() ? "" : "; ") + e;
    throw Failure(std::to_string(result.errors.size()) + " page(s) failed: " + all);
}

// Arguments, corners and the output format are checked first, then the presence of the frame
// photo, and only then is the page loaded and composed, so that cheap mistakes are reported
// without a wait.
int cmd_mockup(const std::vector<std::string>& args) {
    bool shading = true;
    std::vector<std::string> plain;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--shading") {
            if (i + 1 >= args.size()) throw UsageError("--shading needs a value.");
            const std::string& v = args[++i];
            if (v != "on" && v != "off") throw UsageError("--shading must be on or off.");
            shading = v == "on";
        } else {
            plain.push_back(args[i]);
        }
    }
    if (plain.size() != 4)
        throw UsageError("mockup takes PROJECT.tsr FRAME_PHOTO \"x0,y0 x1,y1 x2,y2 x3,y3\" OUT.png [--shading on|off].");
    const CornerFracs corners = parse_corners(plain[2]);
    const std::optional<MockupFormat> format = mockup_format_for(plain[3]);
    if (!format) throw UsageError("OUT must end in .png, .jpg or .jpeg: " + plain[3]);
    // A missing photo is a Failure and not a UsageError: the command was well formed, so the
    // status is 1.
    if (!QFileInfo(QString::fromStdString(plain[1])).isFile())
        throw Failure("Frame photo not found: " + plain[1]);
    const ProjectPage p = load_project_page(plain[0]);
    const RgbImage poster = _compose_poster_image(p.page);
    // Mockup previews carry no resolution tag, as the application writes them.
    save_mockup_image(plain[3], render_mockup(poster, plain[1], corners, shading), *format);
    return 0;
}

// Checks the arguments and the size of the result, runs the model in a temporary folder beside
// OUT, and moves the finished file into place as the last step.
int cmd_upscale(const std::vector<std::string>& args) {
    // model starts as the program's own file and --model replaces it. scale starts empty, so
    // leaving out --scale is caught by the same test as a wrong value.
    std::string photo, out, scale, model = model_path();
    std::vector<std::string> plain;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--scale" || args[i] == "--model") {
            if (i + 1 >= args.size()) throw UsageError(args[i] + " needs a value.");
            (args[i] == "--scale" ? scale : model) = args[i + 1];
            ++i;
        } else {
            plain.push_back(args[i]);
        }
    }
    if (plain.size() != 2) throw UsageError("upscale takes PHOTO --scale 2|4 OUT.png.");
    // Compared as text, which is also what the engine is given; "2.0" is refused.
    if (scale != "2" && scale != "4") throw UsageError("--scale must be 2 or 4.");
    photo = plain[0];
    out = plain[1];
    if (!QFileInfo(QString::fromStdString(photo)).isFile()) throw Failure("Photo not found: " + photo);
    // Refused before hours of work: a result above the decode limit could not be read back.
    int pw = 0, ph = 0;
    probe_size(photo, pw, ph);
    const int requested = scale == "4" ? 4 : 2;
    const int fits = scale_within_limit(pw, ph, requested);
    // fits is compared with the request: asking for 4 when only 2 fits is refused with the hint to
    // use 2. When 2 itself was asked for, fits is below 2 here and the message ends with "no scale
    // fits".
    if (fits < requested) {
        // Widened so that the products in the message are worked out in long long: 4 times 30000
        // by 20000 prints as 120000 by 80000.
        const long long s = requested;
        throw Failure(scale + "\u00d7 of " + std::to_string(pw) + " \u00d7 " + std::to_string(ph) + " would give " +
                      std::to_string(s * pw) + " \u00d7 " + std::to_string(s * ph) + " pixels, above the limit of " +
                      std::to_string(MAX_DECODE_PIXELS) + " pixels" +
                      (fits == 2 ? "; --scale 2 fits." : "; no scale fits."));
    }

    // Declared in this scope because runner is only a reference, still in use in the upscale call
    // below.
    std::shared_ptr<TileRunner> session;
    TileRunner& runner = _get_realesrgan_session(session, model);
    // The engine names its own file; it is written beside OUT and renamed onto it.
    const QString out_dir = QFileInfo(QString::fromStdString(out)).absolutePath();
    // Placed in OUT's own folder so that the final rename stays on one file system and need not
    // copy. The folder and anything left in it are deleted when work goes out of scope, also when
    // an exception ends the command.
    QTemporaryDir work(out_dir + "/.tessory-cli-XXXXXX");
    if (!work.isValid()) throw Failure("Cannot write in " + out_dir.toStdString() + ": " + work.errorString().toStdString());
    const std::string stem = QFileInfo(QString::fromStdString(photo)).completeBaseName().toStdString();
    const std::string written = _upscale_image_realesrgan(
        runner, photo, stem, scale, work.path().toStdString(), [](int done, int total) {
            std::fprintf(stderr, "Processing 1/1\u2026 tile %d/%d\n", done, total);
        });
    // QFile::rename does not replace an existing file, so an old OUT has to go first. That happens
    // only after the upscale has succeeded; a failed one leaves the old file in place. The result
    // is not tested because OUT usually does not exist, and one that cannot be removed makes the
    // rename fail.
    QFile::remove(QString::fromStdString(out));
    if (!QFile::rename(QString::fromStdString(written), QString::fromStdString(out)))
        throw Failure("Cannot write " + out);
    return 0;
}

}  // namespace

// Turns the command line into an exit status: 0 for success, 1 for a failure, 2 for bad usage.
// Commands report trouble by throwing, and the messages are printed here alone.
int run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help that was asked for goes to stdout with status 0; an empty command line gets the same
    // text on stderr with status 2.
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    // From here on args holds only what follows the command, which is what the cmd_ functions
    // count and parse.
    args.erase(args.begin());
    // Has to come before the dispatch, since cmd_about and model_path read g_folders; the version
    // on the next line needs its version_txt.
    g_folders = folders_for(process_environment());
    g_version = _read_app_version(g_folders.version_txt);
    // With anything after it, --version falls through to the dispatch and ends as an unknown
    // command with status 2.
    if (command == "--version" && args.empty()) {
        std::printf("%s\n", g_version.c_str());
        return 0;
    }
    try {
        if (command == "about") return cmd_about(args);
        if (command == "render") return cmd_render(args);
        if (command == "calendar") return cmd_calendar(args);
        if (command == "mockup") return cmd_mockup(args);
        if (command == "upscale") return cmd_upscale(args);
        throw UsageError("Unknown command \"" + command + "\".");
    } catch (const UsageError& e) {
        // This handler must stay ahead of the one for std::exception, which would otherwise catch
        // UsageError too and return 1.
        std::fprintf(stderr, "tessory-cli: %s See tessory-cli --help.\n", one_line(e.what()).c_str());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessory-cli: %s\n", one_line(e.what()).c_str());
        return 1;
    } catch (...) {
        std::fprintf(stderr, "tessory-cli: unknown error\n");
        return 1;
    }
}

// The order matters: libvips first, then the Qt application object, which stays alive until run()
// has returned its status.
int main(int argc, char** argv) {
    // Before any thread: starting libvips changes the environment. A failure shows again
    // at the first photo.
    try {
        tessory::ensure_vips();
    } catch (const tessory::ImagingError&) {
    }
    QCoreApplication app(argc, argv);
    return run(argc, argv);
}
