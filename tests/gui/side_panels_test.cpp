// The sidebar, the tray and the upscale panel on their own, without the application
// object: what each reports, that showing a value reports nothing, and the tray's cards
// measured against the cells they are given.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/sidebar.h"
#include "output/tray_view.h"
#include "upscale/upscale_panel.h"

namespace tessory::test {
namespace {

// Builds the sidebar, the tray and the upscale panel together on one plain frame and watches them
// through signal spies. One call to the sidebar's build fills all three, after which the tests
// click the exposed widgets or call the set and show functions. The tray is tested by handing it
// photos and cells through refresh and reading its cards back by object name. The photos are made
// up from a name, two numbers and a small filled image, so no file is needed and any size can be
// tried. The last test leaves build out and makes the same kinds of calls on empty objects.
ImageEntry photo(const std::string& name, int w, int h) {
    ImageEntry e;
    e.path = "/photos/" + name;
    e.orig_w = w;
    e.orig_h = h;
    e.tk_thumb = QImage(40, 30, QImage::Format_RGB888);
    e.tk_thumb.fill(Qt::darkCyan);
    return e;
}

class SidePanelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(300, 900);
        // The tray and the panel go in by reference and get their widgets here. The last argument
        // holds the notice text, whether it shows, and the engine list.
        sidebar.build(&host, tray, upscale, {"Topaz not detected", true, {"Real-ESRGAN", "Topaz Photo AI"}});
        host.show();
    }

    // Only entries with a child named "card" count, so a placeholder is left out. Entries without
    // a widget, such as a stretch, give null and are passed over.
    int card_count() const {
        int n = 0;
        const QLayout* column = tray.widgets().tray_layout;
        for (int i = 0; i < column->count(); ++i)
            if (QWidget* w = column->itemAt(i)->widget(); w && w->findChild<QWidget*>("card")) ++n;
        return n;
    }
    // Takes the layout position as the photo's index, which holds while the cards come first and
    // in photo order. Nothing checks the range, so tests compare card_count before they use it.
    QWidget* card(int i) const { return tray.widgets().tray_layout->itemAt(i)->widget(); }
    // The text of a named part of card i; empty when the card has no such part.
    QString part(int i, const char* name) const {
        auto* l = card(i)->findChild<QLabel*>(name);
        return l ? l->text() : QString();
    }

    // Declared first and so destroyed last: the three views are gone before the frame that holds
    // their widgets.
    QFrame host;
    TrayView tray;
    UpscalePanel upscale;
    Sidebar sidebar;
};

TEST_F(SidePanelsTest, EveryButtonReportsItsOwnSignalOnly) {
    const Sidebar::Widgets& s = sidebar.widgets();
    const UpscalePanel::Widgets& u = upscale.widgets();
    QSignalSpy select(&sidebar, &Sidebar::selectImages);
    QSignalSpy locate(&sidebar, &Sidebar::locateTopaz);
    QSignalSpy save_project(&sidebar, &Sidebar::saveProject);
    QSignalSpy load_project(&sidebar, &Sidebar::loadProject);
    QSignalSpy save_template(&sidebar, &Sidebar::saveTemplate);
    QSignalSpy load_template(&sidebar, &Sidebar::loadTemplate);
    QSignalSpy run(&upscale, &UpscalePanel::runClicked);
    QSignalSpy open_folder(&upscale, &UpscalePanel::openFolderClicked);
    const struct {
        QPushButton* button;
        QSignalSpy* spy;
    } cases[] = {{s.select_images_btn, &select},
                 {s.locate_topaz_btn, &locate},
                 {s.save_project_btn, &save_project},
                 {s.load_project_btn, &load_project},
                 {s.save_template_btn, &save_template},
                 {s.load_template_btn, &load_template},
                 {u.upscale_btn, &run},
                 {u.open_upscale_btn, &open_folder}};
    for (const auto& c : cases) {
        ASSERT_NE(c.button, nullptr);
        SCOPED_TRACE(c.button->text().toStdString());
        c.button->click();
        // Checks every spy after each click, so a button wired to two signals, or to its
        // neighbour's, is caught.
        for (const auto& other : cases) EXPECT_EQ(other.spy->count(), other.spy == c.spy ? 1 : 0);
        // Back to zero, or the next round would still see this click.
        c.spy->clear();
    }
}

