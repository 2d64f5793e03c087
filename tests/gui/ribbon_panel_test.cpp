// The Ribbon panel on its own, without the application object: every user action comes
// out as its signal with the value the user chose, and what the panel is told to show
// never comes back as a user action (a show that did would record undo steps).
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "app/ribbon.h"
#include "ui/text_size_box.h"

namespace tessory::test::ribbon_panel {

// Drives a Ribbon built on bare frames and checks it from two sides: the signals it sends and the
// widgets it hands out through widgets(). SetUp builds the panel, shows the window and then
// connects the signals to one shared list, so a test can compare names, values and order in a
// single look. Some tests act as the user and expect exact entries in that list. Others call the
// show and set functions and expect the list to stay empty while the widgets change. The canvas
// buttons live on a second frame and are placed by a separate call, which a test repeats after
// their text has changed.
class RibbonPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(1600, 600);
        bar = new QFrame(window.get());
        bar->setGeometry(0, 0, 1600, 54);
        canvas_host = new QFrame(window.get());
        canvas_host->setGeometry(0, 54, 900, 500);
        ribbon = new Ribbon(window.get());
        ribbon->build(bar);
        ribbon->build_canvas_buttons(canvas_host);
        ribbon->place_canvas_buttons();
        window->show();
        // A fatal failure in SetUp makes gtest skip the test body, so no test sends clicks to a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Connected last, so whatever the panel sends while it is built and first shown does not
        // land in the log.
        log_signals();
    }
    // The frames are children of the window and go with it. The reset must happen here: window is
    // declared before log, so left to the destructor it would go last, when the list the connected
    // lambdas write to is already gone.
    void TearDown() override { window.reset(); }

    // Every signal of the panel, as "name" or "name:value", in the order they came.
    void log_signals() {
        // The signal parameter is auto because each signal may have its own member pointer type.
        // The panel is also the context object, so the connections end with it.
        const auto plain = [this](auto signal, const char* name) {
            QObject::connect(ribbon, signal, ribbon, [this, name] { log << name; });
        };
        // Fits signals whose argument converts to QString. The two-argument form of arg() fills
        // both places in one pass, so a percent sign inside a value is not taken for another place
        // marker.
        const auto with_value = [this](auto signal, const char* name) {
            QObject::connect(ribbon, signal, ribbon,
                             [this, name](const QString& v) { log << QString("%1:%2").arg(name, v); });
        };
        with_value(&Ribbon::modeChosen, "mode");
        with_value(&Ribbon::sizeChosen, "size");
        with_value(&Ribbon::layoutChosen, "layout");
        plain(&Ribbon::pickDividerColor, "pickDivider");
        plain(&Ribbon::dividerWidthPressed, "widthPressed");
        with_value(&Ribbon::dividerWidthChanged, "width");
        with_value(&Ribbon::recentDividerColorChosen, "recentDivider");
        plain(&Ribbon::addText, "addText");
        with_value(&Ribbon::textEdited, "text");
        with_value(&Ribbon::fontChosen, "font");
        // Logged without a value: the entry says only that a size was entered, and the number has
        // to be read from the box.
        plain(&Ribbon::textSizeChanged, "textSize");
        plain(&Ribbon::pickTextColor, "pickText");
        with_value(&Ribbon::recentTextColorChosen, "recentText");
        plain(&Ribbon::undo, "undo");
        plain(&Ribbon::redo, "redo");
        plain(&Ribbon::togglePhotoZone, "photoZone");
        plain(&Ribbon::previewMockup, "mockup");
        plain(&Ribbon::generate, "generate");
    }

    const Ribbon::Widgets& w() const { return ribbon->widgets(); }

    // Clicks and keys do nothing on a disabled widget, so a test that uses the text tools calls
    // this first. The text "Hi" is also the start of what the typing case expects.
    void enable_text_tools() {
        Ribbon::TextLook look;
        look.text = "Hi";
        look.font = "Arial";
        look.size = 120;
        look.color = "#123456";
        look.enabled = true;
        ribbon->show_text_look(look);
    }

    std::unique_ptr<QWidget> window;
    QFrame* bar = nullptr;
    QFrame* canvas_host = nullptr;
    Ribbon* ribbon = nullptr;
    QStringList log;
};

namespace {

// QComboBox sends activated only for a real user choice, not for setCurrentIndex, so it is emitted
// by hand. The index is set first, so a listener that reads the box finds the new entry.
void activate(QComboBox* cb, int i) {
    cb->setCurrentIndex(i);
    emit cb->activated(i);
}

// Returns null for an empty holder, and the callers do not check, so a recent colour must be shown
// before this is used.
QPushButton* first_swatch(const QFrame* holder) {
    const auto swatches = holder->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
    return swatches.isEmpty() ? nullptr : swatches.front();
}

}  // namespace

