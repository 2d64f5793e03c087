#include "output/imaging.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // As the program does: before any thread, since starting libvips changes the environment.
    tessory::ensure_vips();
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // As the program ends: a background job a test left running (an update check, a
    // detached worker) must not meet the libraries' exit-time teardown.
    std::fflush(nullptr);
    std::_Exit(status);
}
