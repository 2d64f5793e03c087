// Whole jobs, one per process, for bench/compare.sh to time against the reference
// pipelines under /usr/bin/time. Each prints one line "job seconds=S ..." with the
// in-process time of the work itself (start-up excluded) on stdout.
//
//   jobs poster OUT.png P1 P2 P3 P4        "Portrait A3" 2 x 2, two texts, PNG 300 dpi
//   jobs poster-stages P1 P2 P3 P4         the same, split into decode/resample/text/encode
//   jobs export OUT BLEED_MM MARKS P1..P4  the A3 poster through Export…, the format by OUT's
//                                          extension (.pdf, .tif, .jpg at Q95); MARKS 0 or 1
//   jobs export-calendar OUT P1..P4       the 13 calendar pages through Export…: one PDF,
//                                          or one file per page beside OUT
//   jobs export-size LABEL OUT P1..P4      one photo per cell of a 2 x 2 page of that size,
//                                          the format by OUT's extension, no bleed
//   jobs calendar OUTDIR P1 P2 P3 P4       13 "Portrait A4" full-page pages, one text each
//   jobs mockup FRAME OUT.png P1 P2 P3 P4 [--shading off]
//                                          the A3 poster warped into the frame photo, PNG;
//                                          shaded unless told otherwise, as the window does
//   jobs mockup-stages FRAME P1 P2 P3 P4   the same one stage after another: poster,
//                                          frame decode, warp through the mask, encode
//   jobs preview PHOTO [OUT.png]           one preview image (<= 1200 px)
//   jobs tray seq|par FILE...              the tray's loading, one after another or behind
//                                          the progress dialog (offscreen window)
//   jobs photo-variant IN OUT plain|turned|turn|p3
//                                          IN re-encoded as the benchmark photos are
//                                          (quality 92, 4:2:0): as it is, as a phone
//                                          stores it (Display P3, turned, EXIF 6), or
//                                          only turned or only in P3
// glib's headers use "signals" as a name, so they come before any Qt header.
#include <vips/vips8>

#include "app/paths.h"
#include "app/tessory.h"
#include "bench/bench_pages.h"
#include "mockup/perspective.h"
#include "model/layouts.h"
#include "output/compositor.h"
#include "output/fonts.h"
#include "output/imaging.h"
#include "output/print_export.h"
#include "base/parallel.h"
#include "tests/support/fake_prompter.h"

#include <QApplication>
#include <QMainWindow>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tessory;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

std::vector<std::string> tail(const std::vector<std::string>& a, size_t from) {
    return {a.begin() + static_cast<long>(std::min(from, a.size())), a.end()};
}

int poster(const std::vector<std::string>& a) {
    if (a.size() != 5) throw std::invalid_argument("poster OUT.png P1 P2 P3 P4");
    const PageDescription page = bench::a3_poster_page(tail(a, 1));
    const auto t0 = Clock::now();
    save_png(a[0], _compose_poster_image(page), 300);
    std::printf("poster seconds=%.4f\n", since(t0));
    return 0;
}

// The stages one after another, each as parallel as the compositor runs it.
int export_job(const std::vector<std::string>& a) {
    if (a.size() != 7) throw std::invalid_argument("export OUT BLEED_MM MARKS P1 P2 P3 P4");
    const PageDescription page = bench::a3_poster_page(tail(a, 3));
    ExportOptions o;
    const auto f = export_format_for_path(a[0]);
    if (!f) throw std::invalid_argument("export OUT.pdf|.tif|.jpg|.png BLEED_MM MARKS P1 P2 P3 P4");
    o.format = *f;
    o.bleed_mm = std::stod(a[1]);
    o.crop_marks = a[2] == "1";
    const auto t0 = Clock::now();
    export_page_file(page, "Portrait A3", a[0], o);
    std::printf("export seconds=%.4f\n", since(t0));
    return 0;
}

int export_calendar(const std::vector<std::string>& a) {
    if (a.size() != 5) throw std::invalid_argument("export-calendar OUT P1 P2 P3 P4");
    ExportOptions o;
    const auto f = export_format_for_path(a[0]);
    if (!f) throw std::invalid_argument("export-calendar OUT.pdf|.tif|.jpg|.png P1 P2 P3 P4");
    o.format = *f;
    o.bleed_mm = 3;
    const auto t0 = Clock::now();
    std::vector<std::string> errors;
    const auto written = export_calendar_files(bench::a4_calendar_jobs(tail(a, 1)), "Portrait A4", a[0], o, &errors);
    std::printf("export-calendar seconds=%.4f files=%zu errors=%zu\n", since(t0), written.size(), errors.size());
    return errors.empty() ? 0 : 1;
}

