// A user's work through real life: photo folders renamed or named in any script,
// projects saved over the open one, loads over a full tray, damaged or newer files in
// the settings folder, and two windows sharing that folder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "persist/json_io.h"
#include "persist/templates.h"
#include "support/app_fixture.h"
#include "support/file_bytes.h"
#include "support/mounts.h"

namespace tessory::test {

namespace {
bool exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }
// Makes missing parent folders first, because QImage::save() does not create them. The file format
// follows from the extension, and the path is returned so the call can stand where a path is
// needed.
QString photo_at(const QString& path, const QString& color) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage img(30, 20, QImage::Format_RGB888);
    img.fill(QColor(color));
    img.save(path);
    return path;
}
// Writes blocks until the disk takes no more. QFile buffers its writes, so without the flush a
// full disk could go unnoticed for some blocks. The filler file stays behind and keeps the space
// occupied. A failed ASSERT here leaves only this helper, not the calling test.
void fill_up(const QString& dir) {
    QFile f(dir + "/filler.bin");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (f.write(block) == block.size() && f.flush()) {
    }
}
}  // namespace

class WorkSurvivesTest : public AppFixture {
protected:
    // Stands for closing and reopening the program: the files on disk stay, the state in memory
    // goes. It does not clear the prompter's recorded calls, so later counts include dialogs from
    // before the restart.
    void restart_app() {
        delete window;
        window = nullptr;
        start_app();
    }
    // The answer is queued before the call because the file question is asked while
    // _save_project() runs. load_from() works the same way.
    void save_to(const QString& file) {
        prompter.save_file_answers.push_back(file);
        app->_save_project();
    }
    void load_from(const QString& file) {
        prompter.open_file_answers.push_back(file);
        app->_load_project();
    }
};

TEST_F(WorkSurvivesTest, PhotosInAFolderNamedInAnyScriptComeBackFromProjectAndRecovery) {
    start_app();
    const QString dir = tmp->path() + QString::fromUtf8("/Фото 2024 — été 😀 日本");
    const QString a = photo_at(dir + QString::fromUtf8("/Страна ü.png"), "#aa0000");
    const QString b = photo_at(dir + QString::fromUtf8("/🌊 sea.jpg"), "#0000aa");
    load_photos({a, b});
    ASSERT_EQ(app->images.size(), 2u) << prompter.of("error").size();
    // The count is applied before the cells are assigned, so that two cells exist for the two
    // photos.
    app->count_var.set(2);
    app->_on_count_changed();
    // The swapped order matters: a load that simply filled the cells in list order would give {0,
    // 1} and fail the comparison.
    app->cell_assignments = {1, 0};
    app->_text_layers = {_init_text_layer("Ünïcødé 😀")};
    const CompositionSnapshot before = app->_snapshot_composition();

    const QString file = dir + QString::fromUtf8("/проект 😀.tsr");
    save_to(file);
    // The message after << is evaluated only when the check fails, so element 0 is read only if
    // there is an error.
    ASSERT_TRUE(prompter.of("error").empty()) << prompter.of("error")[0].text.toStdString();
    // Names in other scripts must be stored as escapes. The cast is needed because char may be
    // signed, and a byte above 127 would then be negative and pass the comparison.
    for (char c : read_all(file)) ASSERT_LT(static_cast<unsigned char>(c), 128) << "pure ASCII";
    // Writes the recovery copy from the same state as the project, so both ways back can be
    // compared with one snapshot.
    app->_autosave_tick();

    // Loaded again, and recovered at the next start: the same photos in the same cells.
    restart_app();
    load_from(file);
    EXPECT_TRUE(prompter.of("warning").empty());
    EXPECT_EQ(app->_snapshot_composition(), before);
    ASSERT_EQ(app->images.size(), 2u);
    EXPECT_EQ(QString::fromStdString(app->images[0].path), a);
    EXPECT_EQ(QString::fromStdString(app->images[1].path), b);

    // Starts empty again, so the snapshot below can come only from recovery and not from the
    // project just loaded.
    restart_app();
    prompter.yes_no_answers.push_back(true);
    app->_check_for_autosave_recovery();
    EXPECT_TRUE(prompter.of("warning").empty());
    EXPECT_EQ(app->_snapshot_composition(), before);
}

