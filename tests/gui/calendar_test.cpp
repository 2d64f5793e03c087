// Calendar mode: page records, mode and page switches, the strip, and the calendar job.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <functional>
#include <set>

#include "editor/canvas_widget.h"
#include "support/app_fixture.h"
#include "support/wait_until.h"

namespace tessory::test {

namespace {

// The colour is built without alpha and is therefore opaque, which lets it compare equal to a
// colour written as "#rrggbb".
QColor rgb_at(const RgbImage& img, int x, int y) {
    const auto* p = img.at(x, y);
    return QColor(p[0], p[1], p[2]);
}

// Builds on the default page, so text, divider and zones are the defaults unless a test changes
// them. The count is not checked against the list: ResizeCutsAndGrowsCellListsToTheLayout passes a
// count of 3 with one cell on purpose.
PageState page_of(int count, int layout, std::vector<ImageRef> cells) {
    PageState p = _init_cal_page();
    p.image_count = count;
    p.layout_idx = layout;
    p.cell_assignments = std::move(cells);
    // Sized from the page's own list, because cells has been moved from by now.
    p.cell_states.assign(p.cell_assignments.size(), CellState{});
    return p;
}

// A set makes the comparison independent of listing order. Folders are listed too, so a stray
// subfolder would also fail a test.
std::set<QString> files_in(const QString& dir) {
    const QStringList l = QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    return {l.begin(), l.end()};
}

}  // namespace

// Tests put pages straight into _cal_pages or into the live fields, then look at the records, the
// strip or the files a job wrote.
class CalendarTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        start_app();
        // The start-up questions would take the scripted answers while a job is awaited.
        app->_post_init_timer->stop();
        // These pages are about photos: no date grid takes part of the page.
        app->calendar_settings().grid.style = "none";
    }

    // The tests expect their first job to write to calendar_1 in here, so each one relies on
    // starting without earlier calendars.
    QString calendars() const { return QString::fromStdString(CALENDARS_DIR); }

};

TEST_F(CalendarTest, OnlyFilledPagesAreWrittenAtPrintSize) {
    load_photos({make_photo("red.png", 60, 40, "#ff0000"), make_photo("blue.png", 40, 60, "#0000ff")});
    // Records are set before calendar mode is entered, because entering loads the active page into
    // the live fields, and generation takes that live page over its record.
    app->_cal_pages[0] = page_of(1, 0, {0});
    app->_cal_pages[3] = page_of(1, 0, {1});
    app->_switch_mode("calendar");

    prompter.yes_no_answers.push_back(true);
    const PromptCall q = generate_and_wait();
    const QString folder = calendars() + "/calendar_1";
    EXPECT_EQ(q.title, "Calendar saved!");
    EXPECT_EQ(q.text, QString::fromUtf8("\u2713 2 page(s) saved to:\n") + folder + "\n\nOpen folder?");
    // The file number is the page index, with the Cover as 00, so March at index 3 becomes 03. The
    // eleven pages without a photo leave no file.
    EXPECT_EQ(files_in(folder), (std::set<QString>{"00_Cover.png", "03_March.png"}));
    ASSERT_EQ(prompter.of("open_folder").size(), 1u);
    EXPECT_EQ(prompter.of("open_folder")[0].text, folder);

    const QImage march(folder + "/03_March.png");
    // A4 is 210 x 297 mm; at 300 dots per inch that gives 2480 x 3508 pixels.
    EXPECT_EQ(march.size(), QSize(2480, 3508));
    // The same 300 dots per inch in dots per metre: 300 / 0.0254 is about 11811.
    EXPECT_EQ(march.dotsPerMeterX(), 11811);
    // The middle of the page, 2480 / 2 and 3508 / 2. March was given photo 1, the blue one.
    EXPECT_EQ(march.pixelColor(1240, 1754), QColor("#0000ff"));
    EXPECT_EQ(app->_generate_btn->text(), "Generate Calendar");
    EXPECT_TRUE(app->_generate_btn->isEnabled());
}

