// A calendar kept as a calendar: the whole of it in the project file and the autosave,
// and files without one loading as they always did.
#include <QFile>
#include <QFileInfo>

#include "persist/json_io.h"
#include "support/app_fixture.h"
#include "support/file_bytes.h"

namespace tessory::test {

namespace {

// Page i of a calendar, unlike every other page: its count, layout, photos, words,
// colours and a zone on some.
PageState distinct_page(int i) {
    PageState p;
    // Counts run 1, 2, 3, 4 and start again, so page 3 has four cells and page 4 has one. There is
    // always a cell 0 for the lines below to fill.
    p.image_count = 1 + i % 4;
    // Layout 1 ends up on pages 1, 5 and 9 only, which hold two photos; pages 3, 7 and 11 are odd
    // too but hold four.
    p.layout_idx = p.image_count == 4 ? 0 : i % 2;  // one four-photo layout on landscape
    p.cell_assignments.assign(static_cast<size_t>(p.image_count), std::nullopt);
    p.cell_states.assign(static_cast<size_t>(p.image_count), CellState{});
    // The remainder stays within 0 to 2, the three photos make_calendar loads; page 4 shows photo
    // 1. Any further cells stay empty, so empty cells make the round trip as well.
    p.cell_assignments[0] = i % 3;
    p.cell_states[0] = CellState{1.0 + i / 10.0, static_cast<double>(i), -1.0, i % 2 ? "fit" : "fill"};
    p.text_layers = {_init_text_layer("page " + std::to_string(i), {0.5, 0.1 + i / 20.0}, 60 + i)};
    p.divider_color = i % 2 ? "#1a2b3c" : "#ffffff";
    p.divider_width_px = 10 + i;
    // Pages 0, 4, 8 and 12 get a zone, its width growing with the page number so that no two zones
    // are equal.
    if (i % 4 == 0) p.custom_cells = {PhotoZone{{0.1, 0.1, 0.2 + i / 100.0, 0.3}, 2, CellState{}}};
    return p;
}

}  // namespace

// Each test builds the calendar with make_calendar, writes it out, restarts the app and compares
// the result with distinct_page and with the two copies kept in the fixture.
class CalendarProjectTest : public AppFixture {
protected:
    // The fixture outlives the window, so the expected copies and the scripted answers remain,
    // while the new app has to get its calendar from disk.
    void restart_app() {
        delete window;
        window = nullptr;
        start_app();
    }

    // Three photos, a poster page, then thirteen distinct calendar pages (page 4 being
    // edited) with settings away from the defaults.
    void make_calendar() {
        for (const char* name : {"a.png", "b.png", "c.png"}) {
            const QString path = make_photo(name, 30, 20);
            add_image(path, 30, 20);
        }
        app->size_var.set("Landscape A4");
        app->_last_known_size = "Landscape A4";
        app->_text_layers = {_init_text_layer("the poster")};
        app->cell_assignments = {2};
        // Taken before the mode switch, because afterwards the live fields hold a calendar page
        // and no longer the poster.
        poster = app->_snapshot_composition();
        app->_switch_mode("calendar");
        for (int i = 0; i < CalendarBook::PAGES; ++i) {
            // A page has to be active before _apply_page fills it, since that call works on the
            // live page. The next switch stores it in its record.
            app->_switch_cal_page(i);
            app->_apply_page(app->size_var.get(), distinct_page(i), {});
        }
        // This switch also stores page 12, the last one applied, and leaves page 4 active, as the
        // tests expect.
        app->_switch_cal_page(4);
        CalendarSettings& st = app->calendar_settings();
        st.year = 2028;
        st.first_weekday = 7;
        st.locale = "de_DE";
        st.grid.style = "overlay";
        st.grid.rect_frac = {0.1, 0.5, 0.8, 0.4};
        st.grid.week_numbers = true;
        st.grid.accent_color = "#008800";
        st.events = {CalendarEvent{2028, 12, 25, "Weihnachten"}};
        // st refers to the app's own settings, so this assignment keeps a separate copy that
        // survives the restart.
        settings = st;
    }