int export_size(const std::vector<std::string>& a) {
    if (a.size() != 6) throw std::invalid_argument("export-size LABEL OUT P1 P2 P3 P4");
    PageDescription page = bench::a3_poster_page(tail(a, 2));
    if (!poster_size(a[0], page.pw, page.ph)) throw std::invalid_argument("export-size: unknown size " + a[0]);
    page.cells = _2x2_grid(page.pw, page.ph, 30);
    ExportOptions o;
    const auto f = export_format_for_path(a[1]);
    if (!f) throw std::invalid_argument("export-size LABEL OUT.pdf|.tif|.jpg|.png P1 P2 P3 P4");
    o.format = *f;
    const auto t0 = Clock::now();
    export_page_file(page, a[0], a[1], o);
    std::printf("export-size seconds=%.4f pixels=%dx%d\n", since(t0), page.pw, page.ph);
    return 0;
}

int poster_stages(const std::vector<std::string>& photos) {
    if (photos.size() != 4) throw std::invalid_argument("poster-stages P1 P2 P3 P4");
    const PageDescription page = bench::a3_poster_page(photos);
    auto t = Clock::now();
    std::vector<RgbImage> decoded(4);
    parallel_for(4, hardware_workers(), [&](int i) { decoded[size_t(i)] = decode_rgb(photos[size_t(i)]); });
    const double decode = since(t);
    t = Clock::now();
    RgbImage out = make_filled(page.pw, page.ph, Rgb{255, 255, 255});
    std::vector<RgbImage> parts(4);
    parallel_for(4, hardware_workers(), [&](int i) {
        const CellRect& c = page.cells[size_t(i)];
        parts[size_t(i)] = fill_region(decoded[size_t(i)], c.w(), c.h(), 1.0, 0, 0, 1, 1);
    });
    for (int i = 0; i < 4; ++i) paste(out, parts[size_t(i)], page.cells[size_t(i)].x(), page.cells[size_t(i)].y());
    const double resample = since(t);
    t = Clock::now();
    const std::string tmp = (std::filesystem::temp_directory_path() / "tessory-jobs-stages.png").string();
    save_png(tmp, out, 300);
    const double encode = since(t);
    std::filesystem::remove(tmp);
    std::printf("poster-stages decode=%.4f resample=%.4f encode=%.4f\n", decode, resample, encode);
    return 0;
}

int calendar(const std::vector<std::string>& a) {
    if (a.size() != 5) throw std::invalid_argument("calendar OUTDIR P1 P2 P3 P4");
    std::filesystem::create_directories(a[0]);
    const auto jobs = bench::a4_calendar_jobs(tail(a, 1));
    const auto t0 = Clock::now();
    const CalendarResult r = render_calendar_pages(jobs, a[0]);
    const double s = since(t0);
    if (r.saved.size() != 13) {
        std::fprintf(stderr, "jobs: %zu pages written%s%s\n", r.saved.size(), r.errors.empty() ? "" : ": ",
                     r.errors.empty() ? "" : r.errors.front().c_str());
        return 1;
    }
    std::printf("calendar seconds=%.4f\n", s);
    return 0;
}

int mockup(std::vector<std::string> a) {
    bool shading = true;
    if (a.size() == 8 && a[6] == "--shading" && (a[7] == "on" || a[7] == "off")) {
        shading = a[7] == "on";
        a.resize(6);
    }
    if (a.size() != 6) throw std::invalid_argument("mockup FRAME OUT.png P1 P2 P3 P4 [--shading on|off]");
    const PageDescription page = bench::a3_poster_page(tail(a, 2));
    const CornerFracs corners{{0.2, 0.15}, {0.8, 0.12}, {0.82, 0.88}, {0.18, 0.85}};
    const auto t0 = Clock::now();
    const auto poster = [&page](const auto& decoded) { return _compose_poster_image(page, decoded); };
    save_png(a[1], render_mockup(poster, a[0], corners, shading), std::nullopt);
    std::printf("mockup seconds=%.4f\n", since(t0));
    return 0;
}

int mockup_stages(const std::vector<std::string>& a) {
    if (a.size() != 5) throw std::invalid_argument("mockup-stages FRAME P1 P2 P3 P4");
    const PageDescription page = bench::a3_poster_page(tail(a, 1));
    const CornerFracs corners{{0.2, 0.15}, {0.8, 0.12}, {0.82, 0.88}, {0.18, 0.85}};
    auto t = Clock::now();
    const RgbImage poster = _compose_poster_image(page);
    const double compose = since(t);
    t = Clock::now();
    const RgbImage photo = decode_rgb(a[0]);
    const double frame = since(t);
    t = Clock::now();
    const RgbImage out = render_mockup_onto(poster, photo, corners);
    const double warp = since(t);
    t = Clock::now();
    const std::string tmp = (std::filesystem::temp_directory_path() / "tessory-jobs-mockup-stages.png").string();
    save_png(tmp, out, std::nullopt);
    const double encode = since(t);
    std::filesystem::remove(tmp);
    std::printf("mockup-stages poster=%.4f frame=%.4f warp=%.4f encode=%.4f\n", compose, frame, warp, encode);
    return 0;
}

