/*
 * Each test gets its own temporary folders and environment before the application object can be
 * built, and loses the window afterwards. The helpers then drive the application through its own
 * methods, with scripted answers from the prompter standing in for dialogs. start_app() has to run
 * before any helper that uses app or window.
 */
#include "support/app_fixture.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMenuBar>

namespace tessory::test {

void AppFixture::SetUp() {
    use_fresh_environment();
}

void AppFixture::TearDown() {
    delete window;  // deletes the application object with it
    window = nullptr;
    app = nullptr;
}

void AppFixture::use_fresh_environment() {
    // On a second call this replaces and deletes the previous temporary folder.
    tmp = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(tmp->isValid());
    QDir().mkpath(home());
    QDir().mkpath(appdata());
    QDir().mkpath(photos_dir());
    QDir().mkpath(tmp->path() + "/temp");
    qputenv("HOME", home().toUtf8());
    qputenv("APPDATA", appdata().toUtf8());
    qputenv("TEMP", (tmp->path() + "/temp").toUtf8());
    // Runs last, since the variables set above must be in place before the paths are worked out.
    init_paths();
}

void AppFixture::start_app() {
    window = new QMainWindow;
    app = new TessoryV2(window, &prompter, [this] { return now; });
    QApplication::processEvents();
}

QString AppFixture::make_photo(const QString& name, int w, int h, const QString& color) {
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(QColor(color));
    const QString path = photos_dir() + "/" + name;
    img.save(path);
    return path;
}

void AppFixture::load_photos(const QStringList& paths) {
    // The answer is queued first, because the dialog question comes during the call below.
    prompter.open_files_answers.push_back(paths);
    app->_select_images();
}

void AppFixture::add_image(const QString& path, int w, int h) {
    ImageEntry e;
    e.path = path.toStdString();
    e.orig_w = w;
    e.orig_h = h;
    app->images.push_back(e);
}

PromptCall AppFixture::generate_and_wait() {
    // Remembering the count keeps boxes from earlier steps out of the search below.
    const size_t before = prompter.calls.size();
    app->_generate();
    EXPECT_TRUE(wait_until([&] { return !app->_generating; }));
    for (size_t i = before; i < prompter.calls.size(); ++i)
        if (prompter.calls[i].kind == "yes_no" || prompter.calls[i].kind == "error") return prompter.calls[i];
    ADD_FAILURE() << "the job asked nothing";
    return {};
}

QAction* AppFixture::menu_action(const QString& menu, const QString& text) const {
    // A missing menu or item gives nullptr.
    for (QAction* m : window->menuBar()->actions())
        if (QString(m->text()).remove('&') == menu && m->menu())
            for (QAction* a : m->menu()->actions())
                if (QString(a->text()).remove('&') == text) return a;
    return nullptr;
}

}  // namespace tessory::test
