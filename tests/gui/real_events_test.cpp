// Keyboard and pointer input delivered as the window system delivers it: key clicks
// into the focused widget, wheel turns over ribbon controls, double clicks and
// gestures mixed with the wheel on the page preview.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include "ui/text_size_box.h"
#include "editor/editor_fixture.h"

namespace tessory::test {

namespace {

void wheel_over(QWidget* w, int delta) {
    const QPoint p = w->rect().center();
    QWheelEvent e(QPointF(p), QPointF(w->mapToGlobal(p)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// One key event per code point, carrying its text as a keyboard layout would.
void type_text(QWidget* w, const QString& text) {
    for (const char32_t cp : text.toUcs4()) {
        const QString one = QString::fromUcs4(&cp, 1);
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, one, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, one, Qt::NoModifier);
    }
}

}  // namespace

class RealEventsTest : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        start_editor();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // A selected text layer with the text field focused, as "Add Text" leaves it.
    void add_text_and_focus() {
        QTest::mouseClick(app->_add_text_btn, Qt::LeftButton);
        ASSERT_TRUE(app->_sel_layer.has_value());
        app->text_entry->setFocus();
        QApplication::processEvents();
    }
};

// The wheel over the slider, the lists and the size box is no edit of its own: a value
// that changed there would have no undo step to take it back.
TEST_F(RealEventsTest, WheelOverRibbonControlsChangesNothingWithoutAnUndoStep) {
    add_text_and_focus();
    QTest::keyClicks(app->text_entry, "Hi");
    const size_t steps = app->_undo_stack.size();
    const int width = app->_divider_width_px;
    const int size_pt = app->_text_layers[*app->_sel_layer].size_pt;
    struct Case {
        const char* name;
        QWidget* widget;
    };
    for (const Case& c : {Case{"slider", app->_divider_width_scale}, Case{"size box", app->_size_sb}}) {
        for (int delta : {120, -120, 120, 120}) wheel_over(c.widget, delta);
        EXPECT_EQ(app->_divider_width_px, width) << c.name;
        EXPECT_EQ(app->_divider_width_scale->value(), width) << c.name;
        EXPECT_EQ(app->_text_layers[*app->_sel_layer].size_pt, size_pt) << c.name;
        EXPECT_EQ(app->_size_sb->text(), QString::number(size_pt)) << c.name;
        EXPECT_EQ(app->_undo_stack.size(), steps) << c.name;
    }
    // The lists may move with the wheel, but then as a choice: one undo step each, and
    // the page follows what the list shows.
    for (QComboBox* cb : {app->_size_cb, app->layout_cb, app->_font_cb}) {
        const QString before = cb->currentText();
        const size_t before_steps = app->_undo_stack.size();
        wheel_over(cb, -120);
        if (cb->currentText() != before) EXPECT_EQ(app->_undo_stack.size(), before_steps + 1);
        else EXPECT_EQ(app->_undo_stack.size(), before_steps);
    }
    EXPECT_EQ(app->size_var.get(), app->_size_cb->currentText().toStdString());
    EXPECT_EQ(app->_text_layers[*app->_sel_layer].font_family, app->_font_cb->currentText().toStdString());
}

// Only the left button records the undo step of a slider gesture, so the other buttons
// must not move it.
TEST_F(RealEventsTest, OtherButtonsDoNotMoveTheWidthSlider) {
    QSlider* s = app->_divider_width_scale;
    const QPoint trough(s->width() - 3, s->height() / 2);
    for (Qt::MouseButton b : {Qt::MiddleButton, Qt::RightButton}) {
        QTest::mousePress(s, b, {}, trough);
        QTest::mouseMove(s, trough - QPoint(20, 0));
        QTest::mouseRelease(s, b, {}, trough - QPoint(20, 0));
        EXPECT_EQ(app->_divider_width_px, 30) << b;
        EXPECT_TRUE(app->_undo_stack.empty()) << b;
    }
}

// Typed text of every script reaches the layer exactly as the field shows it, also after
// the field's own editing keys (backspace, delete, its undo).
TEST_F(RealEventsTest, TypingAnyScriptKeepsTheLayerEqualToTheField) {
    add_text_and_focus();
    const QString texts[] = {
        QString::fromUtf8("Sea \xF0\x9F\x8C\x8A sun \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"),  // emoji, ZWJ
        QString::fromUtf8("Cafe\xCC\x81 e\xCC\x81te\xCC\x81"),                                      // combining accents
        QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 2024 \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7"),  // RTL
    };
    for (const QString& t : texts) {
        app->text_entry->selectAll();
        QTest::keyClick(app->text_entry, Qt::Key_Delete);
        type_text(app->text_entry, t);
        EXPECT_EQ(QString::fromStdString(app->_text_layers[*app->_sel_layer].text), app->text_entry->text());
        EXPECT_EQ(app->text_entry->text(), t);
        for (int i = 0; i < 3; ++i) QTest::keyClick(app->text_entry, Qt::Key_Backspace);
        QTest::keyClick(app->text_entry, Qt::Key_Home);
        QTest::keyClick(app->text_entry, Qt::Key_Delete);
        EXPECT_EQ(QString::fromStdString(app->_text_layers[*app->_sel_layer].text), app->text_entry->text());
        QTest::keyClick(app->text_entry, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(QString::fromStdString(app->_text_layers[*app->_sel_layer].text), app->text_entry->text());
        // Whatever the field holds is valid UTF-8 on the page.
        const std::string& s = app->_text_layers[*app->_sel_layer].text;
        EXPECT_EQ(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toStdString(), s);
    }
}

// The window's keys (undo, redo, delete) do not reach past a text field: typed into it,
// they edit the field's words, never the page's photos or the text box itself.
TEST_F(RealEventsTest, TheTextFieldKeepsItsOwnEditingKeys) {
    const int img = add_photo(60, 40);
    place(0, img);
    add_text_and_focus();
    QTest::keyClicks(app->text_entry, "Title");
    const auto assignments = app->cell_assignments;
    const size_t layers = app->_text_layers.size();
    struct Key {
        int key;
        Qt::KeyboardModifiers mods;
    };
    const Key keys[] = {{Qt::Key_Z, Qt::ControlModifier}, {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
                        {Qt::Key_Delete, Qt::NoModifier}, {Qt::Key_Backspace, Qt::NoModifier},
                        {Qt::Key_Left, Qt::NoModifier}};
    // The size box is a text field too.
    for (QWidget* field : {static_cast<QWidget*>(app->text_entry), static_cast<QWidget*>(app->_size_sb)}) {
        field->setFocus();
        for (const Key& k : keys) {
            QTest::keyClick(field, static_cast<Qt::Key>(k.key), k.mods);
            EXPECT_EQ(app->cell_assignments, assignments);
            ASSERT_EQ(app->_text_layers.size(), layers);
            ASSERT_TRUE(app->_sel_layer.has_value());
            EXPECT_EQ(QString::fromStdString(app->_text_layers[*app->_sel_layer].text), app->text_entry->text());
        }
    }
    EXPECT_TRUE(prompter.calls.empty());
}

// A double click on the "×" of a hovered cell empties it once: the second press lands
// where the control no longer is.
TEST_F(RealEventsTest, DoubleClickOnTheRemoveButtonIsOneStep) {
    set_layout("Portrait A4", 2, layout_options("Portrait A4", 2)[0].label);
    place(0, add_photo(60, 40));
    place(1, add_photo(60, 40, "#aa3333"));
    QTest::mouseMove(app->canvas, cell_centre(0));
    hover(cell_centre(0));
    ASSERT_EQ(app->_hover_cell_idx, 0);
    ASSERT_TRUE(app->_cell_remove_bboxes.count(0));
    const Box b = app->_cell_remove_bboxes.at(0);
    const QPoint x((b[0] + b[2]) / 2, (b[1] + b[3]) / 2);
    QTest::mousePress(app->canvas, Qt::LeftButton, {}, x);
    QTest::mouseRelease(app->canvas, Qt::LeftButton, {}, x);
    QTest::mouseDClick(app->canvas, Qt::LeftButton, {}, x);
    QTest::mouseRelease(app->canvas, Qt::LeftButton, {}, x);
    EXPECT_FALSE(app->cell_assignments[0].has_value());
    EXPECT_EQ(app->cell_assignments[1], 1);
    EXPECT_EQ(app->_undo_stack.size(), 1u);
    app->_undo_btn->click();
    EXPECT_EQ(app->cell_assignments[0], 0);
}

// The wheel turned while a pan is held zooms the cell; the release then still swaps
// or ends the pan, and one undo brings the framing back.
TEST_F(RealEventsTest, WheelDuringAPanKeepsTheGestureWhole) {
    set_layout("Portrait A4", 2, layout_options("Portrait A4", 2)[0].label);
    place(0, add_photo(300, 100));
    place(1, add_photo(100, 300, "#aa3333"));
    const CellState start0 = app->cell_states[0];
    press(cell_centre(0));
    drag_to(cell_centre(0) + QPoint(30, 0));
    wheel(cell_centre(0) + QPoint(30, 0), 120);
    wheel(cell_centre(0) + QPoint(30, 0), 120);
    drag_to(cell_centre(0) + QPoint(60, 5));
    release(cell_centre(0) + QPoint(60, 5));
    EXPECT_GT(app->cell_states[0].zoom, 1.0);
    EXPECT_EQ(app->cell_assignments[0], 0);
    // The next hover runs again, so the gesture is over.
    hover(cell_centre(1));
    EXPECT_EQ(app->_hover_cell_idx, 1);
    while (!app->_undo_stack.empty()) app->_undo_btn->click();
    EXPECT_EQ(app->cell_states[0], start0);

    // The same with a release over the other cell: a swap that carries the new zoom.
    press(cell_centre(0));
    wheel(cell_centre(0), 120);
    drag_to(cell_centre(1));
    release(cell_centre(1));
    EXPECT_EQ(app->cell_assignments[0], 1);
    EXPECT_EQ(app->cell_assignments[1], 0);
    EXPECT_GT(app->cell_states[1].zoom, 1.0);
}

// Boxes and zones flung far past the page in one move stay on the page.
TEST_F(RealEventsTest, FastDragsPastThePageEdgesStayOnThePage) {
    add_text_and_focus();
    QTest::keyClicks(app->text_entry, "Edge");
    const QPoint far[] = {{-5000, -5000}, {5000, 5000}, {-5000, 5000}, {5000, -5000}};
    for (const QPoint& to : far) {
        const TextLayer& t = app->_text_layers[*app->_sel_layer];
        const QPoint from = at(t.pos_frac[0], t.pos_frac[1]);
        drag(from, to);
        const TextLayer& moved = app->_text_layers[*app->_sel_layer];
        EXPECT_GE(moved.pos_frac[0], 0.0);
        EXPECT_LE(moved.pos_frac[0], 1.0);
        EXPECT_GE(moved.pos_frac[1], 0.0);
        EXPECT_LE(moved.pos_frac[1], 1.0);
    }
    app->_custom_cells.push_back(PhotoZone{{0.3, 0.3, 0.3, 0.2}, std::nullopt, {}});
    app->_select_text_layer(std::nullopt);
    app->_draw_canvas();
    for (const QPoint& to : far) {
        const auto& r = app->_custom_cells[0].rect_frac;
        const QPoint from = at(r[0] + r[2] / 2, r[1] + r[3] / 2);
        drag(from, to);
        const auto& m = app->_custom_cells[0].rect_frac;
        EXPECT_GE(m[0], 0.0);
        EXPECT_GE(m[1], 0.0);
        EXPECT_LE(m[0] + m[2], 1.0 + 1e-9);
        EXPECT_LE(m[1] + m[3], 1.0 + 1e-9);
        EXPECT_DOUBLE_EQ(m[2], 0.3);
    }
}

// ---- The window's keys, focus, and what assistive tools see --------------------------

class KeyboardTest : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        start_editor();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // A text box on the page, selected by a click on it: the focus is on the page.
    void select_text_on_page(const char* words) {
        app->_text_layers.push_back(_init_text_layer(words, {0.5, 0.5}));
        app->_draw_canvas();
        click(at(0.5, 0.5));
        ASSERT_EQ(app->_sel_layer, static_cast<int>(app->_text_layers.size()) - 1);
        app->canvas->setFocus();
        QApplication::processEvents();
    }
};

TEST_F(KeyboardTest, UndoAndRedoKeysStepThroughTheHistory) {
    const int img = add_photo(60, 40);
    app->_push_undo();
    place(0, img);
    app->canvas->setFocus();
    struct Case {
        const char* name;
        QKeySequence redo;
    };
    for (const Case& c : {Case{"Ctrl+Shift+Z", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
                          Case{"Ctrl+Y", QKeySequence(Qt::CTRL | Qt::Key_Y)}}) {
        QTest::keyClick(app->canvas, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_FALSE(app->cell_assignments[0].has_value()) << c.name;
        EXPECT_EQ(app->_redo_stack.size(), 1u) << c.name;
        QTest::keySequence(app->canvas, c.redo);
        EXPECT_EQ(app->cell_assignments[0], img) << c.name;
        EXPECT_EQ(app->_undo_stack.size(), 1u) << c.name;
    }
}

TEST_F(KeyboardTest, DeleteAndBackspaceRemoveTheSelectedTextBoxThenZone) {
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        select_text_on_page("gone");
        const size_t layers = app->_text_layers.size();
        const size_t steps = app->_undo_stack.size();
        QTest::keyClick(app->canvas, key);
        EXPECT_EQ(app->_text_layers.size(), layers - 1) << key;
        EXPECT_FALSE(app->_sel_layer.has_value()) << key;
        EXPECT_FALSE(app->text_entry->isEnabled()) << key;
        EXPECT_EQ(app->_undo_stack.size(), steps + 1) << key;
    }
    // A zone goes the same way, and undo brings it back.
    app->_custom_cells.push_back(PhotoZone{});
    app->_sel_custom_cell = 0;
    app->_draw_canvas();
    QTest::keyClick(app->canvas, Qt::Key_Delete);
    EXPECT_TRUE(app->_custom_cells.empty());
    QTest::keyClick(app->canvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(app->_custom_cells.size(), 1u);
    // With nothing selected, Delete records nothing.
    app->_sel_custom_cell.reset();
    const size_t steps = app->_undo_stack.size();
    QTest::keyClick(app->canvas, Qt::Key_Delete);
    EXPECT_EQ(app->_custom_cells.size(), 1u);
    EXPECT_EQ(app->_undo_stack.size(), steps);
}

TEST_F(KeyboardTest, EscapeEndsZoneDrawingAndClearsTheSelection) {
    QTest::mouseClick(app->_photo_zone_btn, Qt::LeftButton);
    ASSERT_TRUE(app->_photo_zone_mode);
    // Half way through a rubber band.
    press(at(0.2, 0.2));
    drag_to(at(0.5, 0.5));
    app->canvas->setFocus();
    QTest::keyClick(app->canvas, Qt::Key_Escape);
    EXPECT_FALSE(app->_photo_zone_mode);
    EXPECT_EQ(app->_photo_zone_btn->text(), "Add Photo Zone");
    release(at(0.5, 0.5));
    EXPECT_TRUE(app->_custom_cells.empty());
    EXPECT_TRUE(tagged("rubber_band").empty());

    select_text_on_page("kept");
    QTest::keyClick(app->canvas, Qt::Key_Escape);
    EXPECT_FALSE(app->_sel_layer.has_value());
    EXPECT_EQ(app->_text_layers.size(), 1u);
}

TEST_F(KeyboardTest, ArrowsNudgeTheSelectedBoxAsOneUndoStepPerRun) {
    select_text_on_page("move me");
    const auto [w, h] = app->_get_preview_dims();
    const auto start = app->_text_layers[0].pos_frac;
    const size_t steps = app->_undo_stack.size();
    for (int i = 0; i < 3; ++i) QTest::keyClick(app->canvas, Qt::Key_Right);
    QTest::keyClick(app->canvas, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_NEAR(app->_text_layers[0].pos_frac[0], start[0] + 3.0 / w, 1e-9);
    EXPECT_NEAR(app->_text_layers[0].pos_frac[1], start[1] + 10.0 / h, 1e-9);
    // The clock stood still: the keys were one gesture per direction of work.
    EXPECT_EQ(app->_undo_stack.size(), steps + 1);
    // At the edge the box stops and no step is recorded.
    app->_text_layers[0].pos_frac = {1.0, 0.5};
    now += 10;
    const size_t at_edge = app->_undo_stack.size();
    QTest::keyClick(app->canvas, Qt::Key_Right);
    EXPECT_EQ(app->_text_layers[0].pos_frac[0], 1.0);
    EXPECT_EQ(app->_undo_stack.size(), at_edge);
}

TEST_F(KeyboardTest, ButtonsAndListsTakeTabFocusAndReturnPressesAButton) {
    // Tab from the first control reaches every ribbon control on the way round.
    QList<QWidget*> chain;
    QWidget* w = app->_select_images_btn;
    for (int i = 0; i < 200 && w; ++i) {
        chain << w;
        w = w->nextInFocusChain();
        if (w == app->_select_images_btn) break;
    }
    for (QWidget* want : std::initializer_list<QWidget*>{
             app->_mode_poster_btn, app->_size_cb, app->layout_cb, app->_divider_btn, app->_divider_width_scale,
             app->_add_text_btn, app->_undo_btn, app->_redo_btn, app->canvas, app->_generate_btn,
             app->_count_btns[1], app->_save_project_btn})
        EXPECT_TRUE(chain.contains(want) && want->focusPolicy() & Qt::TabFocus) << want->accessibleName().toStdString();
    // Return presses the focused button, as Space does.
    app->_add_text_btn->setFocus();
    QTest::keyClick(app->_add_text_btn, Qt::Key_Return);
    EXPECT_EQ(app->_text_layers.size(), 1u);
    app->_count_btns[1]->setFocus();
    QTest::keyClick(app->_count_btns[1], Qt::Key_Space);
    EXPECT_EQ(app->image_count, 2);
}

TEST_F(KeyboardTest, EveryControlIsNamedForWhatItDoes) {
    add_photo(60, 40);
    app->_refresh_tray();
    app->_remember_recent_color("#123456");
    const struct {
        QWidget* widget;
        const char* name;
    } cases[] = {
        {app->canvas, "Page"},
        {app->text_entry, "Text of the selected text box"},
        {app->_size_sb, "Text size"},
        {app->_divider_width_scale, "Divider width"},
        {app->_divider_btn, "Divider and background colour"},
        {app->_color_btn, "Text colour"},
        {app->_undo_btn, "Undo"},
        {app->_redo_btn, "Redo"},
        {app->_size_cb, "Paper size"},
        {app->layout_cb, "Layout"},
        {app->_count_btns[0], "1 photo on the page"},
        {app->tray_frame->findChild<QWidget*>("thumb"), "Photo 1: p0.png"},
        {app->tray_frame->findChild<QPushButton*>("remove"), "Remove photo 1: p0.png"},
        {app->_divider_recent_frame->findChild<QPushButton*>(), "Apply recent colour #123456"},
        {app->_cal_slot_frames[0], "Calendar page Cover"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.widget, nullptr) << c.name;
        EXPECT_EQ(c.widget->accessibleName(), QString::fromUtf8(c.name));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_NE(a, nullptr) << c.name;
        // A list reports its value as its name on some desktops; its label names it there.
        if (qobject_cast<QComboBox*>(c.widget)) {
            QStringList labels;
            for (const auto& rel : a->relations(QAccessible::Label)) labels << rel.first->text(QAccessible::Name);
            EXPECT_FALSE(labels.isEmpty()) << c.name;
            continue;
        }
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(c.name));
    }
}

// An assistive tool's Toggle or Press acts on the page as a click does.
TEST_F(KeyboardTest, AssistiveActionsChangeThePageNotOnlyTheControl) {
    QAccessibleActionInterface* count =
        QAccessible::queryAccessibleInterface(app->_count_btns[2])->actionInterface();
    ASSERT_NE(count, nullptr);
    count->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(app->_count_btns[2]->isChecked());
    EXPECT_EQ(app->image_count, 3);
    EXPECT_EQ(app->_undo_stack.size(), 1u);

    app->_switch_mode("calendar");
    QAccessibleActionInterface* slot = QAccessible::queryAccessibleInterface(app->_cal_slot_frames[4])->actionInterface();
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->actionNames().contains(QAccessibleActionInterface::pressAction()));
    slot->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(app->_cal_active, 4);
    // And from the keyboard.
    app->_cal_slot_frames[6]->setFocus();
    QTest::keyClick(app->_cal_slot_frames[6], Qt::Key_Return);
    EXPECT_EQ(app->_cal_active, 6);
}

}  // namespace tessory::test
