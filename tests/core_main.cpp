#include "output/imaging.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QCoreApplication app(argc, argv);
    // Some tests write their fixtures through libvips directly; it starts as the program
    // starts it, whichever test runs first.
    tessory::ensure_vips();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