TEST_F(WorkSurvivesTest, ARenamedPhotoFolderIsNamedInTheWarningAndTheProjectFileIsUntouched) {
    start_app();
    const QString a = make_photo("a.png", 30, 20), b = make_photo("b.png", 30, 20, "#00aa00");
    load_photos({a, b});
    app->count_var.set(2);
    app->_on_count_changed();
    app->cell_assignments = {0, 1};
    app->_text_layers = {_init_text_layer("Trip")};
    const CompositionSnapshot before = app->_snapshot_composition();
    const QString file = tmp->path() + "/trip.tsr";
    save_to(file);
    const QByteArray saved = read_all(file);

    const QString moved = tmp->path() + "/photos moved";
    // Renaming the folder breaks the stored paths while the photos themselves stay intact.
    ASSERT_TRUE(QDir().rename(photos_dir(), moved));
    restart_app();
    load_from(file);
    ASSERT_EQ(prompter.of("warning").size(), 1u);
    EXPECT_EQ(prompter.of("warning")[0].title, "Some images not found");
    // One warning covers both photos and lists bare file names, one per line.
    EXPECT_EQ(prompter.of("warning")[0].text, "These files could not be loaded:\na.png\nb.png");
    EXPECT_TRUE(app->images.empty());
    // The two-cell layout survives even though both photos are gone; the cells are emptied instead
    // of pointing at positions in an empty list.
    EXPECT_EQ(app->cell_assignments, (std::vector<ImageRef>{std::nullopt, std::nullopt}));
    app->_autosave_tick();
    EXPECT_EQ(read_all(file), saved) << "loading never rewrites the project";

    // With the folder back in place the same file brings everything back.
    ASSERT_TRUE(QDir().rename(moved, photos_dir()));
    load_from(file);
    // Still the one warning from the earlier load, so this load added none.
    EXPECT_EQ(prompter.of("warning").size(), 1u);
    ASSERT_EQ(app->images.size(), 2u);
    EXPECT_EQ(app->_snapshot_composition(), before);
}

TEST_F(WorkSurvivesTest, SavingOverTheOpenProjectReplacesItWholeAndLeavesNoStrayFiles) {
    start_app();
    const QString a = make_photo("a.png", 30, 20);
    load_photos({a});
    app->cell_assignments = {0};
    // A folder of its own, so that the listing below holds nothing but what saving put there.
    const QString dir = tmp->path() + "/projects";
    QDir().mkpath(dir);
    const QString file = dir + "/poster.tsr";
    save_to(file);

    restart_app();
    load_from(file);
    app->_text_layers = {_init_text_layer("added later")};
    // Zero is a real setting here and must come back as zero, not be taken for a missing value and
    // replaced by a default.
    app->_divider_width_px = 0;
    const CompositionSnapshot edited = app->_snapshot_composition();
    save_to(file);
    ASSERT_TRUE(prompter.of("error").empty());
    // Hidden and System are included so that a leftover temporary file with a leading dot would be
    // seen too.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"poster.tsr"});

    restart_app();
    load_from(file);
    EXPECT_EQ(app->_snapshot_composition(), edited);
}

TEST_F(WorkSurvivesTest, LoadingOverAFullTrayShowsOnlyTheProjectsPhotos) {
    start_app();
    const QString a = make_photo("a.png", 30, 20), b = make_photo("b.png", 30, 20, "#00aa00");
    const QString c = make_photo("c.png", 20, 30, "#aa00aa");
    load_photos({c});
    app->cell_assignments = {0};
    const QString file = tmp->path() + "/c.tsr";
    save_to(file);

    // Drops "c" from the tray, so that finding it afterwards proves it came from the project file.
    app->images.clear();
    load_photos({a, b});
    app->count_var.set(2);
    app->_on_count_changed();
    app->cell_assignments = {1, 0};
    load_from(file);
    ASSERT_EQ(app->images.size(), 1u);
    EXPECT_EQ(QString::fromStdString(app->images[0].path), c);
    // The count set to 2 above must fall back to the project's own single cell, along with its
    // assignment.
    EXPECT_EQ(app->image_count, 1);
    EXPECT_EQ(app->cell_assignments, (std::vector<ImageRef>{0}));
    EXPECT_TRUE(app->_undo_stack.empty()) << "no step may name the photos that were replaced";
}

