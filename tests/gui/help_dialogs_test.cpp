/*
 * Opens the about, shortcuts and how-it-works dialogs over a small main window and checks their
 * wording, fonts, colours, placement, wrapping and wheel behaviour. Tests read the real widget
 * tree through findChildren, so a label that changes class or order shows up as a failure. Dialogs
 * are held in a QPointer because closing them deletes them, and a test that clicks Close waits for
 * that pointer to become null. Short qWait calls after opening, moving or resizing let pending
 * layout and window events run before geometry is read.
 */
#include "app/help_dialogs.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "ui/prompter.h"
#include "ui/text_widgets.h"

namespace tessory {
namespace {

// Records what goes through info() and nothing else. Warnings and errors are dropped, questions
// answer no and the pickers return an empty result, so a message sent through another method shows
// up here as a missing entry in infos.
class InfoPrompter : public Prompter {
public:
    std::vector<std::pair<QString, QString>> infos;
    void info(QWidget*, const QString& t, const QString& x) override { infos.emplace_back(t, x); }
    void warning(QWidget*, const QString&, const QString&) override {}
    void error(QWidget*, const QString&, const QString&) override {}
    bool ask_yes_no(QWidget*, const QString&, const QString&) override { return false; }
    QStringList open_file_names(QWidget*, const QString&, const QStringList&, const QString&) override {
        return {};
    }
    QString open_file_name(QWidget*, const QString&, const QStringList&, const QString&) override {
        return {};
    }
    QString save_file_name(QWidget*, const QString&, const QString&, const QStringList&) override {
        return {};
    }
    std::optional<QString> choose_color(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<QString> get_text(QWidget*, const QString&, const QString&) override { return {}; }
    void open_folder(const QString&) override {}
};

// Reads the widget's palette and gives the colour as lower-case "#rrggbb", so the expected strings
// must be lower case as well.
QString color_of(const QWidget* w, QPalette::ColorRole role) {
    return w->palette().color(role).name();
}

// Labels of a window in reading order (top to bottom, then left to right).
std::vector<QLabel*> labels_in_order(QWidget* win) {
    std::vector<QLabel*> out;
    for (QLabel* l : win->findChildren<QLabel*>()) out.push_back(l);
    // Positions are mapped to the window first, because pos() is relative to each label's own
    // parent. Labels share a row only when their y is exactly equal: tops at 40 and 41 count as
    // two rows, whatever their x.
    std::sort(out.begin(), out.end(), [win](QLabel* a, QLabel* b) {
        const QPoint pa = a->mapTo(win, QPoint(0, 0)), pb = b->mapTo(win, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return out;
}

// The pixel delta stays null, so the angle delta alone carries the turn: 120 is one notch, and a
// negative value scrolls down. Delivery is synchronous, so the scroll bar can be read right after
// the call. A label that ignores the event passes it on to its parents.
void send_wheel(QWidget* target, int delta) {
    const QPointF pos(5, 5);
    QWheelEvent ev(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &ev);
}

class HelpDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = new QWidget();
        root->resize(400, 300);
        root->show();
    }
    // Destroys any dialog that is still a child of the main window too, so a test that stops early
    // leaves no window behind for the next one.
    void TearDown() override { delete root; }
    QWidget* root = nullptr;
};

// Both windows belong to the main window (kept above it, minimised with it) and open
// over its middle, not at the screen's corner; near the screen's edge they stay on it.
TEST_F(HelpDialogsTest, HelpWindowsAreTransientForTheMainWindowAndCentredOnIt) {
    const QRect screen = root->screen()->availableGeometry();
    struct Place {
        const char* where;
        QPoint top_left;
    };
    // The two places take different branches of the fit checks below. The how-it-works window is
    // 560 wide and the host 400. At offset 120 the host's centre is about 320 from the screen's
    // left edge, so half the dialog, 280, fits. In the corner the centre is at about 200 and the
    // dialog would reach 80 pixels off the screen.
    const Place places[] = {{"middle", screen.topLeft() + QPoint(120, 90)},
                            {"top-left corner", screen.topLeft()}};
    for (const Place& place : places) {
        root->move(place.top_left);
        QTest::qWait(20);
        for (const bool shortcuts : {true, false}) {
            SCOPED_TRACE(testing::Message() << place.where << (shortcuts ? ", shortcuts" : ", how it works"));
            QPointer<QWidget> win =
                shortcuts ? show_shortcuts_dialog(root) : show_how_it_works_dialog(root, HelpFolders{});
            ASSERT_TRUE(win);
            QTest::qWait(20);
            // A widget has a window handle only once its native window exists, so this must hold
            // before the transient parent is read through it.
            ASSERT_NE(win->windowHandle(), nullptr);
            EXPECT_EQ(win->windowHandle()->transientParent(), root->windowHandle());
            const QRect r = win->frameGeometry(), host = root->frameGeometry();
            EXPECT_TRUE(screen.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
            // Centred on each axis where the centred window fits on the screen.
            const bool fits_x = host.center().x() - r.width() / 2 >= screen.left() &&
                                host.center().x() + r.width() / 2 <= screen.right();
            // Height can rule out centring even at the "middle" place: a window 600 high needs 300
            // pixels above the centre, while a host 300 high at offset 90 has its centre only
            // about 240 down. In that case just the check that the window stays on the screen
            // applies.
            const bool fits_y = host.center().y() - r.height() / 2 >= screen.top() &&
                                host.center().y() + r.height() / 2 <= screen.bottom();
            // One pixel of slack, because QRect::center() rounds to whole pixels and an even and
            // an odd width cannot share an exact centre.
            if (fits_x) EXPECT_LE(std::abs(r.center().x() - host.center().x()), 1);
            if (fits_y) EXPECT_LE(std::abs(r.center().y() - host.center().y()), 1);
            // The dialog is application modal, so it is closed and given time to go before the
            // main window moves and the next one opens.
            win->close();
            QTest::qWait(10);
        }
    }
}

// The version passed in must come out in the text, which shows that the dialog prints its
// argument. The count is asserted first because the next lines index the list.
TEST_F(HelpDialogsTest, AboutNamesTheVersion) {
    InfoPrompter prompter;
    show_about_dialog(root, prompter, "0.0.0");
    ASSERT_EQ(prompter.infos.size(), 1u);
    EXPECT_EQ(prompter.infos[0].first, "About");
    EXPECT_EQ(prompter.infos[0].second, "Tessory v0.0.0");
}

TEST_F(HelpDialogsTest, ShortcutsWindowListsTheGestures) {
    QPointer<QWidget> win = show_shortcuts_dialog(root);
    ASSERT_TRUE(win);
    QTest::qWait(20);
    EXPECT_EQ(win->windowTitle(), "Shortcuts");
    EXPECT_EQ(win->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(win->isVisible());
    EXPECT_TRUE(win->isWindow());
    EXPECT_EQ(win->parentWidget(), root);
    // Equal minimum and maximum sizes mean that the user cannot resize this window.
    EXPECT_EQ(win->minimumSize(), win->maximumSize());
    EXPECT_EQ(color_of(win, QPalette::Window), "#1e1e1e");

    const std::vector<QLabel*> labels = labels_in_order(win);
    // Title and introduction, then 8 gesture rows and 7 key rows of two labels each: 2 + 16 + 14 =
    // 32. A row added to the dialog changes this sum and the grid's row count below.
    ASSERT_EQ(labels.size(), 2u + 16u + 14u);
    EXPECT_EQ(labels[0]->text(), "Shortcuts & Gestures");
    EXPECT_EQ(labels[0]->font().family(), "Arial");
    EXPECT_EQ(labels[0]->font().pointSize(), 12);
    EXPECT_TRUE(labels[0]->font().bold());
    EXPECT_EQ(color_of(labels[0], QPalette::WindowText), "#ffffff");
    EXPECT_EQ(labels[0]->mapTo(win, QPoint(0, 0)), QPoint(20, 16));
    // Shown as written: no mnemonic swallows the "&".
    EXPECT_EQ(labels[0]->textFormat(), Qt::PlainText);
    EXPECT_EQ(labels[0]->buddy(), nullptr);

    EXPECT_EQ(labels[1]->text(),
              "Mouse gestures first, then the keys of the\nFile, Edit and View menus.");
    EXPECT_EQ(labels[1]->font().pointSize(), 8);
    EXPECT_FALSE(labels[1]->font().bold());
    EXPECT_EQ(color_of(labels[1], QPalette::WindowText), "#999999");

    // Rows stand in the grid's own order, gesture in column 0 and action in column 1. The strings
    // are UTF-8 bytes, since one holds a non-ASCII sign, and so they are converted with fromUtf8
    // before comparing.
    const char* const expected[8][2] = {
        {"Scroll over a photo", "Zoom in / out"},
        {"Drag inside a photo", "Pan / reposition"},
        {"Drag a thumbnail onto a cell", "Place that photo"},
        {"Drag one filled cell onto another", "Swap photos"},
        {"Hover over a filled cell", "Show Fill/Fit toggle and ✕ remove"},
        {"Add Photo Zone, then drag on canvas", "Draw a custom photo cell"},
        {"Drag a text box", "Move it"},
        {"Scroll over a text box", "Resize it"},
    };
    auto* grid = win->findChild<QGridLayout*>();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->rowCount(), 8 + 7);
    ASSERT_EQ(grid->columnCount(), 2);
    int gesture_right = 0;
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 2; ++col) {
            auto* cell = dynamic_cast<WrapLabel*>(grid->itemAtPosition(row, col)->widget());
            ASSERT_NE(cell, nullptr) << row << "," << col;
            const bool gesture = col == 0;
            EXPECT_EQ(cell->text(), QString::fromUtf8(expected[row][col]));
            EXPECT_EQ(cell->wrap_width(), gesture ? 190 : 160);
            EXPECT_EQ(cell->font().pointSize(), 9);
            EXPECT_EQ(cell->font().bold(), gesture);
            EXPECT_EQ(color_of(cell, QPalette::WindowText), gesture ? "#dddddd" : "#aaaaaa");
            EXPECT_LE(cell->sizeHint().width(), cell->wrap_width());
            // QRect::right() is the last pixel inside the label, so one is added to get the first
            // free pixel. A label at x 20 that is 150 wide has right() 169 and gives 170; the
            // action column must then start at 184.
            if (gesture) gesture_right = std::max(gesture_right, cell->geometry().right() + 1);
        }
    }
    // Then the keys, written from the standard bindings the menus use.
    auto* undo = dynamic_cast<WrapLabel*>(grid->itemAtPosition(8, 0)->widget());
    ASSERT_NE(undo, nullptr);
    // Key names differ between platforms, so the expected text is built from QKeySequence and not
    // written out. Row 8 is the first row after the eight gestures.
    EXPECT_EQ(undo->text(), QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText) + " / " +
                                QKeySequence(QKeySequence::Redo).toString(QKeySequence::NativeText));
    EXPECT_EQ(dynamic_cast<WrapLabel*>(grid->itemAtPosition(13, 1)->widget())->text(),
              "Select nothing; stop drawing a zone");
    // The action column starts 14 pixels after the widest gesture.
    EXPECT_EQ(grid->itemAtPosition(0, 1)->widget()->x() - gesture_right, 14);

