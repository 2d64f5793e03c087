// Lanczos resampling: to an image of its own, or straight into a larger one.
#include "output/imaging_internal.h"

#include <algorithm>
#include <cstring>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace tessory {

using namespace imaging_internal;

namespace imaging_internal {

// libvips picks each output side by rounding; the callers need the size exactly.
VImage resize_exact(VImage in, int w, int h) {
    const double hs = static_cast<double>(w) / in.width();
    const double vs = static_cast<double>(h) / in.height();
    VImage out = in;
    if (in.width() != w || in.height() != h)
        out = in.resize(hs, VImage::option()->set("vscale", vs)->set("kernel", VIPS_KERNEL_LANCZOS3));
    if (out.width() > w || out.height() > h)
        out = out.extract_area(0, 0, std::min(w, out.width()), std::min(h, out.height()));
    if (out.width() < w || out.height() < h)
        out = out.embed(0, 0, w, h, VImage::option()->set("extend", VIPS_EXTEND_COPY));
    return out;
}

}  // namespace imaging_internal

namespace {
// The box of src to resample to w x h, clamped to the image (the box is updated), as a
// view without a copy. Throws for an empty box or target.
VImage region_to_resample(const RgbImage& src, int& x0, int& y0, int& x1, int& y1, int w, int h) {
    ensure_vips();
    validate(src);
    if (w <= 0 || h <= 0) throw ImagingError("height and width must be > 0");
    clamp_box(x0, y0, x1, y1, src.width, src.height);
    if (x1 <= x0 || y1 <= y0) throw ImagingError("empty region to resample");
    VImage im = view_of(src);
    if (x0 != 0 || y0 != 0 || x1 != src.width || y1 != src.height)
        im = im.extract_area(x0, y0, x1 - x0, y1 - y0);
    return im;
}

}  // namespace

RgbImage resize_lanczos(const RgbImage& src, int w, int h) {
    return resize_region_lanczos(src, 0, 0, src.width, src.height, w, h);
}

RgbImage resize_region_lanczos(const RgbImage& src, int x0, int y0, int x1, int y1, int w, int h) {
    try {
        VImage im = region_to_resample(src, x0, y0, x1, y1, w, h);
        if (im.width() == w && im.height() == h) return crop(src, x0, y0, x1, y1);
        return to_rgb(resize_exact(im, w, h));
    } catch (const VError& e) {
        rethrow_vips(e);
    }
}

namespace {

struct IntoTarget {
    RgbImage* dst;
    int dx, dy;
    // Addresses that stand for libvips' hand-over of work to its threads and back: its
    // queues lock with GLib's futex mutexes, which ThreadSanitizer cannot see.
    char handed_out = 0, handed_back = 0;
};

// Tells ThreadSanitizer that `sync` orders what came before on this thread before what
// follows on the thread that takes it.
inline void tsan_release([[maybe_unused]] const void* sync) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(sync));
#endif
}
inline void tsan_acquire([[maybe_unused]] const void* sync) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(sync));
#endif
}

// vips_sink_disc hands over finished strips in order from one thread while the
// pipeline is computed on its workers.
int copy_strip_into(VipsRegion* region, VipsRect* area, void* a) {
    auto* t = static_cast<IntoTarget*>(a);
    tsan_acquire(&t->handed_out);
    struct Back {
        IntoTarget* t;
        ~Back() { tsan_release(&t->handed_back); }
    } back{t};
    RgbImage& dst = *t->dst;
    const int sx0 = std::max(area->left, -t->dx);
    const int sx1 = std::min(area->left + area->width, dst.width - t->dx);
    if (sx1 <= sx0) return 0;
    const size_t row = static_cast<size_t>(sx1 - sx0) * 3;
    for (int y = area->top; y < area->top + area->height; ++y) {
        const int ty = t->dy + y;
        if (ty < 0 || ty >= dst.height) continue;
        std::memcpy(dst.at(t->dx + sx0, ty), VIPS_REGION_ADDR(region, sx0, y), row);
    }
    return 0;
}

}  // namespace

void resize_region_lanczos_into(RgbImage& dst, int dx, int dy, const RgbImage& src, int x0, int y0, int x1,
                                int y1, int w, int h, int threads, const ColourConversion* colour) {
    validate(dst);
    try {
        VImage im = region_to_resample(src, x0, y0, x1, y1, w, h);
        if (im.width() == w && im.height() == h) {
            RgbImage part = crop(src, x0, y0, x1, y1);
            paste(dst, part, dx, dy);
            if (colour) convert_to_srgb(*colour, dst, dx, dy, dx + w, dy + h, threads);
            return;
        }
        VImage out = resize_exact(im, w, h);
        require_rgb8(out);
        if (threads > 0) {
            out = out.copy();  // a cached image may be shared; the hint is this call's own
            out.set(VIPS_META_CONCURRENCY, threads);
        }
        IntoTarget target{&dst, dx, dy, 0, 0};
        tsan_release(&target.handed_out);
        const int failed = vips_sink_disc(out.get_image(), copy_strip_into, &target);
        tsan_acquire(&target.handed_back);
        if (failed != 0) throw VError();
        if (colour) convert_to_srgb(*colour, dst, dx, dy, dx + w, dy + h, threads);
    } catch (const VError& e) {
        rethrow_vips(e);
    }
}

}  // namespace tessory