TEST_F(SidePanelsTest, ShowingAValueReportsNothingAndAChoiceReportsItsValue) {
    const Sidebar::Widgets& s = sidebar.widgets();
    const UpscalePanel::Widgets& u = upscale.widgets();
    QSignalSpy count(&sidebar, &Sidebar::countChosen);
    QSignalSpy tick(&sidebar, &Sidebar::upscaleToggled);
    QSignalSpy engine(&upscale, &UpscalePanel::engineChosen);
    QSignalSpy scale(&upscale, &UpscalePanel::scaleChosen);

    sidebar.set_count(4);
    sidebar.set_upscale_checked(true);
    upscale.set_engine("Topaz Photo AI");
    upscale.set_scale("4\u00d7");
    // The buttons count from one, so a count of 4 is the button at index 3.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.count_btns[i]->isChecked(), i == 3) << i;
    EXPECT_TRUE(s.upscale_chk->isChecked());
    EXPECT_EQ(u.engine_cb->currentText(), "Topaz Photo AI");
    EXPECT_EQ(u.scale_cb->currentText(), "4\u00d7");
    // Each spy would add at least one for a report, so a sum of 0 clears all four at once.
    EXPECT_EQ(count.count() + tick.count() + engine.count() + scale.count(), 0);

    s.count_btns[1]->click();
    ASSERT_EQ(count.count(), 1);
    // Index 1 reports 2: the signal carries the number of photos, not the button's index.
    EXPECT_EQ(count.at(0).at(0).toInt(), 2);
    EXPECT_FALSE(s.count_btns[3]->isChecked()) << "one count at a time";
    s.upscale_chk->click();
    ASSERT_EQ(tick.count(), 1);
    // The box was ticked by set_upscale_checked above, so the click takes the tick away and
    // reports false.
    EXPECT_FALSE(tick.at(0).at(0).toBool());
    // The box still shows "Topaz Photo AI", since only the signal is sent. The report must
    // therefore take its text from the index given, 0, which is "Real-ESRGAN".
    emit u.engine_cb->activated(0);
    ASSERT_EQ(engine.count(), 1);
    EXPECT_EQ(engine.at(0).at(0).toString(), "Real-ESRGAN");
    emit u.scale_cb->activated(0);
    ASSERT_EQ(scale.count(), 1);
    // The same holds for the scale: 4× is still shown, and index 0 stands for 2×.
    EXPECT_EQ(scale.at(0).at(0).toString(), "2\u00d7");
}

TEST_F(SidePanelsTest, ANewEngineListKeepsTheChosenEngineQuietly) {
    const UpscalePanel::Widgets& u = upscale.widgets();
    QSignalSpy engine(&upscale, &UpscalePanel::engineChosen);
    upscale.set_engine("Topaz Photo AI");
    // Refilling a combo box empties it on the way, which moves its current entry. Neither that nor
    // selecting the engine again may be reported as a choice.
    upscale.set_engines({"Real-ESRGAN", "Topaz Photo AI", "Topaz Gigapixel AI"}, "Topaz Photo AI");
    EXPECT_EQ(u.engine_cb->count(), 3);
    EXPECT_EQ(u.engine_cb->currentText(), "Topaz Photo AI");
    EXPECT_EQ(engine.count(), 0);
}

