// The "calendar" object of a project document: written in full, read back over the
// defaults key by key.
#include "persist/project.h"

#include <gtest/gtest.h>

using namespace tessory;

namespace {

// Thirteen pages, each with its own mix of counts and values, so a page that is lost, swapped or
// read into the wrong slot breaks the equality check after the round trip. Page 7, for example,
// gets 1 + 7 % 3 = 2 cells and 14.0 as the second value of each cell state, while page 3 gets one
// cell and 6.0.
CalendarState sample_state() {
    CalendarState st;
    st.pages.assign(13, _init_cal_page());
    for (int i = 0; i < 13; ++i) {
        PageState& p = st.pages[static_cast<size_t>(i)];
        p.image_count = 1 + i % 3;
        // Odd pages point at photo 1 and even pages leave their cells empty, so both forms of a
        // cell are written and read.
        p.cell_assignments.assign(static_cast<size_t>(p.image_count), i % 2 ? ImageRef(1) : std::nullopt);
        p.cell_states.assign(static_cast<size_t>(p.image_count), CellState{1.5, 2.0 * i, 0.0, "fill"});
        p.text_layers = {_init_text_layer("p" + std::to_string(i))};
    }
    // The active page, weekday, grid style and week numbers differ from what the odd-value test
    // below falls back to (0, 1, "below", off), so a key that is not carried over cannot pass as
    // its default.
    st.active = 7;
    st.settings.year = 2031;
    st.settings.first_weekday = 7;
    st.settings.locale = "fr_FR";
    st.settings.grid = CalendarGrid{"overlay", {0.2, 0.3, 0.5, 0.4}, "DejaVu Sans", "#000000", "#ff0000", true};
    st.settings.events = {{2031, 1, 1, "Jour de l'an"}, {2031, 7, 14, "F\u00eate nationale"}};
    return st;
}

}  // namespace

// The top level gets page 7 and the poster snapshot page 3; because the two differ, a reader that
// mixed them up would fail here.
TEST(CalendarDocument, WrittenAndReadBackWithRenumberedPhotos) {
    const CalendarState st = sample_state();
    const CompositionSnapshot poster{"Square", st.pages[3], std::nullopt};
    const ordered_json doc = project_to_json("Portrait A4", st.pages[7], {{"/a.jpg", {}, 4, 3}, {"/b.jpg", {}, 4, 3}},
                                             "calendar", &st, poster);
    const auto back = project_calendar_from_json(doc);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->mode, "calendar");
    EXPECT_EQ(back->state, st);
    EXPECT_EQ(back->poster_page, poster);

    // A photo that cannot be read is dropped from every page, as from the top level.
    const auto loaded = load_project_document(
        doc, [](const std::string&) { return ImageProbeResult{true, 4, 3, {}, {}}; }, nullptr);
    // Loading succeeds although no photo is found: a missing photo costs only the cells that use
    // it. The odd pages carry this check, as the even ones were empty before.
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->calendar);
    // Neither file exists: both are missing and every cell is emptied.
    for (const PageState& p : loaded->calendar->state.pages)
        for (const ImageRef& r : p.cell_assignments) EXPECT_FALSE(r);
}

TEST(CalendarDocument, OddValuesReadAsTheDefaults) {
    struct Case {
        const char* json;
        std::function<void(const ProjectCalendar&)> check;
    };
    // Declared ahead of the cases because their lambdas capture it by reference and run only in
    // the loop below.
    const CalendarSettings defaults;
    const std::vector<Case> cases = {
        {R"({"calendar": {}})",
         [&](const ProjectCalendar& c) {
             EXPECT_EQ(c.mode, "poster");
             EXPECT_EQ(c.state.settings, defaults);
             // The calendar has all its pages even when the document lists none.
             EXPECT_EQ(c.state.pages.size(), 13u);
             EXPECT_FALSE(c.poster_page);
         }},
        {R"({"mode": "calendar", "calendar": {"year": "2028", "first_weekday": 9, "locale": "../x",
             "grid": {"style": "sideways", "color": "red", "week_numbers": 1, "rect_frac": [0.9, 0.9, 1, 1]},
             "active_page": 13, "pages": {}}})",
         [&](const ProjectCalendar& c) {
             EXPECT_EQ(c.mode, "calendar");
             // The year is given as text, and a string is not converted to a number.
             EXPECT_EQ(c.state.settings.year, defaults.year);
             EXPECT_EQ(c.state.settings.first_weekday, 1);
             EXPECT_EQ(c.state.settings.locale, defaults.locale);
             EXPECT_EQ(c.state.settings.grid.style, "below");
             EXPECT_EQ(c.state.settings.grid.color, defaults.grid.color);
             // The number 1 does not count as true.
             EXPECT_FALSE(c.state.settings.grid.week_numbers);
             // Kept on the page.
             EXPECT_NEAR(c.state.settings.grid.rect_frac[0] + c.state.settings.grid.rect_frac[2], 1.0, 1e-9);
             // Pages are numbered 0 to 12, so 13 is one past the end.
             EXPECT_EQ(c.state.active, 0);
             EXPECT_EQ(c.state.pages[0], _init_cal_page());
         }},
        {R"({"calendar": {"pages": [{"image_count": 3}, 5], "events": [{"date": "2028-02-30x"},
             {"date": "2028-13-01", "summary": "no"}, {"date": "2028-02-29", "summary": "leap"}]}})",
         [&](const ProjectCalendar& c) {
             EXPECT_EQ(c.state.pages[0].image_count, 3);
             // An entry that is not an object becomes a default page but keeps its slot.
             EXPECT_EQ(c.state.pages[1], _init_cal_page());
             // The first date has a character too many and the second a month 13; only 29 February
             // remains, valid because 2028 is a leap year.
             ASSERT_EQ(c.state.settings.events.size(), 1u);
             EXPECT_EQ(c.state.settings.events[0], (CalendarEvent{2028, 2, 29, "leap"}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto cal = project_calendar_from_json(ordered_json::parse(c.json));
        ASSERT_TRUE(cal);
        c.check(*cal);
    }
    // A "calendar" that is not an object, or is absent, gives no calendar at all, whatever the
    // mode says; the empty object above still gives one full of defaults.
    EXPECT_FALSE(project_calendar_from_json(ordered_json::parse(R"({"calendar": []})")));
    EXPECT_FALSE(project_calendar_from_json(ordered_json::parse(R"({"mode": "calendar"})")));
}
