// Thirteen "Portrait A4" full-page calendar pages (photo i % 4, one 120 px text each),
// written as PNG at 300 dpi.
#include "bench_inputs.h"
#include "model/layouts.h"
#include "output/compositor.h"

#include <benchmark/benchmark.h>

using namespace tessory;

static void BM_Calendar13PagesA4(benchmark::State& state) {
    const auto photos = bench::input_photos();
    if (photos.empty()) return state.SkipWithError("no inputs: run make_inputs.sh");
    static const char* labels[] = {"Cover", "January", "February", "March", "April", "May", "June",
                                   "July", "August", "September", "October", "November", "December"};
    std::vector<CalendarPageJob> jobs;
    for (int i = 0; i < 13; ++i) {
        PageDescription p;
        p.pw = 2480;
        p.ph = 3508;
        p.cells = _full_page(p.pw, p.ph, 30);
        p.cell_assignments = {i % 4};
        p.cell_states = {CellState{}};
        p.divider_color = "#ffffff";
        for (const auto& f : photos) p.images.push_back({f});
        const std::string title = i == 0 ? "Calendar 2025" : std::string(labels[i]) + " 2025";
        p.text_layers = {_init_text_layer(title, {0.5, 0.93}, 120)};
        jobs.push_back({labels[i], i, p, true});
    }
    const std::string dir = bench::scratch_dir("calendar");
    for (auto _ : state) {
        const CalendarResult r = render_calendar_pages(jobs, dir);
        if (r.saved.size() != 13) state.SkipWithError(r.errors.empty() ? "pages missing" : r.errors.front().c_str());
    }
}
BENCHMARK(BM_Calendar13PagesA4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
