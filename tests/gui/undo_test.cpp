// Undo and redo through the ribbon's buttons and the controls that record steps.
#include <QComboBox>
#include <QPushButton>
#include <QSlider>

#include "support/app_fixture.h"

namespace tessory::test {

namespace {

void choose_item(QComboBox* cb, const QString& text) {
    const int i = cb->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    cb->setCurrentIndex(i);
    emit cb->activated(i);
}

}  // namespace

class UndoTest : public AppFixture {};

TEST_F(UndoTest, HistoryKeepsTheLastFiftySteps) {
    start_app();
    // 51 count changes: 2, 3, 2, 3, …
    for (int i = 0; i < 51; ++i) app->_count_btns[i % 2 ? 2 : 1]->click();
    EXPECT_EQ(app->_undo_stack.size(), 50u);
    EXPECT_TRUE(app->_undo_btn->isEnabled());
    for (int i = 0; i < 50; ++i) app->_undo_btn->click();
    // Back to the state after the first edit: the first one can no longer be undone.
    EXPECT_EQ(app->image_count, 2);
    EXPECT_TRUE(app->_count_btns[1]->isChecked());
    EXPECT_FALSE(app->_undo_btn->isEnabled());
    EXPECT_TRUE(app->_redo_btn->isEnabled());
    app->_undo_btn->click();  // nothing left: nothing happens
    EXPECT_EQ(app->image_count, 2);
}

TEST_F(UndoTest, CoalescedStepsFollowTheGestureAndTheClock) {
    start_app();
    for (int i = 0; i < 12; ++i) {
        now += 0.7;  // the burst outlasts 0.8 s in total, never between two calls
        app->_push_undo_coalesced({"zoom", 0});
    }
    EXPECT_EQ(app->_undo_stack.size(), 1u);

    now += 1.0;
    app->_push_undo_coalesced({"zoom", 0});
    now += 1.0;
    app->_push_undo_coalesced({"zoom", 0});
    EXPECT_EQ(app->_undo_stack.size(), 3u);

    // Alternating cells: a step for every change of cell (the first call continues cell 0).
    for (int i = 0; i < 4; ++i) {
        now += 0.1;
        app->_push_undo_coalesced({"zoom", i % 2});
    }
    EXPECT_EQ(app->_undo_stack.size(), 6u);

    // An ordinary step in between does not end the burst.
    now += 0.1;
    app->_count_btns[1]->click();
    now += 0.1;
    app->_push_undo_coalesced({"zoom", 1});
    EXPECT_EQ(app->_undo_stack.size(), 7u);
}

TEST_F(UndoTest, SizeChangesUndoToTheSizeShownBefore) {
    start_app();
    app->_count_btns[2]->click();
    choose_item(app->layout_cb, "3 rows");
    choose_item(app->_size_cb, "Square");
    EXPECT_EQ(app->layout_cb->currentText(), "Large top, 2 bottom");
    app->_undo_btn->click();
    EXPECT_EQ(app->size_var.get(), "Portrait A4");
    EXPECT_EQ(app->_size_cb->currentText(), "Portrait A4");
    EXPECT_EQ(app->layout_cb->currentText(), "3 rows");
    EXPECT_EQ(app->current_layout_idx, 1);
    EXPECT_EQ(app->_last_known_size, "Portrait A4");

    // Change, undo, change again, undo: back to the size shown just before the second change.
    choose_item(app->_size_cb, "Landscape A3");
    app->_undo_btn->click();
    EXPECT_EQ(app->size_var.get(), "Portrait A4");
    EXPECT_EQ(app->layout_cb->currentText(), "3 rows");

    // Redo brings the undone change back.
    app->_redo_btn->click();
    EXPECT_EQ(app->size_var.get(), "Landscape A3");
    EXPECT_EQ(app->_last_known_size, "Landscape A3");
}

TEST_F(UndoTest, NewEditClearsRedo) {
    start_app();
    app->_count_btns[1]->click();
    app->_undo_btn->click();
    EXPECT_TRUE(app->_redo_btn->isEnabled());
    app->_count_btns[2]->click();
    EXPECT_TRUE(app->_redo_stack.empty());
    EXPECT_FALSE(app->_redo_btn->isEnabled());
}

TEST_F(UndoTest, LoweringTheCountIsUndoneWithThePlacements) {
    start_app();
    QStringList files;
    for (int i = 0; i < 4; ++i) files << make_photo(QString("u%1.png").arg(i), 40, 30);
    load_photos(files);
    ASSERT_EQ(app->image_count, 4);
    app->cell_assignments = {0, 1, 2, 3};
    app->cell_states[2] = CellState{2.5, 3, -3, "fill"};
    app->cell_states[3] = CellState{1.0, 0, 0, "fit"};

    app->_count_btns[1]->click();
    EXPECT_EQ(app->cell_assignments, (std::vector<ImageRef>{0, 1}));
    app->_undo_btn->click();
    EXPECT_EQ(app->image_count, 4);
    EXPECT_TRUE(app->_count_btns[3]->isChecked());
    EXPECT_EQ(app->cell_assignments, (std::vector<ImageRef>{0, 1, 2, 3}));
    EXPECT_EQ(app->cell_states[2], (CellState{2.5, 3, -3, "fill"}));
    EXPECT_EQ(app->cell_states[3].mode, "fit");
}

TEST_F(UndoTest, UndoReplacesTextsAndZonesAndClearsBothSelections) {
    start_app();
    const std::vector<TextLayer> texts = {_init_text_layer("Keep")};
    const std::vector<PhotoZone> zones = {PhotoZone{}};
    app->_text_layers = texts;
    app->_custom_cells = zones;
    app->_push_undo();
    app->_text_layers.push_back(_init_text_layer("New"));
    app->_custom_cells[0].rect_frac = {0.2, 0.2, 0.3, 0.3};
    const auto edited_texts = app->_text_layers;
    const auto edited_zones = app->_custom_cells;
    app->_sel_layer = 1;
    app->_sel_custom_cell = 0;
    app->_preview_cache[PreviewKey{0, 10, 10, false}] = QImage(10, 10, QImage::Format_RGB32);

    app->_undo_btn->click();
    EXPECT_EQ(app->_text_layers, texts);
    EXPECT_EQ(app->_custom_cells, zones);
    // Both selected indices named entries of the replaced lists.
    EXPECT_FALSE(app->_sel_layer);
    EXPECT_FALSE(app->_sel_custom_cell);
    EXPECT_TRUE(app->_preview_cache.empty());

    app->_redo_btn->click();
    EXPECT_EQ(app->_text_layers, edited_texts);
    EXPECT_EQ(app->_custom_cells, edited_zones);
    EXPECT_FALSE(app->_sel_layer);
}

TEST_F(UndoTest, DividerColourAndWidthComeBackWithTheirControls) {
    start_app();
    prompter.color_answers.push_back(QString("#336699"));
    app->_divider_btn->click();
    app->_push_undo();  // as a press on the width slider does
    app->_divider_width_scale->setValue(0);
    EXPECT_FALSE(app->_divider_btn->isEnabled());
    app->_undo_btn->click();
    EXPECT_EQ(app->_divider_width_px, 30);
    EXPECT_EQ(app->_divider_width_scale->value(), 30);
    EXPECT_TRUE(app->_divider_btn->isEnabled());
    app->_undo_btn->click();
    EXPECT_EQ(app->_divider_color, "#ffffff");
    EXPECT_TRUE(app->_divider_btn->styleSheet().contains("#ffffff"));
}

}  // namespace tessory::test
