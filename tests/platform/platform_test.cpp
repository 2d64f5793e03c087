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

#ifndef _WIN32
TEST(Platform, LoadsALibraryFunctionOrSaysWhyNot) {
    std::string why;
    void* fn = load_library_function("libz.so.1", "zlibVersion", &why);
    ASSERT_NE(fn, nullptr) << why;
    EXPECT_NE(std::string(reinterpret_cast<const char* (*)()>(fn)()), "");
    why.clear();
    EXPECT_EQ(load_library_function("libno-such-library.so.9", "f", &why), nullptr);
    EXPECT_NE(why.find("libno-such-library.so.9"), std::string::npos) << why;
    why.clear();
    EXPECT_EQ(load_library_function("libz.so.1", "no_such_function", &why), nullptr);
    EXPECT_NE(why.find("no_such_function"), std::string::npos) << why;
}
#endif
