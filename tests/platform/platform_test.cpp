#include "platform/platform.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <fstream>

using namespace tessory;

#ifndef _WIN32
// Away from Windows there is no registry and no shell link: the searches come back
// empty even for files that exist, and declaring DPI awareness is harmless.
TEST(Platform, FallbacksFindNothing) {
    QTemporaryDir tmp;
    const std::string lnk = tmp.filePath("Topaz Photo AI.lnk").toStdString();
    std::ofstream(lnk) << tmp.path().toStdString();
    set_process_dpi_aware();
    EXPECT_FALSE(find_in_uninstall_lists("Topaz Photo AI", "tpai.exe"));
    EXPECT_FALSE(resolve_shortcut_target(lnk));
}
#endif
