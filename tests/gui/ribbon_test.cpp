// The ribbon's lists, divider controls, recent colours and text size box, driven the
// way a user drives them.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QFrame>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QScrollArea>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QStyleOptionSpinBox>
#include <QTest>

#include "ui/text_size_box.h"
#include "editor/canvas_widget.h"
#include "support/app_fixture.h"
#include "support/mounts.h"

namespace tessory::test {

namespace {

// Drives the ribbon inside the running application: a test acts on a widget and then checks the
// widget, the application's state, its undo stack and, for colours, the settings. The free helpers
// imitate input that Qt reports only when it comes from a user, and the fixture adds steps for
// text layers and the size box. Each test calls start_app before it touches app; settings or a
// mount that must exist at startup are prepared before that call. Answers to dialogs are queued in
// prompter ahead of the click that asks, and the clock is moved by hand through now.
QStringList items_of(const QComboBox* cb) {
    QStringList out;
    for (int i = 0; i < cb->count(); ++i) out << cb->itemText(i);
    return out;
}

// Emits activated even when the entry is already the current one, which is how a test repeats a
// choice. The ASSERT leaves only this helper when the text is not in the list; the calling test
// goes on.
void choose(QComboBox* cb, const QString& text) {
    const int i = cb->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    cb->setCurrentIndex(i);
    emit cb->activated(i);
}

// Delivers one event at once, with no click timing in between, so a test can spell out a drag or a
// double click. The buttons argument is the state after the event: the left button for a press or
// a move, none for a release.
void send_mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The swatch colours each recent-colour holder shows.
QStringList swatches(const QFrame* holder) {
    QStringList out;
    // Reads the colour from a property instead of the style sheet, so the exact spelling, letter
    // case included, can be compared.
    for (const QPushButton* b : holder->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        out << b->property("color").toString();
    return out;
}

}  // namespace

// Leaves start_app to each test instead of running it in a SetUp, because some tests must write
// settings or mount a file system before the application starts.
class RibbonTest : public AppFixture {
protected:
    // One selected text layer, as the text tools leave it.
    void select_new_layer() {
        app->_text_layers.push_back(TextLayer{"Hello"});
        app->_sel_layer = static_cast<int>(app->_text_layers.size()) - 1;
        // The controls do not watch the layer list. Without this call the size box would stay
        // disabled after the layer is selected.
        app->_sync_text_ui_from_layer();
    }
    // The old text is cleared directly, then real keys go in, so the box's own key handling runs.
    // For an empty text only Return is sent.
    void type_size(const QString& text) {
        app->_size_sb->setText("");
        QTest::keyClicks(app->_size_sb, text);
        QTest::keyClick(app->_size_sb, Qt::Key_Return);
    }
    // Where the arrow sits depends on the style, so the style is asked for its rectangle and the
    // click goes to the middle of it.
    void click_up_arrow() {
        QStyleOptionSpinBox opt;
        opt.initFrom(app->_size_sb);
        opt.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxEditField;
        opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        const QRect up = app->_size_sb->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxUp,
                                                                app->_size_sb);
        QTest::mouseClick(app->_size_sb, Qt::LeftButton, {}, up.center());
    }
};

TEST_F(RibbonTest, LayoutListFollowsCountAndSize) {
    start_app();
    EXPECT_EQ(items_of(app->layout_cb), QStringList{"Full page"});
    // One photo with its own zoom, so the change to three cells has something to preserve.
    app->cell_assignments = {0};
    app->cell_states = {CellState{2.0, 5, 6, "fill"}};

    // The buttons count from one photo, so index 2 asks for three.
    app->_count_btns[2]->click();
    EXPECT_EQ(items_of(app->layout_cb), (QStringList{"Large top, 2 bottom", "3 rows"}));
    EXPECT_EQ(app->layout_cb->currentText(), "Large top, 2 bottom");
    EXPECT_EQ(app->layout_var.get(), "Large top, 2 bottom");
    // Checked fatally because the next lines index into the list.
    ASSERT_EQ(app->cell_assignments.size(), 3u);
    EXPECT_EQ(app->cell_assignments[0], 0);  // the first cell keeps its photo and framing
    EXPECT_EQ(app->cell_states[0].zoom, 2.0);

    // Moves off the first layout, so the return to index 0 after the size change is a real change
    // and not the starting state.
    choose(app->layout_cb, "3 rows");
    EXPECT_EQ(app->current_layout_idx, 1);
    choose(app->_size_cb, "Square");
    EXPECT_EQ(app->layout_cb->currentText(), "Large top, 2 bottom");
    EXPECT_EQ(app->current_layout_idx, 0);
    EXPECT_EQ(app->_last_known_size, "Square");

    // Choosing the size already shown still records a step and goes back to the first layout.
    choose(app->layout_cb, app->layout_cb->itemText(1));
    // Taken after the layout choice, so the difference below counts the size choice alone.
    const size_t steps = app->_undo_stack.size();
    choose(app->_size_cb, "Square");
    EXPECT_EQ(app->_undo_stack.size(), steps + 1);
    EXPECT_EQ(app->current_layout_idx, 0);
}

TEST_F(RibbonTest, SliderDragIsOneUndoStepAndZeroDisablesTheSwatch) {
    start_app();
    QSlider* s = app->_divider_width_scale;
    QStyleOptionSlider opt;
    opt.initFrom(s);
    opt.orientation = Qt::Horizontal;
    opt.minimum = s->minimum();
    opt.maximum = s->maximum();
    opt.sliderPosition = opt.sliderValue = s->value();
    const QRect handle = s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s);
    const QRect groove = s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, s);
    // The distance the handle can travel: its left edge stops one handle width before the end of
    // the groove.
    const int span = groove.width() - handle.width();
    // Uses the style's own conversion from value to pixels, so the rounding agrees with the
    // slider's: 0 gives 0 and MAX_DIVIDER_PX gives the full span.
    auto x_of = [&](int v) { return QStyle::sliderPositionFromValue(0, MAX_DIVIDER_PX, v, span); };

    // The handle's place was computed for this value, and the moves below are offsets from it, so
    // another start would make every target wrong.
    ASSERT_EQ(s->value(), 30);
    QPoint p = handle.center();
    send_mouse(s, QEvent::MouseButtonPress, p, Qt::LeftButton);
    // The handle is held at its centre and moved by the difference between two positions, so it
    // stops at 40, 50 and 60 in turn. The width changes three times within one press.
    for (int v : {40, 50, 60}) send_mouse(s, QEvent::MouseMove, p + QPoint(x_of(v) - x_of(30), 0), Qt::LeftButton);
    send_mouse(s, QEvent::MouseButtonRelease, p + QPoint(x_of(60) - x_of(30), 0), Qt::NoButton);
    EXPECT_EQ(app->_divider_width_px, 60);
    EXPECT_EQ(app->_divider_width_var.get(), 60);
    // The step belongs to the press, not to each change of width.
    ASSERT_EQ(app->_undo_stack.size(), 1u);

    app->_undo_btn->click();
    EXPECT_EQ(app->_divider_width_px, 30);
    EXPECT_EQ(s->value(), 30);
    // Undo moves the slider back to 30 itself. Were that taken for user input, a new step would be
    // left on the stack.
    EXPECT_TRUE(app->_undo_stack.empty());

    // Width 0: the swatch is disabled, the recent swatch still applies its colour.
    s->setValue(0);
    // setValue without any press still reaches the application, as the width follows the slider's
    // value.
    EXPECT_EQ(app->_divider_width_px, 0);
    EXPECT_FALSE(app->_divider_btn->isEnabled());
    app->_remember_recent_color("#112233");
    const auto recent = app->_divider_recent_frame->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(recent.size(), 1);
    EXPECT_TRUE(recent[0]->isEnabled());
    recent[0]->click();
    EXPECT_EQ(app->_divider_color, "#112233");
    // Any width above 0 makes the colour visible again, so the swatch comes back.
    app->_divider_width_scale->setValue(5);
    EXPECT_TRUE(app->_divider_btn->isEnabled());
}

