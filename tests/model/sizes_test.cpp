// The paper sizes beyond the first five and sizes of the user's own: pixels at 300 dpi
// from the paper's millimetres, the layouts of each orientation, labels read back.
#include <gtest/gtest.h>

#include "model/composition.h"
#include "model/layouts.h"

using namespace tessory;

TEST(Sizes, FurtherPaperAndPhotoSizesInOrderWithTheirOrientationsMenus) {
    struct Row {
        const char* label;
        int w, h;
        double w_mm, h_mm;
    };
    // Pixels are millimetres / 25.4 * 300, rounded to nearest: 148 mm gives 1748.03, so 1748, and
    // 594 mm gives 7015.7, so 7016. Inch sizes come out exact, as 8.5 * 300 = 2550.
    const Row rows[] = {
        {"Portrait A5", 1748, 2480, 148, 210},          {"Landscape A5", 2480, 1748, 210, 148},
        {"Portrait A2", 4961, 7016, 420, 594},          {"Landscape A2", 7016, 4961, 594, 420},
        {"Portrait A1", 7016, 9933, 594, 841},          {"Landscape A1", 9933, 7016, 841, 594},
        {"Portrait US Letter", 2550, 3300, 215.9, 279.4}, {"Landscape US Letter", 3300, 2550, 279.4, 215.9},
        {"Portrait US Tabloid", 3300, 5100, 279.4, 431.8}, {"Landscape US Tabloid", 5100, 3300, 431.8, 279.4},
        {"Portrait 8 \u00d7 10 in", 2400, 3000, 203.2, 254}, {"Landscape 8 \u00d7 10 in", 3000, 2400, 254, 203.2},
        {"Portrait 11 \u00d7 14 in", 3300, 4200, 279.4, 355.6}, {"Landscape 11 \u00d7 14 in", 4200, 3300, 355.6, 279.4},
        {"Portrait 12 \u00d7 18 in", 3600, 5400, 304.8, 457.2}, {"Landscape 12 \u00d7 18 in", 5400, 3600, 457.2, 304.8},
        {"Portrait 16 \u00d7 20 in", 4800, 6000, 406.4, 508}, {"Landscape 16 \u00d7 20 in", 6000, 4800, 508, 406.4},
        {"Portrait 18 \u00d7 24 in", 5400, 7200, 457.2, 609.6}, {"Landscape 18 \u00d7 24 in", 7200, 5400, 609.6, 457.2},
        {"Portrait 24 \u00d7 36 in", 7200, 10800, 609.6, 914.4}, {"Landscape 24 \u00d7 36 in", 10800, 7200, 914.4, 609.6},
    };
    // Equality, unlike a minimum, makes a newly added size fail here until it gets a row. It also
    // keeps the index 5 + i within the list.
    ASSERT_EQ(POSTER_SIZES().size(), 5 + std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        const PosterSize& s = POSTER_SIZES()[5 + i];
        EXPECT_EQ(s.label, r.label);
        EXPECT_EQ(s.width, r.w) << r.label;
        EXPECT_EQ(s.height, r.h) << r.label;
        double w_mm = 0, h_mm = 0;
        ASSERT_TRUE(paper_size_mm(r.label, w_mm, h_mm));
        // The tolerance absorbs floating-point error in inch sizes turned into millimetres, such
        // as 8.5 * 25.4 = 215.9.
        EXPECT_NEAR(w_mm, r.w_mm, 1e-9) << r.label;
        EXPECT_NEAR(h_mm, r.h_mm, 1e-9) << r.label;
        // Each size lays out as the first size of its orientation does.
        const char* twin = r.w > r.h ? "Landscape A4" : "Portrait A4";
        for (int count = 1; count <= 4; ++count) {
            const auto& got = layout_options(r.label, count);
            const auto& want = layout_options(twin, count);
            // Must hold before the loop, which indexes both menus by the length of one.
            ASSERT_EQ(got.size(), want.size()) << r.label;
            for (size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k].label, want[k].label) << r.label;
        }
    }
    double w_mm = 0, h_mm = 0;
    ASSERT_TRUE(paper_size_mm("Portrait A4", w_mm, h_mm));
    EXPECT_EQ(w_mm, 210);
    // The multiplication sign becomes a plain x and loses the blanks around it, while other blanks
    // turn into underscores.
    EXPECT_EQ(size_tag("Landscape 24 \u00d7 36 in"), "Landscape_24x36_in");
    EXPECT_EQ(size_tag("Portrait US Letter"), "Portrait_US_Letter");
}

