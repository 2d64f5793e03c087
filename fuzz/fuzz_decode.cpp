// The image decode wrapper on any bytes: an image with consistent sizes or an
// ImagingError, never anything else.
#include "fuzz_common.h"

#include "output/imaging.h"

#include <vips/vips8>

using namespace tessory;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ensure_vips();  // as the program starts it, without the plug-in modules
    // One thread keeps each input's work on the fuzzer's thread.
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::write_input("photo", data, size);
    try {
        int w = 0, h = 0;
        probe_size(path, w, h);
        FUZZ_CHECK(w > 0 && h > 0);
        // Big pictures within the limit only cost time and memory here (the decode-limit
        // tests cover them); the fuzzer is after parsing faults.
        if (static_cast<long long>(w) * h > 4'000'000) return 0;
        const RgbImage img = decode_rgb(path);
        FUZZ_CHECK(img.width == w && img.height == h);
        FUZZ_CHECK(img.pixels.size() == static_cast<size_t>(img.width) * img.height * 3);
        FUZZ_CHECK(static_cast<long long>(img.width) * img.height <= MAX_DECODE_PIXELS);
        // A box from the input's own bytes, clamped or widened by the reader.
        const int bx = size > 0 ? data[0] % (w + 1) : 0, by = size > 1 ? data[1] % (h + 1) : 0;
        const PhotoWindow win = decode_rgb_window(path, bx, by, bx + w / 2, by + h / 2);
        FUZZ_CHECK(win.full_w == w && win.full_h == h);
        FUZZ_CHECK(win.x0 >= 0 && win.y0 >= 0 && win.x0 + win.pixels.width <= w && win.y0 + win.pixels.height <= h);
        FUZZ_CHECK(!win.pixels.empty());
        const RgbImage small = load_preview(path, 64);
        FUZZ_CHECK(!small.empty() && small.width <= 64 && small.height <= 64);
        FUZZ_CHECK(small.pixels.size() == static_cast<size_t>(small.width) * small.height * 3);
    } catch (const ImagingError&) {
    }
    return 0;
}