TEST_F(RibbonPanelTest, EveryActionReportsItsSignalWithTheChosenValue) {
    ribbon->set_layouts({"Top / Bottom", "Side by side"});
    ribbon->show_recent_colors({"#112233"});
    enable_text_tools();
    // Switched on by hand, since no undo history exists here to do it and a disabled button would
    // swallow the click.
    w().undo_btn->setEnabled(true);
    w().redo_btn->setEnabled(true);
    log.clear();

    struct Case {
        const char* what;
        std::function<void()> act;
        QStringList expected;
    };
    // The lambdas look up their widgets when they run, not when the table is filled. Index 4 is
    // the fifth size, "Square"; index 1 is the second of the two layouts set above. Key A without
    // Shift adds a small letter at the end of "Hi", which gives "Hia".
    const Case cases[] = {
        {"poster", [&] { QTest::mouseClick(w().mode_poster_btn, Qt::LeftButton); }, {"mode:poster"}},
        {"calendar", [&] { QTest::mouseClick(w().mode_cal_btn, Qt::LeftButton); }, {"mode:calendar"}},
        {"size", [&] { activate(w().size_cb, 4); }, {"size:Square"}},
        {"layout", [&] { activate(w().layout_cb, 1); }, {"layout:Side by side"}},
        {"divider colour", [&] { QTest::mouseClick(w().divider_btn, Qt::LeftButton); }, {"pickDivider"}},
        {"recent divider colour", [&] { QTest::mouseClick(first_swatch(w().divider_recent_frame), Qt::LeftButton); },
         {"recentDivider:#112233"}},
        {"add text", [&] { QTest::mouseClick(w().add_text_btn, Qt::LeftButton); }, {"addText"}},
        {"typing", [&] { QTest::keyClick(w().text_entry, Qt::Key_A); }, {"text:Hia"}},
        {"font", [&] { activate(w().font_cb, w().font_cb->findText("Georgia")); }, {"font:Georgia"}},
        {"size box", [&] { QTest::keyClick(w().size_sb, Qt::Key_Return); }, {"textSize"}},
        {"text colour", [&] { QTest::mouseClick(w().color_btn, Qt::LeftButton); }, {"pickText"}},
        {"recent text colour", [&] { QTest::mouseClick(first_swatch(w().text_recent_frame), Qt::LeftButton); },
         {"recentText:#112233"}},
        {"undo", [&] { QTest::mouseClick(w().undo_btn, Qt::LeftButton); }, {"undo"}},
        {"redo", [&] { QTest::mouseClick(w().redo_btn, Qt::LeftButton); }, {"redo"}},
        {"photo zone", [&] { QTest::mouseClick(w().photo_zone_btn, Qt::LeftButton); }, {"photoZone"}},
        {"mockup", [&] { QTest::mouseClick(w().mockup_btn, Qt::LeftButton); }, {"mockup"}},
        {"generate", [&] { QTest::mouseClick(w().generate_btn, Qt::LeftButton); }, {"generate"}},
    };
    for (const Case& c : cases) {
        log.clear();
        c.act();
        // Compares the whole log, so a signal sent twice or a second signal from the same action
        // fails as well: "size:Square size:Square" is not "size:Square".
        EXPECT_EQ(log.join(' ').toStdString(), c.expected.join(' ').toStdString()) << c.what;
    }
}

