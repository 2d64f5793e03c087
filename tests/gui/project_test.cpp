/*
 * Drives the project, autosave, recovery and layout template features through a real window, with
 * a scripted prompter standing in for the message and file dialogs. A test queues the answers it
 * needs, calls the app method that asks, and then checks the recorded prompter calls, the app
 * state and the files on disk. State reaches a second window through the disk alone, so tests that
 * check persistence throw the window away and start another. The template dialog is a real modal
 * dialog, so the code that presses its buttons must be scheduled before the call that opens it.
 */
#include <QFile>
#include <functional>
#include <QFileInfo>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QAction>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "persist/json_io.h"
#include "persist/template_dialog_ui.h"
#include "persist/templates.h"
#include "support/app_fixture.h"
#include "support/file_bytes.h"
#include "support/mounts.h"

namespace tessory::test {

namespace {
bool exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }
}  // namespace

class ProjectTest : public AppFixture {
protected:
    // Deleting the window sends no close event, so no save question comes up and nothing is
    // written on the way out. What the new window knows must come from files, and state set
    // through app before this call is gone.
    void restart_app() {
        delete window;
        window = nullptr;
        start_app();
    }
};

TEST_F(ProjectTest, SaveAndLoadRoundTripAFullDocument) {
    start_app();
    // The two photos differ in size and colour, and the upscaled file is b at twice its size
    // (40x60 to 80x120), so a swap of records or paths cannot pass unnoticed.
    const QString a = make_photo("a.png", 64, 48), b = make_photo("b.png", 40, 60, "#aa3300");
    const QString up = make_photo("b_2x_upscaled.png", 80, 120, "#aa3300");
    add_image(a, 64, 48);
    add_image(b, 40, 60);
    app->images[1].upscaled_path = up.toStdString();
    app->size_var.set("Square");
    app->image_count = 2;
    app->current_layout_idx = 1;
    // The order is reversed on purpose of the check: with {0, 1} a loader that simply filled the
    // cells in sequence would pass too.
    app->cell_assignments = {1, 0};
    app->cell_states = {CellState{2.0, 3.5, -1.25, "fill"}, CellState{1.0, 0, 0, "fit"}};
    app->_text_layers = {_init_text_layer("Hello \u00e9t\u00e9", {0.3, 0.4}, 200, "#ff0000", "Georgia")};
    app->_custom_cells = {PhotoZone{{0.1, 0.2, 0.3, 0.4}, 1, CellState{}}};
    app->_divider_color = "#123456";
    app->_divider_width_px = 44;
    // Taken before the save, this is the reference that the second window's snapshot must equal
    // after loading.
    const CompositionSnapshot before = app->_snapshot_composition();

    const QString file = tmp->path() + "/my.tsr";
    // Answers are queued before the call, because the app asks for the file name while
    // _save_project is running.
    prompter.save_file_answers.push_back(file);
    app->_save_project();
    ASSERT_TRUE(prompter.of("error").empty());
    const QByteArray text = read_all(file);
    // The cast matters where plain char is signed: a raw UTF-8 byte such as 0xC3 would read as
    // -61, which is below 128, and the check would let it through.
    for (char c : text) ASSERT_LT(static_cast<unsigned char>(c), 128) << "pure ASCII";
    // The doubled backslash makes this look for the six characters of the JSON escape in the file,
    // not for the accented letter itself.
    EXPECT_TRUE(text.contains("\\u00e9"));
    // Pins the start of the saved form: two-space indent, version first, then size. A change of
    // key order or layout in the writer fails here.
    EXPECT_TRUE(text.startsWith("{\n  \"version\": 2,\n  \"size\": \"Square\""));

    restart_app();
    prompter.open_file_answers.push_back(file);
    app->_load_project();
    EXPECT_TRUE(prompter.of("warning").empty());
    EXPECT_EQ(app->_snapshot_composition(), before);
    ASSERT_EQ(app->images.size(), 2u);
    EXPECT_EQ(app->images[1].path, b.toStdString());
    // value_or turns a lost upscaled path into an ordinary mismatch against the expected path.
    EXPECT_EQ(app->images[1].upscaled_path.value_or(""), up.toStdString());
    // The test set size_var alone before saving, so this value has to be brought up to date by the
    // load itself.
    EXPECT_EQ(app->_last_known_size, "Square");
}