TEST_F(RibbonTest, EveryPressOnTheSliderIsItsOwnUndoStep) {
    start_app();
    QSlider* s = app->_divider_width_scale;
    // A double click on the trough well right of the handle: the second press comes as a
    // double-click event and moves the slider too.
    const QPoint trough(s->width() - 3, s->height() / 2);
    send_mouse(s, QEvent::MouseButtonPress, trough, Qt::LeftButton);
    send_mouse(s, QEvent::MouseButtonRelease, trough, Qt::NoButton);
    // Kept because the exact width depends on the style; the first undo must return to it.
    const int after_first = app->_divider_width_px;
    send_mouse(s, QEvent::MouseButtonDblClick, trough, Qt::LeftButton);
    send_mouse(s, QEvent::MouseButtonRelease, trough, Qt::NoButton);
    ASSERT_GT(after_first, 30);
    // Equality is allowed: the first press may already have put the handle as far as it goes, yet
    // the second still counts as a step.
    ASSERT_GE(app->_divider_width_px, after_first);
    EXPECT_EQ(app->_undo_stack.size(), 2u);
    // The steps come off in reverse: first back to the width between the two presses, then to 30.
    app->_undo_btn->click();
    EXPECT_EQ(app->_divider_width_px, after_first);
    app->_undo_btn->click();
    EXPECT_EQ(app->_divider_width_px, 30);
}

