// Loading photos into the tray, the cards with their warnings, and removal with every
// reference renumbered.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QUrl>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "editor/canvas_widget.h"
#include "editor/drag_ghost.h"

#include "support/app_fixture.h"
#include "support/wait_until.h"

namespace tessory::test {

// Reads the tray through its layout: item i holds the card of photo i, and the parts of a card are
// found by object name. The helpers look the widgets up again at each call, so a test may load,
// remove or refresh between two checks without holding on to an old card.
class TrayTest : public AppFixture {
protected:
    int card_count() const {
        int n = 0;
        for (int i = 0; i < app->_tray_layout->count(); ++i)
            if (QWidget* w = app->_tray_layout->itemAt(i)->widget(); w && w->findChild<QWidget*>("card")) ++n;
        return n;
    }
    // i must be an existing position: itemAt returns null past the end, and the result is used
    // unchecked.
    QWidget* card(int i) const { return app->_tray_layout->itemAt(i)->widget(); }
    // The text of a named part of card i; empty when the card has no such part.
    QString part(int i, const char* name) const {
        auto* l = card(i)->findChild<QLabel*>(name);
        return l ? l->text() : QString();
    }
    QStringList photos(int n, int w = 40, int h = 30) {
        QStringList out;
        for (int i = 0; i < n; ++i) out << make_photo(QString("p%1.png").arg(i), w, h);
        return out;
    }
    void choose_second_layout() {
        app->layout_cb->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt sends only for a choice made by the
        // user, so it is emitted by hand.
        emit app->layout_cb->activated(1);
        ASSERT_EQ(app->current_layout_idx, 1);
    }
    void click_remove(int i) {
        card(i)->findChild<QPushButton*>("remove")->click();
        QApplication::processEvents();  // the removal runs after the click returns
    }
    // Saves a complete JPEG and then cuts off the second half of its bytes. The file keeps its
    // name and its JPEG start, so only decoding can show that the picture is incomplete.
    QString write_damaged_jpeg(const QString& name, int w = 64, int h = 48) {
        const QString path = photos_dir() + "/" + name;
        QImage img(w, h, QImage::Format_RGB888);
        img.fill(QColor("#884422"));
        for (int y = 0; y < h; ++y) img.setPixelColor(y % w, y, Qt::white);
        img.save(path, "JPEG", 90);
        QFile f(path);
        f.resize(f.size() / 2);
        return path;
    }
};

TEST_F(TrayTest, FreshStartSetsTheCountLaterLoadsKeepPlacements) {
    start_app();
    EXPECT_EQ(card_count(), 0);
    EXPECT_EQ(app->tray_frame->findChild<QLabel*>("tray_placeholder")->text(), "No images\nselected");

    const QStringList six = photos(6);
    load_photos(six);
    ASSERT_EQ(prompter.of("open_files").size(), 1u);
    EXPECT_EQ(prompter.of("open_files")[0].title, "Select Images");
    const QString heif = heif_readable() ? " *.heic *.heif *.avif" : "";
    EXPECT_EQ(prompter.of("open_files")[0].filters,
              QStringList{"Image files (*.jpg *.jpeg *.png *.bmp *.tiff *.tif *.webp" + heif + ")"});
    ASSERT_EQ(app->images.size(), 6u);
    // Decoded side by side, applied in the dialog's order.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(QString::fromStdString(app->images[i].path), six[i]) << i;
        EXPECT_EQ(part(i, "name"), QString("p%1.png").arg(i)) << i;
    }
    EXPECT_EQ(app->image_count, 4);
    EXPECT_TRUE(app->_count_btns[3]->isChecked());
    EXPECT_EQ(app->layout_cb->currentText(), QString("2 \u00d7 2"));
    EXPECT_EQ(app->cell_assignments, std::vector<ImageRef>(4, std::nullopt));
    EXPECT_EQ(card_count(), 6);
    EXPECT_TRUE(app->prompter != nullptr && prompter.of("error").empty());