TEST_F(ProjectTest, MissingImageIsListedAndReferencesRenumbered) {
    start_app();
    const QString a = make_photo("a.png", 10, 10), b = make_photo("b.png", 10, 10),
                  c = make_photo("c.png", 10, 10);
    for (const QString& p : {a, b, c}) add_image(p, 10, 10);
    app->image_count = 3;
    app->cell_assignments = {0, 1, 2};
    // Cell 1, which shows the photo about to vanish, is the one given a zoom and offset, so the
    // check after loading can tell a reset state from one that was kept.
    app->cell_states = {CellState{}, CellState{2.0, 1, 1, "fill"}, CellState{}};
    const QString file = tmp->path() + "/p.tsr";
    prompter.save_file_answers.push_back(file);
    app->_save_project();
    // The photo has to exist while the project is saved and be gone before it is loaded, so that
    // the file names a path that no longer resolves.
    QFile::remove(b);

    restart_app();
    prompter.open_file_answers.push_back(file);
    app->_load_project();
    ASSERT_EQ(app->images.size(), 2u);
    // With b dropped, c moves from index 2 to index 1. The saved {0, 1, 2} therefore becomes 0 for
    // a, empty for the missing b, and 1 for c.
    EXPECT_EQ(app->cell_assignments, (std::vector<ImageRef>{0, std::nullopt, 1}));
    EXPECT_EQ(app->cell_states[1], CellState{});
    const auto warnings = prompter.of("warning");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].title, "Some images not found");
    // The warning gives the bare file name without its folder.
    EXPECT_EQ(warnings[0].text, "These files could not be loaded:\nb.png");
}

TEST_F(ProjectTest, LoadFailuresLeaveTheWindowAsItWas) {
    start_app();
    // This layer is the witness: a load that cleared or replaced the page before finding the error
    // would lose it.
    app->_text_layers = {_init_text_layer("keep")};
    // The three contents fail at different depths: text that does not parse, valid JSON that is
    // not an object, and an object whose image record has no path. The last one is found late,
    // when a loader could already have changed the page.
    for (const char* content : {"{ broken", "[1, 2]", "{\"images\": [{\"orig_w\": 3}]}"}) {
        const QString file = tmp->path() + "/bad.tsr";
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        // Clearing the record each round lets the check below demand exactly one error per
        // content.
        prompter.calls.clear();
        prompter.open_file_answers.push_back(file);
        app->_load_project();
        ASSERT_EQ(prompter.of("error").size(), 1u) << content;
        EXPECT_EQ(prompter.of("error")[0].title, "Load failed");
        ASSERT_EQ(app->_text_layers.size(), 1u);
        EXPECT_EQ(app->_text_layers[0].text, "keep");
    }
}

TEST_F(ProjectTest, LoadFailedNamesTheFileAndSaysWhatIsWrong) {
    start_app();
    struct Case {
        const char* content;  // nullptr: no such file
        // What must follow the quoted path in the message, up to the final full stop.
        const char* says;
    };
    // Column 40 in the first case is the closing quote of "images", counting from 1: the string
    // standing where a comma was expected spans columns 33 to 40, and its last character is the
    // place reported. In the third case the newer version is named together with the actual fault,
    // and the image record is also counted from 1.
    const Case cases[] = {
        {"{\"version\": 2, \"size\": \"Square\" \"images\": []}", "is damaged at line 1, column 40."},
        {"[1, 2]", "is not a Tessory project."},
        {"{\"version\": 3, \"images\": [{\"file\": \"a.jpg\"}]}",
         "was written by a newer version of Tessory: image record 1 has no path."},
        {nullptr, "could not be read: No such file or directory."},
    };
    for (const Case& c : cases) {
        const QString file = tmp->path() + "/trip.tsr";
        // Every case uses the same path, so the file of the case before must go; otherwise the
        // last case would find one instead of a missing file.
        QFile::remove(file);
        if (c.content) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        prompter.calls.clear();
        prompter.open_file_answers.push_back(file);
        app->_load_project();
        ASSERT_EQ(prompter.of("error").size(), 1u) << c.says;
        EXPECT_EQ(prompter.of("error")[0].title, "Load failed");
        // The whole message is compared, including the full path in quotes, so extra wording
        // before or after it fails as well.
        EXPECT_EQ(prompter.of("error")[0].text.toStdString(), ("\"" + file + "\" " + c.says).toStdString());
        // Never the parser's own message.
        EXPECT_FALSE(prompter.of("error")[0].text.contains("json.exception"));
    }
}

