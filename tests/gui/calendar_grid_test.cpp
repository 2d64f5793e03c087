// Month grids in the window: the canvas shows the output's own grid scaled, the settings
// bar changes the whole calendar in one undo step, and "Import dates…" marks events or
// refuses a broken file without changing anything.
#include <QCheckBox>
#include <QDate>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>

#include "editor/canvas_widget.h"
#include "output/page_description.h"
#include "support/app_fixture.h"

namespace tessory::test {

// Each test starts on the calendar's cover, with the settings bar available and the mode switched
// by its button, as a user would do it.
class CalendarGridTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        start_app();
        // Stopped before the mode changes, so that the timer's deferred work cannot run in the
        // middle of a test.
        app->_post_init_timer->stop();
        app->_mode_cal_btn->click();
    }
    const CalendarStrip::Widgets& bar() const { return app->_cal_strip_widgets(); }
    // Texts of the canvas items with the given tag, in the order the canvas holds them. The list
    // is a copy and has to be fetched again after a redraw.
    QStringList canvas_texts(const char* tag) const {
        QStringList out;
        for (const CanvasItem& it : app->canvas->items)
            if (it.tag == tag) out << it.text;
        return out;
    }
    // The file is closed, and so flushed, when f goes out of scope, which means the importer reads
    // the whole text. EXPECT_TRUE is used because ASSERT_TRUE cannot return from a function that
    // has a result.
    QString write_file(const QString& name, const QByteArray& text) {
        const QString path = tmp->path() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
};

TEST_F(CalendarGridTest, TheCanvasShowsTheOutputsGridOnMonthPagesOnly) {
    CalendarSettings& st = app->calendar_settings();
    EXPECT_EQ(st.grid.style, "below");
    EXPECT_EQ(st.year, QDate::currentDate().year() + 1);
    EXPECT_FALSE(app->_cal_strip_widgets().settings_bar->isHidden());
    EXPECT_TRUE(canvas_texts("grid_text").isEmpty()) << "the cover has no grid";

    app->_switch_cal_page(2);
    int pw = 0, ph = 0;
    app->_page_size(pw, ph);
    // The marks are compared at the output's page size, not the preview's: the canvas has to start
    // from the very marks the page is written with. Page 2 is February, since page 0 is the cover
    // and the months follow by number.
    EXPECT_EQ(app->_canvas_grid_marks(), calendar_grid_marks(st, 2, pw, ph));
    const QStringList texts = canvas_texts("grid_text");
    EXPECT_TRUE(texts.contains(QString::fromStdString(month_grid(st.year, 2, 1, st.locale).title)));
    // February has a 28th in any year, so this holds whichever year is the default.
    EXPECT_TRUE(texts.contains("28"));
    // The photos are laid out above the grid, in the canvas and in the tray's checks.
    ASSERT_EQ(app->_current_cells().size(), 1u);
    const CellRect cell = app->_current_cells()[0];
    EXPECT_LE(cell.y() + cell.h(), photo_area_height(st.grid, ph));
    // A lower bound as well: the photo has to reach to within 100 pixels of the grid's area, so a
    // cell that is merely too small does not pass.
    EXPECT_GT(cell.y() + cell.h(), photo_area_height(st.grid, ph) - 100);

    app->_mode_poster_btn->click();
    EXPECT_TRUE(canvas_texts("grid_text").isEmpty());
    EXPECT_TRUE(app->_cal_strip_widgets().settings_bar->isHidden());
}

TEST_F(CalendarGridTest, SettingsBarChangesEveryPageInOneUndoStep) {
    app->_switch_cal_page(3);
    const CalendarSettings before = app->calendar_settings();
    const std::string cover_year = std::to_string(before.year);
    ASSERT_EQ(app->_cal_pages[0].text_layers.at(0).text, cover_year);

    // Entries are looked up by their data, not by the visible text, which may be worded
    // differently. Each change below goes through the widget's signal, as a user's would, and adds
    // one undo step.
    bar().locale_cb->setCurrentIndex(bar().locale_cb->findData("de_DE"));
    bar().first_weekday_cb->setCurrentIndex(bar().first_weekday_cb->findData(7));
    bar().week_numbers_chk->setChecked(true);
    bar().year_sb->setValue(2030);
    const CalendarSettings& st = app->calendar_settings();
    EXPECT_EQ(st.locale, "de_DE");
    EXPECT_EQ(st.first_weekday, 7);
    EXPECT_TRUE(st.grid.week_numbers);
    EXPECT_EQ(st.year, 2030);
    // Page 3 is on show, so the title proves the new language and the new year at once, without
    // switching pages.
    EXPECT_TRUE(canvas_texts("grid_text").contains("M\u00e4rz 2030"));
    EXPECT_EQ(app->_cal_pages[0].text_layers.at(0).text, "2030") << "the cover's year follows";

    bar().grid_style_cb->setCurrentIndex(bar().grid_style_cb->findData("none"));
    EXPECT_TRUE(canvas_texts("grid_text").isEmpty());
    int pw = 0, ph = 0;
    app->_page_size(pw, ph);
    EXPECT_GT(app->_current_cells()[0].y() + app->_current_cells()[0].h(), ph - 100) << "the whole page again";
    // Five changes were made: language, first weekday, week numbers, year and grid style. One undo
    // for each must lead back to the exact starting settings, although every one of them affects
    // the whole calendar.
    for (int i = 0; i < 5; ++i) app->_on_undo();
    EXPECT_EQ(app->calendar_settings(), before);
    EXPECT_EQ(bar().year_sb->value(), before.year) << "the bar follows an undo";
    EXPECT_EQ(app->_cal_pages[0].text_layers.at(0).text, cover_year);
}

