// mockups.json: the library as read, and each entry's corners through the render.
#include "fuzz_common.h"

#include "mockup/library.h"
#include "mockup/perspective.h"

using namespace tessory;

// Each entry must either render at the size of the photo or be refused with one of the two caught
// errors; any other exception escapes and ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::write_input("mockups.json", data, size);
    const std::vector<MockupEntry> list = _load_mockups(path);
    (void)mockup_library_damaged(path);

    // Static, so both pictures are built once and reused for later inputs.
    static const RgbImage poster = make_filled(6, 8, Rgb{200, 30, 30});
    static const RgbImage photo = make_filled(24, 18, Rgb{10, 120, 10});
    for (const MockupEntry& e : list) {
        (void)mockup_display_name(e);
        try {
            const RgbImage out = render_mockup_onto(poster, photo, e.corners_frac);
            // A render that succeeds with other than four corners counts as a failure.
            FUZZ_CHECK(e.corners_frac.size() == 4);
            FUZZ_CHECK(out.width == photo.width && out.height == photo.height);
            FUZZ_CHECK(out.pixels.size() == static_cast<size_t>(out.width) * out.height * 3);
        } catch (const PerspectiveError&) {
        } catch (const ImagingError&) {
        }
    }
    return 0;
}