// The press is reported before the slider moves, so the listener's undo step holds the
// width from before the drag; other buttons and the wheel neither report nor move it.
TEST_F(RibbonPanelTest, SliderReportsThePressBeforeTheWidth) {
    QSlider* s = w().divider_width_scale;
    ribbon->show_divider_width(30);
    // Three pixels from the right end, well past the handle at 30, so a left press here has to
    // raise the value.
    const QPoint trough(s->width() - 3, s->height() / 2);
    QTest::mousePress(s, Qt::MiddleButton, {}, trough);
    QTest::mouseRelease(s, Qt::MiddleButton, {}, trough);
    // An angle of -120 is one wheel notch, enough to move a slider that listens to the wheel.
    QWheelEvent wheel(QPointF(trough), QPointF(s->mapToGlobal(trough)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(s, &wheel);
    EXPECT_TRUE(log.isEmpty()) << log.join(' ').toStdString();
    EXPECT_EQ(s->value(), 30);

    QTest::mousePress(s, Qt::LeftButton, {}, trough);
    QTest::mouseRelease(s, Qt::LeftButton, {}, trough);
    // How far the press moves the handle depends on the style, so only the direction is fixed.
    ASSERT_GT(s->value(), 30);
    // Guards front() and back(), which need a list that is not empty.
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log.front().toStdString(), "widthPressed");
    // Widths in between may be logged too; only the last one must agree with where the slider
    // stopped.
    EXPECT_EQ(log.back().toStdString(), QString("width:%1").arg(s->value()).toStdString());
    EXPECT_EQ(w().divider_width_value_lbl->text(), QString::number(s->value()));
}

TEST_F(RibbonPanelTest, WhatThePanelIsToldToShowIsNoUserAction) {
    // The list must hold "Full page" before show_layout can select it.
    ribbon->set_layouts({"Full page"});
    ribbon->show_size("Landscape A3");
    ribbon->show_layout("Full page");
    ribbon->show_divider_width(57);
    ribbon->show_divider_color("#abcdef", false);
    ribbon->show_font("Verdana");
    ribbon->show_text_size(333);
    ribbon->show_text_color("#fedcba");
    ribbon->show_mode(true);
    // Comes after the single show calls on purpose: its Arial, 120 and #123456 replace Verdana,
    // 333 and #fedcba, and the checks below look for the later set.
    enable_text_tools();
    EXPECT_TRUE(log.isEmpty()) << log.join(' ').toStdString();

    EXPECT_EQ(w().size_cb->currentText(), "Landscape A3");
    EXPECT_EQ(w().layout_cb->currentText(), "Full page");
    EXPECT_EQ(w().divider_width_scale->value(), 57);
    EXPECT_EQ(w().divider_width_value_lbl->text(), "57");
    EXPECT_FALSE(w().divider_btn->isEnabled());
    EXPECT_TRUE(w().divider_btn->styleSheet().contains("#abcdef"));
    EXPECT_TRUE(w().mode_cal_btn->styleSheet().contains("#0C447C"));
    EXPECT_TRUE(w().mode_poster_btn->styleSheet().contains("#888888"));
    // The text look brings every text tool in line at once.
    EXPECT_EQ(w().text_entry->text(), "Hi");
    EXPECT_EQ(w().font_cb->currentText(), "Arial");
    EXPECT_EQ(w().size_sb->text(), "120");
    EXPECT_TRUE(w().color_btn->styleSheet().contains("#123456"));
    for (QWidget* tool : std::initializer_list<QWidget*>{w().text_entry, w().font_cb, w().size_sb, w().color_btn})
        EXPECT_TRUE(tool->isEnabled());
    // A default look has enabled off, so this one call must disable all four tools.
    ribbon->show_text_look({});
    for (QWidget* tool : std::initializer_list<QWidget*>{w().text_entry, w().font_cb, w().size_sb, w().color_btn})
        EXPECT_FALSE(tool->isEnabled());
    // The log was never cleared in this test, so this covers the disabling call too.
    EXPECT_TRUE(log.isEmpty()) << log.join(' ').toStdString();
}

// New swatches replace the old ones in both holders, and the row grows or shrinks with
// them instead of squeezing its gaps.
TEST_F(RibbonPanelTest, RecentSwatchesReplaceTheOldOnesAndTheRowKeepsItsNaturalSize) {
    // Width of the row before any swatch exists; the empty third step must come back to exactly
    // this.
    const int bare = w().row->width();
    const struct {
        std::vector<QString> colors;
    } steps[] = {{{"#aa0000"}}, {{"#00bb00", "#0000cc"}}, {{}}, {{"#123456"}}};
    for (const auto& step : steps) {
        ribbon->show_recent_colors(step.colors);
        // Lets pending layout work finish, so the sizes below are the settled ones.
        QApplication::processEvents();
        for (const QFrame* holder : {w().divider_recent_frame, w().text_recent_frame}) {
            QStringList shown;
            for (const QPushButton* b : holder->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
                shown << b->property("color").toString();
            // An old swatch left behind would show up as an extra entry here, and a wrong order
            // would fail too.
            EXPECT_EQ(shown, QStringList(step.colors.begin(), step.colors.end()));
        }
        EXPECT_EQ(w().row->size(), w().row->layout()->totalSizeHint());
        EXPECT_EQ(w().row->x(), 10);
        if (step.colors.empty()) EXPECT_EQ(w().row->width(), bare);
        else EXPECT_GT(w().row->width(), bare);
    }
}

// A busy button's longer text widens the column; placed again, its right edge stays put.
TEST_F(RibbonPanelTest, BusyButtonsChangeTheirTextAndTheColumnKeepsItsRightEdge) {
    // 900 - 14 = 886. QRect::right() is the last pixel inside, 885 here, hence the + 1 in the
    // checks.
    const int right = canvas_host->width() - 14;
    EXPECT_EQ(w().canvas_buttons->geometry().right() + 1, right);
    const struct {
        std::function<void(bool)> set;
        QPushButton* button;
        const char* idle;
        const char* busy;
    } cases[] = {
        {[&](bool b) { ribbon->set_generate_busy(b); }, w().generate_btn, "Generate Poster", "Generating\u2026"},
        {[&](bool b) { ribbon->set_mockup_busy(b); }, w().mockup_btn, "Preview Mockup", "Rendering\u2026"},
    };
    for (const auto& c : cases) {
        // Busy first, then idle, so the way back is tested too: the first text returns and the
        // button can be clicked again.
        for (bool busy : {true, false}) {
            c.set(busy);
            ribbon->place_canvas_buttons();
            EXPECT_EQ(c.button->text(), QString::fromUtf8(busy ? c.busy : c.idle));
            EXPECT_EQ(c.button->isEnabled(), !busy);
            EXPECT_EQ(w().canvas_buttons->geometry().right() + 1, right);
            EXPECT_EQ(w().canvas_buttons->y(), 12);
        }
    }
    EXPECT_TRUE(log.isEmpty()) << log.join(' ').toStdString();
}

}  // namespace tessory::test::ribbon_panel