    app->cell_assignments = {5, std::nullopt, 1, 0};
    app->cell_states[0].zoom = 1.5;
    load_photos({make_photo("late1.png", 30, 30), make_photo("late2.png", 30, 30)});
    EXPECT_EQ(app->images.size(), 8u);
    EXPECT_EQ(app->image_count, 4);
    EXPECT_EQ(app->cell_assignments, (std::vector<ImageRef>{5, std::nullopt, 1, 0}));
    EXPECT_EQ(app->cell_states[0].zoom, 1.5);
    EXPECT_EQ(card_count(), 8);
    // Loading records no undo step.
    EXPECT_TRUE(app->_undo_stack.empty());
}

// Names of up to 21 characters are shown whole; a longer one is cut to its first 18 with an
// ellipsis added. Thumbnails keep the photo's proportions, and the badge depends on the upscaled
// path, the tick box and the chosen scale.
TEST_F(TrayTest, ThumbnailsAndNames) {
    start_app();
    load_photos({make_photo("abcdefghijklmnopq.png", 400, 300),     // 21 characters
                 make_photo("abcdefghijklmnopqr.png", 300, 100)});  // 22 characters
    EXPECT_EQ(part(0, "name"), "abcdefghijklmnopq.png");
    EXPECT_EQ(part(1, "name"), QString("abcdefghijklmnopqr") + QChar(0x2026));
    // Characters are counted, not UTF-16 units: an emoji is one character and is never split.
    const QString camera = QString::fromUcs4(U"\U0001F4F7", 1);
    // The first name has 21 characters but 22 UTF-16 units and must stay whole. In the second the
    // emoji is the 18th character, so cutting after 18 units would split its surrogate pair.
    load_photos({make_photo(camera + "bcdefghijklmnopq.png", 40, 30),      // 21 characters
                 make_photo("abcdefghijklmnopq" + camera + "r.png", 40, 30)});  // 23 characters
    EXPECT_EQ(part(2, "name"), camera + "bcdefghijklmnopq.png");
    EXPECT_EQ(part(3, "name"), "abcdefghijklmnopq" + camera + QChar(0x2026));
    // Both sizes fit a 162 x 110 box with fractions dropped: 400 x 300 is held by the height, 400
    // * 110 / 300 = 146.67, so 146; 300 x 100 is held by the width, 100 * 162 / 300 = 54.
    EXPECT_EQ(app->images[0].tk_thumb.size(), QSize(146, 110));
    EXPECT_EQ(app->images[1].tk_thumb.size(), QSize(162, 54));
    EXPECT_EQ(card(0)->findChild<QLabel*>("thumb")->cursor().shape(), Qt::SizeAllCursor);
    EXPECT_EQ(card(0)->findChild<QPushButton*>("remove")->text(), QString("\u2715"));
    EXPECT_EQ(card(0)->findChild<QLabel*>("badge"), nullptr);

    // An upscaled photo wears the badge: the scale while AI Upscale is ticked, else "AI".
    app->images[0].upscaled_path = app->images[0].path;
    app->_refresh_tray();
    EXPECT_EQ(part(0, "badge"), " AI ");
    app->upscale_var.set(true);
    for (const char* scale : {"2\u00d7", "4\u00d7"}) {
        app->scale_var.set(scale);
        app->_refresh_tray();
        EXPECT_EQ(part(0, "badge"), " " + QString(scale) + " ");
    }
}