TEST_F(CalendarTest, EmptyCellOfAWrittenPageIsGreyAndUncolouredPageWhite) {
    load_photos({make_photo("red.png", 60, 40, "#ff0000")});
    PageState p = page_of(2, 0, {0, std::nullopt});  // "Top / Bottom"
    // An empty colour stands for a page that never had one; the gap between the cells must then
    // come out white.
    p.divider_color = "";
    app->_cal_pages[5] = p;
    app->_switch_mode("calendar");

    const PromptCall q = generate_and_wait();
    EXPECT_EQ(q.kind, "yes_no");
    const QImage img(calendars() + "/calendar_1/05_May.png");
    ASSERT_FALSE(img.isNull());
    // The 30 has to match the divider width of a default page, or the sample points below would
    // not fit the cells in the file.
    const auto cells = _2_rows(2480, 3508, 30);
    const auto centre = [&](const CellRect& c) { return img.pixelColor(c.x() + c.w() / 2, c.y() + c.h() / 2); };
    EXPECT_EQ(centre(cells[0]), QColor("#ff0000"));
    EXPECT_EQ(centre(cells[1]), QColor("#d8d8d8"));
    // Fifteen pixels below the upper cell is half way into the 30 pixel gap, clear of both cells.
    EXPECT_EQ(img.pixelColor(1240, cells[0].y() + cells[0].h() + 15), QColor("#ffffff"));
}

TEST_F(CalendarTest, PageZonesArePaintedOnlyOnTheirOwnPage) {
    load_photos({make_photo("red.png", 60, 40, "#ff0000"), make_photo("green.png", 40, 60, "#00ff00")});
    PageState cover = page_of(1, 0, {0});
    // A quarter of the page each way is 620 x 877 pixels from the top left corner, so both (300,
    // 400) and (10, 10) fall inside the zone and the page centre does not.
    cover.custom_cells = {PhotoZone{{0.0, 0.0, 0.25, 0.25}, 1, CellState{}}};
    app->_cal_pages[0] = cover;
    app->_cal_pages[1] = page_of(1, 0, {0});
    app->_switch_mode("calendar");

    generate_and_wait();
    const QImage c(calendars() + "/calendar_1/00_Cover.png");
    const QImage j(calendars() + "/calendar_1/01_January.png");
    ASSERT_FALSE(c.isNull());
    ASSERT_FALSE(j.isNull());
    EXPECT_EQ(c.pixelColor(300, 400), QColor("#00ff00"));  // over the cell and its border
    EXPECT_EQ(c.pixelColor(10, 10), QColor("#00ff00"));
    EXPECT_EQ(c.pixelColor(1240, 1754), QColor("#ff0000"));
    // January shows the same photo in the same layout but has no zone, so this point stays red.
    EXPECT_EQ(j.pixelColor(300, 400), QColor("#ff0000"));
}

TEST_F(CalendarTest, FolderThatCannotBeCreatedStartsNothing) {
    // A file where the calendars folder should be: no folder can be made inside it.
    QDir(calendars()).removeRecursively();
    // Opening for writing creates the file. The folder had to be removed first, since a file
    // cannot take the name of an existing folder.
    QFile blocker(calendars());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    load_photos({make_photo("a.png", 60, 40)});  // a page with a photo, so a folder is needed
    app->_cal_pages[2] = page_of(1, 0, {0});
    app->_switch_mode("calendar");

    // Called directly and not through generate_and_wait: the error comes before any job starts, so
    // everything can be checked as soon as the call returns.
    app->_generate();
    ASSERT_EQ(prompter.of("error").size(), 1u);
    EXPECT_EQ(prompter.of("error")[0].title, "Calendar generation failed");
    EXPECT_FALSE(prompter.of("error")[0].text.isEmpty());
    EXPECT_FALSE(app->_generating);
    EXPECT_TRUE(app->_generate_btn->isEnabled());
    EXPECT_TRUE(prompter.of("yes_no").empty());
}

