/*
 * Checks what the canvas draws for a given state: page placement, print warnings, badges,
 * dividers, text and cached photo renders. Tests set fields on app, trigger a redraw directly or
 * through place, and compare the tagged canvas items with positions worked out from the preview
 * size. Others call the render, preview and pan-bound functions themselves and look at pixels,
 * cache keys or numbers. On an A4 page of 2480 x 3508 pixels, the default 1000 x 800 area gives a
 * 525 x 744 preview, whose top-left corner sits at (3, 3) on the canvas.
 */
#include <QFile>
#include <QFontMetrics>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <clocale>
#include <cmath>
#include <cstring>
#include <set>

#include "editor/editor_fixture.h"
#include "support/comma_locale.h"

namespace tessory::test {

class PreviewTest : public EditorFixture {
protected:
    // The canvas box of the first drawn cell photo.
    QRect first_photo_box() const {
        // Null when no cell photo was drawn. Callers add left and width themselves, because
        // QRect::right() is one pixel short of that sum.
        const auto pics = tagged("cell_image");
        if (pics.empty()) return {};
        return {pics[0]->points[0].toPoint(), pics[0]->image.size()};
    }
};

TEST_F(PreviewTest, PagePlacementInTheCanvasArea) {
    struct Case {
        QSize area;
        int w, h;
        QRect canvas;
    };
    // The page height is the area height less 56: 800 - 56 = 744, and 744 x 2480 / 3508 = 525.98
    // is cut to 525. The canvas is 11 px larger each way, 536 x 755, and centred: (1000 - 536) / 2
    // = 232. With the 420 minimum, 364 gives 257 wide and an offset of (420 - 268) / 2 = 76.
    const Case cases[] = {
        {{1000, 800}, 525, 744, {232, 22, 536, 755}},
        // Smaller than the minimum: laid out as 420 x 420, partly outside the area.
        {{300, 300}, 257, 364, {76, 22, 268, 375}},
    };
    start_editor();
    for (const Case& c : cases) {
        set_area(c.area);
        EXPECT_EQ(app->_get_preview_dims(), std::make_pair(c.w, c.h));
        EXPECT_EQ(app->canvas->geometry(), c.canvas);
        const auto shadow = tagged("shadow");
        const auto page = tagged("page");
        ASSERT_EQ(shadow.size(), 1u);
        ASSERT_EQ(page.size(), 1u);
        // The shadow has the page's size but starts at 8 instead of 3, so it shows 5 px to the
        // right and below, and ends 3 px before the canvas does.
        EXPECT_EQ(shadow[0]->points[0], QPointF(8, 8));
        EXPECT_EQ(shadow[0]->points[1], QPointF(8 + c.w, 8 + c.h));
        EXPECT_EQ(page[0]->points[1], QPointF(3 + c.w, 3 + c.h));
        EXPECT_EQ(page[0]->fill, "#ffffff");
        EXPECT_EQ(page[0]->outline, "#bbbbbb");
    }
}

TEST_F(PreviewTest, PrintResolutionWarnings) {
    struct Case {
        int eff_dpi;
        QString text;  // empty: no warning
        QString color;
        bool bold;
    };
    // The cases sit on both sides of each limit: 300 is enough, 200 and 150 still belong to the
    // milder class, and one less falls into the next.
    const Case cases[] = {
        {300, "", "", false},
        {299, QString::fromUtf8("\u26a0 ~299 DPI \u2014 below 300"), "#aaaaaa", false},
        {200, QString::fromUtf8("\u26a0 ~200 DPI \u2014 below 300"), "#aaaaaa", false},
        {199, QString::fromUtf8("\u26a0 ~199 DPI \u2014 may be soft"), "#ffaa00", false},
        {150, QString::fromUtf8("\u26a0 ~150 DPI \u2014 may be soft"), "#ffaa00", false},
        {149, QString::fromUtf8("\u26a0 ~149 DPI \u2014 too pixelated"), "#ff4444", true},
    };
    start_editor();
    set_layout("Portrait A4", 1, "Full page");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eff_dpi);
        // The smallest height whose coverage of the 3508-pixel cell gives this figure.
        const int orig_h = static_cast<int>(std::ceil(c.eff_dpi * 3508 / 300.0));
        // The new photo gets index 0 again in each round, so the caches that go by image index are
        // emptied with the list.
        app->images.clear();
        app->_preview_pil.clear();
        app->_preview_cache.clear();
        // The file is tiny; the estimate goes by the original size passed here. The huge width
        // leaves the height as the limiting side. For 299, 299 x 3508 / 300 = 3496.3 is rounded up
        // to 3497, which gives 299.06 and is shown as 299.
        const int img = add_photo(40, 60, "#3366aa", 100000, orig_h);
        place(0, img);
        const auto warn = tagged("warning");
        const auto shadow = tagged("warning_shadow");
        if (c.text.isEmpty()) {
            EXPECT_TRUE(warn.empty());
            continue;
        }
        ASSERT_EQ(warn.size(), 1u);
        ASSERT_EQ(shadow.size(), 1u);
        EXPECT_EQ(warn[0]->text, c.text);
        EXPECT_EQ(warn[0]->text_color, c.color);
        EXPECT_EQ(warn[0]->font.bold(), c.bold);
        EXPECT_EQ(warn[0]->font.pointSize(), 7);
        EXPECT_EQ(warn[0]->anchor, "s");
        // Bottom centre 5 px above the cell's bottom; the black copy 1 px right and down.
        const QRect b = first_photo_box();
        // The centre is an integer division. For a photo filling the page, (3 + 3 + 525) / 2 = 265
        // and 3 + 744 - 5 = 742.
        EXPECT_EQ(warn[0]->points[0], QPointF((b.left() + b.left() + b.width()) / 2, b.top() + b.height() - 5));
        EXPECT_EQ(shadow[0]->points[0], warn[0]->points[0] + QPointF(1, 1));
        EXPECT_EQ(shadow[0]->text_color, "#000000");
    }
}

