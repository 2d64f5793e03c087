/*
 * Drives the calibration dialog, the mockup chooser and the add-a-mockup flow with simulated
 * clicks, then checks what they show, return and write to disk. The dialog tests build a dialog
 * directly and click on it. The flow tests call `_add_mockup_flow`, which does not return until
 * its calibration dialog is finished, so the clicks are armed beforehand on a timer that fires
 * while the flow is running. `FakePrompter` supplies the file choices and records the questions
 * and errors, and each flow test works in its own temporary folder.
 */
#include "mockup/add_flow_ui.h"
#include "mockup/calibrate_ui.h"
#include "mockup/chooser_ui.h"
#include "mockup/library.h"
#include "support/fake_prompter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace tessory;
using tessory::test::FakePrompter;

namespace {

RgbImage photo(int w, int h) { return make_filled(w, h, {120, 110, 100}); }

// Coordinates are canvas pixels, that is, pixels of the photo as shown and not of the original
// photo.
void click(CalibrateDialog& d, int x, int y) {
    QTest::mouseClick(d.canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
}

// Runs fn on the first dialog of type D that opens under parent.
template <class D>
void when_open(QWidget* parent, std::function<void(D&)> fn) {
    // The timer polls because the caller is usually about to block inside the flow that opens the
    // dialog. `[=]` copies `fn` into the connection, so it outlives this call, and the timer
    // belongs to `parent`, which ends the polling at the latest when it is destroyed.
    auto* timer = new QTimer(parent);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, parent, [=] {
        // `findChild` searches only below `parent`, so a dialog opened without that parent is
        // never found. The visibility check skips a dialog that has been built but not yet shown.
        if (D* d = parent->findChild<D*>(); d && d->isVisible()) {
            // Stopping before `fn` runs makes each call good for one dialog: clicks that process
            // events cannot start `fn` again, and a second flow needs a new call.
            timer->stop();
            fn(*d);
        }
    });
    timer->start();
}

}  // namespace

TEST(CalibrateDialog, ShowsThePhotoAtMost700PixelsAndNeverEnlarged) {
    struct Case {
        int w, h, dw, dh;
    };
    // The longer side is brought down to 700 and the other follows in proportion: 1000 x 3000 is
    // scaled by 700/3000, giving 233 x 700. For 5000 x 3 the height would be 0.42, yet 1 is
    // expected, so a side never shrinks to nothing.
    for (const Case c : {Case{1400, 1000, 700, 500}, Case{600, 400, 600, 400}, Case{1000, 3000, 233, 700},
                         Case{5000, 3, 700, 1}}) {
        QWidget parent;
        CalibrateDialog d(photo(c.w, c.h), &parent);
        EXPECT_EQ(d.shown_size(), QSize(c.dw, c.dh)) << c.w << "x" << c.h;
        EXPECT_EQ(d.canvas()->size(), QSize(c.dw, c.dh));
    }
}