    const QList<QPushButton*> buttons = win->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), "Close");
    // Measured in character widths of the button's own font, so the minimum follows the font in
    // use and not a fixed pixel count.
    EXPECT_GE(buttons[0]->width(), chars_to_px(buttons[0], 12));
    buttons[0]->click();
    // A null pointer proves that the window was destroyed and not merely hidden. The wait ends as
    // soon as that happens, and 2000 ms is the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return win.isNull(); }, 2000));
}

TEST_F(HelpDialogsTest, GestureLinesWrapAtTheirWidth) {
    QPointer<QWidget> win = show_shortcuts_dialog(root);
    for (auto* l : win->findChildren<WrapLabel*>()) {
        const QFontMetrics fm(l->font());
        // Measured with the label's own font, because gestures are bold and actions are not, and
        // the same words differ in width between the two.
        for (const QString& line : l->wrapped_lines())
            EXPECT_LE(fm.horizontalAdvance(line), l->wrap_width()) << line.toStdString();
    }
    // No Close click here, so the window is deleted by hand.
    delete win;
}

// Opens the how-it-works window before each test with made-up folder paths, so the expected lines
// do not depend on the machine's real home folder.
class HowItWorksTest : public HelpDialogsTest {
protected:
    void SetUp() override {
        HelpDialogsTest::SetUp();
        // Filled by position: posters, the folder for upscaled photos, calendars, mockup previews,
        // custom mockup photos. Swapping two entries would put a path on the wrong line of the
        // "Where files land" section.
        folders = {"/home/u/Documents/Tessory/posters", "/home/u/Documents/Tessory",
                   "/home/u/Documents/Tessory/calendars",
                   "/home/u/Documents/Tessory/mockup_previews",
                   "/home/u/.config/TessoryV2/Mock Ups"};
        win = show_how_it_works_dialog(root, folders);
        QTest::qWait(20);
        scroll = win->findChild<NotchScrollArea*>();
        ASSERT_NE(scroll, nullptr);
    }
    // Returns the first match, so the part searched for has to occur in one line only. Gives null
    // when no line contains it.
    WrapLabel* line_containing(const QString& part) const {
        for (auto* l : win->findChildren<WrapLabel*>())
            if (l->text().contains(part)) return l;
        return nullptr;
    }
    HelpFolders folders;
    QPointer<QWidget> win;
    // Belongs to the window, so it dangles once the window has been closed and deleted; read it
    // before clicking Close.
    NotchScrollArea* scroll = nullptr;
};

