// The pages every whole-job figure is measured on, shared by the benchmarks and
// bench/jobs so that they all time the same work as the reference scripts.
#pragma once

#include "model/layouts.h"
#include "output/compositor.h"

#include <string>
#include <vector>

namespace tessory::bench {

// "Portrait A3" 2 x 2 (gap 30), white background, two texts (120 px at (0.5, 0.93),
// 300 px at (0.5, 0.5)).
inline PageDescription a3_poster_page(const std::vector<std::string>& photos) {
    PageDescription p;
    p.pw = 3508;
    p.ph = 4961;
    p.cells = _2x2_grid(p.pw, p.ph, 30);
    p.cell_assignments = {0, 1, 2, 3};
    p.cell_states.assign(4, CellState{});
    p.divider_color = "#ffffff";
    for (const auto& f : photos) p.images.push_back({f});
    p.text_layers = {_init_text_layer("Summer in the Mountains", {0.5, 0.93}, 120),
                     _init_text_layer("2025", {0.5, 0.5}, 300)};
    return p;
}

// Thirteen "Portrait A4" full-page pages, photo i % 4, one 120 px text each.
inline std::vector<CalendarPageJob> a4_calendar_jobs(const std::vector<std::string>& photos) {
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
    return jobs;
}

}  // namespace tessory::bench
