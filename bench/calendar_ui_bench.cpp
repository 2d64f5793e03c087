// "Generate Poster" in calendar mode, through the application object: the snapshot of
// thirteen "Portrait A4" full-page pages (photo i % 4, one 120 px text each) on the UI
// thread, the background job, and the reply on the event loop.
#include "bench_inputs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "app/tessory.h"
#include "output/imaging.h"

using namespace tessory;

namespace {

// Answers every question with No and remembers the last one.
class QuietPrompter : public Prompter {
public:
    QString last_text;
    void info(QWidget*, const QString&, const QString& t) override { last_text = t; }
    void warning(QWidget*, const QString&, const QString& t) override { last_text = t; }
    void error(QWidget*, const QString&, const QString& t) override { last_text = t; }
    bool ask_yes_no(QWidget*, const QString&, const QString& t) override {
        last_text = t;
        return false;
    }
    QStringList open_file_names(QWidget*, const QString&, const QStringList&, const QString&) override { return {}; }
    QString open_file_name(QWidget*, const QString&, const QStringList&, const QString&) override { return {}; }
    QString save_file_name(QWidget*, const QString&, const QString&, const QStringList&) override { return {}; }
    std::optional<QString> choose_color(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<QString> get_text(QWidget*, const QString&, const QString&) override { return {}; }
    void open_folder(const QString&) override {}
};

void BM_CalendarGenerateThroughTheApp(benchmark::State& state) {
    const auto photos = bench::input_photos();
    if (photos.empty()) return state.SkipWithError("no inputs: run make_inputs.sh");

    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("APPDATA", (home.path() + "/appdata").toUtf8());
    init_paths();
    QuietPrompter prompter;
    auto* window = new QMainWindow;
    auto* app = new TessoryV2(window, &prompter, [] { return 0.0; });
    QStringList files;
    for (const auto& p : photos) files << QString::fromStdString(p);
    app->_load_image_files(files);

    for (int i = 0; i < 13; ++i) {
        PageState page = _init_cal_page();
        page.cell_assignments = {i % 4};
        const std::string title = i == 0 ? "Calendar 2025" : std::string(CALENDAR_LABELS[i]) + " 2025";
        page.text_layers = {_init_text_layer(title, {0.5, 0.93}, 120)};
        app->_cal_pages[i] = page;
    }
    app->_switch_mode("calendar");  // also puts every photo's preview into the cache

    const QString calendars = QString::fromStdString(CALENDARS_DIR);
    for (auto _ : state) {
        app->_generate();
        while (app->_generating) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        state.PauseTiming();
        if (!prompter.last_text.startsWith(QString::fromUtf8("\u2713 13 page(s)")))
            state.SkipWithError(prompter.last_text.toStdString().c_str());
        QDir(calendars + "/calendar_1").removeRecursively();
        state.ResumeTiming();
    }
    delete window;
}

}  // namespace

BENCHMARK(BM_CalendarGenerateThroughTheApp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    tessory::ensure_vips();  // before any thread, as the program starts it
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Leave the way the program does: no static destructors after the jobs.
    std::fflush(nullptr);
    std::_Exit(0);
}
