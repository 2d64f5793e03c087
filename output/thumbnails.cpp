// The tray's thumbnails: their size, and the verified decode that makes one without
// holding the photo at full size.
#include "output/imaging_internal.h"

#include <condition_variable>
#include <mutex>

namespace tessory {

using namespace imaging_internal;

namespace {

void thumbnail_size(int w, int h, int& tw, int& th) {
    const double ratio = static_cast<double>(w) / h;
    tw = THUMB_W;
    th = static_cast<int>(THUMB_W / ratio);
    if (th > THUMB_MAX_H) {
        th = THUMB_MAX_H;
        tw = static_cast<int>(THUMB_MAX_H * ratio);
    }
    if (tw <= 0 || th <= 0)
        throw ImagingError("thumbnail of a " + std::to_string(w) + " \u00d7 " + std::to_string(h) +
                           " image would be " + std::to_string(tw) + " \u00d7 " + std::to_string(th) +
                           " pixels");
}

// Admits full decodes while their pixel bytes in flight stay within a budget of about
// four 24-megapixel photos; one larger than the whole budget still runs, alone.
class DecodeBudget {
public:
    static DecodeBudget& instance() {
        static DecodeBudget b;
        return b;
    }
    void acquire(long long bytes) {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return in_flight_ == 0 || in_flight_ + bytes <= kBudget; });
        in_flight_ += bytes;
    }
    void release(long long bytes) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            in_flight_ -= bytes;
        }
        cv_.notify_all();
    }

    struct Held {
        explicit Held(long long b) : bytes(b) { instance().acquire(bytes); }
        ~Held() { instance().release(bytes); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        long long bytes;
    };

private:
    static constexpr long long kBudget = 4LL * 6000 * 4000 * 3;
    std::mutex mutex_;
    std::condition_variable cv_;
    long long in_flight_ = 0;
};

}  // namespace

RgbImage make_thumbnail(const RgbImage& photo) {
    validate(photo);
    int tw = 0, th = 0;
    thumbnail_size(photo.width, photo.height, tw, th);
    return resize_lanczos(photo, tw, th);
}

VerifiedPhoto verify_and_thumbnail(const std::string& path) {
    ensure_vips();
    VerifiedPhoto out;
    PhotoHeader head;
    try {
        head = decodable_header(path);
    } catch (const VError& e) {
        rethrow_vips(e);
    }
    out.width = head.width();
    out.height = head.height();
    int tw = 0, th = 0;
    thumbnail_size(out.width, out.height, tw, th);
    // Resampled as stored, then turned and converted to sRGB at thumbnail size.
    const int rw = head.turned() ? th : tw, rh = head.turned() ? tw : th;
    const int shrink = jpeg_shrink_for(path, head.raw_w, head.raw_h, rw, rh);
    std::shared_ptr<const ColourConversion> colour;
    if (shrink == 1) {
        const long long bytes = static_cast<long long>(out.width) * out.height * 3;
        const DecodeBudget::Held held(bytes);
        PhotoWindow win = decode_rgb_window(path, 0, 0, 0, 0, true);
        out.thumbnail = resize_lanczos(win.pixels, tw, th);
        colour = std::move(win.colour);
    } else {
        try {
            // Every scan is still entropy-decoded, so a cut or damaged file fails here as
            // it does in full. Resampled strip by strip on this thread, straight from the
            // decoder: no shrunk copy of the photo and no pool of library threads per file,
            // which many files loading side by side would each hold at once.
            Rgb8 pipe = to_rgb8(open_checked(path, shrink));
            out.thumbnail = upright(pull_rgb(resize_exact(pipe.im, rw, rh)), head.orientation);
            colour = std::move(pipe.colour);
        } catch (const VError& e) {
            rethrow_vips(e);
        }
    }
    if (colour) convert_to_srgb(*colour, out.thumbnail, 0, 0, out.thumbnail.width, out.thumbnail.height, 1);
    return out;
}

}  // namespace tessory
