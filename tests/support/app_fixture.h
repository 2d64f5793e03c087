// Builds a real TessoryV2 offscreen with temporary HOME/APPDATA/TEMP, a fake
// Prompter and a controllable clock.
#pragma once

#include <QAction>
#include <QMainWindow>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

#include "app/tessory.h"
#include "support/fake_prompter.h"

namespace tessory::test {

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Points the environment at fresh folders and recomputes the program's paths.
    void use_fresh_environment();
    // Creates the window and the application object (start-up runs).
    void start_app();
    // Writes a small solid-colour photo and returns its path.
    QString make_photo(const QString& name, int w, int h, const QString& color = "#3366aa");
    // Loads photos as the "+ Select Images" dialog would.
    void load_photos(const QStringList& paths);
    // Puts a photo into the list the way a load does, without reading the file.
    void add_image(const QString& path, int w, int h);
    // Starts Generate (poster or calendar), waits for the job and returns its final
    // question or error box.
    PromptCall generate_and_wait();
    // The menu bar's item, by labels compared without their keyboard mnemonics.
    QAction* menu_action(const QString& menu, const QString& text) const;

    QString home() const { return tmp->path() + "/home"; }
    QString appdata() const { return tmp->path() + "/appdata"; }
    QString photos_dir() const { return tmp->path() + "/photos"; }

    std::unique_ptr<QTemporaryDir> tmp;
    FakePrompter prompter;
    double now = 1000.0;
    QMainWindow* window = nullptr;
    TessoryV2* app = nullptr;
};

}  // namespace tessory::test