TEST_F(HowItWorksTest, WindowGeometryAndLook) {
    EXPECT_EQ(win->windowTitle(), "How This App Works");
    EXPECT_EQ(win->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(win->size(), QSize(560, 600));
    EXPECT_EQ(win->minimumSize(), QSize(360, 240));
    // A large maximum shows that this window can be enlarged, unlike the shortcuts window.
    EXPECT_GT(win->maximumWidth(), 2000);
    EXPECT_EQ(color_of(win, QPalette::Window), "#1e1e1e");
    EXPECT_EQ(color_of(scroll->widget(), QPalette::Window), "#1e1e1e");
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(scroll->widget()->pos(), QPoint(0, 0));
    const QList<QPushButton*> buttons = win->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), "Close");
    // bottom() is the last pixel row inside the button, hence the extra 1. In a window 600 high, a
    // button whose bottom() is 587 leaves 600 - 587 - 1 = 12 pixels below it.
    EXPECT_EQ(win->height() - buttons[0]->geometry().bottom() - 1, 12);
    buttons[0]->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return win.isNull(); }, 2000));
}

TEST_F(HowItWorksTest, SectionsAndLinesWithTheRealFolders) {
    QStringList shown;
    for (QLabel* l : labels_in_order(scroll->widget())) {
        // Headings are plain QLabels and body lines are WrapLabels. The "# " prefix carries that
        // difference into the compared text, so a line that changes kind fails even when its words
        // are right.
        const bool heading = dynamic_cast<WrapLabel*>(l) == nullptr;
        shown << (heading ? "# " : "") + l->text();
        if (heading) {
            EXPECT_EQ(l->font().pointSize(), 11);
            EXPECT_TRUE(l->font().bold());
            EXPECT_EQ(color_of(l, QPalette::WindowText), "#ffffff");
        } else {
            EXPECT_EQ(l->font().pointSize(), 9);
            EXPECT_FALSE(l->font().bold());
            EXPECT_EQ(color_of(l, QPalette::WindowText), "#bbbbbb");
        }
    }
    const QStringList expected = {
        "# Ribbon controls",
        "•  Divider swatch — pick the divider line / poster background colour.",
        "•  Small colour square next to it — reapplies your last-picked colour in one click.",
        "•  Width slider — divider thickness; drag to 0 for cells flush against each other.",
        "•  Add Text — creates a new text box on the poster.",
        "•  Text field / font / colour — edit whichever text box is currently selected.",
        "•  Add Photo Zone — draw a custom rectangular photo cell anywhere, independent of the grid.",
        "•  ↶ / ↷ — undo / redo.",
        "# Where files land",
        "•  Generated posters: /home/u/Documents/Tessory/posters",
        "•  Upscaled photos: saved directly in /home/u/Documents/Tessory (not a subfolder)",
        "•  Calendars: /home/u/Documents/Tessory/calendars",
        "•  Mockup previews: /home/u/Documents/Tessory/mockup_previews",
        "•  Custom mockup photos you add: /home/u/.config/TessoryV2/Mock Ups — normally you'll "
        "never need to open this folder directly, everything's managed through Preview Mockup.",
        "# AI Upscale",
        "•  A bundled Real-ESRGAN model is always available — no install needed.",
        "•  Topaz Photo AI / Gigapixel AI are used instead if detected on this PC.",
        "•  A 2× or 4× badge appears on a photo's thumbnail once it's been upscaled.",
        "# Layout templates vs. Save Project",
        "•  Save Template: style only — size, layout, divider, and text position/size/font/colour, "
        "with blank text. No images.",
        "•  Save Project (.tsr): the whole poster, including your actual photos and their "
        "placement, zoom, and pan.",
        "# Calendar mode",
        "•  One calendar project is 13 pages — a cover plus 12 months. Each page works exactly "
        "like its own independent poster: own images, layout, and text.",
    };
    // Comparing whole lists catches missing, extra and reordered lines in one check.
    EXPECT_EQ(shown, expected);
    WrapLabel* line = line_containing("Add Text");
    EXPECT_EQ(line->contentsMargins(), QMargins(28, 1, 28, 1));
    EXPECT_EQ(line->contentsRect().left(), 28);
}

