// The wheel over the ribbon's Size, Layout and Font lists: a pointer passing over them on
// its way elsewhere once changed the paper, or the layout, and reset the layout with it.
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QWheelEvent>

#include "support/app_fixture.h"

namespace tessory::test {

class ListWheelTest : public AppFixture {
protected:
    static void turn(QWidget* w, int delta) {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    }
};

TEST_F(ListWheelTest, TheWheelChangesALayoutListOnlyWhileItHasTheFocus) {
    start_app();
    QComboBox* size = app->_size_cb;
    QComboBox* layout = app->layout_cb;
    ASSERT_NE(size, nullptr);
    ASSERT_NE(layout, nullptr);
    app->count_var.assign(2);
    app->_on_count_changed();
    ASSERT_EQ(layout->count(), 2);
    ASSERT_EQ(app->current_layout_idx, 0);
    const std::string paper = app->size_var.get();

    // The font list too, while a text box is selected and the list is enabled.
    app->_add_text_layer();
    const auto before = app->_snapshot_composition();
    const size_t steps = app->_undo_stack.size();
    QComboBox* font = app->_font_cb;
    ASSERT_TRUE(font->isEnabled());
    const QString face = font->currentText();
    for (QComboBox* list : {size, layout, font})
        for (int delta : {-120, -360, 120}) turn(list, delta);
    EXPECT_EQ(font->currentText(), face);
    EXPECT_EQ(size->currentText().toStdString(), paper);
    EXPECT_EQ(app->size_var.get(), paper);
    EXPECT_EQ(layout->currentIndex(), 0);
    EXPECT_EQ(app->current_layout_idx, 0);
    EXPECT_EQ(app->_snapshot_composition(), before);
    EXPECT_EQ(app->_undo_stack.size(), steps);

    // With the focus the wheel steps through the list as a list does.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    layout->setFocus();
    ASSERT_TRUE(layout->hasFocus());
    turn(layout, -120);
    EXPECT_EQ(layout->currentIndex(), 1);
    EXPECT_EQ(app->current_layout_idx, 1);
}

}  // namespace tessory::test
