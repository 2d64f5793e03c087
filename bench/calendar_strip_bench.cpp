// Calendar mode's UI costs against poster mode's: a repaint (as after a hover change or
// a keystroke), a pan step, a page switch and entering calendar mode with thirteen
// filled pages of four photos each (2 x 2, 4000 x 3000 textured photos), month pages
// with their date grid below the photos.
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "app/tessory.h"
#include "output/imaging.h"

namespace {

using namespace tessory;

struct Session {
    QTemporaryDir tmp;
    QMainWindow* window = nullptr;
    TessoryV2* app = nullptr;

    Session() {
        for (const char* d : {"/home", "/appdata", "/temp", "/photos"}) QDir().mkpath(tmp.path() + d);
        qputenv("HOME", (tmp.path() + "/home").toUtf8());
        qputenv("APPDATA", (tmp.path() + "/appdata").toUtf8());
        qputenv("TEMP", (tmp.path() + "/temp").toUtf8());
        init_paths();
        window = new QMainWindow;
        app = new TessoryV2(window);
        app->canvas_frame->setFixedSize(1000, 800);
        QStringList files;
        for (int i = 0; i < 4; ++i) {
            QImage img(4000, 3000, QImage::Format_RGB888);
            auto* rng = QRandomGenerator::global();
            for (int y = 0; y < img.height(); ++y) {
                uchar* row = img.scanLine(y);
                for (int x = 0; x < img.width() * 3; ++x)
                    row[x] = static_cast<uchar>((x * 7 + y * 3 + rng->bounded(32)) & 0xff);
            }
            const QString path = tmp.path() + QString("/photos/p%1.jpg").arg(i);
            img.save(path, "JPEG", 90);
            files << path;
        }
        app->_load_image_files(files);  // with their tray pictures, as the user loads them
        const PageState four = four_photo_page(0);
        app->_set_current_page(four);
        app->_refresh_layouts();
        for (int p = 0; p < CalendarBook::PAGES; ++p) app->_cal_pages[p] = four_photo_page(p);
        app->_draw_canvas();  // decodes the previews and fills the cache
    }
    ~Session() { delete window; }

    static PageState four_photo_page(int p) {
        PageState page = _init_cal_page();
        page.image_count = 4;
        page.layout_idx = 0;  // "2 x 2"
        page.cell_assignments = {p % 4, (p + 1) % 4, (p + 2) % 4, (p + 3) % 4};
        page.cell_states.assign(4, CellState{});
        page.text_layers = {_init_text_layer("Page " + std::to_string(p), {0.5, 0.9})};
        return page;
    }

    // Calendar mode shows a month page: its date grid is drawn with the photos.
    void mode(const char* m) {
        if (app->_mode != m) app->_switch_mode(m);
        if (app->_mode == "calendar" && app->_cal_active == 0) app->_switch_cal_page(1);
    }
};

Session& session() {
    static Session s;
    return s;
}

// A repaint with nothing changed, as a hover change or a keystroke causes.
void repaint(benchmark::State& state, const char* mode) {
    Session& s = session();
    s.mode(mode);
    for (auto _ : state) s.app->_draw_canvas();
}
void BM_RepaintPoster(benchmark::State& state) { repaint(state, "poster"); }
void BM_RepaintCalendar(benchmark::State& state) { repaint(state, "calendar"); }
BENCHMARK(BM_RepaintPoster)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintCalendar)->Unit(benchmark::kMillisecond);

// A pointer move over the page that changes the hovered cell every step.
void hover(benchmark::State& state, const char* mode) {
    Session& s = session();
    s.mode(mode);
    const auto [w, h] = s.app->_get_preview_dims();
    int step = 0;
    for (auto _ : state) {
        const int x = POSTER_OFF + (step % 2 ? w / 4 : 3 * w / 4);
        s.app->_on_canvas_hover(x, POSTER_OFF + h / 4);
        ++step;
    }
}
void BM_HoverPoster(benchmark::State& state) { hover(state, "poster"); }
void BM_HoverCalendar(benchmark::State& state) { hover(state, "calendar"); }
BENCHMARK(BM_HoverPoster)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoverCalendar)->Unit(benchmark::kMillisecond);

// A pan step of a zoomed cell: the cell re-renders from its preview every step.
void pan(benchmark::State& state, const char* mode) {
    Session& s = session();
    s.mode(mode);
    s.app->cell_states[0] = CellState{1.5, 0.0, 0.0, "fill"};
    const auto [w, h] = s.app->_get_preview_dims();
    const int x = POSTER_OFF + w / 4, y = POSTER_OFF + h / 4;
    s.app->_on_cell_press(x, y);
    int step = 0;
    for (auto _ : state) {
        s.app->_on_cell_drag(x + (step % 40) - 20, y + (step % 30) - 15);
        ++step;
    }
    s.app->_on_cell_release(x, y);
    s.app->cell_states[0] = CellState{};
}
void BM_PanPoster(benchmark::State& state) { pan(state, "poster"); }
void BM_PanCalendar(benchmark::State& state) { pan(state, "calendar"); }
BENCHMARK(BM_PanPoster)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanCalendar)->Unit(benchmark::kMillisecond);

// One thumbnail of a four-photo page, drawn from the tray pictures.
void BM_StripThumbnail(benchmark::State& state) {
    Session& s = session();
    s.mode("calendar");
    for (auto _ : state) benchmark::DoNotOptimize(s.app->_render_strip_thumb(3));
}
BENCHMARK(BM_StripThumbnail)->Unit(benchmark::kMillisecond);

void BM_CalendarPageSwitch(benchmark::State& state) {
    Session& s = session();
    s.mode("calendar");
    int step = 0;
    for (auto _ : state) s.app->_switch_cal_page(1 + step++ % 12);
}
BENCHMARK(BM_CalendarPageSwitch)->Unit(benchmark::kMillisecond);

// Entering calendar mode with thirteen filled pages; the way back is not timed.
void BM_EnterCalendarMode(benchmark::State& state) {
    Session& s = session();
    s.mode("poster");
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Every page differs from the time before, as after a session of edits.
        for (int p = 0; p < CalendarBook::PAGES; ++p) {
            s.app->_cal_pages[p] = Session::four_photo_page(p + step);
        }
        ++step;
        state.ResumeTiming();
        s.app->_switch_mode("calendar");
        state.PauseTiming();
        s.app->_switch_mode("poster");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EnterCalendarMode)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    tessory::ensure_vips();  // before any thread, as the program starts it
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