TEST(CalibrateDialog, FourClicksThenSaveGiveFractionsOfTheShownSize) {
    QWidget parent;
    CalibrateDialog d(photo(1400, 1000), &parent);
    d.show();
    EXPECT_EQ(d.windowTitle(), "Calibrate mockup");
    EXPECT_EQ(d.instruction_label()->text(), "Click the top-left corner of the frame's insert area");
    EXPECT_FALSE(d.undo_button()->isEnabled());
    EXPECT_FALSE(d.save_button()->isEnabled());

    // The 1400 x 1000 photo is shown at 700 x 500, so this click is the exact centre, 0.5 and 0.5.
    // Corners are asked for clockwise from the top left, and the label names the next one.
    click(d, 350, 250);
    EXPECT_EQ(d.instruction_label()->text(), "Click the top-right corner of the frame's insert area");
    EXPECT_TRUE(d.undo_button()->isEnabled());
    click(d, 600, 40);
    click(d, 650, 480);
    EXPECT_EQ(d.instruction_label()->text(), "Click the bottom-left corner of the frame's insert area");
    EXPECT_FALSE(d.save_button()->isEnabled());
    click(d, 70, 450);
    EXPECT_EQ(d.instruction_label()->text(), QString::fromUtf8("All 4 corners placed \u2014 click Save"));
    EXPECT_TRUE(d.save_button()->isEnabled());

    click(d, 10, 10);  // a fifth click changes nothing
    ASSERT_EQ(d.points().size(), 4u);
    EXPECT_EQ(d.points()[3], QPoint(70, 450));

    QTest::mouseClick(d.save_button(), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_TRUE(d.corners());
    // Each click is divided by the shown size, so the last one, (70, 450), becomes 70/700 = 0.1
    // and 450/500 = 0.9. The fractions hold for the photo at any scale.
    const CornerFracs expected = {{0.5, 0.5}, {600.0 / 700, 40.0 / 500}, {650.0 / 700, 480.0 / 500}, {0.1, 0.9}};
    EXPECT_EQ(*d.corners(), expected);
}

TEST(CalibrateDialog, UndoAfterFourAsksForTheBottomLeftAgain) {
    QWidget parent;
    CalibrateDialog d(photo(700, 500), &parent);
    d.show();
    for (QPoint p : {QPoint(1, 1), QPoint(600, 1), QPoint(600, 400), QPoint(1, 400)}) click(d, p.x(), p.y());
    // Undo takes back the latest point only, so Save is disabled again and three more clicks are
    // needed to empty the list.
    QTest::mouseClick(d.undo_button(), Qt::LeftButton);
    EXPECT_EQ(d.points().size(), 3u);
    EXPECT_FALSE(d.save_button()->isEnabled());
    EXPECT_EQ(d.instruction_label()->text(), "Click the bottom-left corner of the frame's insert area");
    for (int i = 0; i < 3; ++i) QTest::mouseClick(d.undo_button(), Qt::LeftButton);
    EXPECT_TRUE(d.points().empty());
    EXPECT_FALSE(d.undo_button()->isEnabled());
}

TEST(CalibrateDialog, CancelAndClosingGiveNothing) {
    QWidget parent;
    CalibrateDialog d(photo(300, 200), &parent);
    d.show();
    // All four corners are placed first, which shows that a complete set of points still gives no
    // corners unless Save is clicked.
    for (QPoint p : {QPoint(1, 1), QPoint(200, 1), QPoint(200, 100), QPoint(1, 100)}) click(d, p.x(), p.y());
    QTest::mouseClick(d.cancel_button(), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_FALSE(d.corners());

    CalibrateDialog d2(photo(300, 200), &parent);
    d2.show();
    d2.close();
    EXPECT_FALSE(d2.corners());
}

TEST(ChooseMockupDialog, ListsNamesAndIsAtMostEightLinesHigh) {
    QWidget parent;
    // The second entry has no name, so its row falls back to the file name; the entries of `ten`
    // further down have neither and show "?".
    const std::vector<MockupEntry> two = {{"Oak", "oak.jpg", "portrait", {}}, {"", "black.jpg", "portrait", {}}};
    ChooseMockupDialog d(two, &parent);
    d.show();
    EXPECT_EQ(d.windowTitle(), "Choose a mockup");
    ASSERT_EQ(d.list()->count(), 3);
    EXPECT_EQ(d.list()->item(0)->text(), "Oak");
    EXPECT_EQ(d.list()->item(1)->text(), "black.jpg");
    EXPECT_EQ(d.list()->item(2)->text(), QString::fromUtf8("+ Add new mockup\u2026"));
    EXPECT_TRUE(d.list()->item(0)->isSelected());

    std::vector<MockupEntry> ten(10, MockupEntry{"", "", "square", {}});
    ChooseMockupDialog d10(ten, &parent);
    d10.show();
    EXPECT_EQ(d10.list()->item(0)->text(), "?");

    // lines that fit in the list's viewport
    const int row = d.list()->sizeHintForRow(0);
    EXPECT_EQ(d.visible_lines(), 3);
    EXPECT_EQ(d.list()->viewport()->height() / row, 3);
    EXPECT_EQ(d10.visible_lines(), 8);
    EXPECT_EQ(d10.list()->viewport()->height() / row, 8);
    EXPECT_EQ(d10.list()->count(), 11);
}

TEST(ChooseMockupDialog, OkGivesUseOrAddAndCancelGivesNothing) {
    QWidget parent;
    const std::vector<MockupEntry> two = {{"Oak", "oak.jpg", "portrait", {}}, {"Black", "black.jpg", "portrait", {}}};
    {
        ChooseMockupDialog d(two, &parent);
        d.show();
        d.list()->setCurrentRow(1);
        QTest::mouseClick(d.ok_button(), Qt::LeftButton);
        ASSERT_TRUE(d.choice());
        EXPECT_FALSE(d.choice()->add);
        EXPECT_EQ(d.choice()->entry, two[1]);
    }
    {
        ChooseMockupDialog d(two, &parent);
        d.show();
        // The add row follows the entries, so with two entries it is row 2.
        d.list()->setCurrentRow(2);
        QTest::mouseClick(d.ok_button(), Qt::LeftButton);
        ASSERT_TRUE(d.choice());
        EXPECT_TRUE(d.choice()->add);
    }
    {
        ChooseMockupDialog d(two, &parent);
        d.show();
        // In Qt this drops the selection but leaves the current item in place, so OK has to go by
        // the selection to refuse here.
        d.list()->clearSelection();
        QTest::mouseClick(d.ok_button(), Qt::LeftButton);  // nothing selected: stays open
        EXPECT_TRUE(d.isVisible());
        QTest::mouseClick(d.cancel_button(), Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
        EXPECT_FALSE(d.choice());
    }
}

class AddMockupFlow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // The space in the folder name is carried through every path the flow handles.
        dir = QDir(tmp.path()).filePath("Mock Ups");
        ASSERT_TRUE(QDir().mkpath(dir + "/frames"));
        ASSERT_TRUE(QDir().mkpath(tmp.path() + "/Pictures"));
    }
    // Reads the library back from disk, so the tests compare what was stored and not only what the
    // flow returned.
    std::vector<MockupEntry> library() const { return _load_mockups((dir + "/mockups.json").toStdString()); }

    // Clicks the four corners of the shown photo and saves.
    void calibrate_when_asked() {
        // Call this before the flow, once per expected dialog. The points need a photo shown at
        // 200 x 100 or larger, or the outer clicks would miss the canvas.
        when_open<CalibrateDialog>(&parent, [](CalibrateDialog& d) {
            for (QPoint p : {QPoint(10, 10), QPoint(190, 10), QPoint(190, 90), QPoint(10, 90)})
                QTest::mouseClick(d.canvas(), Qt::LeftButton, Qt::NoModifier, p);
            QTest::mouseClick(d.save_button(), Qt::LeftButton);
        });
    }

    // Declared first and so destroyed last: the folder is removed only after `parent` and its
    // timers are gone.
    QTemporaryDir tmp;
    QString dir;
    QWidget parent;
    FakePrompter prompter;
};

TEST_F(AddMockupFlow, StoresRelativePathsInsideTheFolderAndAbsoluteOnesOutside) {
    const QString inside = dir + "/frames/oak frame.png";
    const QString outside = tmp.path() + "/Pictures/black.v2.png";
    save_png(inside.toStdString(), photo(400, 200), std::nullopt);
    save_png(outside.toStdString(), photo(200, 100), std::nullopt);

    // The answers are used in order, one per flow: the first photo lies inside the mockups folder,
    // the second beside it.
    prompter.open_file_answers = {inside, outside};
    calibrate_when_asked();
    const auto a = _add_mockup_flow(&parent, prompter, "square", dir.toStdString());
    calibrate_when_asked();
    const auto b = _add_mockup_flow(&parent, prompter, "portrait", dir.toStdString());

    ASSERT_TRUE(a && b);
    const auto opens = prompter.of("open_file");
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0].title, "Choose a square mockup photo");
    EXPECT_EQ(opens[0].dir, dir);
    // The HEIF and AVIF patterns are expected only where those formats can be read, so the test
    // holds in either case.
    const QString heif = heif_readable() ? " *.heic *.heif *.avif" : "";
    EXPECT_EQ(opens[0].filters, QStringList{"Image files (*.jpg *.jpeg *.png *.bmp *.tiff *.tif *.webp" + heif + ")"});

    EXPECT_EQ(a->name, "oak frame");
    EXPECT_EQ(a->file, QDir::toNativeSeparators("frames/oak frame.png").toStdString());
    EXPECT_EQ(a->orientation, "square");
    // 400 x 200 is shown at its own size
    EXPECT_EQ(a->corners_frac, (CornerFracs{{0.025, 0.05}, {0.475, 0.05}, {0.475, 0.45}, {0.025, 0.45}}));
    // Only the last extension is cut off, so the dot inside "black.v2" stays.
    EXPECT_EQ(b->name, "black.v2");
    EXPECT_EQ(b->file, outside.toStdString());
    EXPECT_EQ(library(), (std::vector<MockupEntry>{*a, *b}));
    EXPECT_TRUE(prompter.of("error").empty());
}