// Each accepted text goes through two steps: parsing yields one standard label, and the pixels are
// then read back from that label alone. The label therefore has to hold everything needed, the
// unit included.
TEST(Sizes, CustomSizesAreReadInEitherUnitAndRefusedOutOfRange) {
    struct Case {
        const char* typed;
        const char* label;  // nullptr: refused
        int w, h;
    };
    // Millimetres are assumed when no unit is typed, and a decimal comma is accepted. 500 mm is
    // 5905.5 pixels and rounds up to 5906. The limits themselves are allowed: 10 mm gives 118 and
    // 1200 mm gives 14173, while 48 in is 1219.2 mm and too long.
    const Case cases[] = {
        {"300 \u00d7 400 mm", "Custom 300 \u00d7 400 mm", 3543, 4724},
        {"300x400", "Custom 300 \u00d7 400 mm", 3543, 4724},
        {" 8.5 X 11 in ", "Custom 8.5 \u00d7 11 in", 2550, 3300},
        {"8,5 by 11 inches", "Custom 8.5 \u00d7 11 in", 2550, 3300},
        {"500 x 500 mm", "Custom 500 \u00d7 500 mm", 5906, 5906},
        {"10 x 1200", "Custom 10 \u00d7 1200 mm", 118, 14173},
        {"47.24 x 0.4 in", "Custom 47.24 \u00d7 0.4 in", 14172, 120},
        {"9.9 x 400", nullptr, 0, 0},
        {"300 x 1201 mm", nullptr, 0, 0},
        {"48 x 10 in", nullptr, 0, 0},
        {"0 x 0", nullptr, 0, 0},
        {"300 mm", nullptr, 0, 0},
        {"wide", nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto label = parse_custom_size(c.typed, &why);
        if (!c.label) {
            EXPECT_FALSE(label) << c.typed;
            // A refusal has to come with a reason, whether the text is out of range or cannot be
            // read at all.
            EXPECT_FALSE(why.empty()) << c.typed;
            continue;
        }
        // Ends the test before the empty optional would be dereferenced below.
        ASSERT_TRUE(label) << c.typed << ": " << why;
        EXPECT_EQ(*label, c.label);
        int w = 0, h = 0;
        ASSERT_TRUE(poster_size(*label, w, h)) << *label;
        EXPECT_EQ(w, c.w) << *label;
        EXPECT_EQ(h, c.h) << *label;
        // A custom size takes its menu from its shape; 500 x 500 counts as square and so begins
        // with Left / Right.
        EXPECT_EQ(layout_options(*label, 2)[0].label, w > h ? "Left / Right" : w < h ? "Top / Bottom" : "Left / Right");
    }
    std::string why;
    EXPECT_FALSE(parse_custom_size("5 x 400 mm", &why));
    // The exact wording is fixed here, so a change to either limit or to the message has to be
    // made in this test too.
    EXPECT_EQ(why, "Each side must be between 10 and 1200 mm (0.4 and 47.24 in).");
    // A label outside the range, as a hand-edited file could hold, is no size: it falls back.
    EXPECT_FALSE(is_poster_size("Custom 5 \u00d7 400 mm"));
    // The label's unit is checked as well: numbers within range do not help when it is neither mm
    // nor in.
    EXPECT_FALSE(is_poster_size("Custom 300 \u00d7 400 cm"));
    int pw = 0, ph = 0;
    // 2000 mm is over the limit of 1200, so both sides come from Portrait A4; the valid 400 is not
    // kept.
    page_size_or_default("Custom 2000 \u00d7 400 mm", pw, ph);
    EXPECT_EQ(pw, 2480);
    EXPECT_EQ(ph, 3508);
    // An unknown size has no menu at all, unlike a known size with an odd count, so entry 0 may be
    // read only after the label is known to be a size.
    EXPECT_TRUE(layout_options("Poster XXL", 1).empty());
}