// Coverage is the smaller of the two side ratios. For 1200 x 900 in a 1225 x 1739 cell these are
// 0.98 and 0.5175, so the card says 51%, the fraction dropped. A photo that covers its cell and
// shares its orientation gets a size line in place of warnings.
TEST_F(TrayTest, WarningsAgainstTheReferenceCell) {
    start_app();
    // Four photos: "2 × 2" on "Portrait A4", cells 1225 × 1739.
    load_photos({make_photo("small.png", 1200, 900), make_photo("full.png", 2480, 3508),
                 make_photo("c.png", 40, 30), make_photo("d.png", 40, 30)});
    // The cell size follows from this layout and the 2480 x 3508 page with a 30 px divider: (2480
    // - 30) / 2 = 1225 and (3508 - 30) / 2 = 1739.
    ASSERT_EQ(app->layout_cb->currentText(), QString("2 \u00d7 2"));
    EXPECT_EQ(part(0, "warning_lowres"), QString("\u26a0 Low res (51%) \u2014 upscale recommended"));
    EXPECT_EQ(part(0, "warning_orient"), QString("\u2194 landscape photo in portrait cell \u2014 heavy crop"));
    EXPECT_EQ(part(0, "size_line"), "");
    EXPECT_EQ(part(1, "size_line"), QString("2480 \u00d7 3508 px"));
    EXPECT_EQ(part(1, "warning_lowres"), "");
    EXPECT_EQ(part(1, "warning_orient"), "");

    // With an upscaled file the low-resolution text changes.
    app->images[0].upscaled_path = app->images[0].path;
    app->_refresh_tray();
    EXPECT_EQ(part(0, "warning_lowres"),
              QString("\u26a0 51% coverage \u2014 image too small for this orientation"));
}

// Photo i is measured against cell i, and photos beyond the last cell against that last one. With
// three cells, photos 3 and 4 are compared with cell 2, which they fit exactly; measured against
// cell 0 they would carry warnings.
TEST_F(TrayTest, PhotosPastTheCellsAreMeasuredAgainstTheLastCell) {
    start_app();
    // "Large top, 2 bottom" on "Portrait A4": a wide top cell and two portrait cells.
    // Photos of exactly the bottom cells' size fit those cells only.
    const std::vector<CellRect> cells = layout_cells("Portrait A4", 3, 0, DIVIDER_PX, 2480, 3508);
    ASSERT_EQ(cells.size(), 3u);
    const int cw = cells[2].w(), ch = cells[2].h();
    // The warnings can tell the cells apart only if the bottom ones are portrait and the top one
    // is landscape.
    ASSERT_GT(ch, cw);
    ASSERT_GT(cells[0].w(), cells[0].h());
    QStringList files;
    for (int i = 0; i < 5; ++i) files << make_photo(QString("fit%1.png").arg(i), cw, ch);
    load_photos(files);
    app->_count_btns[2]->click();
    ASSERT_EQ(app->layout_cb->currentText(), "Large top, 2 bottom");
    ASSERT_EQ(app->_current_cells(), cells);
    EXPECT_NE(part(0, "warning_lowres"), "");  // against the top cell
    EXPECT_NE(part(0, "warning_orient"), "");
    for (int i : {1, 2, 3, 4}) EXPECT_EQ(part(i, "size_line"), QString("%1 \u00d7 %2 px").arg(cw).arg(ch)) << i;
}

