// Thirteen "Portrait A4" full-page calendar pages (photo i % 4, one 120 px text each),
// written as PNG at 300 dpi.
#include "bench_inputs.h"
#include "bench_pages.h"
#include "model/layouts.h"
#include "output/compositor.h"

#include <benchmark/benchmark.h>

using namespace tessory;

static void BM_Calendar13PagesA4(benchmark::State& state) {
    const auto photos = bench::input_photos();
    if (photos.empty()) return state.SkipWithError("no inputs: run make_inputs.sh");
    const std::vector<CalendarPageJob> jobs = bench::a4_calendar_jobs(photos);
    const std::string dir = bench::scratch_dir("calendar");
    for (auto _ : state) {
        const CalendarResult r = render_calendar_pages(jobs, dir);
        if (r.saved.size() != 13) state.SkipWithError(r.errors.empty() ? "pages missing" : r.errors.front().c_str());
    }
}
BENCHMARK(BM_Calendar13PagesA4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