TEST_F(CalendarTest, FailingPagesAreListedAndTheOthersWritten) {
    const QString good = make_photo("good.png", 30, 20, "#00aa00");
    const QString gone1 = make_photo("gone1.png", 30, 20);
    const QString gone2 = make_photo("gone2.png", 30, 20);
    // Two selections: a selection of three or more goes through the threaded loader.
    load_photos({good, gone1});
    load_photos({gone2});
    // Every page shows the good photo at first, then pages 4 and 9 are pointed at the two photos
    // about to vanish. That leaves 13 - 2 = 11 pages to write.
    for (int i = 0; i < 13; ++i) app->_cal_pages[i] = page_of(1, 0, {0});
    app->_cal_pages[4] = page_of(1, 0, {1});
    app->_cal_pages[9] = page_of(1, 0, {2});
    // Deleted only after loading, so the tray still lists both photos and the failure comes when
    // the pages are made.
    QFile::remove(gone1);
    QFile::remove(gone2);
    app->_switch_mode("calendar");

    const PromptCall q = generate_and_wait();
    const QString folder = calendars() + "/calendar_1";
    const QString head = QString::fromUtf8("\u2713 11 page(s) saved to:\n") + folder +
                         QString::fromUtf8("\n\n\u26a0 2 error(s):\n");
    ASSERT_TRUE(q.text.startsWith(head)) << q.text.toStdString();
    ASSERT_TRUE(q.text.endsWith("\n\nOpen folder?")) << q.text.toStdString();
    // 14 is the length of "\n\nOpen folder?", two line breaks and twelve characters. Cutting off
    // head and tail leaves one line per failed page.
    const QStringList lines = q.text.mid(head.size(), q.text.size() - head.size() - 14).split('\n');
    ASSERT_EQ(lines.size(), 2);
    // "April: " has 7 characters and "September: " has 11, so a longer line means that a reason
    // follows the page name.
    EXPECT_TRUE(lines[0].startsWith("April: ") && lines[0].size() > 7) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("September: ") && lines[1].size() > 11) << lines[1].toStdString();
    EXPECT_EQ(files_in(folder).size(), 11u);
    EXPECT_FALSE(files_in(folder).count("04_April.png"));
    EXPECT_TRUE(files_in(folder).count("12_December.png"));
}

TEST_F(CalendarTest, FitPageIsFilledInTheStripAndFittedInTheFile) {
    load_photos({make_photo("wide.png", 400, 100, "#ff0000")});
    PageState p = page_of(1, 0, {0});
    p.cell_states[0].mode = "fit";
    // Green appears nowhere in the photo, so any background showing through in the thumbnail would
    // fail the pixel loop.
    p.divider_color = "#00ff00";
    app->_cal_pages[2] = p;
    app->_switch_mode("calendar");

    // Strip: the full-page cell covered by the photo, no letterbox, no background.
    const RgbImage thumb = app->_render_strip_thumb(2);
    // The loop below runs over the thumbnail's own size and would pass on an empty image, so the
    // width is settled first.
    ASSERT_EQ(thumb.width, 39);
    for (int y = 0; y < thumb.height; ++y)
        for (int x = 0; x < thumb.width; ++x) ASSERT_EQ(rgb_at(thumb, x, y), QColor("#ff0000")) << x << "," << y;

    generate_and_wait();
    const QImage img(calendars() + "/calendar_1/02_February.png");
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.pixelColor(1240, 1754), QColor("#ff0000"));
    // A 4:1 photo fitted into a page 2480 wide is at most 620 high. Centred, it reaches no higher
    // than about row 1444, which leaves row 200 well outside it.
    EXPECT_EQ(img.pixelColor(1240, 200), QColor("#2a2a2a"));  // letterbox above the photo
}