TEST_F(SidePanelsTest, TheTopazNoticeAndTheUpscaleFrameShowWhenTold) {
    const Sidebar::Widgets& s = sidebar.widgets();
    EXPECT_EQ(s.topaz_info_label->text(), "Topaz not detected");
    EXPECT_TRUE(s.topaz_info_row->isVisible());
    // The text is replaced even though the row is being hidden.
    sidebar.set_topaz_notice("all found", false);
    EXPECT_EQ(s.topaz_info_label->text(), "all found");
    EXPECT_FALSE(s.topaz_info_row->isVisible());

    // The upscale panel is built inside the frame, which starts hidden.
    EXPECT_TRUE(s.upscale_detail_frame->isAncestorOf(upscale.widgets().engine_cb));
    EXPECT_FALSE(s.upscale_detail_frame->isVisible());
    sidebar.show_upscale_panel(true);
    EXPECT_TRUE(s.upscale_detail_frame->isVisible());
    // isVisible is true only when every parent is visible too, so this also depends on the frame
    // shown just before.
    EXPECT_TRUE(upscale.widgets().upscale_btn->isVisible());
    EXPECT_FALSE(upscale.widgets().open_upscale_btn->isVisible()) << "until a run has ended";
    // The folder button has a hidden state of its own, so showing the frame was not enough to
    // bring it up.
    upscale.show_open_folder();
    EXPECT_TRUE(upscale.widgets().open_upscale_btn->isVisible());
}

TEST_F(SidePanelsTest, APressOnAThumbnailReportsItsPhotoAndThePointer) {
    // Two photos, so that the index reported below cannot be a default of 0.
    tray.refresh({photo("a.png", 40, 30), photo("b.png", 40, 30)}, {}, "AI");
    ASSERT_EQ(card_count(), 2);
    QSignalSpy pressed(&tray, &TrayView::cardPressed);
    auto* thumb = card(1)->findChild<QLabel*>("thumb");
    ASSERT_NE(thumb, nullptr);
    QTest::mousePress(thumb, Qt::RightButton, Qt::NoModifier, QPoint(5, 6));
    QTest::mouseRelease(thumb, Qt::RightButton, Qt::NoModifier, QPoint(5, 6));
    EXPECT_EQ(pressed.count(), 0) << "only the left button drags";
    QTest::mousePress(thumb, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
    // Reported on the press, before any release, since a drag starts with the button still down.
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed.at(0).at(0).toInt(), 1);
    // The pointer comes in screen coordinates, which stay valid when a drag leaves the card.
    EXPECT_EQ(pressed.at(0).at(1).toPoint(), thumb->mapToGlobal(QPoint(5, 6)));
    QTest::mouseRelease(thumb, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
}

TEST_F(SidePanelsTest, ARemovalIsReportedOnceTheClickHasReturned) {
    std::vector<ImageEntry> images{photo("a.png", 40, 30), photo("b.png", 40, 30), photo("c.png", 40, 30)};
    tray.refresh(images, {}, "AI");
    std::vector<int> removed;
    // As the application does: the list shrinks and the tray is rebuilt at once.
    QObject::connect(&tray, &TrayView::removeClicked, [&](int idx) {
        // Refreshing inside the handler is the hard case: it takes away the card whose button was
        // clicked.
        removed.push_back(idx);
        images.erase(images.begin() + idx);
        tray.refresh(images, {}, "AI");
    });
    // click() returns only after its direct handlers have run, so a report sent within the click
    // would already be in the list on the next line.
    card(1)->findChild<QPushButton*>("remove")->click();
    EXPECT_TRUE(removed.empty()) << "reported inside the click, whose card the rebuild takes away";
    // The report waits in the event queue and is delivered here.
    QApplication::processEvents();
    EXPECT_EQ(removed, std::vector<int>{1});
    ASSERT_EQ(card_count(), 2);
    EXPECT_EQ(part(0, "name"), "a.png");
    // The cards are numbered anew after a removal: c.png moves from index 2 to 1.
    EXPECT_EQ(part(1, "name"), "c.png");

    images.clear();
    // An empty list is not an empty tray: a label takes the place of the cards.
    tray.refresh(images, {}, "AI");
    EXPECT_EQ(card_count(), 0);
    auto* placeholder = tray.widgets().tray_frame->findChild<QLabel*>("tray_placeholder");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->text(), "No images\nselected");
}