TEST_F(WorkSurvivesTest, DamagedAutosaveFilesAreDroppedWithoutAQuestion) {
    // The cases cover files with nothing to parse, valid JSON that holds no work to recover, and
    // input that is hard on a parser: 200000 nested brackets, a string of 300000 characters that
    // never ends, and leading bytes that are not valid UTF-8. The image entry in one case has a
    // width but no path.
    const QByteArray cases[] = {
        "",
        "   \n",
        "null",
        "{}",
        "{\"images\": []}",
        "[{\"text_layers\": [{}]}]",
        "{\"images\": [{\"orig_w\": 3}]}",
        QByteArray(200000, '[') + "{\"text_layers\": [{}]}",
        QByteArray("{\"text_layers\": [{\"text\": \"") + QByteArray(300000, 'x'),
        "\xff\xfe{\"text_layers\": [{}]}",
    };
    for (const QByteArray& bytes : cases) {
        // Only the first 40 bytes label a failure, which keeps the huge cases out of the test
        // output.
        SCOPED_TRACE(bytes.left(40).toStdString());
        // The order counts: the environment is renewed before AUTOSAVE_PATH is read, and the
        // damaged file is in place before the app starts.
        use_fresh_environment();
        QDir().mkpath(QFileInfo(QString::fromStdString(AUTOSAVE_PATH)).absolutePath());
        write_all(QString::fromStdString(AUTOSAVE_PATH), bytes);
        start_app();
        app->_check_for_autosave_recovery();
        // Checks calls as a whole, so a warning or an error would fail here as well as a question.
        EXPECT_TRUE(prompter.calls.empty());
        EXPECT_FALSE(exists(AUTOSAVE_PATH));
        // Each pass ends with its window gone and its calls cleared, so the next file meets a new
        // app and an empty record.
        delete window;
        window = nullptr;
        prompter.calls.clear();
    }
}

TEST_F(WorkSurvivesTest, FilesFromANewerVersionStillWorkAndKeepWhatTheyAdded) {
    use_fresh_environment();
    QDir().mkpath(QFileInfo(QString::fromStdString(AUTOSAVE_PATH)).absolutePath());
    // The unknown keys sit at the top level and inside a text layer, and neither may keep the
    // known ones from being read.
    write_all(QString::fromStdString(AUTOSAVE_PATH),
              "{\"version\": 7, \"future\": {\"a\": 1}, \"size\": \"Square\", \"text_layers\": "
              "[{\"text\": \"kept\", \"glow\": true}], \"custom_cells\": [], \"images\": []}");
    write_all(QString::fromStdString(TEMPLATES_JSON),
              "[{\"name\": \"Old\", \"size\": \"Square\", \"image_count\": 2, \"layout_idx\": 0, "
              "\"shadow\": \"soft\"}]");
    start_app();
    prompter.yes_no_answers.push_back(true);
    app->_check_for_autosave_recovery();
    ASSERT_EQ(prompter.of("yes_no").size(), 1u);
    EXPECT_EQ(app->size_var.get(), "Square");
    ASSERT_EQ(app->_text_layers.size(), 1u);
    EXPECT_EQ(app->_text_layers[0].text, "kept");

    // Saving another template keeps what the newer version wrote into the first one.
    prompter.text_answers.push_back(QString("New"));
    app->_save_layout_as_template();
    // Reads the raw JSON, because the point is what remains in the file, including a key such as
    // "shadow" that this program did not write.
    const auto list = read_json_file(TEMPLATES_JSON, nullptr);
    // Stops the test unless there are exactly two entries, since the lines below index both.
    ASSERT_TRUE(list && list->is_array() && list->size() == 2u);
    EXPECT_EQ((*list)[0].value("shadow", ""), "soft");
    EXPECT_EQ((*list)[1].value("name", ""), "New");
}

