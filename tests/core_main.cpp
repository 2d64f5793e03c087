#include "output/imaging.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QCoreApplication app(argc, argv);
    // Some tests write their fixtures through libvips directly; it starts as the program
    // starts it, whichever test runs first.
    tessory::ensure_vips();
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // As the program ends: a background job a test left running (an update check, a
    // detached worker) must not meet the libraries' exit-time teardown.
    std::fflush(nullptr);
    std::_Exit(status);
}
