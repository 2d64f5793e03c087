// `tessory-cli calendar` against "Generate Calendar": the same project gives the same
// files, and what it refuses it refuses in one line without making anything.
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "output/imaging.h"
#include "support/app_fixture.h"
#include "support/cli_run.h"
#include "support/test_paths.h"
#include "support/wait_until.h"

namespace tessory::test {

// Saves calendar projects from the window, runs the command-line program on them and checks what
// it leaves on disk. The project file links the two sides, so a test finishes its edits before it
// calls save_project. The first test then generates the same calendar in the window and compares
// decoded pixels, and after that looks into a PDF made from the same project. The second test
// checks the exit code, the error text and that the output path stays absent.
class CliCalendarTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(QFileInfo(cli_path()).isExecutable()) << cli_path().toStdString();
        start_app();
        app->_post_init_timer->stop();
    }
    QString save_project(const QString& name) {
        const QString file = tmp->path() + "/" + name;
        // Queued before the save, because _save_project takes its file name from the prompter's
        // answers.
        prompter.save_file_answers.push_back(file);
        app->_save_project();
        return file;
    }
};

TEST_F(CliCalendarTest, WritesThePagesGenerateCalendarWrites) {
    load_photos({make_photo("a.png", 300, 200, "#3366aa"), make_photo("b.png", 200, 300, "#aa3300")});
    app->size_var.set("Square");
    app->_mode_cal_btn->click();
    app->calendar_settings().grid.style = "none";  // the pages with photos only
    app->cell_assignments = {0};
    app->cell_states[0] = CellState{1.6, 12.0, -5.0, "fill"};
    app->_switch_cal_page(3);
    app->cell_assignments = {1};
    // The project is saved with page 0 on show while page 3 holds the other photo, so the file
    // must carry a page that is not the live one.
    app->_switch_cal_page(0);
    const QString project = save_project("cal.tsr");

    const QString out = tmp->path() + "/cli_out";
    const CliRun r = run_cli({"calendar", project, out});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    // Page 0 gives 00_Cover and page 3 gives 03_March; with the grid style "none" the eleven pages
    // without a photo give no file.
    EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts), (QStringList{"00_Cover.png", "03_March.png"}));

    generate_and_wait();
    const QString app_dir = QString::fromStdString(CALENDARS_DIR) + "/calendar_1";
    for (const char* name : {"00_Cover.png", "03_March.png"}) {
        const RgbImage from_app = decode_rgb((app_dir + "/" + name).toStdString());
        const RgbImage from_cli = decode_rgb((out + "/" + name).toStdString());
        ASSERT_EQ(from_cli.width, 3000) << name;
        // Decoded pixels are compared, not file bytes, so a difference in metadata alone would not
        // fail here.
        EXPECT_TRUE(from_app.pixels == from_cli.pixels) << name;
    }

    // As one PDF: the same two pages, each with its trim box.
    const QString pdf = tmp->path() + "/cal.pdf";
    const CliRun p = run_cli({"calendar", project, pdf});
    ASSERT_EQ(p.exit_code, 0) << p.err.toStdString();
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_TRUE(bytes.contains("/Count 2"));
    EXPECT_EQ(bytes.count("/TrimBox"), 2);
}

TEST_F(CliCalendarTest, RefusesInOneLineAndMakesNothing) {
    load_photos({make_photo("a.png", 30, 20)});
    const QString poster = save_project("poster.tsr");  // no calendar in it
    app->_mode_cal_btn->click();
    app->cell_assignments = {std::nullopt};
    const QString empty = save_project("empty.tsr");  // a calendar without photos
    const struct {
        QString project, out, needle;
    } cases[] = {
        {empty, tmp->path() + "/out.pdf", "No calendar page holds a photo yet"},
        {poster, tmp->path() + "/out1", "holds no calendar"},
        {empty, tmp->path() + "/out2", "No calendar page holds a photo yet"},
    };
    for (const auto& c : cases) {
        const CliRun r = run_cli({"calendar", c.project, c.out});
        EXPECT_EQ(r.exit_code, 1) << c.needle.toStdString();
        const QString err = r.err.trimmed();
        EXPECT_TRUE(err.startsWith("tessory-cli: ") && !err.contains('\n') && err.contains(c.needle))
            << err.toStdString();
        // The exists check covers a folder as well as a file, which matters for the two outputs
        // without an extension.
        EXPECT_FALSE(QFileInfo::exists(c.out)) << c.out.toStdString();
    }
}

}  // namespace tessory::test
