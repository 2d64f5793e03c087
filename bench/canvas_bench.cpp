// Repaint costs of the page preview: a full repaint of a 2 x 2 page whose cells are all
// cached, and a pan step that re-renders one cell from its 1200-pixel preview image.
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "output/imaging.h"
#include "app/tessory.h"
#include "editor/canvas_widget.h"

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
        // Four 4000 x 3000 photos with texture, so resampling does real work.
        for (int i = 0; i < 4; ++i) {
            QImage img(4000, 3000, QImage::Format_RGB888);
            auto* rng = QRandomGenerator::global();
            for (int y = 0; y < img.height(); ++y) {
                uchar* row = img.scanLine(y);
                for (int x = 0; x < img.width() * 3; ++x) row[x] = static_cast<uchar>((x * 7 + y * 3 + rng->bounded(32)) & 0xff);
            }
            const QString path = tmp.path() + QString("/photos/p%1.jpg").arg(i);
            img.save(path, "JPEG", 90);
            ImageEntry e;
            e.path = path.toStdString();
            e.orig_w = 4000;
            e.orig_h = 3000;
            app->images.push_back(e);
        }
        app->image_count = 4;
        const auto& opts = layout_options("Portrait A4", 4);
        for (size_t i = 0; i < opts.size(); ++i)
            if (opts[i].label == "2 \u00d7 2") app->current_layout_idx = static_cast<int>(i);
        app->_refresh_cell_assignments(true);
        for (int i = 0; i < 4; ++i) app->cell_assignments[i] = i;
        app->_text_layers = {_init_text_layer("Summer 2026", {0.5, 0.9})};
        app->_draw_canvas();  // decodes the previews and fills the cache
    }
    ~Session() { delete window; }
};

Session& session() {
    static Session s;
    return s;
}

void BM_FullRepaintCached(benchmark::State& state) {
    TessoryV2& app = *session().app;
    for (auto _ : state) app._draw_canvas();
    state.counters["items"] = static_cast<double>(app.canvas->items.size());
}
BENCHMARK(BM_FullRepaintCached)->Unit(benchmark::kMillisecond);

void BM_PanRepaint(benchmark::State& state) {
    TessoryV2& app = *session().app;
    app.cell_states[0] = CellState{1.5, 0.0, 0.0, "fill"};
    const auto [w, h] = app._get_preview_dims();
    const int x = 3 + w / 4, y = 3 + h / 4;
    app._on_cell_press(x, y);
    int step = 0;
    for (auto _ : state) {
        app._on_cell_drag(x + (step % 40) - 20, y + (step % 30) - 15);
        ++step;
    }
    app._on_cell_release(x, y);
}
BENCHMARK(BM_PanRepaint)->Unit(benchmark::kMillisecond);

// Painting the display list once (what the widget does after a repaint).
void BM_PaintDisplayList(benchmark::State& state) {
    TessoryV2& app = *session().app;
    app._draw_canvas();
    for (auto _ : state) benchmark::DoNotOptimize(app.canvas->render_to_image());
}
BENCHMARK(BM_PaintDisplayList)->Unit(benchmark::kMillisecond);

// The cell render alone: crop of the preview image and resample to the cell's size.
void BM_FillRenderOneCell(benchmark::State& state) {
    TessoryV2& app = *session().app;
    const CellState framed{1.5, 13.0, -7.0, "fill"};
    for (auto _ : state) benchmark::DoNotOptimize(app._render_cell_preview(0, 259, 367, std::nullopt, framed));
}
BENCHMARK(BM_FillRenderOneCell)->Unit(benchmark::kMillisecond);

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