TEST_F(AddMockupFlow, NoChoiceCancelledCalibrationAndBadPhotosAddNothing) {
    // No answer is queued, which stands for a file dialog closed without a choice.
    EXPECT_FALSE(_add_mockup_flow(&parent, prompter, "portrait", dir.toStdString()));

    const QString good = dir + "/good.png";
    save_png(good.toStdString(), photo(50, 50), std::nullopt);
    prompter.open_file_answers = {good};
    when_open<CalibrateDialog>(&parent, [](CalibrateDialog& d) { d.cancel_button()->click(); });
    EXPECT_FALSE(_add_mockup_flow(&parent, prompter, "portrait", dir.toStdString()));

    const QString bad = dir + "/broken.jpg";
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an image at all");
    }
    prompter.open_file_answers = {bad};
    EXPECT_FALSE(_add_mockup_flow(&parent, prompter, "portrait", dir.toStdString()));
    const auto errors = prompter.of("error");
    // The one error comes from the broken photo; the missing choice and the cancelled calibration
    // before it are silent.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].title, "Mockup");
    std::string decode_error;
    try {
        // Decoding the same file here yields the expected reason, so the test does not depend on
        // the decoder's wording.
        decode_rgb(bad.toStdString());
    } catch (const ImagingError& e) {
        decode_error = e.what();
    }
    EXPECT_EQ(errors[0].text, "Could not load image:\n" + QString::fromStdString(decode_error));
    EXPECT_FALSE(QFile::exists(dir + "/mockups.json"));
}

TEST_F(AddMockupFlow, ALibraryThatCannotBeWrittenIsReportedAndNothingReturned) {
    const QString good = dir + "/good.png";
    save_png(good.toStdString(), photo(200, 100), std::nullopt);
    ASSERT_TRUE(QDir().mkpath(dir + "/mockups.json"));  // a folder stands where the file goes
    prompter.open_file_answers = {good};
    calibrate_when_asked();
    EXPECT_FALSE(_add_mockup_flow(&parent, prompter, "landscape", dir.toStdString()));
    const auto errors = prompter.of("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].title, "Mockup");
    EXPECT_TRUE(errors[0].text.startsWith("Could not save the mockup library:\n")) << errors[0].text.toStdString();
    // Something must follow the heading, so the user also gets the reason.
    EXPECT_GT(errors[0].text.size(), QString("Could not save the mockup library:\n").size());
}