// Removing a photo empties each reference to it and lowers the higher ones by one, so {0, 1, 2,
// none} becomes {none, 0, 1, none} when photo 0 goes. The rule has to reach the live page, the
// custom zones, the other stored pages, the undo step and the preview store alike, or one of them
// would show the wrong photo.
TEST_F(TrayTest, RemovalRenumbersEveryReference) {
    start_app();
    load_photos(photos(4));
    ASSERT_EQ(app->image_count, 4);
    app->cell_assignments = {0, 1, 2, std::nullopt};
    // Cell 0 gets settings other than the defaults, to show that they go with the removed photo,
    // while the zoom of 1.5 in cell 1 must survive.
    app->cell_states = {CellState{2.0, 4, 4, "fit"}, CellState{1.5}, CellState{}, CellState{}};
    app->_custom_cells = {PhotoZone{{0.1, 0.1, 0.2, 0.2}, 2, CellState{}}};
    app->_cal_pages[4].cell_assignments = {0, 2};
    app->_cal_pages[4].cell_states = {CellState{3.0}, CellState{}};
    app->_poster_state = CompositionSnapshot{"Square", app->_current_page()};
    // The widths 10, 11 and 12 mark which photo an entry belongs to, so a shifted entry can be
    // recognised.
    app->_preview_pil[0] = RgbImage(10, 1);
    app->_preview_pil[1] = RgbImage(11, 1);
    app->_preview_pil[2] = RgbImage(12, 1);
    app->_push_undo();  // a recorded step that names photos 0, 1 and 2
    app->_on_undo();    // ... and one on the redo side
    app->_push_undo();

    click_remove(0);
    EXPECT_EQ(app->images.size(), 3u);
    // Three photos left: "Large top, 2 bottom" with three cells.
    const std::vector<ImageRef> expected{std::nullopt, 0, 1};
    EXPECT_EQ(app->cell_assignments, expected);
    EXPECT_EQ(app->cell_states[0], CellState{});
    EXPECT_EQ(app->cell_states[1].zoom, 1.5);
    EXPECT_EQ(app->_custom_cells[0].assignment, 1);
    EXPECT_EQ(app->_cal_pages[4].cell_assignments, (std::vector<ImageRef>{std::nullopt, 1}));
    EXPECT_EQ(app->_cal_pages[4].cell_states[0], CellState{});
    // Stored pages keep their four cells: their references are renumbered, but they are not
    // trimmed to the new count of three.
    const std::vector<ImageRef> expected4{std::nullopt, 0, 1, std::nullopt};
    EXPECT_EQ(app->_poster_state->page.cell_assignments, expected4);
    EXPECT_EQ(app->_poster_state->page.custom_cells[0].assignment, 1);
    // Still the single step from above, so the removal records none of its own.
    ASSERT_EQ(app->_undo_stack.size(), 1u);
    EXPECT_EQ(app->_undo_stack[0].page.cell_assignments, expected4);
    EXPECT_EQ(app->_undo_stack[0].page.custom_cells[0].assignment, 1);
    // The preview store moves with the photos.
    ASSERT_EQ(app->_preview_pil.size(), 2u);
    EXPECT_EQ(app->_preview_pil[0].width, 11);
    EXPECT_EQ(app->_preview_pil[1].width, 12);
    // Count and layout follow the shorter list.
    EXPECT_EQ(app->image_count, 3);
    EXPECT_EQ(app->current_layout_idx, 0);
    EXPECT_EQ(card_count(), 3);
    EXPECT_EQ(part(0, "name"), "p1.png");

    // Undoing after the removal still names only photos that exist.
    app->_on_undo();
    EXPECT_EQ(app->cell_assignments, expected4);
    for (const ImageRef& r : app->cell_assignments) {
        if (r) {
            EXPECT_LT(*r, 3);
        }
    }
}

// After a removal the count follows the photos left, but an empty tray still has a count of 1 and
// one empty cell.
TEST_F(TrayTest, RemovingTheOnlyPhotoAndOneOfSix) {
    start_app();
    load_photos(photos(1));
    app->cell_assignments = {0};
    click_remove(0);
    EXPECT_TRUE(app->images.empty());
    EXPECT_EQ(app->image_count, 1);
    EXPECT_TRUE(app->_count_btns[0]->isChecked());
    EXPECT_EQ(app->cell_assignments, std::vector<ImageRef>{std::nullopt});
    EXPECT_EQ(app->tray_frame->findChild<QLabel*>("tray_placeholder")->text(), "No images\nselected");
    EXPECT_EQ(card_count(), 0);

    // The tray is empty again, so this load starts afresh. The count of 3 and the second layout
    // are then chosen by hand to show that removing one of six overrules both: five photos give
    // count 4 and layout 0.
    load_photos(photos(6));
    app->_count_btns[2]->click();
    choose_second_layout();
    click_remove(5);
    EXPECT_EQ(app->image_count, 4);
    EXPECT_EQ(app->current_layout_idx, 0);
    EXPECT_EQ(app->layout_cb->currentText(), QString("2 \u00d7 2"));
    EXPECT_EQ(app->cell_assignments.size(), 4u);
}

