#include "output/imaging.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // Some tests write their fixtures through libvips directly; it starts as the program
    // starts it, first and before any thread, whichever test runs first.
    tessory::ensure_vips();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // As the program ends: a background job a test left running (an update check, a
    // detached worker) must not meet the libraries' exit-time teardown.
    std::fflush(nullptr);
    std::_Exit(status);
}