TEST_F(PreviewTest, WarningOfASmallPhotoInAGridCellFollowsTheZoom) {
    start_editor();
    set_layout("Portrait A4", 4, "2 \u00d7 2");
    // A cell is (3508 - 30) / 2 = 1739 px high and the photo's height is the limiting side, so 300
    // x 990 / 1739 = 170.8 is shown as 170. One wheel step divides it by 1.15 to 148.5, shown as
    // 148, which crosses the limit of 150.
    place(0, add_photo(70, 99, "#3366aa", 700, 990));
    ASSERT_EQ(tagged("warning").size(), 1u);
    EXPECT_EQ(tagged("warning")[0]->text, QString::fromUtf8("\u26a0 ~170 DPI \u2014 may be soft"));
    EXPECT_EQ(tagged("warning")[0]->text_color, "#ffaa00");
    wheel(cell_centre(0), 120);
    ASSERT_EQ(tagged("warning").size(), 1u);
    EXPECT_EQ(tagged("warning")[0]->text, QString::fromUtf8("\u26a0 ~148 DPI \u2014 too pixelated"));
    EXPECT_EQ(tagged("warning")[0]->text_color, "#ff4444");
}

TEST_F(PreviewTest, ZoomBadge) {
    struct Case {
        double zoom;
        std::string mode;
        QString badge;  // empty: none
    };
    // 1.15 has no exact binary form and lies just below the half, so it shows as 1.1. A zoom of
    // 1.01 is too close to 1 for a badge, and fit mode has none at any zoom.
    const Case cases[] = {{1.01, "fill", ""}, {1.15, "fill", QString::fromUtf8("1.1\u00d7")},
                          {2.0, "fill", QString::fromUtf8("2.0\u00d7")}, {2.0, "fit", ""},
                          // An exact half (a stored zoom) rounds to even.
                          {1.25, "fill", QString::fromUtf8("1.2\u00d7")}};
    start_editor();
    const int img = add_photo(60, 80, "#3366aa", 6000, 8000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        place(0, img, CellState{c.zoom, 0.0, 0.0, c.mode});
        const auto badge = tagged("zoom_badge");
        if (c.badge.isEmpty()) {
            EXPECT_TRUE(badge.empty());
            continue;
        }
        ASSERT_EQ(badge.size(), 1u);
        EXPECT_EQ(badge[0]->text, c.badge);
        EXPECT_EQ(badge[0]->anchor, "ne");
        const QRect b = first_photo_box();
        // The badge's top is 23 px below the photo's top, which leaves it clear of the remove
        // button: on a photo at y = 3 the button ends at 23 and the badge begins at 26.
        EXPECT_EQ(badge[0]->points[0], QPointF(b.left() + b.width() - 4, b.top() + 23));
    }
}