    // Call this last in a test: it ends in poster mode, and the live fields then no longer show
    // page 4.
    void expect_calendar_back() {
        EXPECT_EQ(app->_mode, "calendar");
        EXPECT_FALSE(app->cal_strip_outer->isHidden());
        EXPECT_EQ(app->_cal_active, 4);
        EXPECT_EQ(app->_current_page(), distinct_page(4));
        EXPECT_EQ(app->size_var.get(), "Landscape A4");
        EXPECT_EQ(app->calendar_settings(), settings);
        // Page 4 is checked twice, live above and here as a record. Both copies have to agree with
        // the page that was built.
        for (int i = 0; i < CalendarBook::PAGES; ++i)
            EXPECT_EQ(CalendarBook::normalised(app->_cal_pages[static_cast<size_t>(i)]), distinct_page(i))
                << "page " << i;
        // The poster page comes back from the calendar too.
        app->_switch_mode("poster");
        EXPECT_EQ(app->_snapshot_composition(), poster);
    }

    // Filled by make_calendar and only read after that; they hold what the poster and the settings
    // were before anything was saved.
    CompositionSnapshot poster;
    CalendarSettings settings;
};

TEST_F(CalendarProjectTest, ThirteenPagesSaveAndLoadWithTheActivePageOnTop) {
    start_app();
    make_calendar();
    const QString file = tmp->path() + "/calendar.tsr";
    // The answer is queued first because the save dialog takes it while _save_project runs.
    prompter.save_file_answers.push_back(file);
    app->_save_project();
    ASSERT_TRUE(prompter.of("error").empty());

    const auto doc = read_json_file(file.toStdString(), nullptr);
    ASSERT_TRUE(doc);
    EXPECT_EQ((*doc)["mode"], "calendar");
    // An earlier version reads the page being edited.
    EXPECT_EQ((*doc)["text_layers"][0]["text"], "page 4");
    EXPECT_EQ((*doc)["image_count"], 1 + 4 % 4);
    const auto& cal = (*doc)["calendar"];
    // The keys are gathered in the order the document yields them and compared as a vector, so a
    // missing key, an extra one or a changed order fails.
    std::vector<std::string> keys;
    for (auto it = cal.begin(); it != cal.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"year", "first_weekday", "locale", "grid", "active_page", "pages",
                                              "poster_page", "events"}));
    EXPECT_EQ(cal["pages"].size(), 13u);
    EXPECT_EQ(cal["first_weekday"], 7);
    EXPECT_EQ(cal["grid"]["style"], "overlay");

    restart_app();
    // A fresh app starts in poster mode, which shows that the calendar mode seen later comes from
    // the file.
    ASSERT_EQ(app->_mode, "poster");
    prompter.open_file_answers.push_back(file);
    app->_load_project();
    EXPECT_TRUE(prompter.of("warning").empty());
    EXPECT_TRUE(prompter.of("error").empty());
    expect_calendar_back();
}

TEST_F(CalendarProjectTest, RecoveryBringsTheWholeCalendarBack) {
    start_app();
    make_calendar();
    app->_autosave_tick();
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(AUTOSAVE_PATH)));

    restart_app();
    // Queued before the check, which asks its question during the call.
    prompter.yes_no_answers.push_back(true);
    app->_check_for_autosave_recovery();
    ASSERT_EQ(prompter.of("yes_no").size(), 1u);
    EXPECT_EQ(prompter.of("yes_no")[0].text,
              "Tessory didn't close normally last time. Recover the calendar you were working on?");
    // The recovered calendar counts as written: nothing changed, nothing rewritten.
    QFile::remove(QString::fromStdString(AUTOSAVE_PATH));
    // With the file gone, a tick that writes would make it appear again. This runs before
    // expect_calendar_back, which changes the mode.
    app->_autosave_tick();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(AUTOSAVE_PATH)));
    expect_calendar_back();
}