TEST_F(ProjectTest, SaveIntoReadOnlyFolderKeepsTheOldFile) {
    start_app();
    const QString dir = tmp->path() + "/ro";
    // A read-only mount refuses writes even to root, which permission bits on a folder would not
    // do, so the test gives the same result for either kind of user.
    TmpfsMount mount(dir, "size=256k");
    if (!mount.ok()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    const QString file = dir + "/old.tsr";
    {
        // The inner scope closes the file before the remount. Linux refuses to turn a mount
        // read-only while a file on it is open for writing.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"version\": 2}");
    }
    ASSERT_TRUE(mount.remount_read_only());
    app->_text_layers = {_init_text_layer("new")};
    prompter.save_file_answers.push_back(file);
    app->_save_project();
    ASSERT_EQ(prompter.of("error").size(), 1u);
    EXPECT_EQ(prompter.of("error")[0].title, "Save failed");
    EXPECT_FALSE(prompter.of("error")[0].text.isEmpty());
    // The failed save must not have truncated or replaced the earlier project.
    EXPECT_EQ(read_all(file), "{\"version\": 2}");
}

TEST_F(ProjectTest, AutosaveWritesOnlyMeaningfulChangedContent) {
    start_app();
    app->_autosave_tick();
    EXPECT_FALSE(exists(AUTOSAVE_PATH)) << "an empty window never writes";

    app->_text_layers = {_init_text_layer()};
    app->_autosave_tick();
    ASSERT_TRUE(exists(AUTOSAVE_PATH)) << "one empty text layer is meaningful";
    const QString path = QString::fromStdString(AUTOSAVE_PATH);
    // Deleting the file turns its existence into a probe: if it is there after the next tick, that
    // tick wrote it. The tick must compare with the content it last wrote, not look for the file
    // on disk.
    QFile::remove(path);
    app->_autosave_tick();
    EXPECT_FALSE(exists(AUTOSAVE_PATH)) << "unchanged content is not written again";

    // A successful save deletes the file; the next meaningful tick writes it again.
    app->_text_layers[0].text = "changed";
    app->_autosave_tick();
    ASSERT_TRUE(exists(AUTOSAVE_PATH));
    prompter.save_file_answers.push_back(tmp->path() + "/saved.tsr");
    app->_save_project();
    EXPECT_FALSE(exists(AUTOSAVE_PATH));
    // The text is still "changed", just as at the tick before the save. For this tick to write
    // again, the save must also have dropped the memory of what was last written.
    app->_autosave_tick();
    EXPECT_TRUE(exists(AUTOSAVE_PATH));
    // Unlike the project file, which is indented over several lines, the autosave has no line
    // break at all, not even at the end.
    EXPECT_EQ(read_all(path).count('\n'), 0) << "the autosave form is one line";
}

TEST_F(ProjectTest, RecoveryYesKeepsTheFileAndNoDeletesIt) {
    start_app();
    app->_text_layers = {_init_text_layer("draft")};
    app->_autosave_tick();
    ASSERT_TRUE(exists(AUTOSAVE_PATH));

    restart_app();
    prompter.yes_no_answers.push_back(true);
    app->_post_init_prompts();
    // At least one question is accepted, since _post_init_prompts may ask others; reading index 0
    // below requires the recovery question to be the first.
    ASSERT_GE(prompter.of("yes_no").size(), 1u);
    EXPECT_EQ(prompter.of("yes_no")[0].title, "Recover unsaved work?");
    EXPECT_EQ(prompter.of("yes_no")[0].text,
              "Tessory didn't close normally last time. Recover the poster you were working on?");
    ASSERT_EQ(app->_text_layers.size(), 1u);
    EXPECT_EQ(app->_text_layers[0].text, "draft");
    EXPECT_TRUE(exists(AUTOSAVE_PATH));
    // Read before the file is removed for the next probe, to show further down that the autosave
    // kept after a Yes still had content.
    const QByteArray before = read_all(QString::fromStdString(AUTOSAVE_PATH));
    QFile::remove(QString::fromStdString(AUTOSAVE_PATH));
    // Recovery must set the last written content as well as the page. Otherwise this tick would
    // see the recovered text as new and write the file again.
    app->_autosave_tick();
    EXPECT_FALSE(exists(AUTOSAVE_PATH)) << "the recovered text counts as written";
    ASSERT_FALSE(before.isEmpty());

    // Declining deletes it.
    app->_text_layers[0].text = "again";
    // The new text differs from the recovered one, so this tick writes a fresh autosave for the
    // next window to find.
    app->_autosave_tick();
    restart_app();
    prompter.yes_no_answers.push_back(false);
    app->_check_for_autosave_recovery();
    EXPECT_FALSE(exists(AUTOSAVE_PATH));
}

TEST_F(ProjectTest, CutOffAutosaveIsDeletedSilently) {
    // The autosave is written here before any window has started, and opening a QFile does not
    // create missing folders.
    QDir().mkpath(QString::fromStdString(SETTINGS_DIR));
    // A file cut off in the middle, a complete one with nothing in it to recover, and one of the
    // wrong JSON type. All three must go without a question.
    for (const char* content : {"{\"images\": [", "{\"images\": []}", "[]"}) {
        QFile f(QString::fromStdString(AUTOSAVE_PATH));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        // The window starts after the file is in place, as after an interrupted run, and is
        // deleted at the end of the round so that the next start_app begins without one.
        start_app();
        app->_check_for_autosave_recovery();
        EXPECT_TRUE(prompter.of("yes_no").empty()) << content;
        EXPECT_FALSE(exists(AUTOSAVE_PATH)) << content;
        delete window;
        window = nullptr;
    }
}

// Closing over unsaved work asks first. Save writes the project, Don't Save lets the work
// go, and both leave no autosave behind, so the next start asks no recovery question;
// Cancel keeps the window, the work and the autosave.
TEST_F(ProjectTest, ClosingAsksAboutUnsavedWorkAndEachAnswerDoesWhatItSays) {
    // Each row reads: the answer given, whether the window closes, whether the autosave stays, and
    // whether a project file appears.
    const struct {
        SaveChoice answer;
        bool closes;
        bool autosave_left;
        bool project_written;
    } cases[] = {
        {SaveChoice::Save, true, false, true},
        {SaveChoice::DontSave, true, false, false},
        {SaveChoice::Cancel, false, true, false},
    };
    for (const auto& c : cases) {
        // A separate file name for each answer keeps the project written for Save from being
        // mistaken for one written by a later round.
        const QString file = tmp->path() + QString("/closing%1.tsr").arg(static_cast<int>(c.answer));
        start_app();
        app->_text_layers = {_init_text_layer("edited")};
        // The layer was assigned directly, past the editing controls, so the redraw and the event
        // processing below come before the modified mark is read.
        app->_draw_canvas();
        app->_autosave_tick();
        ASSERT_TRUE(exists(AUTOSAVE_PATH));
        QApplication::processEvents();
        EXPECT_TRUE(window->isWindowModified());
        prompter.calls.clear();
        prompter.save_changes_answers.push_back(c.answer);
        // An answer is queued just for the case that reaches the file dialog; in the others it
        // would stay in the queue and be taken by a later question.
        if (c.project_written) prompter.save_file_answers.push_back(file);
        // QWidget::close returns false when the close event is ignored, which is how Cancel shows
        // here.
        EXPECT_EQ(window->close(), c.closes);
        ASSERT_EQ(prompter.of("save_changes").size(), 1u);
        EXPECT_EQ(prompter.of("save_changes")[0].text, "Save changes to Untitled before closing?");
        EXPECT_EQ(exists(AUTOSAVE_PATH), c.autosave_left);
        EXPECT_EQ(QFileInfo::exists(file), c.project_written);
        // Closing does not destroy the window object in this fixture, so app can still be read;
        // restart_app deletes it.
        EXPECT_EQ(app->_text_layers.size(), 1u);
        restart_app();
        prompter.calls.clear();
        app->_check_for_autosave_recovery();
        // The recovery question in the next window follows from the leftover file: one after
        // Cancel, none after Save or Don't Save.
        EXPECT_EQ(prompter.of("yes_no").size(), c.autosave_left ? 1u : 0u);
        delete window;
        window = nullptr;
        // The Cancel round leaves an autosave behind, which must not leak into whatever round
        // comes after it.
        QFile::remove(QString::fromStdString(AUTOSAVE_PATH));
    }
}

// A window closed without a question (a kill, a crash) leaves its last tick behind, and
// the next start offers it back.
TEST_F(ProjectTest, WorkLeftWithoutAskingComesBackFromTheAutosave) {
    start_app();
    app->_text_layers = {_init_text_layer("edited before the kill")};
    app->_autosave_tick();
    delete window;  // gone without a close event, as a killed process is
    window = nullptr;
    start_app();
    prompter.yes_no_answers.push_back(true);
    app->_check_for_autosave_recovery();
    ASSERT_EQ(prompter.of("yes_no").size(), 1u);
    ASSERT_EQ(app->_text_layers.size(), 1u);
    EXPECT_EQ(app->_text_layers[0].text, "edited before the kill");
    // Recovered work is not saved anywhere yet.
    app->_draw_canvas();
    QApplication::processEvents();
    EXPECT_TRUE(window->isWindowModified());
}

TEST_F(ProjectTest, ClosingANearlyEmptyWindowWritesNothing) {
    start_app();
    window->close();
    EXPECT_FALSE(exists(AUTOSAVE_PATH));
}

TEST_F(ProjectTest, ClosingWithAnUnwritableSettingsFolderStillCloses) {
    // The mount has to be in place before start_app, so that what startup writes there lands on
    // it. It turns read-only afterwards, and just the closing meets the failure.
    TmpfsMount mount(appdata(), "size=64k");
    if (!mount.ok()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    start_app();
    ASSERT_TRUE(mount.remount_read_only());
    app->_text_layers = {_init_text_layer("lost?")};
    prompter.save_changes_answers.push_back(SaveChoice::DontSave);
    EXPECT_TRUE(window->close());
    // The question only: the autosave that cannot be removed is no error to show.
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_EQ(prompter.calls[0].kind, "save_changes");
}

// Save asks for a name the first time only, Save As every time; the title carries the
// name and the modified mark, and the file goes to the top of Open Recent.
TEST_F(ProjectTest, SaveAsksOnceSaveAsAlwaysAndTheTitleFollows) {
    start_app();
    const auto title = [this] { return window->windowTitle(); };
    app->_text_layers = {_init_text_layer("one")};
    app->_draw_canvas();
    QApplication::processEvents();
    EXPECT_TRUE(window->isWindowModified());
    // The [*] is Qt's placeholder for the modified mark. windowTitle returns it unexpanded,
    // changed or not, so the mark itself is checked through isWindowModified.
    EXPECT_EQ(title(), QString::fromUtf8("Untitled[*] \u2014 Tessory"));

    const QString first = tmp->path() + "/first.tsr", second = tmp->path() + "/second.tsr";
    prompter.save_file_answers.push_back(first);
    EXPECT_TRUE(app->_save_document());
    EXPECT_EQ(prompter.of("save_file").size(), 1u);
    EXPECT_EQ(title(), QString::fromUtf8("first[*] \u2014 Tessory"));
    EXPECT_FALSE(window->isWindowModified());

    app->_text_layers[0].text = "two";
    app->_draw_canvas();
    QApplication::processEvents();
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_TRUE(app->_save_document());
    // The calls are not cleared in this test, so the count is a running total: still 1 after the
    // second save, and 2 after Save As.
    EXPECT_EQ(prompter.of("save_file").size(), 1u) << "no second question";
    EXPECT_TRUE(read_all(first).contains("two"));

    prompter.save_file_answers.push_back(second);
    EXPECT_TRUE(app->_save_document_as());
    EXPECT_EQ(prompter.of("save_file").size(), 2u);
    EXPECT_EQ(title(), QString::fromUtf8("second[*] \u2014 Tessory"));
    // Undoing back to what was saved is no change.
    app->_text_layers[0].text = "three";
    // The page goes from "two" to "three" and back without the undo stack. The window counts as
    // unmodified again because its content equals the saved content, however many edits lie
    // between.
    app->_draw_canvas();
    app->_text_layers[0].text = "two";
    app->_draw_canvas();
    QApplication::processEvents();
    EXPECT_FALSE(window->isWindowModified());

    // Both files are in Open Recent, the last one first, and stay there in a new window.
    restart_app();
    ASSERT_NE(app->_recent_menu, nullptr);
    QStringList recent;
    for (QAction* a : app->_recent_menu->actions()) recent << a->data().toString();
    // first.tsr was saved twice but is listed once, below second.tsr, which was saved last. The
    // entries hold absolute paths.
    EXPECT_EQ(recent, (QStringList{QFileInfo(second).absoluteFilePath(), QFileInfo(first).absoluteFilePath()}));
    app->_recent_menu->actions()[1]->trigger();
    EXPECT_EQ(title(), QString::fromUtf8("first[*] \u2014 Tessory"));
    ASSERT_EQ(app->_text_layers.size(), 1u);
    // first.tsr got "two" at its second save, while "three" was never saved to either file.
    EXPECT_EQ(app->_text_layers[0].text, "two");
}

// New and Open ask before unsaved work would go; Cancel keeps it, and a declined Save
// dialog counts as Cancel.
TEST_F(ProjectTest, NewAndOpenAskFirstAndCancelKeepsTheWork) {
    start_app();
    load_photos({make_photo("a.png", 40, 30)});
    prompter.calls.clear();
    // One answer for each of the two calls below. No file name is queued for the Save, which is
    // what makes its name dialog count as closed.
    prompter.save_changes_answers = {SaveChoice::Cancel, SaveChoice::Save};
    app->_new_project();
    app->_new_project();  // Save, but the name dialog is closed
    EXPECT_EQ(app->images.size(), 1u);
    ASSERT_EQ(prompter.of("save_changes").size(), 2u);
    EXPECT_EQ(prompter.of("save_changes")[0].text, "Save changes to Untitled before starting a new project?");
    app->_load_project();  // Don't Save (the default), then the dialog is closed
    EXPECT_EQ(prompter.of("save_changes").back().text, "Save changes to Untitled before opening another project?");
    EXPECT_EQ(app->images.size(), 1u);

    // Puts an autosave on disk, so that its absence after the new project shows a deletion and not
    // merely that none was written.
    app->_write_autosave_now();
    prompter.save_changes_answers.push_back(SaveChoice::DontSave);
    app->_new_project();
    EXPECT_TRUE(app->images.empty());
    EXPECT_FALSE(exists(AUTOSAVE_PATH));
    // The history goes with the old project, so undo cannot bring its photos back onto the blank
    // page.
    EXPECT_EQ(app->_undo_stack.size(), 0u);
    // Blank again: nothing to ask about.
    prompter.calls.clear();
    app->_new_project();
    EXPECT_TRUE(prompter.of("save_changes").empty());
}

class TemplateTest : public ProjectTest {
protected:
    // Answers the next modal template dialog by pressing one of its buttons.
    void answer_dialog(std::function<void(TemplateDialog*)> act) {
        // The zero timer is set before the dialog exists and fires inside the dialog's own event
        // loop, when it is the active modal widget. act is captured by value because this method
        // has returned by then. It fires once, so a test calls this again for each dialog it
        // expects.
        QTimer::singleShot(0, [act] {
            auto* dlg = qobject_cast<TemplateDialog*>(QApplication::activeModalWidget());
            if (dlg) act(dlg);
        });
    }
    void save_template(const QString& name) {
        prompter.text_answers.push_back(name);
        app->_save_layout_as_template();
    }
};

TEST_F(TemplateTest, SaveReplacesByExactNameAndTrims) {
    start_app();
    save_template("  Poster  ");
    save_template("poster");
    app->_divider_width_px = 7;
    save_template("Poster");
    save_template("   ");
    const auto list = _load_templates(TEMPLATES_JSON);
    // Four saves leave two entries. "  Poster  " is trimmed to "Poster", "poster" differs in case
    // and is added, the second "Poster" replaces the first and goes to the end with width 7, and
    // the blank name saves nothing. That is also why there are three messages and not four.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(*list[0].name, "poster");
    EXPECT_EQ(*list[1].name, "Poster");
    EXPECT_EQ(*list[1].divider_width_px, 7);
    const auto infos = prompter.of("info");
    ASSERT_EQ(infos.size(), 3u);
    EXPECT_EQ(infos[0].title, "Template saved");
    EXPECT_EQ(infos[0].text, "Saved \"Poster\".");
}

TEST_F(TemplateTest, ADamagedTemplateFileIsReportedNotCalledEmpty) {
    start_app();
    save_template("Kept");
    std::string text;
    ASSERT_TRUE(read_text_file(TEMPLATES_JSON, text, nullptr));
    // Half of the JSON text cannot be complete, so the parser is sure to fail on it.
    text.resize(text.size() / 2);
    ASSERT_TRUE(write_text_file_safely(TEMPLATES_JSON, text, nullptr));
    prompter.calls.clear();
    app->_load_layout_template();
    ASSERT_EQ(prompter.of("error").size(), 1u);
    EXPECT_EQ(prompter.of("error")[0].title, "Template load failed");
    const QString says = prompter.of("error")[0].text;
    // The line number is left open, since it depends on where the cut falls in the saved text.
    EXPECT_TRUE(says.startsWith("\"" + QString::fromStdString(TEMPLATES_JSON) + "\" is damaged at line "))
        << says.toStdString();
    EXPECT_TRUE(prompter.of("info").empty());
}

TEST_F(TemplateTest, DialogHeightsAndDeletingTheOnlyTemplate) {
    start_app();
    save_template("only");
    // Starting at -1 tells a dialog that never opened from one that opened with an empty list.
    int rows_seen = -1;
    answer_dialog([&](TemplateDialog* d) {
        rows_seen = d->list->count();
        d->delete_btn->click();
    });
    app->_load_layout_template();
    EXPECT_EQ(rows_seen, 1);
    ASSERT_FALSE(prompter.of("info").empty());
    // Once the last template is deleted, the dialog does not come back empty; this message takes
    // its place. back() skips the "Template saved" message recorded earlier.
    EXPECT_EQ(prompter.of("info").back().title, "No templates");
    EXPECT_EQ(prompter.of("info").back().text, "You haven't saved any templates yet.");

    for (int i = 0; i < 9; ++i) save_template(QString("t%1").arg(i));
    int height9 = 0, height3 = 0;
    // The rows the list shows, and the height left over for a part of the next row.
    auto rows_shown = [](TemplateDialog* d) {
        const int row = d->list->sizeHintForRow(0);
        const int view = d->list->viewport()->height();
        // With rows 16 pixels high, for example, a view of 128 gives {8, 0}, while 136 gives {8,
        // 8}: eight whole rows and half of another.
        return std::pair{view / row, view % row};
    };
    std::pair<int, int> shown9, shown3;
    answer_dialog([&](TemplateDialog* d) {
        height9 = d->list->height();
        shown9 = rows_shown(d);
        d->cancel_btn->click();
    });
    app->_load_layout_template();
    const std::vector<LayoutTemplate> all = _load_templates(TEMPLATES_JSON);
    const std::vector<LayoutTemplate> three(all.begin(), all.begin() + 3);
    std::string err;
    ASSERT_TRUE(_save_templates(TEMPLATES_JSON, three, &err));
    answer_dialog([&](TemplateDialog* d) {
        height3 = d->list->height();
        shown3 = rows_shown(d);
        d->cancel_btn->click();
    });
    app->_load_layout_template();
    const int line = QFontMetrics(QFont("Arial", 10)).lineSpacing();
    // Nine templates are capped at eight visible rows and three show as three, so the heights
    // differ by 5 rows. Taking the difference cancels the list's frame.
    EXPECT_EQ(height9 - height3, 5 * line);
    EXPECT_EQ(shown9, std::pair(8, 0));
    EXPECT_EQ(shown3, std::pair(3, 0));
}

TEST_F(TemplateTest, DeleteRemovesTheSelectedLineAndTheDialogComesBack) {
    start_app();
    // Two entries of one name, as a hand-edited file may hold: the line decides.
    app->_divider_width_px = 5;
    save_template("dup");
    std::vector<LayoutTemplate> list = _load_templates(TEMPLATES_JSON);
    LayoutTemplate second = list[0];
    second.divider_width_px = 9;
    list.push_back(second);
    // Width 30 matches neither "dup" entry (5 and 9), so the value after loading reveals which
    // template was applied, or that none was.
    app->_divider_width_px = 30;
    list.push_back(*make_template("other", "Square", app->_current_page()));
    std::string err;
    ASSERT_TRUE(_save_templates(TEMPLATES_JSON, list, &err)) << err;

    // Each step answers the next dialog that is not the one before.
    std::vector<QStringList> shown;
    QStringList titles;
    const std::vector<std::function<void(TemplateDialog*)>> steps = {
        [](TemplateDialog* d) {
            d->list->setCurrentRow(1);
            d->delete_btn->click();
        },
        [](TemplateDialog* d) { d->load_btn->click(); },
    };
    size_t step = 0;
    // A QPointer, since the reopened dialog may take the address of the one before.
    QPointer<TemplateDialog> last;
    // answer_dialog fires once and cannot serve two dialogs from one call, so a repeating timer
    // watches for each new one while _load_layout_template blocks.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* d = qobject_cast<TemplateDialog*>(QApplication::activeModalWidget());
        // Ticks are ignored while no template dialog is up, while the one already answered is
        // still showing, and after the last step.
        if (!d || d == last || step >= steps.size()) return;
        last = d;
        QStringList names;
        for (int i = 0; i < d->list->count(); ++i) names << d->list->item(i)->text();
        shown.push_back(names);
        titles << d->windowTitle();
        // step is advanced before the action runs, so a tick that arrives while the click is being
        // handled already sees the next step.
        steps[step++](d);
    });
    poll.start();
    app->_load_layout_template();
    poll.stop();

    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], (QStringList{"dup", "dup", "other"}));
    EXPECT_EQ(shown[1], (QStringList{"dup", "other"}));
    EXPECT_EQ(titles, (QStringList{"Load Template", "Load Template"}));
    const std::vector<LayoutTemplate> left = _load_templates(TEMPLATES_JSON);
    ASSERT_EQ(left.size(), 2u);
    // Width 5 is the first "dup"; the entry at row 1, with width 9, is the one removed. Deleting
    // by name could not tell the two apart.
    EXPECT_EQ(*left[0].divider_width_px, 5);
    EXPECT_EQ(*left[1].name, "other");
    // The first line of the reopened dialog was selected and loaded.
    EXPECT_EQ(app->_divider_width_px, 5);
}