TEST_F(PreviewTest, ZoomBadgeKeepsItsDecimalPointUnderAUserLocale) {
    start_editor();
    const int img = add_photo(60, 80, "#3366aa", 6000, 8000);
    // Must be in force before place, whose redraw formats the number; formatting that follows the
    // C locale would give a comma here.
    const CommaDecimalLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma could be built with localedef";
    place(0, img, CellState{1.15, 0.0, 0.0, "fill"});
    ASSERT_EQ(tagged("zoom_badge").size(), 1u);
    EXPECT_EQ(tagged("zoom_badge")[0]->text, QString::fromUtf8("1.1\u00d7"));
}

TEST_F(PreviewTest, HoverControlsOnlyOnTheHoveredFilledCell) {
    start_editor();
    set_layout("Portrait A4", 2, "Top / Bottom");
    // This is the one photo in the list, at index 0, so index 5 below points past the end.
    place(0, add_photo(60, 40));
    // A reference past the image list is an empty cell.
    place(1, 5);
    EXPECT_EQ(tagged("cell_image").size(), 1u);
    EXPECT_EQ(tagged("empty_cell").size(), 1u);
    EXPECT_EQ(tagged("empty_cell")[0]->dash, (QVector<qreal>{5, 4}));

    hover(cell_centre(1));
    EXPECT_TRUE(tagged("badge").empty());
    EXPECT_TRUE(app->_cell_remove_bboxes.empty());

    hover(cell_centre(0));
    EXPECT_EQ(app->_hover_cell_idx, 0);
    ASSERT_EQ(tagged("badge_text").size(), 1u);
    EXPECT_EQ(tagged("badge_text")[0]->text, "Fill");
    ASSERT_EQ(app->_cell_fitfill_bboxes.count(0), 1u);
    ASSERT_EQ(app->_cell_remove_bboxes.count(0), 1u);
    const QRect b = first_photo_box();
    const int x1 = b.left() + b.width();
    // Both boxes start 4 px inside the photo, which begins at (3, 3). The mode badge is 30 x 16,
    // and the remove button is 16 x 16, measured from the right edge.
    EXPECT_EQ(app->_cell_fitfill_bboxes[0], (Box{7, 7, 37, 23}));
    EXPECT_EQ(app->_cell_remove_bboxes[0], (Box{x1 - 20, 7, x1 - 4, 23}));

    // Moving within the same cell does not repaint.
    app->canvas->items.clear();
    // The list was emptied by hand, so a repaint would fill it again and be noticed.
    hover(cell_centre(0) + QPoint(5, 5));
    EXPECT_TRUE(app->canvas->items.empty());

    app->canvas->items.push_back({});
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(app->canvas, &leave);
    EXPECT_FALSE(app->_hover_cell_idx);
    EXPECT_TRUE(tagged("badge").empty());
}

TEST_F(PreviewTest, CellRendersHaveExactlyTheCellSizeAndOnlyDefaultFramingIsCached) {
    start_editor();
    const int img = add_photo(400, 300, "#ff0000");
    const QImage fill = app->_render_cell_preview(img, 123, 77, std::nullopt, CellState{});
    const QImage fit = app->_render_cell_preview(img, 120, 170, std::nullopt, CellState{1.0, 0, 0, "fit"});
    // Same size and mode as the first render but another framing, so it would collide with that
    // one in the cache.
    const QImage zoomed = app->_render_cell_preview(img, 123, 77, std::nullopt, CellState{2.0, 10, 0, "fill"});
    EXPECT_EQ(fill.size(), QSize(123, 77));
    EXPECT_EQ(zoomed.size(), QSize(123, 77));
    ASSERT_EQ(fit.size(), QSize(120, 170));
    // 400 x 300 scaled to 120 x 90, centred 40 px down on dark grey.
    EXPECT_EQ(QColor(fit.pixel(60, 20)), QColor("#2a2a2a"));
    // The photo covers rows 40 to 129, so row 39 is the last grey one above it and 131 lies just
    // past its lower end.
    EXPECT_EQ(QColor(fit.pixel(60, 39)), QColor("#2a2a2a"));
    EXPECT_EQ(QColor(fit.pixel(60, 85)), QColor("#ff0000"));
    EXPECT_EQ(QColor(fit.pixel(60, 131)), QColor("#2a2a2a"));

    // A key holds image, width, height and mode, but no zoom or pan. A zoomed render stored under
    // it would later be handed out for the default framing.
    std::set<PreviewKey> keys;
    for (const auto& [k, v] : app->_preview_cache) keys.insert(k);
    EXPECT_EQ(keys, (std::set<PreviewKey>{{img, 123, 77, false}, {img, 120, 170, true}}));

    // A second photo's renders survive the eviction of the first's.
    const int other = add_photo(50, 50);
    app->_render_cell_preview(other, 10, 10, std::nullopt, CellState{});
    app->_evict_image_cache(img);
    ASSERT_EQ(app->_preview_cache.size(), 1u);
    EXPECT_EQ(app->_preview_cache.begin()->first.image, other);

    // Missing files give no image, and nothing is remembered.
    ImageEntry gone;
    gone.path = (photos_dir() + "/missing.png").toStdString();
    app->images.push_back(gone);
    // The missing file is the third entry after two photos, hence index 2.
    EXPECT_TRUE(app->_render_cell_preview(2, 10, 10).isNull());
    EXPECT_EQ(app->_preview_pil.count(2), 0u);
}