TEST_F(CalendarProjectTest, AnEarlierVersionsPosterFileLoadsAsBefore) {
    start_app();
    const QString a = make_photo("a.png", 20, 20);
    const QString file = tmp->path() + "/old.tsr";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // There is no "mode" and no "calendar" key here, the second cell state is an empty object and
    // the text layer has only its text, so the loader must supply the rest.
    f.write(QString(R"({"version": 2, "size": "Square", "layout_idx": 1, "image_count": 2,
        "images": [{"path": "%1", "upscaled_path": null, "orig_w": 20, "orig_h": 20}],
        "cell_assignments": [0, null], "cell_states": [{"zoom": 2.0, "pan_x": 1, "pan_y": 0, "mode": "fill"}, {}],
        "text_layers": [{"text": "old"}], "divider_color": "#102030", "divider_width_px": 12,
        "custom_cells": []})")
                .arg(a)
                .toUtf8());
    // Closing flushes the buffered text; f is still in scope when the project is loaded from the
    // same path.
    f.close();

    prompter.open_file_answers.push_back(file);
    app->_load_project();
    EXPECT_TRUE(prompter.of("error").empty());
    EXPECT_EQ(app->_mode, "poster");
    EXPECT_TRUE(app->cal_strip_outer->isHidden());
    EXPECT_EQ(app->size_var.get(), "Square");
    EXPECT_EQ(app->image_count, 2);
    EXPECT_EQ(app->current_layout_idx, 1);
    EXPECT_EQ(app->cell_assignments, (std::vector<ImageRef>{0, std::nullopt}));
    EXPECT_EQ(app->cell_states[0], (CellState{2.0, 1.0, 0.0, "fill"}));
    EXPECT_EQ(app->_text_layers.at(0).text, "old");
    EXPECT_EQ(app->_divider_color, "#102030");

    // In calendar mode such a file replaces the page being edited only.
    app->_switch_mode("calendar");
    app->_switch_cal_page(5);
    app->_text_layers = {_init_text_layer("May")};
    app->_switch_cal_page(6);
    // Leaving page 5 stored "May" in its record, and coming back makes it the page the file will
    // replace.
    app->_switch_cal_page(5);
    const std::vector<PageState> pages_before = app->_cal_pages;
    // The size is already "Square" from the first load, so this one brings no size change that
    // could touch the other pages.
    prompter.open_file_answers.push_back(file);
    app->_load_project();
    EXPECT_EQ(app->_mode, "calendar");
    EXPECT_EQ(app->_cal_active, 5);
    EXPECT_EQ(app->_text_layers.at(0).text, "old");
    // Switching away stores the loaded page in record 5, the one record the loop leaves out.
    app->_switch_cal_page(6);
    for (size_t i = 0; i < pages_before.size(); ++i) {
        if (i != 5) {
            EXPECT_EQ(app->_cal_pages[i], pages_before[i]) << "page " << i;
        }
    }
}

TEST_F(CalendarProjectTest, APosterSavedBesideACalendarKeepsTheCalendar) {
    start_app();
    make_calendar();
    app->_switch_mode("poster");
    const QString file = tmp->path() + "/both.tsr";
    prompter.save_file_answers.push_back(file);
    app->_save_project();
    const auto doc = read_json_file(file.toStdString(), nullptr);
    ASSERT_TRUE(doc);
    EXPECT_EQ((*doc)["mode"], "poster");
    // The poster is already at the top level of a file saved in poster mode, so the calendar part
    // does not repeat it.
    EXPECT_FALSE((*doc)["calendar"].contains("poster_page"));

    restart_app();
    prompter.open_file_answers.push_back(file);
    app->_load_project();
    EXPECT_EQ(app->_mode, "poster");
    EXPECT_EQ(app->_snapshot_composition(), poster);
    // Only after this switch do the live fields belong to the calendar; the poster had to be
    // compared before it.
    app->_switch_mode("calendar");
    EXPECT_EQ(app->_cal_active, 4);
    for (int i = 0; i < CalendarBook::PAGES; ++i)
        EXPECT_EQ(CalendarBook::normalised(app->_cal_pages[static_cast<size_t>(i)]), distinct_page(i)) << i;
    EXPECT_EQ(app->calendar_settings(), settings);
}

}  // namespace tessory::test
