/*
 * Checks the font layer against real font files: the file names tried for a bold family, the file
 * that gets loaded, how ink is measured and drawn, and how a text size is fitted to a box.
 * `_load_bold_ttf` turns a family and a size into a `FontPtr`, and the boxes from its `ink_bbox`
 * are the yardstick for both drawing and fitting. Glyph measurements are checked by relations and
 * tolerances, because the font that answers to a family depends on the machine.
 */
#include "output/fonts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace tessory {
namespace {

TEST(Fonts, CandidateChains) {
    EXPECT_EQ(bold_font_candidates("Arial"),
              (std::vector<std::string>{"arialbd.ttf", "Arial Bold.ttf", "DejaVuSans-Bold.ttf"}));
    EXPECT_EQ(bold_font_candidates("Courier New"),
              (std::vector<std::string>{"courbd.ttf", "Courier New Bold.ttf", "DejaVuSans-Bold.ttf"}));
    // A family outside the map has no file names of its own to try, so its chain starts at Arial's
    // bold file and ends at DejaVu.
    EXPECT_EQ(bold_font_candidates("Comic Sans MS"),
              (std::vector<std::string>{"arialbd.ttf", "DejaVuSans-Bold.ttf"}));
    EXPECT_EQ(TTF_BOLD_MAP.size(), 6u);
}

TEST(Fonts, EveryFamilyLoadsARealFontAtTheRequestedSize) {
    for (const char* family : {"Arial", "Georgia", "Times New Roman", "Verdana", "Trebuchet MS", "Courier New",
                               "Comic Sans MS", ""}) {
        SCOPED_TRACE(family);
        const FontPtr f = _load_bold_ttf(family, 120);
        ASSERT_TRUE(f);
        EXPECT_FALSE(f->is_builtin());
        EXPECT_EQ(f->size(), 120);
    }
    // On this system Arial resolves in bold through fontconfig (Liberation Sans Bold)
    // unless a real Arial file is present.
    const std::string arial = _load_bold_ttf("Arial", 40)->file();
    EXPECT_NE(arial.find("Bold"), std::string::npos) << arial;
}

// An "arialbd.ttf" in the working directory is what an unknown family gets.
TEST(Fonts, UnknownFamilyTakesArialBoldFromTheWorkingDirectory) {
    const std::string dejavu = find_font_file("DejaVuSans-Bold.ttf");
    ASSERT_FALSE(dejavu.empty()) << "fonts-dejavu-core is part of the set-up";
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(QString::fromStdString(dejavu), dir.filePath("arialbd.ttf")));
    // The working directory belongs to the whole process, so it is put back before the assertions
    // and before QTemporaryDir removes the folder.
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path().toStdString());
    const std::string got = _load_bold_ttf("Comic Sans MS", 50)->file();
    const std::string arial = _load_bold_ttf("Arial", 50)->file();
    std::filesystem::current_path(old);
    // The loader has to report the full path; a bare "arialbd.ttf" would not match.
    const std::string expected = (std::filesystem::path(dir.path().toStdString()) / "arialbd.ttf").string();
    EXPECT_EQ(got, expected);
    EXPECT_EQ(arial, expected);
}

TEST(Fonts, InkBoxIsTheInkMeasuredFromTheAscenderLine) {
    const FontPtr f = _load_bold_ttf("Arial", 100);
    const InkBox x = f->ink_bbox("x");
    const InkBox xx = f->ink_bbox("xx");
    const InkBox dot = f->ink_bbox(".");
    // Lower-case x sits below the ascender line and ends on the baseline, so its top is
    // well below 0; a full stop is at the bottom.
    EXPECT_GT(x.top, 10);
    EXPECT_GT(dot.top, x.top + 30);
    EXPECT_NEAR(dot.bottom, x.bottom, 2);
    EXPECT_GT(xx.width(), x.width() * 3 / 2);
    EXPECT_EQ(xx.top, x.top);
    // Blanks have no ink, and leading blanks move the ink right.
    EXPECT_EQ(f->ink_bbox("   ").width(), 0);
    EXPECT_GT(f->ink_bbox("  x").left, x.left + 20);
    // Twice the size, about twice the ink.
    const InkBox big = _load_bold_ttf("Arial", 200)->ink_bbox("x");
    EXPECT_NEAR(big.width(), 2 * x.width(), 3);
}

