// Colour: a photo's embedded ICC profile turned into one 8-bit LittleCMS transform to
// sRGB, applied to pixels after resampling (far fewer of them than the photo has).
#include "output/imaging_internal.h"

#include <lcms2.h>

#include "base/parallel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace tessory {

using namespace imaging_internal;

class ColourConversion {
public:
    ColourConversion(cmsHTRANSFORM t, bool grey) : transform_(t), grey_(grey) {}
    ~ColourConversion() { cmsDeleteTransform(transform_); }
    ColourConversion(const ColourConversion&) = delete;
    ColourConversion& operator=(const ColourConversion&) = delete;

    // n pixels of 3 bytes, converted in place (through a copy: the transform does not
    // promise to read a pixel before it writes over it).
    void apply(std::uint8_t* rgb, int n, std::vector<std::uint8_t>& scratch) const {
        scratch.assign(rgb, rgb + static_cast<size_t>(n) * 3);
        cmsDoTransform(transform_, scratch.data(), rgb, static_cast<cmsUInt32Number>(n));
    }
    bool grey() const { return grey_; }

private:
    cmsHTRANSFORM transform_;
    bool grey_;
};

namespace {

struct ProfileCloser {
    void operator()(void* p) const {
        if (p) cmsCloseProfile(p);
    }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

Profile open_profile(const std::string& bytes) {
    if (bytes.size() < 128) return Profile(nullptr);  // shorter than the header alone
    return Profile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

bool usable_class(cmsHPROFILE p) {
    const cmsProfileClassSignature c = cmsGetDeviceClass(p);
    return c == cmsSigInputClass || c == cmsSigDisplayClass || c == cmsSigOutputClass ||
           c == cmsSigColorSpaceClass;
}

// A profile that maps every colour of a coarse grid onto itself (within one level) is
// sRGB in all but name: converting would only cost time.
bool is_identity(const ColourConversion& c) {
    std::vector<std::uint8_t> px;
    if (c.grey()) {
        for (int g = 0; g < 256; g += 5) px.insert(px.end(), {std::uint8_t(g), std::uint8_t(g), std::uint8_t(g)});
    } else {
        for (int r = 0; r < 256; r += 51)
            for (int g = 0; g < 256; g += 51)
                for (int b = 0; b < 256; b += 51)
                    px.insert(px.end(), {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)});
    }
    const std::vector<std::uint8_t> before = px;
    std::vector<std::uint8_t> scratch;
    c.apply(px.data(), static_cast<int>(px.size() / 3), scratch);
    for (size_t i = 0; i < px.size(); ++i)
        if (std::abs(int(px[i]) - int(before[i])) > 1) return false;
    return true;
}

}  // namespace

namespace imaging_internal {

std::string embedded_profile(const VImage& im) {
    if (im.get_typeof(VIPS_META_ICC_NAME) == 0) return {};
    size_t n = 0;
    const void* data = im.get_blob(VIPS_META_ICC_NAME, &n);
    return data && n ? std::string(static_cast<const char*>(data), n) : std::string();
}

bool profile_is(const std::string& bytes, ProfileKind kind) {
    const Profile p = open_profile(bytes);
    if (!p || !usable_class(p.get())) return false;
    const cmsColorSpaceSignature cs = cmsGetColorSpace(p.get());
    return kind == ProfileKind::Rgb ? cs == cmsSigRgbData : kind == ProfileKind::Grey ? cs == cmsSigGrayData
                                                                                      : cs == cmsSigCmykData;
}

std::shared_ptr<const ColourConversion> conversion_to_srgb(const std::string& bytes, bool grey) {
    if (!profile_is(bytes, grey ? ProfileKind::Grey : ProfileKind::Rgb)) return nullptr;
    const Profile in = open_profile(bytes);
    const Profile srgb(cmsCreate_sRGBProfile());
    if (!in || !srgb) return nullptr;
    // Grey photos arrive already spread over three equal bands: the first is read, the
    // other two pass as extra channels.
    const cmsUInt32Number in_format =
        grey ? (COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(2)) : TYPE_RGB_8;
    // No cache: the one-pixel cache is the only thing a transform changes while it runs,
    // and the cells of a page convert side by side through the same one.
    cmsHTRANSFORM t = cmsCreateTransform(in.get(), in_format, srgb.get(), TYPE_RGB_8,
                                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    if (!t) return nullptr;
    auto c = std::make_shared<const ColourConversion>(t, grey);
    if (is_identity(*c)) return nullptr;
    return c;
}

}  // namespace imaging_internal

void convert_to_srgb(const ColourConversion& c, RgbImage& img, int x0, int y0, int x1, int y1, int threads) {
    clamp_box(x0, y0, x1, y1, img.width, img.height);
    if (x1 <= x0 || y1 <= y0) return;
    constexpr int rows_per_task = 32;
    const int tasks = (y1 - y0 + rows_per_task - 1) / rows_per_task;
    parallel_for(tasks, threads > 0 ? threads : hardware_workers(), [&](int k) {
        std::vector<std::uint8_t> scratch;
        const int r1 = std::min(y1, y0 + (k + 1) * rows_per_task);
        for (int y = y0 + k * rows_per_task; y < r1; ++y) c.apply(img.at(x0, y), x1 - x0, scratch);
    });
}

void convert_to_srgb(const ColourConversion& c, RgbImage& img) {
    convert_to_srgb(c, img, 0, 0, img.width, img.height, 0);
}

}  // namespace tessory
