// Where the benchmark photos are: $TESSORY_BENCH_INPUTS, else /work/anchor-data/in
// (four 6000 x 4000 JPEGs p1.jpg .. p4.jpg).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tessory::bench {

inline std::string input_dir() {
    const char* env = std::getenv("TESSORY_BENCH_INPUTS");
    return env && *env ? env : "/work/anchor-data/in";
}

inline std::vector<std::string> input_photos() {
    std::vector<std::string> out;
    for (int i = 1; i <= 4; ++i) {
        const std::string p = input_dir() + "/p" + std::to_string(i) + ".jpg";
        if (!std::filesystem::exists(p)) return {};
        out.push_back(p);
    }
    return out;
}

inline std::string scratch_dir(const std::string& name) {
    const auto d = std::filesystem::temp_directory_path() / ("tessory-bench-" + name);
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d.string();
}

}  // namespace tessory::bench