TEST_F(HowItWorksTest, LinesWrapAt480WhateverTheWidth) {
    WrapLabel* longest = line_containing("Custom mockup photos you add");
    ASSERT_NE(longest, nullptr);
    EXPECT_EQ(longest->wrap_width(), 480);
    const QStringList before = longest->wrapped_lines();
    // With a single line there would be no break to examine in the loop below.
    ASSERT_GE(before.size(), 2);
    const QFontMetrics fm(longest->font());
    for (int i = 0; i < before.size(); ++i) {
        EXPECT_LE(fm.horizontalAdvance(before[i]), 480);
        if (i + 1 < before.size()) {  // the next word would not have fitted
            // The first word of the following line. Adding it to this line must exceed 480 pixels,
            // which shows that each line was filled as far as it goes and not merely kept below
            // the limit.
            const QString next_word = before[i + 1].section(' ', 0, 0);
            EXPECT_GT(fm.horizontalAdvance(before[i] + " " + next_word), 480);
        }
    }
    const int height_before = longest->height();
    // Sizes above and below what the text needs. At 360 the window is narrower than the 480 pixel
    // wrap width, so lines are cut off at the edge and not wrapped again.
    for (const QSize size : {QSize(1000, 600), QSize(360, 400), QSize(700, 300)}) {
        win->resize(size);
        QTest::qWait(20);
        EXPECT_EQ(scroll->widget()->width(), scroll->viewport()->width()) << size.width();
        EXPECT_EQ(longest->wrapped_lines(), before) << size.width();
        EXPECT_EQ(longest->height(), height_before) << size.width();
    }
}