TEST_F(RibbonTest, RecentColourIsSharedByDividerAndText) {
    start_app();
    // Queued before the click, because the chooser is asked while the click is being handled.
    prompter.color_answers.push_back(QString("#aa0000"));
    app->_divider_btn->click();
    ASSERT_EQ(prompter.of("color").size(), 1u);
    EXPECT_EQ(prompter.of("color")[0].title, "Divider / background colour");
    // The chooser is offered the present colour as its starting point.
    EXPECT_EQ(prompter.of("color")[0].text, "#ffffff");
    EXPECT_EQ(app->_divider_color, "#aa0000");
    EXPECT_EQ(swatches(app->_divider_recent_frame), QStringList{"#aa0000"});

    // Without a selected layer the colour button does nothing, not even ask.
    app->_pick_text_color();
    EXPECT_EQ(prompter.of("color").size(), 1u);

    select_new_layer();
    prompter.color_answers.push_back(QString("#00bb00"));
    app->_color_btn->click();
    EXPECT_EQ(prompter.of("color").back().title, "Text colour");
    EXPECT_EQ(app->_text_layers[0].color, "#00bb00");
    // The text colour took the place of #aa0000 in the divider's holder as well: both show the
    // same list, and it holds one colour.
    EXPECT_EQ(swatches(app->_divider_recent_frame), QStringList{"#00bb00"});
    EXPECT_EQ(swatches(app->_text_recent_frame), QStringList{"#00bb00"});
    EXPECT_EQ(app->_settings["recent_colors"], nlohmann::ordered_json::array({"#00bb00"}));
    // Reads the file back to prove that the colour was written when it was picked, not merely kept
    // in memory.
    QFile f(QString::fromStdString(SETTINGS_PATH));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("#00bb00"));

    // A colour differing only in letter case replaces the stored form.
    app->_remember_recent_color("#00BB00");
    EXPECT_EQ(app->_settings["recent_colors"], nlohmann::ordered_json::array({"#00BB00"}));

    // A chooser closed without a choice changes nothing and records nothing.
    const size_t steps = app->_undo_stack.size();
    // No answer is queued for these two clicks, which stands for a cancelled chooser.
    app->_color_btn->click();
    app->_divider_btn->click();
    EXPECT_EQ(app->_undo_stack.size(), steps);
    // Still in small letters: remembering #00BB00 above changed the stored list, not the layer.
    EXPECT_EQ(app->_text_layers[0].color, "#00bb00");
}