TEST_F(PreviewTest, PreviewImagesAreCappedAt1200Pixels) {
    start_editor();
    const int big = add_photo(2400, 1000);
    const int small = add_photo(300, 200);
    // The longer side sets the scale: 2400 becomes 1200, and 1000 is halved with it. The 300 px
    // photo is below the cap and is not enlarged, and an index past the list gives null.
    const RgbImage* p = app->_get_preview_pil(big);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, 1200);
    EXPECT_EQ(p->height, 500);
    p = app->_get_preview_pil(small);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, 300);
    EXPECT_EQ(app->_get_preview_pil(7), nullptr);
}

TEST_F(PreviewTest, PanBoundsOfALandscapePhotoInAPortraitCell) {
    start_editor();
    place(0, add_photo(1200, 800));
    auto [mx, my] = app->_get_pan_bounds(0);
    // The cell takes the full 800 px height and a crop 800 x 2480 / 3508 = 565.6 px wide, so the
    // pan may go (1200 - 565.6) / 2 = 317.2 px either way. The height is used up, which leaves no
    // vertical play.
    EXPECT_NEAR(mx, (1200 - 800 * 2480.0 / 3508) / 2, 1e-9);
    EXPECT_EQ(my, 0.0);
    app->cell_states[0] = CellState{2.0, 1000.0, -1000.0, "fill"};
    std::tie(mx, my) = app->_get_pan_bounds(0);
    // Zoom 2 halves the crop to 282.8 x 400, so the bounds grow to 458.6 and 200. The clamp keeps
    // each sign: 1000 becomes 458.6 and -1000 becomes -200.
    EXPECT_NEAR(my, (800 - 800 / 2.0) / 2, 1e-9);
    app->_clamp_pan(0);
    EXPECT_DOUBLE_EQ(app->cell_states[0].pan_x, mx);
    EXPECT_DOUBLE_EQ(app->cell_states[0].pan_y, -my);
    // Empty cells and cells beyond the layout cannot move.
    EXPECT_EQ(app->_get_pan_bounds(3), std::make_pair(0.0, 0.0));
}

TEST_F(PreviewTest, DividerGapsAndWhiteEdgesBetweenCells) {
    start_editor();
    set_layout("Portrait A4", 2, "Left / Right");
    place(0, add_photo(60, 80));
    // Only the inner edge of a cell gets a white line.
    ASSERT_EQ(tagged("cell_edge").size(), 1u);
    ASSERT_EQ(tagged("divider").size(), 1u);
    const auto [w, h] = app->_get_preview_dims();
    const double sx = static_cast<double>(w) / 2480;
    const CellRect c0 = app->_current_cells()[0];
    // The 30 px divider scales to 30 x 525 / 2480 = 6.35 and is cut to 6; the lower bound of 1
    // keeps a thin divider visible in a small preview. The gap begins at 3 + 259 = 262.
    const double gx = std::max(1, static_cast<int>(30 * sx));
    const int gap_x = 3 + static_cast<int>(c0.w() * sx);
    EXPECT_EQ(tagged("divider")[0]->points[0].x(), gap_x);
    EXPECT_EQ(tagged("divider")[0]->points[1].x(), gap_x + gx);
    EXPECT_EQ(tagged("cell_edge")[0]->points[0].x(), gap_x);
    // Divider width 0: no gaps, no white lines.
    app->_divider_width_px = 0;
    app->_draw_canvas();
    EXPECT_TRUE(tagged("divider").empty());
    EXPECT_TRUE(tagged("cell_edge").empty());
}