int preview(const std::vector<std::string>& a) {
    if (a.empty() || a.size() > 2) throw std::invalid_argument("preview PHOTO [OUT.png]");
    const auto t0 = Clock::now();
    const RgbImage p = load_preview(a[0], 1200);
    const double s = since(t0);
    if (a.size() == 2) save_png(a[1], p, std::nullopt);
    std::printf("preview seconds=%.4f size=%dx%d\n", s, p.width, p.height);
    return 0;
}

int tray(int argc, char** argv, const std::vector<std::string>& a) {
    if (a.size() < 2 || (a[0] != "seq" && a[0] != "par")) throw std::invalid_argument("tray seq|par FILE...");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ensure_vips();  // before any thread, as the program starts it
    QApplication qapp(argc, argv);
    QTemporaryDir home;
    for (const char* v : {"HOME", "APPDATA", "TEMP"}) qputenv(v, home.path().toUtf8());
    init_paths();
    test::FakePrompter prompter;
    QStringList files;
    for (size_t i = 1; i < a.size(); ++i) files << QString::fromStdString(a[i]);
    auto* window = new QMainWindow;
    auto* app = new TessoryV2(window, &prompter);
    QApplication::processEvents();
    const auto t0 = Clock::now();
    if (a[0] == "seq") {
        app->_load_image_files(files);
    } else {
        prompter.open_files_answers.push_back(files);
        app->_select_images();
    }
    const double s = since(t0);
    const size_t loaded = app->images.size();
    delete window;
    if (loaded != static_cast<size_t>(files.size())) {
        std::fprintf(stderr, "jobs: %zu of %lld photos loaded\n", loaded, static_cast<long long>(files.size()));
        return 1;
    }
    std::printf("tray-%s seconds=%.4f photos=%zu\n", a[0].c_str(), s, loaded);
    return 0;
}

int photo_variant(const std::vector<std::string>& a) {
    const std::string& how = a.size() == 3 ? a[2] : "";
    if (how != "plain" && how != "turned" && how != "turn" && how != "p3")
        throw std::invalid_argument("photo-variant IN OUT plain|turned|turn|p3");
    ensure_vips();
    vips::VImage im = vips::VImage::new_from_file(a[0].c_str());
    // The same picture in P3 values with the profile embedded, and/or stored a quarter
    // turn back so that EXIF 6 shows it upright again.
    if (how == "turned" || how == "p3")
        im = im.icc_transform("p3", vips::VImage::option()->set("input_profile", "srgb")->set("intent",
                                                                                             VIPS_INTENT_RELATIVE));
    if (how == "turned" || how == "turn") {
        im = im.rot270().copy();
        im.set(VIPS_META_ORIENTATION, 6);
    }
    im.write_to_file(a[1].c_str(), vips::VImage::option()->set("Q", 92)->set("subsample_mode", VIPS_FOREIGN_SUBSAMPLE_ON));
    std::printf("photo-variant %s %dx%d\n", a[2].c_str(), im.width(), im.height());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> all(argv + 1, argv + argc);
    if (all.empty()) {
        std::fputs("usage: jobs poster|poster-stages|export|export-size|export-calendar|calendar|mockup|mockup-stages|preview|tray|photo-variant ARGS (see bench/jobs.cpp)\n",
                   stderr);
        return 2;
    }
    const std::vector<std::string> a = tail(all, 1);
    int rc = 1;
    try {
        const std::string& job = all[0];
        if (job == "poster") rc = poster(a);
        else if (job == "poster-stages") rc = poster_stages(a);
        else if (job == "export") rc = export_job(a);
        else if (job == "export-size") rc = export_size(a);
        else if (job == "export-calendar") rc = export_calendar(a);
        else if (job == "calendar") rc = calendar(a);
        else if (job == "mockup") rc = mockup(a);
        else if (job == "mockup-stages") rc = mockup_stages(a);
        else if (job == "preview") rc = preview(a);
        else if (job == "tray") rc = tray(argc, argv, a);
        else if (job == "photo-variant") rc = photo_variant(a);
        else throw std::invalid_argument("unknown job " + job);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "usage: jobs %s\n", e.what());
        rc = 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "jobs: %s\n", e.what());
        rc = 1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // As tessory-cli: skip the libraries' static teardown once the files are complete.
    std::_Exit(rc);
}
