// The live page's two cell lists as the grid changes under them.
#include <QPushButton>

#include "support/app_fixture.h"

namespace tessory::test {

class CompositionTest : public AppFixture {};

TEST_F(CompositionTest, CellsKeepTheirPhotoAndFramingByPosition) {
    start_app();
    QStringList files;
    for (int i = 0; i < 4; ++i) files << make_photo(QString("c%1.png").arg(i), 40, 30);
    load_photos(files);
    ASSERT_EQ(app->image_count, 4);
    const std::vector<CellState> framed = {{2.0, 5, 0, "fill"}, {1.0, 0, 0, "fit"}, {3.0, 1, 1, "fill"},
                                           {1.5, 0, 2, "fill"}};
    app->cell_assignments = {0, 1, 2, 3};
    app->cell_states = framed;

    app->_count_btns[1]->click();  // 4 -> 2: cells 0 and 1 stay as they were
    EXPECT_EQ(app->cell_assignments, (std::vector<ImageRef>{0, 1}));
    EXPECT_EQ(app->cell_states, (std::vector<CellState>{framed[0], framed[1]}));
    EXPECT_EQ(app->images.size(), 4u);

    app->_count_btns[3]->click();  // back to 4: the new cells are empty and unframed
    EXPECT_EQ(app->cell_assignments, (std::vector<ImageRef>{0, 1, std::nullopt, std::nullopt}));
    EXPECT_EQ(app->cell_states, (std::vector<CellState>{framed[0], framed[1], CellState{}, CellState{}}));

    // A reset empties every cell even when the number of cells does not change.
    app->_refresh_cell_assignments(true);
    EXPECT_EQ(app->cell_assignments, std::vector<ImageRef>(4));
    EXPECT_EQ(app->cell_states, std::vector<CellState>(4));
}

}  // namespace tessory::test
