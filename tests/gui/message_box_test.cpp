#include "ui/qt_prompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace tessory {
namespace {

struct Shown {
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QStringList buttons;
};

// Runs show() and reads the message box it opens, then closes that box with its first button.
Shown read_box(const std::function<void()>& show) {
    Shown out;
    QTimer::singleShot(0, [&out] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        out.title = box->windowTitle();
        auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        if (label) {
            out.text = label->text();
            out.format = label->textFormat();
        }
        for (QAbstractButton* b : box->buttons()) out.buttons << b->text().remove('&');
        box->buttons().first()->click();
    });
    show();
    return out;
}

// Names and error texts the user sees come from the user or the system: a name that
// looks like markup is shown as typed, not rendered.
TEST(MessageBoxTest, TextsAreShownAsTypedNotAsMarkup) {
    QtPrompter p;
    const QString text = "Saved \"<b>Gallery</b> &amp; more\".";
    const std::function<void()> kinds[] = {
        [&] { p.info(nullptr, "Template saved", text); },
        [&] { p.warning(nullptr, "Template saved", text); },
        [&] { p.error(nullptr, "Template saved", text); },
        [&] { (void)p.ask_yes_no(nullptr, "Template saved", text); },
    };
    for (const auto& show : kinds) {
        const Shown s = read_box(show);
        EXPECT_EQ(s.title, "Template saved");
        EXPECT_EQ(s.text, text);
        EXPECT_EQ(s.format, Qt::PlainText);
    }
}

TEST(MessageBoxTest, QuestionsOfferYesAndNo) {
    QtPrompter p;
    const Shown s = read_box([&] { (void)p.ask_yes_no(nullptr, "Poster saved!", "Open the folder?"); });
    EXPECT_TRUE(s.buttons.contains("Yes")) << s.buttons.join(",").toStdString();
    EXPECT_TRUE(s.buttons.contains("No")) << s.buttons.join(",").toStdString();
    EXPECT_EQ(s.buttons.size(), 2);
}

// The save question: its three buttons by name, each giving its own answer, and Escape
// is Cancel, which keeps the work.
TEST(MessageBoxTest, SaveQuestionOffersSaveDontSaveAndCancel) {
    QtPrompter p;
    const struct {
        const char* press;  // a button's text, or "Escape"
        SaveChoice want;
    } cases[] = {{"Save", SaveChoice::Save}, {"Don't Save", SaveChoice::DontSave},
                 {"Cancel", SaveChoice::Cancel}, {"Escape", SaveChoice::Cancel}};
    for (const auto& c : cases) {
        QStringList buttons;
        QString text;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            text = box->findChild<QLabel*>("qt_msgbox_label")->text();
            for (QAbstractButton* b : box->buttons()) buttons << b->text();
            if (QString(c.press) == "Escape") {
                box->reject();
                return;
            }
            for (QAbstractButton* b : box->buttons())
                if (b->text() == c.press) b->click();
        });
        EXPECT_EQ(p.ask_save_changes(nullptr, "Unsaved changes", "Save changes to a before closing?"), c.want)
            << c.press;
        EXPECT_EQ(text, "Save changes to a before closing?");
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{"Cancel", "Don't Save", "Save"})) << c.press;
    }
}

}  // namespace
}  // namespace tessory