TEST_F(TemplateTest, ApplyThenUndoRestoresThePage) {
    start_app();
    app->size_var.set("Portrait A4");
    app->_last_known_size = "Portrait A4";
    app->image_count = 2;
    app->current_layout_idx = 1;
    app->_refresh_cell_assignments(true);
    app->_text_layers = {_init_text_layer("words", {0.2, 0.3}, 150, "#00ff00", "Verdana")};
    save_template("style");

    app->size_var.set("Square");
    app->_last_known_size = "Square";
    app->image_count = 4;
    app->current_layout_idx = 0;
    app->_refresh_cell_assignments(true);
    app->cell_assignments = {0, 1, 2, 3};
    app->_text_layers.clear();
    // The page as it stands before the template: Square, four cells and no text. The single undo
    // at the end must bring all of it back.
    const CompositionSnapshot before = app->_snapshot_composition();

    answer_dialog([](TemplateDialog* d) { d->load_btn->click(); });
    app->_load_layout_template();
    EXPECT_EQ(app->size_var.get(), "Portrait A4");
    EXPECT_EQ(app->image_count, 2);
    // Going from four cells to two keeps the assignments of the first two and drops 2 and 3.
    EXPECT_EQ(app->cell_assignments, (std::vector<ImageRef>{0, 1}));
    ASSERT_EQ(app->_text_layers.size(), 1u);
    // A template carries the look of a text box but not its words, so the layer comes back empty
    // in Verdana.
    EXPECT_EQ(app->_text_layers[0].text, "");
    EXPECT_EQ(app->_text_layers[0].font_family, "Verdana");
    app->_on_undo();
    EXPECT_EQ(app->_snapshot_composition(), before);
}

// A template chosen over unsaved work asks first; Cancel leaves the page as it was.
TEST_F(TemplateTest, LoadingATemplateOverUnsavedWorkAsksFirst) {
    start_app();
    app->_divider_width_px = 7;
    save_template("thin");
    app->_divider_width_px = 40;
    app->_text_layers = {_init_text_layer("unsaved")};
    prompter.save_changes_answers = {SaveChoice::Cancel, SaveChoice::DontSave};
    answer_dialog([](TemplateDialog* d) { d->load_btn->click(); });
    app->_load_layout_template();
    ASSERT_EQ(prompter.of("save_changes").size(), 1u);
    EXPECT_EQ(prompter.of("save_changes")[0].text, "Save changes to Untitled before loading a template?");
    EXPECT_EQ(app->_divider_width_px, 40);
    // The first scheduled press was used up by the cancelled attempt, so the second dialog needs
    // its own.
    answer_dialog([](TemplateDialog* d) { d->load_btn->click(); });
    app->_load_layout_template();
    EXPECT_EQ(app->_divider_width_px, 7);
}

}  // namespace tessory::test