TEST_F(CalendarTest, StripThumbnailFromTheRecord) {
    load_photos({make_photo("red.png", 200, 300, "#ff0000")});
    struct Case {
        std::string size;
        int width;
    };
    // Thumbnails are 56 high and the width is cut to whole pixels: 2480 * 56 / 3508 is 39.6 and
    // gives 39, and turned on its side 3508 * 56 / 2480 is 79.2 and gives 79.
    for (const Case& c : {Case{"Portrait A4", 39}, Case{"Landscape A4", 79}, Case{"Portrait A3", 39},
                          Case{"Landscape A3", 79}, Case{"Square", 56}}) {
        app->size_var.set(c.size);
        const RgbImage t = app->_render_strip_thumb(0);
        EXPECT_EQ(t.width, c.width) << c.size;
        EXPECT_EQ(t.height, 56) << c.size;
    }

    // "Left / Right" on "Portrait A4": an empty left cell in #555555 without its right
    // edge, the divider between, the photo on the right; no text is drawn.
    app->size_var.set("Portrait A4");
    PageState p = page_of(2, 1, {std::nullopt, 0});
    p.divider_color = "#0000ff";
    // Wide enough to survive the scaling: 120 * 39 / 2480 is just under two thumbnail columns.
    p.divider_width_px = 120;
    p.text_layers[0].text = "HELLO";
    p.text_layers[0].color = "#000000";
    // Black text in the middle of the right half would break the all-red check below if it were
    // drawn.
    p.text_layers[0].pos_frac = {0.75, 0.5};
    app->_cal_pages[1] = p;
    const RgbImage t = app->_render_strip_thumb(1);
    const auto cells = _2_cols(2480, 3508, 120);
    // Page positions are scaled with whole-number division. With the gap centred, the edges at
    // 1180 and 1300 become columns 18 and 20.
    const int left_x1 = (cells[0].x() + cells[0].w()) * 39 / 2480;
    const int right_x0 = cells[1].x() * 39 / 2480;
    // At least one divider column must remain between the cells, or the blue check would read a
    // cell instead.
    ASSERT_LT(left_x1, right_x0);
    for (int y = 0; y < 56; ++y) {
        EXPECT_EQ(rgb_at(t, left_x1 - 1, y), QColor("#555555")) << y;
        EXPECT_EQ(rgb_at(t, left_x1, y), QColor("#0000ff")) << y;
        for (int x = right_x0; x < 39; ++x) ASSERT_EQ(rgb_at(t, x, y), QColor("#ff0000")) << x << "," << y;
    }

    // Entering calendar mode on a landscape size shows every slot at 79 x 56.
    app->size_var.set("Landscape A4");
    app->_switch_mode("calendar");
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(app->_cal_strip_photos[i].size(), QSize(79, 56)) << i;
        EXPECT_EQ(app->_cal_thumb_labels[i]->size(), QSize(79, 56)) << i;
    }
}

TEST_F(CalendarTest, SwitchingToTheActivePageStoresNothing) {
    app->_switch_mode("calendar");
    ASSERT_EQ(app->_cal_active, 0);
    app->_divider_color = "#123456";  // a live change not yet stored (no redraw)
    app->_switch_cal_page(0);
    // The record still has the default colour, so the switch to page 0 neither stored the live
    // page nor loaded the record over it.
    EXPECT_EQ(app->_cal_pages[0].divider_color, "#ffffff");
    EXPECT_EQ(app->_divider_color, "#123456");

    // Leaving the page does both steps: the live fields go into record 0, then record 1 is loaded
    // into the live fields.
    app->_switch_cal_page(1);
    EXPECT_EQ(app->_cal_pages[0].divider_color, "#123456");
    EXPECT_EQ(app->_cal_active, 1);
    EXPECT_EQ(app->_divider_color, "#ffffff");
}

