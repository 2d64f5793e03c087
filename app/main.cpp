#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMainWindow>
#include <QStringList>

#include <cstdlib>

#include "app/paths.h"
#include "app/tessory.h"
#include "output/imaging.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    // Before any thread exists: starting libvips sets and clears environment variables,
    // and a photo load on a worker thread did so while the window read its own (a crash
    // in getenv). A failure to start shows again at the first photo.
    try {
        tessory::ensure_vips();
    } catch (const tessory::ImagingError&) {
    }
    tessory::set_process_dpi_aware();
    QApplication app(argc, argv);
    app.setApplicationName("Tessory");
    tessory::init_paths();
    // The launcher, the task bar and the window share one identity and one icon.
    app.setDesktopFileName("app.tessory.Tessory");
    {
        QIcon icon;
        const QDir icons(QString::fromStdString(tessory::resource_path("icons")));
        for (const QString& name : icons.entryList({"tessory-*.png"}, QDir::Files)) icon.addFile(icons.filePath(name));
        app.setWindowIcon(icon);
    }
    int status = 0;
    {
        auto* window = new QMainWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        auto* tessory_app = new tessory::TessoryV2(window);  // owned by the window
        QStringList files = QApplication::arguments();
        files.removeFirst();
        tessory_app->_open_files_at_start(files);
        QObject::connect(window, &QObject::destroyed, &app, &QApplication::quit);
        status = app.exec();
        // Background jobs may still run: leave without waiting for or unwinding them.
        std::fflush(nullptr);
        std::_Exit(status);
    }
}