// Bad files must not stop the good ones: those load and set the count, while the bad ones share
// one error box.
TEST_F(TrayTest, DamagedFilesAreReportedAndTheGoodOnesLoad) {
    // Two good files take the direct path, four the worker threads; both report alike.
    for (int good : {1, 3}) {
        use_fresh_environment();
        start_app();
        QStringList files = photos(good);
        files.insert(1, write_damaged_jpeg("broken.jpg"));
        QFile text(photos_dir() + "/notes.png");
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not an image at all");
        text.close();
        files << text.fileName();
        prompter.calls.clear();
        load_photos(files);

        ASSERT_EQ(prompter.of("error").size(), 1u) << good;
        const PromptCall box = prompter.of("error")[0];
        EXPECT_EQ(box.title, "Could not load image(s)");
        // One line per file in the dialog's order; the library's text may run over lines.
        const QString t = box.text;
        EXPECT_TRUE(t.startsWith("broken.jpg: ")) << t.toStdString();
        // indexOf gives -1 for a missing line, so the comparison also proves that it exists. A
        // position above 12, the length of "broken.jpg: ", means the first line has a reason after
        // its name.
        EXPECT_GT(t.indexOf("\nnotes.png: "), QString("broken.jpg: ").size()) << t.toStdString();
        EXPECT_FALSE(t.contains("p0.png")) << t.toStdString();
        EXPECT_EQ(static_cast<int>(app->images.size()), good);
        EXPECT_EQ(app->image_count, good);
        delete window;
        window = nullptr;
    }
}

TEST_F(TrayTest, ACutLargeJpegIsRefusedThoughItsThumbnailDecodesShrunk) {
    // 1600 x 1200 is checked at 1/8 scale; the cut must still be found, on both paths.
    for (int good : {1, 3}) {
        use_fresh_environment();
        start_app();
        QStringList files = photos(good);
        files.insert(0, write_damaged_jpeg("cut_large.jpg", 1600, 1200));
        prompter.calls.clear();
        load_photos(files);
        ASSERT_EQ(prompter.of("error").size(), 1u) << good;
        EXPECT_TRUE(prompter.of("error")[0].text.startsWith("cut_large.jpg: ")) << good;
        EXPECT_EQ(static_cast<int>(app->images.size()), good);
        delete window;
        window = nullptr;
    }
}

// An empty choice reports nothing; the single error box comes from the damaged file. The count
// stays at its starting value of 1.
TEST_F(TrayTest, NothingChosenOrNothingGoodChangesNothing) {
    start_app();
    load_photos({});
    load_photos({write_damaged_jpeg("a.jpg")});
    EXPECT_TRUE(app->images.empty());
    EXPECT_EQ(prompter.of("error").size(), 1u);
    EXPECT_EQ(app->image_count, 1);
}

TEST_F(TrayTest, AThumbnailPressedAndReleasedOverACellPlacesItsPhoto) {
    // Real pointer events: the pressed thumbnail keeps the grab, so the move and the
    // release over the canvas reach it, and the window-wide handlers drop the photo.
    start_app();
    load_photos(photos(2, 90, 120));
    QApplication::processEvents();
    ASSERT_EQ(app->layout_cb->currentText(), "Top / Bottom");
    auto* thumb = card(1)->findChild<QLabel*>("thumb");
    const auto [w, h] = app->_get_preview_dims();
    // The preview begins 3 px inside the canvas. Its upper cell takes the upper half, so w / 2 and
    // h / 4 point at the middle of cell 0.
    const QPoint over_cell_0 = app->canvas->mapToGlobal(QPoint(3 + w / 2, 3 + h / 4));

    QTest::mouseClick(thumb, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));  // a click drops nothing
    EXPECT_EQ(app->_drag_ghost, nullptr);
    EXPECT_EQ(app->cell_assignments, std::vector<ImageRef>(2, std::nullopt));

    QTest::mousePress(thumb, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_NE(app->_drag_ghost, nullptr);
    QTest::mouseMove(thumb, thumb->mapFromGlobal(over_cell_0));
    EXPECT_EQ(app->_drag_ghost->pos(), over_cell_0 - QPoint(20, 20));
    QTest::mouseRelease(thumb, Qt::LeftButton, Qt::NoModifier, thumb->mapFromGlobal(over_cell_0));
    EXPECT_EQ(app->_drag_ghost, nullptr);
    // Card 1 was dragged, so photo 1 lands in cell 0. There is one undo step in all: the click
    // before the drag recorded none.
    EXPECT_EQ(app->cell_assignments, (std::vector<ImageRef>{1, std::nullopt}));
    EXPECT_EQ(app->_undo_stack.size(), 1u);
}