TEST_F(HowItWorksTest, WheelScrollsByWholeNotchesOnly) {
    // The smallest allowed window gives a long scroll range. The assertion on the maximum makes
    // sure that three steps fit, since otherwise the bar would stop at its end and the exact
    // values below would mean nothing.
    win->resize(360, 240);
    QTest::qWait(20);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 3 * bar->singleStep());
    // Whole-number division: a viewport 195 high gives a step of 19.
    EXPECT_EQ(bar->singleStep(), scroll->viewport()->height() / 10);
    WrapLabel* line = line_containing("Divider swatch");
    ASSERT_NE(line, nullptr);

    EXPECT_EQ(bar->value(), 0);
    send_wheel(line, -60);  // half a notch back
    EXPECT_EQ(bar->value(), 0);
    send_wheel(line, -60);  // halves do not add up
    EXPECT_EQ(bar->value(), 0);
    send_wheel(line, -120);
    EXPECT_EQ(bar->value(), bar->singleStep());
    send_wheel(scroll->widget(), -300);  // 2.5 notches: two units
    EXPECT_EQ(bar->value(), 3 * bar->singleStep());
    // One unit short of a notch does nothing, and the full 120 then moves back exactly one step.
    // Turning back thus rounds towards zero in the same way as turning forward.
    send_wheel(line, 119);
    EXPECT_EQ(bar->value(), 3 * bar->singleStep());
    send_wheel(line, 120);
    EXPECT_EQ(bar->value(), 2 * bar->singleStep());
}

}  // namespace
}  // namespace tessory