TEST_F(CalendarTest, PosterAndCalendarKeepTheirOwnPages) {
    load_photos({make_photo("a.png", 60, 40, "#ff0000"), make_photo("b.png", 60, 40, "#00ff00")});
    app->size_var.set("Landscape A4");
    app->_last_known_size = "Landscape A4";
    app->image_count = 2;
    app->current_layout_idx = 1;
    app->cell_assignments = {1, 0};
    app->cell_states = {CellState{2.0, 5.0, -3.0, "fill"}, CellState{1.0, 0.0, 0.0, "fit"}};
    app->_text_layers = {_init_text_layer("Poster title")};
    app->_divider_color = "#102030";
    app->_divider_width_px = 12;
    app->_custom_cells = {PhotoZone{{0.1, 0.1, 0.2, 0.2}, 0, CellState{}}};
    // Kept by value, because the live fields are overwritten by the Cover at the next switch.
    const PageState poster = app->_current_page();

    app->_switch_mode("calendar");
    EXPECT_TRUE(app->cal_strip_outer->isVisible());
    EXPECT_TRUE(app->_mode_cal_btn->styleSheet().contains("#0C447C"));
    EXPECT_TRUE(app->_mode_poster_btn->styleSheet().contains("#888888"));
    // The Cover, no zones of the poster; a new calendar's cover carries its year.
    PageState new_cover = app->_current_page();
    ASSERT_EQ(new_cover.text_layers.size(), 1u);
    EXPECT_EQ(new_cover.text_layers[0].text, std::to_string(app->calendar_settings().year));
    // The year has been checked on its own, so the default text is put back and the rest of the
    // page can be compared in one go.
    new_cover.text_layers = _init_cal_page().text_layers;
    EXPECT_EQ(new_cover, _init_cal_page());
    EXPECT_EQ(app->size_var.get(), "Landscape A4");

    // Edit the Cover, then March, each with a zone of its own.
    app->cell_assignments = {1};
    app->_text_layers[0].text = "Cover";
    app->_custom_cells = {PhotoZone{{0.5, 0.5, 0.3, 0.3}, 1, CellState{}}};
    // The redraw stores the live edits in the record of the active page.
    app->_draw_canvas();
    app->_switch_cal_page(3);
    app->_custom_cells = {PhotoZone{{0.0, 0.0, 0.4, 0.1}, 0, CellState{}}};
    app->_draw_canvas();
    // By now March is being edited, so the Cover is read from its record and March from the live
    // fields.
    const PageState cover = app->_cal_pages[0];
    const PageState march = app->_current_page();
    EXPECT_EQ(cover.custom_cells.size(), 1u);
    EXPECT_EQ(cover.cell_assignments, (std::vector<ImageRef>{1}));

    app->_switch_mode("poster");
    EXPECT_FALSE(app->cal_strip_outer->isVisible());
    EXPECT_TRUE(app->_mode_poster_btn->styleSheet().contains("#0C447C"));
    EXPECT_TRUE(app->_mode_cal_btn->styleSheet().contains("#888888"));
    EXPECT_EQ(app->_current_page(), poster);
    EXPECT_EQ(app->size_var.get(), "Landscape A4");
    EXPECT_EQ(app->_last_known_size, "Landscape A4");
    EXPECT_EQ(app->count_var.get(), 2);
    // A selection made on a calendar page would point into the poster's own list of text layers,
    // so it must not outlive the switch.
    EXPECT_FALSE(app->_sel_layer);

    app->_switch_mode("calendar");
    // The calendar comes back on March, the page last edited, and not on the Cover.
    EXPECT_EQ(app->_cal_active, 3);
    EXPECT_EQ(app->_current_page(), march);
    EXPECT_EQ(app->_cal_pages[0], cover);
}

