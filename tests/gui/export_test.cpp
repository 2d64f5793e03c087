// Export… as a user reaches it (File menu, the button beside "Generate Poster"), its
// remembered options, sizes of one's own from the Size list, and the trim view.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include "app/export_dialog.h"
#include "support/app_fixture.h"
#include "support/wait_until.h"

namespace tessory::test {

// Drives export, custom sizes and the trim view through the window's own actions, with answers
// prepared in advance. File names and typed sizes wait in the prompter's queues and the modal
// dialog is answered from a timer, so a test sets these up before it triggers the action that
// asks. An export goes on after its call returns; the tests wait for _exporting to fall and then
// read the file back. The trim view is judged by the tagged items on the canvas.
class ExportTest : public AppFixture {
protected:
    // Answers the dialog when it opens: `fill` sets its fields, then OK (or Cancel).
    void answer_dialog(std::function<void(ExportDialog&)> fill, bool ok = true) {
        // Must be called before the action: the dialog blocks its caller, and its own event loop
        // is what fires this timer. The callback is captured by value because answer_dialog has
        // returned by then. A failed assertion in here leaves the lambda and not the test.
        QTimer::singleShot(0, [fill, ok] {
            auto* dlg = qobject_cast<ExportDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            fill(*dlg);
            (ok ? dlg->buttons->button(QDialogButtonBox::Ok) : dlg->buttons->button(QDialogButtonBox::Cancel))
                ->click();
        });
    }

    // The pointers lead into the canvas's own list, so they are fetched again after a redraw and
    // not kept across it.
    std::vector<const CanvasItem*> items_tagged(const char* tag) const {
        std::vector<const CanvasItem*> out;
        for (const CanvasItem& it : app->canvas->items)
            if (it.tag == tag) out.push_back(&it);
        return out;
    }