TEST_F(CalendarGridTest, ImportedDatesAreMarkedAndABrokenFileChangesNothing) {
    app->_switch_cal_page(12);
    const int year = app->calendar_settings().year;
    // The date is built as a number in the form YYYYMMDD: for 2031 it is 2031 * 10000 + 1225 =
    // 20311225. Using the calendar's own year puts the event on the December page shown.
    const QString good = write_file("holidays.ics", QString("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\n"
                                                             "BEGIN:VEVENT\r\nUID:a\r\nDTSTART;VALUE=DATE:%1\r\n"
                                                             "SUMMARY:Christmas Day\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                                                         .arg(year * 10000 + 1225)
                                                         .toUtf8());
    // The answer is queued before the click, because the click opens the file dialog and takes it
    // from there.
    prompter.open_file_answers.push_back(good);
    bar().import_dates_btn->click();
    ASSERT_TRUE(prompter.of("error").empty());
    EXPECT_EQ(app->calendar_settings().events, (std::vector<CalendarEvent>{{year, 12, 25, "Christmas Day"}}));
    bool marked = false;
    // Only the start of the name is compared, so a label shortened to fit its day still counts.
    for (const QString& t : canvas_texts("grid_text")) marked = marked || t.startsWith("Christmas");
    EXPECT_TRUE(marked);

    const CalendarSettings before = app->calendar_settings();
    const size_t steps = app->_undo_stack.size();
    // The date is broken twice, with letters in the year and a month 13, while the lines around it
    // are well-formed.
    const QString broken = write_file("broken.ics", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20XX1301\r\n"
                                                    "SUMMARY:x\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    prompter.open_file_answers.push_back(broken);
    const size_t calls = prompter.calls.size();
    bar().import_dates_btn->click();
    ASSERT_EQ(prompter.of("error").size(), 1u);
    EXPECT_EQ(prompter.of("error")[0].title, "Import failed");
    EXPECT_TRUE(prompter.of("error")[0].text.startsWith("\"" + broken + "\" is not a well-formed iCalendar file"));
    // Counted from just before the click. Exactly two calls rule out a second message or a
    // question on the way.
    EXPECT_EQ(prompter.calls.size(), calls + 2) << "the file dialog and one message";
    EXPECT_EQ(app->calendar_settings(), before);
    EXPECT_EQ(app->_undo_stack.size(), steps);
}

}  // namespace tessory::test

namespace tessory::test {

TEST_F(CalendarGridTest, TheOverlayBoxIsMovedAndResizedOnTheCanvas) {
    app->_switch_cal_page(6);
    bar().grid_style_cb->setCurrentIndex(bar().grid_style_cb->findData("overlay"));
    // A reference to the live settings, so the checks below see what the drags write. The box set
    // next bypasses the undo stack, and the steps are counted after the style change has added its
    // own.
    CalendarGrid& grid = app->calendar_settings().grid;
    grid.rect_frac = {0.1, 0.5, 0.6, 0.3};
    app->_draw_canvas();
    const std::array<double, 4> start = grid.rect_frac;
    const auto [w, h] = app->_get_preview_dims();
    const size_t steps = app->_undo_stack.size();

    // A drag inside the box moves it by the pointer's way, kept on the page.
    const int x = POSTER_OFF + static_cast<int>(0.3 * w), y = POSTER_OFF + static_cast<int>(0.6 * h);
    // The box covers 0.1 to 0.7 across and 0.5 to 0.8 down, so a press at (0.3, 0.6) is inside it
    // and clear of its corners.
    app->_on_cell_press(x, y);
    app->_on_cell_drag(x + w / 10, y - h / 10);
    app->_on_cell_drag(x + w, y + h);
    app->_on_cell_release(x + w, y + h);
    // A full page right and down would put the origin at (1.1, 1.5). It stops where the box still
    // fits: 1 - 0.6 = 0.4 and 1 - 0.3 = 0.7.
    EXPECT_NEAR(grid.rect_frac[0], 0.4, 0.01);
    EXPECT_NEAR(grid.rect_frac[1], 0.7, 0.01);
    EXPECT_DOUBLE_EQ(grid.rect_frac[2], 0.6);
    EXPECT_EQ(app->_undo_stack.size(), steps + 1) << "one step for the whole drag";
    int pw = 0, ph = 0;
    app->_page_size(pw, ph);
    EXPECT_EQ(app->_canvas_grid_marks(), calendar_grid_marks(app->calendar_settings(), 6, pw, ph));

    // The north-west corner drags towards the far one and stops at the smallest box.
    app->_draw_canvas();
    const int cx = POSTER_OFF + static_cast<int>(grid.rect_frac[0] * w);
    const int cy = POSTER_OFF + static_cast<int>(grid.rect_frac[1] * h);
    // The corner is computed from the box as moved, now near (0.4, 0.7). The redraw above makes
    // the canvas agree with it before the press.
    app->_on_cell_press(cx, cy);
    app->_on_cell_drag(cx + w, cy + h);
    app->_on_cell_release(cx + w, cy + h);
    // The smallest box is a tenth of the page each way. With the far corner held at 1.0, the
    // origin ends near 0.9.
    EXPECT_NEAR(grid.rect_frac[2], 0.1, 1e-9);
    EXPECT_NEAR(grid.rect_frac[3], 0.1, 1e-9);
    EXPECT_NEAR(grid.rect_frac[0] + grid.rect_frac[2], 1.0, 0.01) << "the far corner stayed";

    // The first undo takes back the resize, the second the move. The starting box was never an
    // undo step itself, so it returns only because the move's step keeps the settings as they were
    // when the drag began.
    app->_on_undo();
    app->_on_undo();
    EXPECT_EQ(app->calendar_settings().grid.rect_frac, start);
}

}  // namespace tessory::test
