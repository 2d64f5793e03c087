// Shared by the fuzz targets: a scratch file per process for the readers that take a path.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tessory::fuzz {

// A folder of this process's own under the temporary folder, removed at exit.
inline const std::string& scratch_dir() {
    // Never destroyed: the exit handler below still needs it after statics are gone.
    static const std::string* dir = [] {
        const char* base = std::getenv("TMPDIR");
        auto* d = new std::string(std::string(base && *base ? base : "/tmp") + "/tessory-fuzz-" +
                                  std::to_string(getpid()));
        std::filesystem::create_directories(*d);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratch_dir(), ec);
        });
        return d;
    }();
    return *dir;
}

// Writes the input under `name` in the scratch folder and returns the path.
inline std::string write_input(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = scratch_dir() + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        std::abort();
    }
    return path;
}

// Stops the run with a message: the fuzzer treats an abort as a finding.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

#define FUZZ_CHECK(cond) \
    do {                 \
        if (!(cond)) ::tessory::fuzz::fail(#cond); \
    } while (0)

}  // namespace tessory::fuzz