TEST_F(CalendarTest, StoredPagesAreClampedAndDefaultedOnLoad) {
    // Page 4 is not the active page, so its record is loaded by the switch below. Each value needs
    // repair: no text layer, no colour and a width over the limit of 120.
    PageState odd = page_of(1, 0, {std::nullopt});
    odd.text_layers.clear();
    odd.divider_color = "";
    odd.divider_width_px = 500;
    app->_cal_pages[4] = odd;
    app->_switch_mode("calendar");
    // Layer 0 belongs to the page being left, and the index must be dropped even though the new
    // page has a layer 0 too.
    app->_sel_layer = 0;
    app->_switch_cal_page(4);
    EXPECT_EQ(app->_divider_color, "#ffffff");
    EXPECT_EQ(app->_divider_width_px, 120);
    ASSERT_EQ(app->_text_layers.size(), 1u);
    EXPECT_EQ(app->_text_layers[0], _init_text_layer());
    EXPECT_FALSE(app->_sel_layer);
}

TEST_F(CalendarTest, LoadedPagesBringTheControlsInLine) {
    app->_divider_width_px = 0;  // the poster page, restored last
    app->_divider_color = "#ff00ff";
    PageState three = page_of(3, 1, {std::nullopt, std::nullopt, std::nullopt});  // "3 rows"
    three.divider_width_px = 500;
    three.divider_color = "#00ff00";
    app->_cal_pages[2] = three;
    PageState none = page_of(2, 0, {std::nullopt, std::nullopt});
    none.divider_width_px = 0;
    app->_cal_pages[6] = none;

    struct Case {
        std::function<void()> go;
        int count, width;
        const char* layout;
    };
    // The steps run in order and depend on each other: the first stores the poster that the last
    // restores. A width of 500 is shown as 120, while 0 is valid and stays 0.
    const Case cases[] = {
        {[&] { app->_switch_mode("calendar"); }, 1, 30, "Full page"},
        {[&] { app->_switch_cal_page(2); }, 3, 120, "3 rows"},
        {[&] { app->_switch_cal_page(6); }, 2, 0, "Top / Bottom"},
        {[&] { app->_switch_mode("poster"); }, 1, 0, "Full page"},
    };
    for (const Case& c : cases) {
        // Selected again before every step, so that each switch has to clear the selection itself.
        app->_sel_layer = 0;
        c.go();
        SCOPED_TRACE(c.layout + std::string(" / ") + std::to_string(c.width));
        // The buttons count from one photo, the list from zero: three photos means button 2.
        EXPECT_TRUE(app->_count_btns[static_cast<size_t>(c.count - 1)]->isChecked());
        EXPECT_EQ(app->layout_cb->currentText().toStdString(), c.layout);
        EXPECT_EQ(app->_divider_width_scale->value(), c.width);
        // A divider of width 0 has no colour to choose, so its button is off for the last two
        // cases.
        EXPECT_EQ(app->_divider_btn->isEnabled(), c.width > 0);
        EXPECT_TRUE(app->_divider_btn->styleSheet().contains(QString::fromStdString(app->_divider_color)));
        EXPECT_FALSE(app->_sel_layer);
        EXPECT_FALSE(app->text_entry->isEnabled());
    }
    EXPECT_EQ(app->_divider_color, "#ff00ff");
}

TEST_F(CalendarTest, GenerationTakesTheLivePageAndNotLaterEdits) {
    load_photos({make_photo("red.png", 60, 40, "#ff0000"), make_photo("blue.png", 40, 60, "#0000ff")});
    app->_switch_mode("calendar");
    app->cell_assignments[0] = 0;  // live, not yet stored: no redraw since

    app->_generate();
    // The job is still running when _generate returns. These edits touch the live page, its record
    // and an empty page; if the job read any of them, the cover would be blue or a January file
    // would appear.
    app->cell_assignments[0] = 1;
    app->_cal_pages[0].cell_assignments[0] = 1;
    app->_cal_pages[1] = page_of(1, 0, {1});
    // The edits and the job overlap on purpose, so the test waits for the flag itself and not
    // through generate_and_wait.
    ASSERT_TRUE(wait_until([&] { return !app->_generating; }));

    const QString folder = calendars() + "/calendar_1";
    EXPECT_EQ(files_in(folder), (std::set<QString>{"00_Cover.png"}));
    EXPECT_EQ(QImage(folder + "/00_Cover.png").pixelColor(1240, 1754), QColor("#ff0000"));
}

