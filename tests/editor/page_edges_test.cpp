#include <QImage>

#include "editor/editor_fixture.h"

namespace tessory::test {

class PageEdgesTest : public EditorFixture {};

// The white lines along the photos' inner edges stop at the photo: no white dot where
// the dividers cross, and none on the shadow where a divider meets the page's edge.
TEST_F(PageEdgesTest, CellEdgeLinesStayInsideThePhotos) {
    start_editor();
    set_layout("Portrait A4", 4, "2 \u00d7 2");
    app->_divider_color = "#000000";
    for (int i = 0; i < 4; ++i) place(i, add_photo(60, 80, "#3366aa"));
    const QImage img = app->canvas->render_to_image();
    const auto [w, h] = app->_get_preview_dims();
    int pw, ph;
    app->_page_size(pw, ph);
    const CellRect c = app->_current_cells()[0];  // top-left
    const double sx = double(w) / pw, sy = double(h) / ph;
    const int x1 = POSTER_OFF + int((c.x() + c.w()) * sx);
    const int y1 = POSTER_OFF + int((c.y() + c.h()) * sy);
    const int page_right = POSTER_OFF + w, page_bottom = POSTER_OFF + h;
    const CellRect low = app->_current_cells()[2];  // bottom-left
    const int low_y0 = POSTER_OFF + int(low.y() * sy);
    const int low_x1 = POSTER_OFF + int((low.x() + low.w()) * sx);

    struct Probe {
        const char* where;
        QPoint p;
        QColor expected;
    };
    const Probe probes[] = {
        {"where the dividers cross", {x1, y1}, QColor("#000000")},
        {"right of the page, in the horizontal divider", {page_right, y1}, QColor("#222222")},
        {"below the page, in the vertical divider", {x1, page_bottom}, QColor("#222222")},
        // The line along the top of a lower photo is still drawn, up to its last pixel.
        {"last pixel of the lower-left photo's top line", {low_x1 - 1, low_y0},
         QColor("#ffffff")},
    };
    for (const Probe& pr : probes)
        EXPECT_EQ(img.pixelColor(pr.p).name().toStdString(), pr.expected.name().toStdString())
            << pr.where << " at " << pr.p.x() << "," << pr.p.y();
}

}  // namespace tessory::test