TEST_F(TrayTest, WheelScrollsTheTrayByWholeNotches) {
    start_app();
    // A small window, so that eight cards do not fit and the bar has a range to scroll.
    window->showNormal();
    window->resize(900, 600);
    load_photos(photos(8));
    QApplication::processEvents();
    QScrollBar* bar = app->_tray_canvas->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    QWidget* viewport = app->_tray_canvas->viewport();
    auto wheel = [&](int delta) {
        // A wheel delta of 120 is one notch, and a negative one scrolls down.
        QWheelEvent e(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &e);
    };
    wheel(-120);
    const int one = bar->value();
    EXPECT_GT(one, 0);
    wheel(-60);  // less than a notch scrolls nothing
    EXPECT_EQ(bar->value(), one);
    wheel(-240);
    // Three notches down in all, or the end of the range if that comes first.
    EXPECT_EQ(bar->value(), std::min(bar->maximum(), 3 * one));
    wheel(360);
    EXPECT_EQ(bar->value(), 0);
}

// ---- Files dropped from a file manager ----------------------------------------------

class DropTest : public AppFixture {
protected:
    // Drags files over the window and lets go of them at `pos` (window coordinates), as a
    // file manager's drag arrives.
    bool drop(const QStringList& files, QPoint pos) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& f : files) urls << QUrl::fromLocalFile(f);
        mime.setUrls(urls);
        QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(pos), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &drop);
        QApplication::processEvents();  // the drop is handled once the drag is over
        return drop.isAccepted();
    }
    QPoint in_window(QWidget* w, QPoint p) const { return w->mapTo(window, p); }
};

TEST_F(DropTest, TwoPhotosOnTheTrayLoadAsSelectImagesDoes) {
    start_app();
    const QString a = make_photo("a.png", 40, 30), b = make_photo("b.png", 30, 40);
    const QString broken = photos_dir() + "/broken.jpg";
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a photo");
    f.close();
    ASSERT_TRUE(drop({a, b, broken}, in_window(app->tray_frame, {10, 10})));
    ASSERT_EQ(app->images.size(), 2u);
    EXPECT_EQ(QString::fromStdString(app->images[0].path), a);
    EXPECT_EQ(QString::fromStdString(app->images[1].path), b);
    // A fresh start's count follows the photos, as after the dialog.
    EXPECT_EQ(app->image_count, 2);
    ASSERT_EQ(prompter.of("error").size(), 1u);
    EXPECT_EQ(prompter.of("error")[0].title, "Could not load image(s)");
    EXPECT_TRUE(prompter.of("error")[0].text.contains("broken.jpg"));
    // Nothing in the drop is a folder or a remote file the loader would choke on.
    EXPECT_FALSE(drop({photos_dir()}, in_window(app->tray_frame, {10, 10})));
}

