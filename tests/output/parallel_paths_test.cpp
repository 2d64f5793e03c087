// The parallel page paths against the one-thread path: same pixels, and the PNG encoder's
// slices joining into a stream that decodes to the very same image.
#include "model/layouts.h"
#include "output/compositor.h"
#include "output/imaging.h"
#include "base/parallel.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace tessory;

namespace {

// Texture that no filter or resampler flattens: gradients plus a hashed grain.
RgbImage textured(int w, int h, unsigned seed) {
    RgbImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.at(x, y);
            const unsigned n = (static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u) ^ seed;
            p[0] = static_cast<std::uint8_t>(x * 255 / w);
            p[1] = static_cast<std::uint8_t>(y * 255 / h);
            p[2] = static_cast<std::uint8_t>((n >> 7) & 0xff);
        }
    return img;
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs fn with the worker cap set, restoring it afterwards.
template <typename Fn>
auto with_workers(int n, Fn&& fn) {
    const int before = worker_limit().exchange(n);
    struct Restore {
        int v;
        ~Restore() { worker_limit() = v; }
    } restore{before};
    return fn();
}

class ParallelPaths : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }

    std::vector<PageImageSource> photos(int n) {
        std::vector<PageImageSource> out;
        for (int i = 0; i < n; ++i) {
            const std::string p = path("photo" + std::to_string(i) + ".png");
            save_png(p, textured(300 + 40 * i, 200 + 30 * i, 17u * static_cast<unsigned>(i + 1)), std::nullopt);
            out.push_back({p});
        }
        return out;
    }
};

TEST_F(ParallelPaths, PageMatchesTheOneThreadPath) {
    PageDescription page;
    page.pw = 420;
    page.ph = 600;
    page.cells = _2x2_grid(page.pw, page.ph, 12);
    page.cell_assignments = {0, 1, 2, 1};
    page.cell_states = {CellState{}, CellState{}, CellState{}, CellState{}};
    page.cell_states[1].zoom = 1.7;
    page.cell_states[1].pan_x = 30;
    page.cell_states[2].mode = "fit";
    page.divider_color = "#204060";
    page.images = photos(3);
    PhotoZone zone;
    zone.rect_frac = {0.3, 0.35, 0.4, 0.25};
    zone.assignment = 2;
    page.zones = {zone};
    page.text_layers = {_init_text_layer("Parallel", {0.5, 0.9}, 40)};

    const RgbImage one = with_workers(1, [&] { return _compose_poster_image(page); });
    const RgbImage many = with_workers(8, [&] { return _compose_poster_image(page); });
    ASSERT_EQ(one.width, many.width);
    ASSERT_EQ(one.height, many.height);
    EXPECT_TRUE(one.pixels == many.pixels);
}

// Several slices per image (rows of 1.8 KB, slices of 512 KB), so the joins are exercised.
TEST_F(ParallelPaths, PngSlicesDecodeToTheSameImageAsOneThread) {
    const RgbImage img = textured(600, 1100, 5);
    with_workers(1, [&] { save_png(path("one.png"), img, 300); return 0; });
    with_workers(8, [&] { save_png(path("many.png"), img, 300); return 0; });
    // The cut into slices depends only on the image, never on the thread count.
    EXPECT_EQ(file_bytes(path("one.png")), file_bytes(path("many.png")));
    const RgbImage back = decode_rgb(path("many.png"));
    EXPECT_TRUE(back.pixels == img.pixels);
}

// Pages sharing photos (each decoded once for the whole calendar) against each page
// composed on its own, one thread, photos decoded per page; a damaged photo fails only
// the pages that use it, with the message a page of its own would give.
TEST_F(ParallelPaths, CalendarPagesMatchPagesComposedAlone) {
    std::vector<PageImageSource> imgs = photos(3);
    const std::string broken = path("broken.png");
    {
        std::string bytes = file_bytes(imgs[0].path);
        std::ofstream(broken, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    imgs.push_back({broken});
    std::vector<CalendarPageJob> jobs;
    const int uses[] = {0, 1, 2, 0, 3, 1, 2, 3, 0};
    for (int i = 0; i < 9; ++i) {
        PageDescription p;
        p.pw = 160;
        p.ph = 220;
        p.cells = i % 2 ? _2x2_grid(p.pw, p.ph, 6) : _full_page(p.pw, p.ph, 6);
        p.cell_assignments.assign(p.cells.size(), uses[i]);
        if (p.cells.size() > 1) p.cell_assignments[1] = (uses[i] + 1) % 3;
        p.cell_states.assign(p.cells.size(), CellState{});
        p.images = imgs;
        p.text_layers = {_init_text_layer("Page " + std::to_string(i), {0.5, 0.9}, 20)};
        jobs.push_back({"P" + std::to_string(i), i, p, true});
    }
    const std::string out = path("calendar");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(out)));
    const CalendarResult r = render_calendar_pages(jobs, out);

    std::vector<std::string> expect_saved, expect_errors;
    for (const CalendarPageJob& job : jobs) {
        PageDescription p = job.page;
        p.calendar = true;
        try {
            const RgbImage alone = with_workers(1, [&] { return _compose_poster_image(p); });
            const std::string name = "0" + std::to_string(job.page_idx) + "_" + job.label + ".png";
            expect_saved.push_back(name);
            const RgbImage written = decode_rgb(out + "/" + name);
            EXPECT_TRUE(written.pixels == alone.pixels) << name;
        } catch (const std::exception& e) {
            expect_errors.push_back(job.label + ": " + e.what());
        }
    }
    EXPECT_EQ(r.saved, expect_saved);
    EXPECT_EQ(r.errors, expect_errors);
    EXPECT_EQ(expect_errors.size(), 2u);
}

}  // namespace
