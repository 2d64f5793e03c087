// Keyboard and pointer input delivered as the window system delivers it: key clicks
// into the focused widget, wheel turns over ribbon controls, double clicks and
// gestures mixed with the wheel on the page preview.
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

// Window-wide keys go nowhere: the program has no keyboard shortcuts, so none of them
// edits the page, wherever the focus is.
TEST_F(RealEventsTest, ShortcutKeysEditNothingWhereverTheFocusIs) {
    const int img = add_photo(60, 40);
    place(0, img);
    add_text_and_focus();
    QTest::keyClicks(app->text_entry, "Title");
    const size_t steps = app->_undo_stack.size();
    const auto assignments = app->cell_assignments;
    const auto layers = app->_text_layers;
    struct Key {
        int key;
        Qt::KeyboardModifiers mods;
    };
    const Key keys[] = {{Qt::Key_Z, Qt::ControlModifier}, {Qt::Key_Y, Qt::ControlModifier},
                        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
                        {Qt::Key_S, Qt::ControlModifier}, {Qt::Key_O, Qt::ControlModifier},
                        {Qt::Key_Delete, Qt::NoModifier}, {Qt::Key_Escape, Qt::NoModifier}};
    QWidget* targets[] = {app->canvas, app->_size_sb, window};
    for (QWidget* target : targets) {
        for (const Key& k : keys) QTest::keyClick(target, static_cast<Qt::Key>(k.key), k.mods);
        EXPECT_EQ(app->_undo_stack.size(), steps);
        EXPECT_EQ(app->cell_assignments, assignments);
        EXPECT_EQ(app->_text_layers, layers);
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

}  // namespace tessory::test