TEST_F(CalendarTest, SizeChangeResetsOnlyTheActivePageLayout) {
    app->_cal_pages[0] = page_of(3, 1, {std::nullopt, std::nullopt, std::nullopt});  // "3 rows"
    // Pages 6 and 7 have the same layout index as the Cover but are not being edited, so they show
    // whether the reset spreads.
    app->_cal_pages[6] = page_of(3, 1, {std::nullopt, std::nullopt, std::nullopt});
    app->_cal_pages[7] = page_of(2, 1, {std::nullopt, std::nullopt});
    app->_switch_mode("calendar");
    ASSERT_EQ(app->current_layout_idx, 1);

    // The value is assigned and the handler then called by hand, which makes the size change a
    // single explicit step.
    app->size_var.assign("Square");
    app->_on_size_changed();
    // Both the record and the live page must go back to layout 0; if only one did, the next page
    // switch could bring the old layout back.
    EXPECT_EQ(app->_cal_pages[0].layout_idx, 0);
    EXPECT_EQ(app->current_layout_idx, 0);
    EXPECT_EQ(app->_cal_pages[6].layout_idx, 1);
    EXPECT_EQ(app->_cal_pages[7].layout_idx, 1);
    EXPECT_EQ(app->_cal_pages[6].cell_assignments.size(), 3u);
    EXPECT_EQ(app->_undo_stack.size(), 1u);  // one step over the whole calendar
    // Every slot is redrawn in the new shape, including those whose layout was left alone.
    for (int i = 0; i < 13; ++i) EXPECT_EQ(app->_cal_strip_photos[i].size(), QSize(56, 56)) << i;

    // The poster comes back with the size it had.
    app->_switch_mode("poster");
    EXPECT_EQ(app->size_var.get(), "Portrait A4");
    EXPECT_EQ(app->_last_known_size, "Portrait A4");
    EXPECT_EQ(app->_size_cb->currentText(), "Portrait A4");
    app->_switch_mode("calendar");
    EXPECT_EQ(app->size_var.get(), "Portrait A4");  // the calendar takes the size selected
}

TEST_F(CalendarTest, ResizeCutsAndGrowsCellListsToTheLayout) {
    app->size_var.set("Square");
    // Layout 3 does not exist for four photos on this size, so the index falls back to 0 and the
    // four cells stay.
    PageState four = page_of(4, 3, {0, 1, 2, 3});  // index past the one 2 x 2 option
    // Three photos but a single cell: both the assignments and the states have to grow to 3.
    PageState short_one = page_of(3, 0, {std::nullopt});
    app->_cal_pages[1] = four;
    app->_cal_pages[2] = short_one;
    // Called directly while the app is still in poster mode, so only the records are involved.
    app->_cal_resize_all_pages_for_new_size();
    EXPECT_EQ(app->_cal_pages[1].layout_idx, 0);
    EXPECT_EQ(app->_cal_pages[1].cell_assignments.size(), 4u);
    EXPECT_EQ(app->_cal_pages[2].cell_assignments.size(), 3u);
    EXPECT_EQ(app->_cal_pages[2].cell_states.size(), 3u);
}