    void choose_size(const QString& text) {
        const int i = app->_size_cb->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        app->_size_cb->setCurrentIndex(i);
        // Setting the index from code does not emit activated, which Qt keeps for a choice by the
        // user, so the signal is sent by hand. The index is looked up on each call because custom
        // sizes change the list.
        emit app->_size_cb->activated(i);
    }
};

TEST_F(ExportTest, ExportWritesTheChosenFormatAndTheDialogRemembersItsOptions) {
    start_app();
    load_photos({make_photo("a.png", 300, 400)});
    app->cell_assignments = {0};
    choose_size(QString::fromUtf8("Custom size\u2026"));  // a small page keeps the test quick
    EXPECT_EQ(app->size_var.get(), "Portrait A4");        // nothing typed: nothing changes
    prompter.text_answers.push_back("60 x 80 mm");
    choose_size(QString::fromUtf8("Custom size\u2026"));
    ASSERT_EQ(app->size_var.get(), "Custom 60 \u00d7 80 mm");
    // Assigned again after the change of size, so that the export finds its one cell filled.
    app->cell_assignments = {0};

    // First time: PDF with 3 mm of bleed proposed; the user picks JPEG at 80, 5 mm, marks.
    answer_dialog([](ExportDialog& d) {
        EXPECT_EQ(d.format_cb->currentText(), "PDF");
        EXPECT_EQ(d.quality_sb->value(), 95);
        EXPECT_FALSE(d.quality_sb->isEnabled());
        EXPECT_EQ(d.bleed_sb->value(), 3.0);
        EXPECT_EQ(d.bleed_sb->maximum(), 10.0);
        EXPECT_FALSE(d.marks_cb->isChecked());
        d.format_cb->setCurrentText("JPEG");
        EXPECT_TRUE(d.quality_sb->isEnabled());
        d.quality_sb->setValue(80);
        d.bleed_sb->setValue(5);
        d.marks_cb->setChecked(true);
    });
    // No extension is given; the format picked in the dialog adds the .jpg looked for below.
    const QString out = tmp->path() + "/print";
    prompter.save_file_answers.push_back(out);
    QAction* file_export = menu_action("File", QString::fromUtf8("Export\u2026"));
    ASSERT_NE(file_export, nullptr);
    file_export->trigger();
    ASSERT_TRUE(wait_until([this] { return !app->_exporting; }));
    ASSERT_TRUE(prompter.of("error").empty()) << prompter.of("error")[0].text.toStdString();
    ASSERT_EQ(prompter.of("save_file").size(), 1u);
    // The dialog comes before the file question, so the filter already follows the chosen JPEG and
    // not the proposed PDF.
    EXPECT_EQ(prompter.of("save_file")[0].filters, QStringList{"JPEG image (*.jpg *.jpeg)"});
    ASSERT_TRUE(QFileInfo::exists(out + ".jpg"));
    const RgbImage written = decode_rgb((out + ".jpg").toStdString());
    // The same options as in the dialog. Bleed and margin lie on both sides of the 60 mm, which is
    // why their sum is doubled.
    const PrintGeometry g = print_geometry("Custom 60 \u00d7 80 mm", {ExportFormat::jpeg, 80, 5, true});
    EXPECT_EQ(written.width, mm_to_px(60) + 2 * (g.bleed_px + g.margin_px));
    EXPECT_EQ(app->_settings["export_format"], "jpeg");
    EXPECT_EQ(app->_settings["export_jpeg_quality"], 80);
    EXPECT_EQ(app->_settings["export_bleed_mm"], 5.0);
    EXPECT_EQ(app->_settings["export_crop_marks"], true);

    // The button beside "Generate Poster" offers the same action; the dialog starts from
    // the last choice, and cancelling it asks for no file.
    ASSERT_NE(app->_export_menu_btn, nullptr);
    ASSERT_NE(app->_export_menu_btn->menu(), nullptr);
    EXPECT_TRUE(app->_export_menu_btn->menu()->actions().contains(file_export));
    answer_dialog(
        [](ExportDialog& d) {
            EXPECT_EQ(d.format_cb->currentText(), "JPEG");
            EXPECT_EQ(d.quality_sb->value(), 80);
            EXPECT_EQ(d.bleed_sb->value(), 5.0);
            EXPECT_TRUE(d.marks_cb->isChecked());
        },
        false);
    file_export->trigger();
    // Still the one question from the first export.
    EXPECT_EQ(prompter.of("save_file").size(), 1u);

    // An empty cell stops the export before the dialog, as it stops "Generate Poster".
    app->cell_assignments = {std::nullopt};
    // No dialog answer is prepared here, because the warning has to come before a dialog could
    // open.
    file_export->trigger();
    ASSERT_EQ(prompter.of("warning").size(), 1u);
    EXPECT_EQ(prompter.of("warning")[0].text, "Cell 1 has no image. Fill all cells before exporting.");
}

TEST_F(ExportTest, CustomSizesJoinTheListAndOutOfRangeOnesAreRefused) {
    start_app();
    // The 5 mm side is below the lower limit of 10, while 300 mm is within the range.
    prompter.text_answers.push_back("5 x 300 mm");
    choose_size(QString::fromUtf8("Custom size\u2026"));
    ASSERT_EQ(prompter.of("error").size(), 1u);
    EXPECT_EQ(prompter.of("error")[0].text, "Each side must be between 10 and 1200 mm (0.4 and 47.24 in).");
    EXPECT_EQ(app->size_var.get(), "Portrait A4");
    // The list must go back from its "Custom size…" entry to the size still in force.
    EXPECT_EQ(app->_size_cb->currentText(), "Portrait A4");

    prompter.text_answers.push_back("20 x 16 in");
    choose_size(QString::fromUtf8("Custom size\u2026"));
    EXPECT_EQ(app->size_var.get(), "Custom 20 \u00d7 16 in");
    EXPECT_EQ(app->_size_cb->currentText(), QString::fromUtf8("Custom 20 \u00d7 16 in"));
    // The entry that asks for a size stays last after the new one has joined.
    EXPECT_EQ(app->_size_cb->itemText(app->_size_cb->count() - 1), QString::fromUtf8("Custom size\u2026"));
    // A landscape page: the landscape layouts.
    app->_count_btns[1]->click();
    EXPECT_EQ(app->layout_cb->itemText(0), "Left / Right");

    // The project keeps the size by its label and brings it back.
    const auto doc = app->_project_to_dict();
    EXPECT_EQ(doc["size"], "Custom 20 \u00d7 16 in");
    // Another size is chosen first, so that loading the document has something to change back.
    choose_size("Portrait A5");
    EXPECT_EQ(app->size_var.get(), "Portrait A5");
    app->_apply_project_dict(doc);
    EXPECT_EQ(app->size_var.get(), "Custom 20 \u00d7 16 in");
    EXPECT_EQ(app->_size_cb->currentText(), QString::fromUtf8("Custom 20 \u00d7 16 in"));
}

TEST_F(ExportTest, TrimViewShowsTrimAndSafeAreaAndWarnsOnTextsAndZonesPastIt) {
    start_app();
    window->resize(1100, 900);
    window->show();
    load_photos({make_photo("a.png", 300, 400)});
    app->cell_assignments = {0};
    app->_add_text_layer();
    app->text_entry->setText("Centre");
    app->_on_text_entry_changed();
    app->_draw_canvas();
    QAction* view = menu_action("View", "Show Trim and Safe Area");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(items_tagged("trim_line").empty());

    view->trigger();
    ASSERT_EQ(items_tagged("trim_line").size(), 1u);
    const auto safe = items_tagged("safe_area");
    ASSERT_EQ(safe.size(), 1u);
    EXPECT_FALSE(safe[0]->dash.isEmpty());
    // 5 mm of a 210 mm wide page, on the canvas' scale.
    const auto trim = items_tagged("trim_line")[0];
    const double page_w = trim->points[1].x() - trim->points[0].x();
    // 5 mm at 300 dpi are 59 of the page's 2480 pixels. On a page drawn 496 wide the inset would
    // be 496 * 59 / 2480 = 11.8; the tolerance leaves room for rounding on the canvas.
    EXPECT_NEAR(safe[0]->points[0].x() - trim->points[0].x(), page_w * 59 / 2480, 1.5);
    EXPECT_TRUE(items_tagged("safe_warning").empty()) << "a centred text is inside";

    // A text at the foot and a zone at the edge reach past the safe area.
    app->_text_layers[0].pos_frac = {0.5, 0.995};
    app->_custom_cells.push_back(PhotoZone{{0.0, 0.3, 0.3, 0.3}, 0, CellState{}});
    // This zone runs from 63 to 126 mm across the 210 mm page and is well inside, so it must add
    // no warning: the two expected belong to the text and the zone at the left edge.
    app->_custom_cells.push_back(PhotoZone{{0.3, 0.3, 0.3, 0.3}, 0, CellState{}});
    app->_draw_canvas();
    const auto warnings = items_tagged("safe_warning");
    ASSERT_EQ(warnings.size(), 2u);
    for (const CanvasItem* w : warnings) EXPECT_EQ(w->text, QString::fromUtf8("\u26a0 Outside safe area"));

    // The same action switches the view off and redraws, with no _draw_canvas call needed here.
    view->trigger();
    EXPECT_TRUE(items_tagged("safe_area").empty());
    EXPECT_TRUE(items_tagged("safe_warning").empty());
}

TEST_F(ExportTest, ACalendarExportsAsOneThirteenPagePdf) {
    start_app();
    load_photos({make_photo("a.png", 200, 260)});
    prompter.text_answers.push_back("30 x 40 mm");
    choose_size(QString::fromUtf8("Custom size\u2026"));
    app->_switch_mode("calendar");
    // One page gets a photo, yet thirteen are expected below: the grid style is left as it is
    // here, not set to "none".
    app->cell_assignments = {0};
    app->_draw_canvas();
    answer_dialog([](ExportDialog& d) { d.format_cb->setCurrentText("PDF"); });
    const QString out = tmp->path() + "/calendar.pdf";
    prompter.save_file_answers.push_back(out);
    app->_export_page();
    // Thirteen pages are composed, so the wait has a limit of its own.
    ASSERT_TRUE(wait_until([this] { return !app->_exporting; }, 120000));
    ASSERT_TRUE(prompter.of("error").empty()) << prompter.of("error")[0].text.toStdString();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(pdf.contains("/Count 13"));
    // No marks are asked for, so the trim box starts at the bleed alone: 3 mm = 8.50 points.
    // Adding 85.04 for 30 mm and 113.39 for 40 mm gives 93.54 and 121.89.
    EXPECT_EQ(pdf.count("/TrimBox [8.50 8.50 93.54 121.89]"), 13);  // 30 x 40 mm inside 3 mm of bleed
}

}  // namespace tessory::test