TEST_F(DropTest, APhotoDroppedOnACellGoesIntoIt) {
    start_app();
    load_photos({make_photo("first.png", 40, 30)});
    app->count_var.set(2);
    app->_on_count_changed();
    ASSERT_EQ(app->_current_cells().size(), 2u);
    int pw, ph;
    app->_page_size(pw, ph);
    const CellRect c = app->_current_cells()[1];
    const auto [w, h] = app->_get_preview_dims();
    const QPoint centre(POSTER_OFF + static_cast<int>((c.x() + c.w() / 2.0) / pw * w),
                        POSTER_OFF + static_cast<int>((c.y() + c.h() / 2.0) / ph * h));
    const QString dropped = make_photo("dropped.png", 30, 30, "#aa0000");
    const size_t steps = app->_undo_stack.size();
    ASSERT_TRUE(drop({dropped, make_photo("extra.png", 30, 30)}, in_window(app->canvas, centre)));
    ASSERT_EQ(app->images.size(), 3u);
    EXPECT_EQ(app->cell_assignments[1], 1);
    EXPECT_EQ(app->_undo_stack.size(), steps + 1);

    // A photo zone over the page takes a photo dropped on it.
    PhotoZone zone;
    zone.rect_frac = {0.6, 0.6, 0.3, 0.3};
    app->_custom_cells.push_back(zone);
    app->_draw_canvas();
    const QPoint in_zone(POSTER_OFF + static_cast<int>(0.75 * w), POSTER_OFF + static_cast<int>(0.75 * h));
    ASSERT_TRUE(drop({make_photo("zoned.png", 30, 30, "#00aa00")}, in_window(app->canvas, in_zone)));
    ASSERT_EQ(app->images.size(), 4u);
    EXPECT_EQ(app->_custom_cells[0].assignment, 3);
}

TEST_F(DropTest, ADroppedProjectOpensAfterTheQuestionAboutUnsavedWork) {
    start_app();
    load_photos({make_photo("in_project.png", 40, 30)});
    prompter.save_file_answers.push_back(tmp->path() + "/dropped.tsr");
    app->_save_project();
    app->_text_layers = {_init_text_layer("unsaved")};
    app->_draw_canvas();
    prompter.save_changes_answers.push_back(SaveChoice::Cancel);
    ASSERT_TRUE(drop({tmp->path() + "/dropped.tsr"}, in_window(app->canvas, {5, 5})));
    ASSERT_EQ(prompter.of("save_changes").size(), 1u);
    EXPECT_EQ(prompter.of("save_changes")[0].text, "Save changes to dropped before opening another project?");
    EXPECT_EQ(app->_text_layers.size(), 1u);  // kept: cancelled

    prompter.save_changes_answers.push_back(SaveChoice::DontSave);
    ASSERT_TRUE(drop({tmp->path() + "/dropped.tsr"}, in_window(app->tray_frame, {5, 5})));
    EXPECT_TRUE(app->_text_layers.empty() || app->_text_layers[0].text.empty());
    EXPECT_EQ(app->images.size(), 1u);
    EXPECT_FALSE(window->isWindowModified());
}

// Files named on the command line ("Open with" in a file manager) load as a drop onto the
// tray does, after the start-up questions: photos into the tray, a project opened.
TEST_F(DropTest, FilesNamedAtStartOpenOnceTheStartUpQuestionsAreAsked) {
    start_app();
    const QString photo = make_photo("named.png", 40, 30);
    app->_open_files_at_start({photo});
    EXPECT_TRUE(app->images.empty());  // not before the start-up questions
    ASSERT_TRUE(wait_until([this] { return app->images.size() == 1; }, 3000));
    EXPECT_EQ(app->images[0].path, photo.toStdString());

    prompter.save_file_answers.push_back(tmp->path() + "/named.tsr");
    app->_save_project();
    delete window;  // a new start of the program
    window = nullptr;
    start_app();
    app->_open_files_at_start({tmp->path() + "/named.tsr"});
    ASSERT_TRUE(wait_until([this] { return app->images.size() == 1; }, 3000));
    EXPECT_TRUE(prompter.of("error").empty());
}

}  // namespace tessory::test