TEST_F(CalendarTest, StripSlotsSwitchPagesAndTheWheelScrollsSideways) {
    app->_switch_mode("calendar");
    ASSERT_EQ(app->_cal_slot_frames.size(), 13u);
    EXPECT_EQ(app->_cal_name_labels[12]->text(), "December");
    EXPECT_TRUE(app->_cal_slot_frames[0]->styleSheet().contains("#0C447C"));

    // The thumbnail and the name below both take clicks, so the two are tried on different pages.
    QTest::mouseClick(app->_cal_thumb_labels[3], Qt::LeftButton);
    EXPECT_EQ(app->_cal_active, 3);
    EXPECT_TRUE(app->_cal_slot_frames[3]->styleSheet().contains("#0C447C"));
    EXPECT_TRUE(app->_cal_name_labels[3]->styleSheet().contains("#ffffff"));
    EXPECT_TRUE(app->_cal_thumb_labels[3]->styleSheet().contains("#333333"));
    // The slot that was left has to lose its highlight as well, or two pages would look active.
    EXPECT_TRUE(app->_cal_slot_frames[0]->styleSheet().contains("#2a2a2a"));
    EXPECT_TRUE(app->_cal_name_labels[0]->styleSheet().contains("#aaaaaa"));
    EXPECT_TRUE(app->_cal_thumb_labels[0]->styleSheet().contains("#444444"));
    QTest::mouseClick(app->_cal_name_labels[5], Qt::LeftButton);
    EXPECT_EQ(app->_cal_active, 5);

    // Narrow enough that the thirteen slots do not fit.
    window->showNormal();
    window->resize(700, 520);
    // The resize takes effect through events; without this the scroll range could still be that of
    // the wider window.
    QApplication::processEvents();
    QScrollBar* bar = app->_cal_strip_canvas->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // The bar is hidden, but its range and value still work, and the checks below read the scroll
    // position from it.
    EXPECT_FALSE(app->_cal_strip_canvas->horizontalScrollBar()->isVisible());
    const auto wheel = [&](int delta) {
        QWidget* vp = app->_cal_strip_canvas->viewport();
        // Only the vertical angle is set, as an ordinary mouse wheel does; 120 units make one
        // notch.
        QWheelEvent ev(QPointF(10, 10), vp->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &ev);
    };
    // Two notches, so that the single notch back lands short of this position but need not reach
    // the start.
    wheel(-240);  // towards the user: later months
    const int after_down = bar->value();
    EXPECT_GT(after_down, 0);
    wheel(120);
    EXPECT_LT(bar->value(), after_down);
    // Half a notch each way, so neither event may scroll on its own.
    wheel(60);  // less than a notch scrolls nothing
    wheel(-60);
    EXPECT_LT(bar->value(), after_down);
}

TEST_F(CalendarTest, RemovingAPhotoEmptiesItOnEveryPage) {
    load_photos({make_photo("a.png", 60, 40, "#ff0000"), make_photo("b.png", 60, 40, "#00ff00")});
    app->_cal_pages[0] = page_of(1, 0, {0});
    // A zoom away from the default shows that the cell's state is reset together with its photo.
    app->_cal_pages[0].cell_states[0].zoom = 2.0;
    app->_cal_pages[1] = page_of(2, 0, {1, 0});
    app->_cal_pages[2] = page_of(1, 0, {0});
    // Set before the mode switch, so page 4 becomes the live page and pages 0 to 2 are changed as
    // records only.
    app->_cal_active = 4;  // the page being edited gets the count of the shorter list
    app->_switch_mode("calendar");

    app->_remove_image(0);
    EXPECT_EQ(app->_cal_pages[0].cell_assignments[0], std::nullopt);
    EXPECT_EQ(app->_cal_pages[0].cell_states[0], CellState{});
    EXPECT_EQ(app->_cal_pages[2].cell_assignments[0], std::nullopt);
    // Removing photo 0 moves photo 1 down to 0, so {1, 0} becomes {0, empty}: the first cell still
    // shows the green photo.
    EXPECT_EQ(app->_cal_pages[1].cell_assignments, (std::vector<ImageRef>{0, std::nullopt}));
    const RgbImage cover = app->_render_strip_thumb(0);
    // Column 19 and row 28 are the middle of the 39 x 56 thumbnail, which now shows the grey of an
    // empty cell.
    EXPECT_EQ(rgb_at(cover, 19, 28), QColor("#555555"));
}

}  // namespace tessory::test