TEST_F(WorkSurvivesTest, TwoWindowsOnOneSettingsFolderKeepEachOthersTemplates) {
    start_app();
    QMainWindow second_window;
    // The second window is built directly with the same prompter and clock, and before anything is
    // saved, so neither window starts out knowing the other's templates. Being declared after
    // second_window, it is destroyed before it.
    TessoryV2 second(&second_window, &prompter, [this] { return now; });
    prompter.text_answers.push_back(QString("From the first"));
    app->_save_layout_as_template();
    second._divider_color = "#112233";
    prompter.text_answers.push_back(QString("From the second"));
    second._save_layout_as_template();
    prompter.text_answers.push_back(QString("First again"));
    // This is the critical save. The first window last wrote the list with one entry, so writing
    // from its own memory would give two and lose "From the second". Three entries require
    // starting from what is on disk.
    app->_save_layout_as_template();
    const std::vector<LayoutTemplate> list = _load_templates(TEMPLATES_JSON);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].name.value_or(""), "From the second");
    EXPECT_EQ(list[1].divider_color.value_or(""), "#112233");
}

TEST_F(WorkSurvivesTest, AFullOrReadOnlySettingsDiskKeepsTemplatesAndAutosaveAsTheyWere) {
    for (const bool read_only : {false, true}) {
        SCOPED_TRACE(read_only ? "read-only" : "full");
        use_fresh_environment();
        // A small disk of its own can be filled or made read-only without touching the real one.
        // It is mounted before start_app(), so the files the app writes land on it.
        TmpfsMount mount(appdata(), "size=2m");
        // The skip returns from the whole test, so the second pass is not tried either.
        if (!mount.ok()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
        start_app();
        prompter.text_answers.push_back(QString("Keep"));
        app->_save_layout_as_template();
        app->_text_layers = {_init_text_layer("before")};
        app->_autosave_tick();
        const QString templates = QString::fromStdString(TEMPLATES_JSON);
        const QString autosave = QString::fromStdString(AUTOSAVE_PATH);
        // The exact bytes are kept, since the final checks ask for untouched files and not merely
        // readable ones.
        const QByteArray templates_before = read_all(templates), autosave_before = read_all(autosave);
        ASSERT_FALSE(templates_before.isEmpty());
        ASSERT_FALSE(autosave_before.isEmpty());
        // The disk is spoiled only now, after a good template list and autosave exist to be
        // protected.
        if (read_only) ASSERT_TRUE(mount.remount_read_only());
        else fill_up(QString::fromStdString(SETTINGS_DIR));
        prompter.calls.clear();

        prompter.text_answers.push_back(QString("Lost?"));
        app->_save_layout_as_template();
        ASSERT_EQ(prompter.of("error").size(), 1u);
        EXPECT_EQ(prompter.of("error")[0].title, "Template save failed");
        // The user must be told the system's own reason, so the expected text differs between the
        // two passes.
        EXPECT_TRUE(prompter.of("error")[0].text.contains(read_only ? "Read-only file system"
                                                                    : "No space left on device"))
            << prompter.of("error")[0].text.toStdString();
        EXPECT_TRUE(prompter.of("info").empty()) << "no \"Template saved\" after a failed write";

        // The layer grows to 300000 characters, so the new autosave differs plainly from the old
        // one and is far larger. Writing straight over the old file would leave it cut off or
        // changed.
        app->_text_layers[0].text = QByteArray(300000, 'x').toStdString();
        app->_autosave_tick();
        // The one error is still the template's, counted since the calls were cleared.
        EXPECT_EQ(prompter.of("error").size(), 1u) << "an autosave failure stays silent";
        EXPECT_EQ(read_all(templates), templates_before);
        EXPECT_EQ(read_all(autosave), autosave_before);
        // The window goes before the mount leaves scope at the end of the pass, so the app is not
        // left running on a disk that is being taken away.
        delete window;
        window = nullptr;
    }
}

TEST_F(WorkSurvivesTest, AFirstStartOnAFullDiskLeavesNoCutOffFramePhoto) {
    // Mounted before the first start, because that is when the frame photos are copied into the
    // settings folder. The size is chosen to run out partway through.
    TmpfsMount mount(appdata(), "size=400k");
    if (!mount.ok()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    start_app();
    const QDir seeded(QString::fromStdString(MOCKUPS_DIR));
    const QDir shipped(QString::fromStdString(MOCKUPS_BUNDLED_DIR));
    ASSERT_TRUE(seeded.exists());
    // Hidden files are listed too, so a partial copy left under a dotted temporary name would be
    // compared as well.
    const QStringList copied = seeded.entryList(QDir::Files | QDir::Hidden);
    // Guards the test itself: if every photo fitted, the comparison below would say nothing about
    // a full disk.
    EXPECT_LT(copied.size(), shipped.entryList(QDir::Files).size()) << "the disk was meant to run full";
    for (const QString& name : copied)
        EXPECT_EQ(read_all(seeded.filePath(name)), read_all(shipped.filePath(name))) << name.toStdString();
}

TEST_F(WorkSurvivesTest, ALongProjectNameTheSystemAcceptsCanBeSavedAndLoaded) {
    start_app();
    app->_text_layers = {_init_text_layer("long")};
    // 250 bytes with the extension, under the usual 255-byte limit of one name.
    for (const QString& stem : {QString(246, 'p'), QString(123, QChar(0x0416))}) {
        // Both stems take 246 bytes: 246 one-byte letters, or 123 Cyrillic letters of two bytes
        // each in UTF-8. With ".tsr" that makes 250, so a temporary name formed by adding more
        // than 5 bytes would break the 255 limit although the final name fits.
        const QString file = tmp->path() + "/" + stem + ".tsr";
        save_to(file);
        EXPECT_TRUE(prompter.of("error").empty()) << prompter.of("error").back().text.toStdString();
        EXPECT_TRUE(QFileInfo(file).isFile());
        load_from(file);
        EXPECT_TRUE(prompter.of("error").empty());
    }
}

TEST_F(WorkSurvivesTest, ASettingsFolderNamedInAnyScriptKeepsSettingsTemplatesAndRecovery) {
    const QString profile = tmp->path() + QString::fromUtf8("/Пользователь Zoë 😀/AppData");
    QDir().mkpath(profile);
    // The variable is set before init_paths(), which works out the settings paths again, and both
    // come before the app starts and reads from them.
    qputenv("APPDATA", profile.toUtf8());
    init_paths();
    start_app();
    app->_remember_recent_color("#abcdef");
    prompter.text_answers.push_back(QString::fromUtf8("Été 😀"));
    app->_save_layout_as_template();
    app->_text_layers = {_init_text_layer("draft")};
    app->_autosave_tick();
    ASSERT_TRUE(prompter.of("error").empty()) << prompter.of("error")[0].text.toStdString();
    // Proves that the paths really moved into this profile. Without it the test could pass while
    // using an ordinary folder.
    ASSERT_TRUE(QFileInfo(QString::fromStdString(AUTOSAVE_PATH)).absolutePath().startsWith(profile));

    restart_app();
    prompter.yes_no_answers.push_back(true);
    app->_check_for_autosave_recovery();
    ASSERT_EQ(app->_text_layers.size(), 1u);
    EXPECT_EQ(app->_text_layers[0].text, "draft");
    // Searches the raw bytes of the file, so the colour must have been written and not just
    // remembered by the running app.
    EXPECT_TRUE(read_all(QString::fromStdString(SETTINGS_PATH)).contains("#abcdef"));
    const std::vector<LayoutTemplate> list = _load_templates(TEMPLATES_JSON);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name.value_or(""), "Été 😀");
}

TEST_F(WorkSurvivesTest, TwoWindowsOnOneSettingsFolderKeepEachOthersSettings) {
    start_app();
    QMainWindow second_window;
    TessoryV2 second(&second_window, &prompter, [this] { return now; });
    const QString tpai = tmp->path() + "/Topaz Photo AI/tpai.exe";
    QDir().mkpath(QFileInfo(tpai).absolutePath());
    // The file has to exist under a name the program recognises before it is offered as the
    // answer.
    write_all(tpai, "MZ");
    prompter.open_file_answers.push_back(tpai);
    second._locate_topaz();
    ASSERT_TRUE(prompter.of("error").empty());
    // The first window started before the second saved its path. Saving the colour must therefore
    // add to the file as it is now, not write back the settings read at the start.
    app->_remember_recent_color("#abcdef");

    const auto settings = read_json_file(SETTINGS_PATH, nullptr);
    ASSERT_TRUE(settings && settings->is_object());
    EXPECT_EQ(settings->value("topaz_photo_ai_path", ""), tpai.toStdString())
        << "a path chosen in one window survives a colour picked in the other";
    // Looks for the colour anywhere in the text of the settings, so the test does not depend on
    // the key or the list that holds it.
    EXPECT_TRUE(settings->dump().find("#abcdef") != std::string::npos);
}

}  // namespace tessory::test
