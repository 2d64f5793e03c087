// The CalendarStrip panel on its own: which presses choose a page, the highlight, the
// thumbnails it is handed and the sideways wheel.
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "output/calendar_strip.h"

namespace tessory::test::calendar_strip {

// Hosts a strip with thirteen slots in a bare frame, without the rest of the application, and
// records each page it announces.
class CalendarStripTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<QFrame>();
        // Deliberately narrower than thirteen thumbnails, so that the wheel test has something to
        // scroll.
        host->resize(400, 88);
        QStringList names{"Cover"};
        for (int i = 1; i <= 12; ++i) names << QString("Month %1").arg(i);
        strip = new CalendarStrip(host.get());
        strip->build(host.get(), names);
        QObject::connect(strip, &CalendarStrip::pageChosen, strip, [this](int i) { chosen.push_back(i); });
        host->show();
        // Sizes and scroll ranges are only dependable once the window has been shown and laid out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }
    // The strip is a child of host and goes with it, so the raw pointer must not be used after
    // this.
    void TearDown() override { host.reset(); }

    const CalendarStrip::Widgets& w() const { return strip->widgets(); }

    std::unique_ptr<QFrame> host;
    CalendarStrip* strip = nullptr;
    // Filled by the pageChosen connection in SetUp(), in order and with repeats, so a signal sent
    // twice would show.
    std::vector<int> chosen;
};

namespace {

// Fills only the vertical angle delta, where 120 is one notch. sendEvent() delivers at once, so
// the scroll bar can be read right after the call.
void turn_wheel(QWidget* w, int delta) {
    QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

}  // namespace

TEST_F(CalendarStripTest, ALeftPressAnywhereOnASlotChoosesItsPage) {
    ASSERT_EQ(w().slot_frames.size(), 13u);
    EXPECT_EQ(w().name_labels[0]->text(), "Cover");
    EXPECT_EQ(w().name_labels[12]->text(), "Month 12");
    // An empty list means the press must choose nothing. The labels lie within a slot, so a single
    // expected entry also shows that one press is not reported by both label and slot.
    const struct {
        const char* part;
        QWidget* widget;
        Qt::MouseButton button;
        std::vector<int> expected;
    } cases[] = {
        {"slot", w().slot_frames[2], Qt::LeftButton, {2}},
        {"thumbnail", w().thumb_labels[7], Qt::LeftButton, {7}},
        {"name", w().name_labels[12], Qt::LeftButton, {12}},
        {"right button", w().slot_frames[4], Qt::RightButton, {}},
        {"middle button", w().name_labels[4], Qt::MiddleButton, {}},
    };
    for (const auto& c : cases) {
        // Cleared for each case, otherwise earlier choices would leak into the comparison.
        chosen.clear();
        QTest::mouseClick(c.widget, c.button, {}, QPoint(2, 2));
        EXPECT_EQ(chosen, c.expected) << c.part;
    }
}

TEST_F(CalendarStripTest, OnlyTheActiveSlotIsHighlighted) {
    // Going from 3 to 0 shows that the old highlight is taken away, and -1 leaves no slot lit.
    for (int active : {3, 0, -1}) {
        strip->set_active(active);
        for (int i = 0; i < 13; ++i) {
            const bool on = i == active;
            EXPECT_EQ(w().slot_frames[i]->styleSheet().contains("#0C447C"), on) << active << " " << i;
            EXPECT_TRUE(w().name_labels[i]->styleSheet().contains(on ? "#ffffff" : "#aaaaaa")) << active << " " << i;
            EXPECT_TRUE(w().thumb_labels[i]->styleSheet().contains(on ? "#333333" : "#444444")) << active << " " << i;
        }
    }
    // Setting the active slot from code must not announce a page, as only a press does that.
    EXPECT_TRUE(chosen.empty());
}

TEST_F(CalendarStripTest, ASlotTakesTheShapeOfItsThumbnail) {
    QPixmap landscape(79, 56);
    landscape.fill(Qt::red);
    QPixmap portrait(39, 56);
    portrait.fill(Qt::blue);
    strip->set_thumb(5, landscape);
    strip->set_thumb(6, portrait);
    strip->set_thumb(5, portrait);  // a new page size replaces the old shape
    strip->set_thumb(13, landscape);  // past the last slot: nothing to show it in
    // Indices outside 0 to 12 are ignored, at either end.
    strip->set_thumb(-1, landscape);
    EXPECT_EQ(w().thumb_labels[5]->size(), QSize(39, 56));
    EXPECT_EQ(w().thumb_labels[6]->size(), QSize(39, 56));
    // The size alone could match with a stale picture; blue proves that the second pixmap replaced
    // the red one.
    EXPECT_EQ(w().thumb_labels[5]->pixmap().toImage().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_TRUE(w().thumb_labels[4]->pixmap().isNull());
}

// Whole notches only, a tenth of the visible width each, towards the user to later pages.
TEST_F(CalendarStripTest, TheWheelScrollsSidewaysByWholeNotches) {
    // Thirteen thumbnails of 79 pixels need at least 1027, far more than the 400 pixel host.
    QPixmap thumb(79, 56);
    thumb.fill(Qt::gray);
    for (int i = 0; i < 13; ++i) strip->set_thumb(i, thumb);
    // Lets the pending layout run, so that the scroll range reflects the new thumbnail sizes.
    QApplication::processEvents();
    QScrollBar* bar = w().canvas->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const int unit = w().canvas->viewport()->width() / 10;
    ASSERT_GT(unit, 0);
    const struct {
        int delta;
        int moved_units;
    } turns[] = {{-120, 1}, {-240, 2}, {-60, 0}, {-119, 0}, {120, -1}, {-360, 3}, {60, 0}, {240, -2}};
    // Counted in units, the position runs 1, 3, 3, 3, 2, 5, 5, 3. The turns of -60 and -119 add up
    // to more than a notch but still move nothing, so partial notches are dropped and not saved
    // up.
    int expected = 0;
    for (const auto& t : turns) {
        turn_wheel(w().slot_frames[1], t.delta);
        // Clamped like the bar itself, so the expectation holds even if a turn reaches an end.
        expected = std::clamp(expected + t.moved_units * unit, 0, bar->maximum());
        EXPECT_EQ(bar->value(), expected) << t.delta;
    }
    // The same over any part of the strip.
    for (QWidget* part : {static_cast<QWidget*>(w().canvas->viewport()), static_cast<QWidget*>(w().name_labels[0]),
                          static_cast<QWidget*>(w().thumb_labels[0])}) {
        const int before = bar->value();
        turn_wheel(part, -120);
        EXPECT_EQ(bar->value(), std::min(before + unit, bar->maximum()));
    }
    // Scrolling over slots must not choose a page.
    EXPECT_TRUE(chosen.empty());
}

}  // namespace tessory::test::calendar_strip