TEST(Fonts, DrawingInksExactlyTheMeasuredBox) {
    const FontPtr f = _load_bold_ttf("Verdana", 60);
    const std::string text = "Hay \u00d7 2";
    const InkBox b = f->ink_bbox(text);
    // Leaves a 20-pixel margin on every side. Subtracting `b.left` and `b.top` from the origin
    // puts the first inked column and row at exactly 20.
    RgbImage img = make_filled(b.width() + 40, b.height() + 40, Rgb{0, 0, 0});
    f->draw(img, 20 - b.left, 20 - b.top, text, Rgb{255, 128, 0});
    int x0 = img.width, y0 = img.height, x1 = -1, y1 = -1;
    bool full = false;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const std::uint8_t* p = img.at(x, y);
            // Red is the strongest channel of the colour and the background is black, so red above
            // 0 marks even partly covered edge pixels as ink.
            if (p[0] == 0) continue;
            EXPECT_EQ(p[2], 0);
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            if (p[0] == 255 && p[1] == 128) full = true;
        }
    EXPECT_TRUE(full) << "solid strokes take the colour exactly";
    EXPECT_EQ(x0, 20);
    EXPECT_EQ(y0, 20);
    // The box's right and bottom edges are exclusive: ink 50 wide starting at 20 ends in column
    // 69.
    EXPECT_EQ(x1, 20 + b.width() - 1);
    EXPECT_EQ(y1, 20 + b.height() - 1);

    // Drawing partly off the image clips instead of failing.
    RgbImage small = make_filled(10, 10, Rgb{});
    f->draw(small, -30, -30, text, Rgb{255, 255, 255});
    f->draw(small, 5, 5, text, Rgb{255, 255, 255});
}

TEST(Fonts, FitTextSizeToBox) {
    EXPECT_EQ(_fit_text_size_to_box("", "Arial", 500, 100), 8);
    EXPECT_EQ(_fit_text_size_to_box("   ", "Arial", 500, 100), 8);
    EXPECT_EQ(_fit_text_size_to_box("Hello", "Arial", 0, 100), 8);
    EXPECT_EQ(_fit_text_size_to_box("Hello", "Arial", 500, -1), 8);
    EXPECT_EQ(_fit_text_size_to_box("Hello", "Arial", 100000, 100000), 600);
    EXPECT_EQ(_fit_text_size_to_box("Hello", "Arial", 2, 2), 8);  // nothing fits: the minimum

    // The result must be the largest size that fits: `s` stays inside the box and `s + 1` breaks
    // at least one side. The box has to be small enough to keep `s` below the cap of 600.
    const int s = _fit_text_size_to_box("Summer", "Georgia", 800, 300);
    const InkBox at = _load_bold_ttf("Georgia", s)->ink_bbox("Summer");
    const InkBox above = _load_bold_ttf("Georgia", s + 1)->ink_bbox("Summer");
    EXPECT_LE(at.width(), 800);
    EXPECT_LE(at.height(), 300);
    EXPECT_TRUE(above.width() > 800 || above.height() > 300) << s;
}

TEST(Fonts, SharedFontsAreSafeAcrossThreads) {
    const FontPtr f = _load_bold_ttf("Arial", 48);
    const InkBox expected = f->ink_bbox("Calendar 2025");
    std::vector<std::thread> pool;
    // One slot per thread, so the counters need no lock. They are read after the joins, which also
    // keeps the assertions on the main thread.
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t)
        pool.emplace_back([&, t] {
            RgbImage img = make_filled(400, 80, Rgb{});
            for (int k = 0; k < 30; ++k) {
                if (!(f->ink_bbox("Calendar 2025") == expected)) ++mismatches[static_cast<size_t>(t)];
                // Cycles through sizes 48, 49 and 50, so loads of several sizes run while other
                // threads measure and draw with the shared font.
                if (!(_load_bold_ttf("Arial", 48 + k % 3)->ink_bbox("x").width() > 0)) ++mismatches[static_cast<size_t>(t)];
                f->draw(img, 0, 0, "Calendar 2025", Rgb{255, 255, 255});
            }
        });
    for (auto& th : pool) th.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
}  // namespace tessory