TEST_F(PreviewTest, TextIsSizedCentredAndKeptOnThePage) {
    start_editor();
    const auto [w, h] = app->_get_preview_dims();
    const QRectF page(3, 3, w, h);
    app->_text_layers = {_init_text_layer("Hello", {1.0, 1.0}), _init_text_layer("   ", {0.5, 0.5}),
                         _init_text_layer("Dark", {0.0, 0.0}, 20, "#000000", "Georgia")};
    app->_draw_canvas();
    const auto texts = tagged("text");
    const auto shadows = tagged("text_shadow");
    // The blank layer draws nothing, so texts[1] is the third layer.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->text, "Hello");
    // Sizes refer to the 3508 px page height: 120 x 744 / 3508 is cut to 25. The 20 of the dark
    // layer would become 4 and is raised to 8.
    EXPECT_EQ(texts[0]->font.pixelSize(), 120 * h / 3508);
    EXPECT_TRUE(texts[0]->font.bold());
    EXPECT_EQ(texts[1]->font.pixelSize(), 8);  // never below 8
    EXPECT_EQ(texts[1]->font.family(), "Georgia");
    // Pushed back inside at the bottom-right and top-left corners.
    for (const CanvasItem* t : texts) EXPECT_TRUE(page.contains(CanvasWidget::text_rect(*t))) << t->text.toStdString();
    // A light text gets a dark shadow and the other way round, 1 px down and right.
    EXPECT_EQ(shadows[0]->text_color, "#111111");
    EXPECT_EQ(shadows[1]->text_color, "#dddddd");
    EXPECT_EQ(shadows[0]->points[0], texts[0]->points[0] + QPointF(1, 1));
    // The blank layer has no box.
    ASSERT_EQ(app->_text_layer_bboxes.size(), 3u);
    EXPECT_TRUE(app->_text_layer_bboxes[0]);
    EXPECT_FALSE(app->_text_layer_bboxes[1]);
}

TEST_F(PreviewTest, WideTextNearTheRightEdgeEndsOnTheEdgeWhileItsBoxOverhangs) {
    start_editor();
    const auto [w, h] = app->_get_preview_dims();
    TextLayer t = _init_text_layer("WIDE TEXT", {0.98, 0.5});
    // A size at which the text spans a third of the page.
    for (t.size_pt = 20; t.size_pt < 600; ++t.size_pt) {
        QFont f("Arial");
        f.setBold(true);
        f.setPixelSize(t.size_pt * h / 3508);
        if (QFontMetrics(f).horizontalAdvance("WIDE TEXT") >= w / 3) break;
    }
    app->_text_layers = {t};
    app->_draw_canvas();
    ASSERT_EQ(tagged("text").size(), 1u);
    const QRectF r = CanvasWidget::text_rect(*tagged("text")[0]);
    EXPECT_GE(r.width(), w / 3);
    // Centred at 3 + 0.98 x 525 = 517, a text 175 px wide would reach about 605. It is moved left
    // to end at 528, while its box keeps the unshifted position and passes that edge.
    EXPECT_NEAR(r.right(), 3 + w, 1.0);
    ASSERT_TRUE(app->_text_layer_bboxes[0]);
    EXPECT_GT((*app->_text_layer_bboxes[0])[2], 3 + w);
    EXPECT_EQ(tagged("text_box")[0]->dash, (QVector<qreal>{4, 3}));
    EXPECT_EQ(tagged("text_box")[0]->outline, "#666666");
}

TEST_F(PreviewTest, CalendarPageIsKeptInItsRecordOnEveryRepaint) {
    start_editor();
    app->_switch_mode("calendar");
    ASSERT_EQ(app->_mode, "calendar");
    app->_divider_color = "#123456";
    app->_draw_canvas();
    // The colour was set only on the app, so finding it in the active page's record shows that the
    // redraw wrote it there.
    EXPECT_EQ(app->_cal_pages[app->_cal_active].divider_color, "#123456");
}

}  // namespace tessory::test
