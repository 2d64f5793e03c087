#include "ui/text_widgets.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

#include "support/app_fixture.h"

namespace tessory {
namespace {

QFont arial(int pt) {
    QFont f("Arial");
    f.setPointSize(pt);
    return f;
}

// Lines break only at blanks, and each line takes as many words as fit (no word of
// these texts is wider than the wrap width on its own).
TEST(WrapLabelTest, BreaksOnlyAtBlanksAndFillsEachLine) {
    struct Case {
        const char* text;
        int pt;
        int wrap;
    };
    const Case cases[] = {
        {"\u2139 Using bundled Real-ESRGAN (Topaz not detected)", 8, 150},
        {"\u26a0 Low res (17%) \u2014 upscale recommended", 7, 155},
        {"\u2022  Generated posters: C:/Users/Anna-Lena/Documents/Tessory/posters and more words", 9, 300},
        {"Faster calendar export, drag-and-drop between pages, a well-known fix", 10, 120},
    };
    for (const Case& c : cases) {
        WrapLabel label(QString::fromUtf8(c.text), c.wrap);
        label.setFont(arial(c.pt));
        const QStringList lines = label.wrapped_lines();
        const QFontMetricsF fm(label.font());
        ASSERT_GT(lines.size(), 1) << c.text;
        EXPECT_EQ(lines.join(' ').toStdString(), c.text);
        for (int i = 0; i < lines.size(); ++i) {
            EXPECT_LE(fm.horizontalAdvance(lines[i]), c.wrap) << lines[i].toStdString();
            if (i + 1 < lines.size()) {
                const QString next_word = lines[i + 1].section(' ', 0, 0);
                EXPECT_GT(fm.horizontalAdvance(lines[i] + ' ' + next_word), c.wrap)
                    << "room left on: " << lines[i].toStdString();
            }
        }
    }
}

// A word wider than the wrap width on its own is cut where the width runs out.
TEST(WrapLabelTest, WordWiderThanTheWidthIsCutAnywhere) {
    const QString word = "C:\\Users\\Someone\\AppData\\Roaming\\TessoryV2\\Mock_Ups";
    WrapLabel label("at " + word, 120);
    label.setFont(arial(9));
    const QStringList lines = label.wrapped_lines();
    const QFontMetricsF fm(label.font());
    ASSERT_GT(lines.size(), 2);
    EXPECT_EQ(lines.first().toStdString(), "at");
    EXPECT_EQ(lines.mid(1).join(QString()).toStdString(), word.toStdString());
    for (const QString& l : lines) EXPECT_LE(fm.horizontalAdvance(l), 120) << l.toStdString();
}

class SidebarWrapTest : public test::AppFixture {};

// The notice seen by everyone without Topaz keeps the engine's name on one line.
TEST_F(SidebarWrapTest, TopazNoticeKeepsTheEngineNameWhole) {
    start_app();
    auto* notice = dynamic_cast<WrapLabel*>(app->_topaz_info_label);
    ASSERT_NE(notice, nullptr);
    const QStringList lines = notice->wrapped_lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const QString& l) { return l.contains("Real-ESRGAN"); }))
        << lines.join(" | ").toStdString();
}

}  // namespace
}  // namespace tessory
