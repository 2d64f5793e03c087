/*
 * Drives the running app through its menus and checks what the user would meet: labels, message
 * boxes, help windows and the autosave file. Each test calls start_app() first, then works on the
 * fixture's window and app. Dialogs go through prompter, which takes queued answers and keeps a
 * record that the tests read back by kind. The last two tests follow unsaved text to
 * AUTOSAVE_PATH, which is gone after a clean exit but holds the newest edits when an installer
 * takes over.
 */
#include <QAction>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

#include "ui/text_widgets.h"

#include "support/app_fixture.h"
#include "updater/update_dialog_ui.h"

namespace tessory::test {

class MenusTest : public AppFixture {
protected:
    // Searches the raw bytes on disk, so it sees only what has really been written. A file that is
    // missing or can't be opened counts as not holding the text.
    bool autosave_holds(const char* text) {
        QFile f(QString::fromStdString(AUTOSAVE_PATH));
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(text);
    }
};

TEST_F(MenusTest, ItemsInOrderWithSingleEllipsis) {
    start_app();
    QStringList seen;
    for (QAction* m : window->menuBar()->actions()) {
        seen << m->text();
        // Separators are recorded as "--", so a moved or lost divider fails the comparison just as
        // a changed label does.
        for (QAction* a : m->menu()->actions()) seen << (a->isSeparator() ? "--" : a->text());
    }
    // The mnemonics (Alt+F, then N) are part of the labels.
    EXPECT_EQ(seen, (QStringList{"&File", "&New", "&Open\u2026", "Open &Recent", "--", "&Save", "Save &As\u2026",
                                 "&Export\u2026", "--", "&Generate", "--", "Check for Updates\u2026", "--", "E&xit", "&Edit", "&Undo",
                                 "&Redo", "--", "&Delete", "Select &None", "&View", "Zoom &In", "Zoom &Out",
                                 "&Fit Page", "--", "Show &Trim and Safe Area", "&Help", "How This App Works\u2026",
                                 "Shortcuts\u2026", "--", "About"}));
}

TEST_F(MenusTest, AboutShowsTheVersion) {
    start_app();
    menu_action("Help", "About")->trigger();
    // ASSERT rather than EXPECT, because indexing [0] below needs a recorded box.
    ASSERT_EQ(prompter.of("info").size(), 1u);
    EXPECT_EQ(prompter.of("info")[0].title, "About");
    EXPECT_EQ(prompter.of("info")[0].text, "Tessory v" + QString::fromStdString(APP_VERSION));
}

TEST_F(MenusTest, HelpItemsOpenTheirWindowsWithTheUsersFolders) {
    start_app();
    // Finds a visible top-level window by exact title among the descendants of the main window, or
    // gives nullptr. A help window without the main window as an ancestor would not be found.
    const auto open_window = [this](const QString& title) -> QWidget* {
        for (QWidget* w : window->findChildren<QWidget*>())
            if (w->isWindow() && w->isVisible() && w->windowTitle() == title) return w;
        return nullptr;
    };
    menu_action("Help", "Shortcuts\u2026")->trigger();
    QWidget* shortcuts = open_window("Shortcuts");
    ASSERT_NE(shortcuts, nullptr);
    EXPECT_EQ(shortcuts->windowModality(), Qt::ApplicationModal);
    shortcuts->close();

    menu_action("Help", "How This App Works\u2026")->trigger();
    QWidget* how = open_window("How This App Works");
    ASSERT_NE(how, nullptr);
    QStringList lines;
    for (const WrapLabel* l : how->findChildren<WrapLabel*>()) lines << l->text();
    const auto q = [](const std::string& s) { return QString::fromStdString(s); };
    ASSERT_TRUE(q(POSTERS_DIR).startsWith(home()));
    // filter() matches substrings, so each text must occur in exactly one label, though that label
    // may say more after it.
    for (const QString& expected :
         {"\u2022  Generated posters: " + q(POSTERS_DIR),
          "\u2022  Upscaled photos: saved directly in " + q(UPSCALE_DIR) + " (not a subfolder)",
          "\u2022  Calendars: " + q(CALENDARS_DIR), "\u2022  Mockup previews: " + q(MOCKUP_PREVIEWS_DIR),
          "\u2022  Custom mockup photos you add: " + q(MOCKUPS_DIR) + " \u2014 normally"})
        EXPECT_EQ(lines.filter(expected).size(), 1) << expected.toStdString();
    how->close();
}

// Exit asks about unsaved work now; a clean way out leaves no autosave for the next start
// to call a crash.
TEST_F(MenusTest, ExitAsksAboutUnsavedWorkAndLeavesNoAutosave) {
    start_app();
    app->_text_layers = {_init_text_layer("before exit")};
    app->_write_autosave_now();
    // Proves the file exists before Exit; otherwise the final check could pass without anything
    // having been removed.
    ASSERT_TRUE(autosave_holds("before exit"));
    // The answer must be queued before the trigger, since the question is asked while Exit runs.
    prompter.save_changes_answers.push_back(SaveChoice::DontSave);
    menu_action("File", "Exit")->trigger();
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(prompter.of("save_changes").size(), 1u);
    EXPECT_EQ(prompter.of("save_changes")[0].text, "Save changes to Untitled before closing?");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(AUTOSAVE_PATH)));
}

TEST_F(MenusTest, LeavingForTheInstallerWritesTheLastEditsFirst) {
    start_app();
    app->_text_layers = {_init_text_layer("first")};
    app->_autosave_tick();
    // Changes only the text in memory: the tick came before it, so the new words reach the disk
    // only if leaving for the installer writes again.
    app->_text_layers[0].text = "since the tick";
    InstallerHooks hooks = app->_installer_hooks();
    QString started;
    // Starts at -1 so that the 0 expected below can only come from a call to quit.
    int exit_status = -1;
    bool saved_before_quit = false;
    hooks.start_detached = [&](const QString& program, QString*) {
        started = program;
        return true;
    };
    hooks.quit = [&](int status) {
        exit_status = status;
        // Read inside the quit hook, because a check after the launch returns could not tell a
        // write before quitting from one after it.
        saved_before_quit = autosave_holds("since the tick");
    };
    // An installer as the download leaves it: its digest and the file it was checked in.
    const QString installer = tmp->path() + "/setup.exe";
    QFile f(installer);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    // Closing flushes the buffered bytes, so file_identity() below looks at the finished file.
    f.close();
    const DownloadResult verified{
        installer, {}, QString::fromLatin1(QCryptographicHash::hash("#!/bin/sh\n", QCryptographicHash::Sha256).toHex()),
        file_identity(installer)};
    _UpdateDialog::_launch_installer({window, &prompter, hooks}, verified, nullptr);
    EXPECT_EQ(started, installer);
    EXPECT_EQ(exit_status, 0);
    EXPECT_TRUE(saved_before_quit);
}

}  // namespace tessory::test