TEST_F(SidePanelsTest, CardsAreMeasuredAgainstTheCellOfTheirIndexElseTheLast) {
    // A portrait cell and a landscape one.
    const std::vector<CellRect> cells{CellRect{{0, 0, 1000, 1500}}, CellRect{{1010, 0, 1500, 1000}}};
    const QString none;  // no such part on the card
    // The percentage agrees with the smaller of the two ratios, cut to a whole number. 999 of 1000
    // px is 99.9 and shows 99. 2000 x 1000 in the 1000 x 1500 cell has ratios 2.0 and 0.66, so it
    // shows 66, and the differing shapes add the second warning. 750 x 2000 in the 1500 x 1000
    // cell gives 0.5 and 2.0, so 50. An upscaled photo that still falls short gets another text,
    // as advising an upscale would make no sense.
    const struct {
        int idx;
        int w, h;
        bool upscaled;
        bool use_cells;
        QString lowres, orient, size_line, badge;
    } cases[] = {
        {0, 1000, 1500, false, true, none, none, QString("1000 \u00d7 1500 px"), none},  // exactly enough
        {0, 999, 1500, false, true, QString("\u26a0 Low res (99%) \u2014 upscale recommended"), none, none, none},
        {1, 1500, 1000, false, true, none, none, QString("1500 \u00d7 1000 px"), none},
        {3, 1500, 1000, false, true, none, none, QString("1500 \u00d7 1000 px"), none},  // past the cells: the last
        {0, 2000, 1000, false, true, QString("\u26a0 Low res (66%) \u2014 upscale recommended"),
         QString("\u2194 landscape photo in portrait cell \u2014 heavy crop"), none, none},
        {1, 750, 2000, false, true, QString("\u26a0 Low res (50%) \u2014 upscale recommended"),
         QString("\u2194 portrait photo in landscape cell \u2014 heavy crop"), none, none},
        {0, 500, 750, true, true, QString("\u26a0 50% coverage \u2014 image too small for this orientation"), none,
         none, QString(" 2\u00d7 ")},
        {0, 20, 10, false, false, none, none, QString("20 \u00d7 10 px"), none},  // no cells, no warnings
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.idx << ": " << c.w << " x " << c.h);
        std::vector<ImageEntry> images(c.idx + 1, photo("other.png", 1, 1));
        images[c.idx] = photo("p.png", c.w, c.h);
        // The path alone marks the photo as upscaled. The badge then shows the label given to
        // refresh, with a space on each side.
        if (c.upscaled) images[c.idx].upscaled_path = "/up/p.png";
        tray.refresh(images, c.use_cells ? cells : std::vector<CellRect>{}, "2\u00d7");
        // Fatal, because part() reaches into the layout at this index without a check.
        ASSERT_EQ(card_count(), c.idx + 1);
        EXPECT_EQ(part(c.idx, "warning_lowres"), c.lowres);
        EXPECT_EQ(part(c.idx, "warning_orient"), c.orient);
        EXPECT_EQ(part(c.idx, "size_line"), c.size_line);
        EXPECT_EQ(part(c.idx, "badge"), c.badge);
    }
}

// Uses plain TEST instead of the fixture, whose SetUp would already have built the widgets.
TEST(SidePanelsUnbuiltTest, ShowingAndScrollingBeforeTheWidgetsExistDoNothing) {
    // The application object may refresh its views before it has built the sidebar.
    TrayView tray;
    UpscalePanel upscale;
    Sidebar sidebar;
    tray.refresh({photo("a.png", 40, 30)}, {}, "AI");
    tray.update_scroll();
    tray.scroll(-120);
    upscale.set_engine("Real-ESRGAN");
    upscale.set_scale("4\u00d7");
    upscale.set_engines({"Real-ESRGAN"}, "Real-ESRGAN");
    upscale.set_running(true);
    upscale.set_progress("Starting\u2026", "#aaaaaa");
    upscale.set_recommendation("Recommended", "#aaaaaa");
    upscale.clear_recommendation();
    upscale.show_open_folder();
    sidebar.set_count(2);
    sidebar.set_upscale_checked(true);
    sidebar.set_topaz_notice("text", false);
    sidebar.show_upscale_panel(true);
    // The calls must not create widgets on their own either: the pointers are still null and the
    // button list is still empty.
    EXPECT_EQ(tray.widgets().tray_frame, nullptr);
    EXPECT_EQ(upscale.widgets().engine_cb, nullptr);
    EXPECT_TRUE(sidebar.widgets().count_btns.empty());
}

}  // namespace
}  // namespace tessory::test