TEST_F(RibbonTest, StoredRecentColourShowsFromStartAndDamagedEntriesArePassedOver) {
    // Opening a file does not create its directory, and the file must be in place before start_app
    // reads it.
    QDir().mkpath(QString::fromStdString(SETTINGS_DIR));
    QFile f(QString::fromStdString(SETTINGS_PATH));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The entries fail in turn: "red" is no hex form, 42 is no string, "#12345" is a digit short
    // and "#12345g" ends in a letter that is not hex. "#A1b2C3" is the first good one; "#000000"
    // is good too but comes after it, and one colour is shown.
    f.write(R"({"recent_colors": ["red", 42, "#12345", "#12345g", "#A1b2C3", "#000000"]})");
    f.close();
    start_app();
    EXPECT_EQ(swatches(app->_divider_recent_frame), QStringList{"#A1b2C3"});
    EXPECT_EQ(swatches(app->_text_recent_frame), QStringList{"#A1b2C3"});

    app->_divider_width_scale->setValue(0);  // the recent swatch applies at width 0 as well
    app->_divider_recent_frame->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)[0]->click();
    EXPECT_EQ(app->_divider_color, "#A1b2C3");
    // Using the swatch writes the list anew, so the damaged entries and the second colour are
    // gone, while the letter case is kept.
    EXPECT_EQ(app->_settings["recent_colors"], nlohmann::ordered_json::array({"#A1b2C3"}));
}

