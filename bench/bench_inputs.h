// Where the benchmark photos are: $TESSORY_BENCH_INPUTS, else ${TMPDIR:-/tmp}/tessory-bench/in
// (four 6000 x 4000 JPEGs p1.jpg .. p4.jpg and frame.jpg, made by the reference scripts'
// make_inputs.sh with ${TMPDIR:-/tmp}/tessory-bench as its folder).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tessory::bench {

inline std::string input_dir() {
    const char* env = std::getenv("TESSORY_BENCH_INPUTS");
    if (env && *env) return env;
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/tessory-bench/in";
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