TEST_F(RibbonTest, UnwritableSettingsStillApplyAndShowThePickedColour) {
    TmpfsMount mount(appdata(), "size=64k");
    // Mounting needs rights that a test machine may not give, so the test is skipped there instead
    // of failing.
    if (!mount.ok()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    start_app();
    // Done after the start, so that startup can still write and only the save that follows the
    // colour choice fails.
    ASSERT_TRUE(mount.remount_read_only());
    prompter.color_answers.push_back(QString("#aa0000"));
    app->_divider_btn->click();
    // One message, not one for each holder that is refreshed.
    ASSERT_EQ(prompter.of("error").size(), 1u);
    EXPECT_EQ(prompter.of("error")[0].title, "Settings save failed");
    EXPECT_EQ(app->_divider_color, "#aa0000");
    EXPECT_EQ(app->_undo_stack.size(), 1u);
    EXPECT_EQ(swatches(app->_divider_recent_frame), QStringList{"#aa0000"});
    EXPECT_EQ(swatches(app->_text_recent_frame), QStringList{"#aa0000"});
}

TEST_F(RibbonTest, TextSizeBoxRules) {
    start_app();
    EXPECT_FALSE(app->_size_sb->isEnabled());
    EXPECT_EQ(app->_size_sb->text(), "120");
    select_new_layer();
    EXPECT_TRUE(app->_size_sb->isEnabled());

    struct Case {
        QString typed;
        int size;
        QString shown;
    };
    // The cases share one layer and build on each other. 700 is cut to 600 and 7 raised to 20;
    // 33.9 loses its fraction and becomes 33. "abc" and the empty text are no numbers, so the 33
    // from before stays and the box keeps what was typed. -40 is a number below the range and
    // becomes 20.
    for (const Case& c : {Case{"700", 600, "600"}, Case{"7", 20, "20"}, Case{"33.9", 33, "33"},
                          Case{"abc", 33, "abc"}, Case{"", 33, ""}, Case{"-40", 20, "20"}}) {
        type_size(c.typed);
        EXPECT_EQ(app->_text_layers[0].size_pt, c.size) << c.typed.toStdString();
        EXPECT_EQ(app->_size_sb->text(), c.shown) << c.typed.toStdString();
    }

    // Focus leaving applies the typed value as Return does.
    app->_size_sb->setText("250");
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    // Sent straight to the box, so the result does not depend on the window system moving the
    // focus.
    QApplication::sendEvent(app->_size_sb, &out);
    EXPECT_EQ(app->_text_layers[0].size_pt, 250);

    // Five clicks on the up arrow within 0.8 s of each other: one step of 6 each, one undo step.
    now += 5;
    const size_t steps = app->_undo_stack.size();
    // 250 + 5 * 6 = 280. The five clicks span two seconds, longer than 0.8 s, so the limit must
    // run from the click before and not from the first one.
    for (int i = 0; i < 5; ++i) {
        now += 0.5;
        click_up_arrow();
    }
    EXPECT_EQ(app->_text_layers[0].size_pt, 280);
    EXPECT_EQ(app->_size_sb->text(), "280");
    EXPECT_EQ(app->_undo_stack.size(), steps + 1);
    // A pause of 1.0 s is over the limit, so the next click, to 286, opens a second undo step.
    now += 1.0;
    click_up_arrow();
    EXPECT_EQ(app->_undo_stack.size(), steps + 2);
    // Undone in two parts: 286 to 280 for the late click, then 280 to 250 for the five together.
    app->_undo_btn->click();
    EXPECT_EQ(app->_text_layers[0].size_pt, 280);
    app->_undo_btn->click();
    EXPECT_EQ(app->_text_layers[0].size_pt, 250);
    // Undo clears the selection, and the text controls follow.
    EXPECT_FALSE(app->_sel_layer.has_value());
    EXPECT_FALSE(app->_size_sb->isEnabled());
    EXPECT_FALSE(app->text_entry->isEnabled());
}

TEST_F(RibbonTest, StepsStayWithinRangeAndNeedALayer) {
    start_app();
    // No layer: the box's rules do nothing.
    app->_size_sb->setText("300");
    app->_on_text_size_changed();
    EXPECT_TRUE(app->_undo_stack.empty());

    select_new_layer();
    // 598 + 6 would be 604, so the step stops at 600; below, 22 - 6 would be 16 and stops at 20.
    app->_size_sb->setText("598");
    app->_size_sb->stepBy(1);
    EXPECT_EQ(app->_text_layers[0].size_pt, 600);
    app->_size_sb->setText("22");
    app->_size_sb->stepBy(-1);
    EXPECT_EQ(app->_text_layers[0].size_pt, 20);
    // A typed value outside the range steps to its nearer end; text that is no number
    // starts again from the lower end.
    const struct {
        const char* typed;
        int steps;
        int expected;
    } cases[] = {{"900", -1, 600}, {"5", 1, 20}, {"abc", 1, 20}, {"abc", -1, 20}, {"33.9", 1, 39}};
    // setText alone changes no layer; stepBy must read the typed text first. 900 goes to 600 and
    // not 594, 5 goes to 20 and not 26, as moving into the range uses up the step. 33.9 counts as
    // 33, and 33 + 6 = 39.
    for (const auto& c : cases) {
        app->_size_sb->setText(c.typed);
        app->_size_sb->stepBy(c.steps);
        EXPECT_EQ(app->_text_layers[0].size_pt, c.expected) << c.typed << " " << c.steps;
        EXPECT_EQ(app->_size_sb->text(), QString::number(c.expected)) << c.typed;
    }
}

TEST_F(RibbonTest, TextControlsShowTheSelectedLayer) {
    start_app();
    // The second layer differs from the defaults in size, colour and font, so a control that was
    // not updated is noticed.
    app->_text_layers = {TextLayer{"One"}, TextLayer{"Two", {0.5, 0.5}, 200, "#123456", "Georgia"}};
    app->_sel_layer = 7;  // past the end: clamped to the last layer
    app->_sync_text_ui_from_layer();
    EXPECT_EQ(app->_sel_layer, 1);
    EXPECT_EQ(app->text_entry->text(), "Two");
    EXPECT_EQ(app->_font_cb->currentText(), "Georgia");
    EXPECT_EQ(app->_size_sb->text(), "200");
    EXPECT_TRUE(app->_color_btn->styleSheet().contains("#123456"));
    for (QWidget* w : std::initializer_list<QWidget*>{app->text_entry, app->_font_cb, app->_size_sb, app->_color_btn})
        EXPECT_TRUE(w->isEnabled());

    choose(app->_font_cb, "Verdana");
    EXPECT_EQ(app->_text_layers[1].font_family, "Verdana");
    // Exactly one step: filling the controls from the layer above recorded none, only the font
    // choice did.
    EXPECT_EQ(app->_undo_stack.size(), 1u);

    app->_text_layers.clear();
    // The selection still points at index 1 of an empty list here; the sync must drop it and put
    // the controls back to their defaults.
    app->_sync_text_ui_from_layer();
    EXPECT_FALSE(app->_sel_layer.has_value());
    EXPECT_EQ(app->text_entry->text(), "");
    EXPECT_EQ(app->_font_cb->currentText(), "Arial");
    EXPECT_EQ(app->_size_sb->text(), "120");
    EXPECT_TRUE(app->_color_btn->styleSheet().contains("#ffffff"));
    for (QWidget* w : std::initializer_list<QWidget*>{app->text_entry, app->_font_cb, app->_size_sb, app->_color_btn})
        EXPECT_FALSE(w->isEnabled());
}

// Where the page leaves them room the buttons float at the top right of the canvas
// area, above the canvas; where they would cover it they move into the ribbon.
TEST_F(RibbonTest, CanvasButtonsFloatAtTheTopRightWhereThePageLeavesRoom) {
    start_app();
    for (QSize size : {QSize(1300, 900), QSize(1600, 900)}) {
        window->showNormal();
        window->resize(size);
        QApplication::processEvents();
        QApplication::processEvents();
        ASSERT_EQ(app->_canvas_buttons->parentWidget(), app->canvas_frame) << size.width();
        const QRect col = app->_canvas_buttons->geometry();
        EXPECT_EQ(col.right() + 1, app->canvas_frame->width() - 14);
        EXPECT_EQ(col.top(), 12);
        // Above the canvas: a later sibling in the stacking order.
        const QObjectList& kids = app->canvas_frame->children();
        EXPECT_GT(kids.indexOf(app->_canvas_buttons), kids.indexOf(app->canvas));
        EXPECT_EQ(app->_photo_zone_btn->width(), col.width());
        // "Generate Poster" shares its line with the export menu button at its left.
        EXPECT_EQ(app->_export_menu_btn->width() + 2 + app->_generate_btn->width(), col.width());
        EXPECT_FALSE(col.intersects(app->canvas->geometry()));
    }
    EXPECT_EQ(app->_generate_btn->text(), "Generate Poster");
    EXPECT_EQ(app->_mockup_btn->text(), "Preview Mockup");
    EXPECT_EQ(app->_photo_zone_btn->text(), "Add Photo Zone");
    // A landscape page fills the width: the column goes into the ribbon, and comes back
    // when the page is portrait again.
    choose(app->_size_cb, "Landscape A4");
    QApplication::processEvents();
    EXPECT_TRUE(app->bottom_bar->isAncestorOf(app->_canvas_buttons));
    choose(app->_size_cb, "Portrait A4");
    QApplication::processEvents();
    EXPECT_EQ(app->_canvas_buttons->parentWidget(), app->canvas_frame);
}

// At every width from the smallest window up, every ribbon control lies inside the bar,
// none on another, undo and redo included; the canvas buttons never cover the page.
TEST_F(RibbonTest, EveryControlInReachAtEveryWidth) {
    start_app();
    for (const QString& size : {QString("Portrait A4"), QString("Landscape A4")}) {
        choose(app->_size_cb, size);
        for (int width : {700, 900, 1366, 1920}) {
            window->showNormal();
            window->resize(width, width == 700 ? 520 : 740);
            for (int i = 0; i < 3; ++i) QApplication::processEvents();
            app->_draw_canvas();
            const std::string where = size.toStdString() + " at " + std::to_string(width);
            const QRect bar = app->bottom_bar->rect();
            std::vector<std::pair<QWidget*, QRect>> placed;
            for (QWidget* w : std::initializer_list<QWidget*>{
                     app->_mode_poster_btn, app->_mode_cal_btn, app->_size_cb, app->layout_cb, app->_divider_btn,
                     app->_divider_width_scale, app->_add_text_btn, app->text_entry, app->_font_cb, app->_size_sb,
                     app->_color_btn, app->_undo_btn, app->_redo_btn}) {
                EXPECT_TRUE(w->isVisible()) << where;
                const QRect r(w->mapTo(app->bottom_bar, QPoint(0, 0)), w->size());
                EXPECT_TRUE(bar.contains(r)) << where << ": " << w->accessibleName().toStdString();
                for (const auto& [other, rect] : placed)
                    EXPECT_FALSE(rect.intersects(r)) << where << ": " << w->accessibleName().toStdString() << " on "
                                                     << other->accessibleName().toStdString();
                placed.emplace_back(w, r);
            }
            // The page sits below the bar, the buttons are reachable and off the page.
            EXPECT_TRUE(app->_generate_btn->isVisible()) << where;
            const QRect page(app->canvas->mapTo(window, QPoint(0, 0)), app->canvas->size());
            const QRect buttons(app->_canvas_buttons->mapTo(window, QPoint(0, 0)), app->_canvas_buttons->size());
            EXPECT_FALSE(page.intersects(buttons)) << where;
            EXPECT_TRUE(window->rect().contains(buttons)) << where;
        }
    }
}

// The page view zooms from the keyboard: past the area the canvas area scrolls, the
// page is drawn larger, and the buttons wait in the ribbon until the page fits again.
TEST_F(RibbonTest, ZoomKeysEnlargeThePageViewAndFitBringsItBack) {
    start_app();
    window->showNormal();
    window->resize(1600, 900);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QApplication::processEvents();
    const auto fitted = app->_get_preview_dims();
    ASSERT_EQ(app->_canvas_buttons->parentWidget(), app->canvas_frame);
    QTest::keySequence(window, QKeySequence::ZoomIn);
    QTest::keySequence(window, QKeySequence(Qt::CTRL | Qt::Key_Equal));
    QApplication::processEvents();
    EXPECT_EQ(app->_view_zoom, 2.0);
    EXPECT_GT(app->_get_preview_dims().first, fitted.first * 3 / 2);
    EXPECT_GT(app->canvas->height(), app->_canvas_scroll->viewport()->height());
    EXPECT_TRUE(app->bottom_bar->isAncestorOf(app->_canvas_buttons));
    QTest::keySequence(window, QKeySequence::ZoomOut);
    QApplication::processEvents();
    EXPECT_EQ(app->_view_zoom, 1.5);
    QTest::keySequence(window, QKeySequence(Qt::CTRL | Qt::Key_0));
    QApplication::processEvents();
    EXPECT_EQ(app->_view_zoom, 1.0);
    EXPECT_EQ(app->_get_preview_dims(), fitted);
    EXPECT_EQ(app->canvas_frame->size(), app->_canvas_scroll->viewport()->size());
    EXPECT_EQ(app->_canvas_buttons->parentWidget(), app->canvas_frame);
}

TEST_F(RibbonTest, StartupLookOfTheRow) {
    start_app();
    // The five first sizes lead, the further ones follow, the custom entry ends the list.
    const QStringList sizes = items_of(app->_size_cb);
    EXPECT_EQ(sizes.mid(0, 5), (QStringList{"Portrait A4", "Landscape A4", "Portrait A3", "Landscape A3", "Square"}));
    EXPECT_EQ(sizes.size(), static_cast<int>(POSTER_SIZES().size()) + 1);
    EXPECT_EQ(sizes.back(), "Custom size\u2026");
    EXPECT_EQ(app->_font_cb->count(), 6);
    EXPECT_FALSE(app->_undo_btn->isEnabled());
    EXPECT_FALSE(app->_redo_btn->isEnabled());
    EXPECT_TRUE(app->_divider_btn->isEnabled());
    EXPECT_EQ(app->_divider_width_scale->maximum(), MAX_DIVIDER_PX);
    EXPECT_EQ(app->_divider_width_box->width(), 90);
    EXPECT_EQ(app->_color_btn->text(), "  A  ");
    // The row sits 10 px in; on a wide pane it is one line at its natural size, 54 px
    // high; on a narrow one it wraps within the pane instead of being clipped.
    window->showNormal();
    window->resize(1920, 900);
    QApplication::processEvents();
    EXPECT_EQ(app->_ribbon_row->x(), 10);
    EXPECT_EQ(app->_ribbon_row->size(), app->_ribbon_row->layout()->totalSizeHint());
    EXPECT_EQ(app->bottom_bar->height(), 54);
    window->resize(900, 740);
    QApplication::processEvents();
    EXPECT_EQ(app->_ribbon_row->x(), 10);
    EXPECT_LE(app->_ribbon_row->geometry().right(), app->bottom_bar->width() - 10);
    EXPECT_GT(app->bottom_bar->height(), 54);
}

}  // namespace tessory::test
