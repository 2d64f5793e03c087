#include "mockup/perspective.h"

#include "mockup/library.h"
#include "model/layouts.h"
#include "base/parallel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <future>
#include <thread>

namespace tessory {

namespace fs = std::filesystem;

namespace {

fs::path fs_path(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string utf8_of(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace

PerspectiveCoeffs _find_perspective_coeffs(const std::array<PointD, 4>& dest_pts,
                                           const std::array<PointD, 4>& src_pts) {
    double m[8][9] = {};
    for (int i = 0; i < 4; ++i) {
        const double x = dest_pts[i].x, y = dest_pts[i].y;
        const double u = src_pts[i].x, v = src_pts[i].y;
        double* r0 = m[2 * i];
        double* r1 = m[2 * i + 1];
        r0[0] = x; r0[1] = y; r0[2] = 1; r0[6] = -u * x; r0[7] = -u * y; r0[8] = u;
        r1[3] = x; r1[4] = y; r1[5] = 1; r1[6] = -v * x; r1[7] = -v * y; r1[8] = v;
    }
    for (const auto& row : m)
        for (double value : row)
            if (!std::isfinite(value))
                throw PerspectiveError("The mockup's corners are not finite numbers.");

    // Columns mix pixel coordinates with their products; equilibrating them lets one
    // relative threshold tell a singular system from a merely lopsided one.
    double col_scale[8];
    for (int j = 0; j < 8; ++j) {
        double big = 0.0;
        for (int i = 0; i < 8; ++i) big = std::max(big, std::abs(m[i][j]));
        col_scale[j] = big > 0.0 ? big : 1.0;
        for (int i = 0; i < 8; ++i) m[i][j] /= col_scale[j];
    }

    constexpr double kSingular = 1e-12;
    for (int col = 0; col < 8; ++col) {
        int pivot = col;
        for (int i = col + 1; i < 8; ++i)
            if (std::abs(m[i][col]) > std::abs(m[pivot][col])) pivot = i;
        if (std::abs(m[pivot][col]) <= kSingular)
            throw PerspectiveError(
                "The mockup's corners do not form a usable four-sided area "
                "(the perspective system is singular).");
        if (pivot != col) std::swap(m[pivot], m[col]);
        for (int i = col + 1; i < 8; ++i) {
            const double f = m[i][col] / m[col][col];
            if (f == 0.0) continue;
            for (int j = col; j < 9; ++j) m[i][j] -= f * m[col][j];
        }
    }
    PerspectiveCoeffs out{};
    for (int i = 7; i >= 0; --i) {
        double s = m[i][8];
        for (int j = i + 1; j < 8; ++j) s -= m[i][j] * out[j];
        out[i] = s / m[i][i];
    }
    for (int j = 0; j < 8; ++j) {
        out[j] /= col_scale[j];
        if (!std::isfinite(out[j]))
            throw PerspectiveError("The mockup's corners give no finite perspective mapping.");
    }
    return out;
}

namespace {

// Catmull-Rom (a = -0.5) weights for the four taps around a fractional offset t.
inline void cubic_weights(double t, double w[4]) {
    constexpr double a = -0.5;
    const double t1 = t + 1.0, t2 = t, t3 = 1.0 - t, t4 = 2.0 - t;
    w[0] = ((a * t1 - 5 * a) * t1 + 8 * a) * t1 - 4 * a;
    w[1] = ((a + 2) * t2 - (a + 3)) * t2 * t2 + 1;
    w[2] = ((a + 2) * t3 - (a + 3)) * t3 * t3 + 1;
    w[3] = ((a * t4 - 5 * a) * t4 + 8 * a) * t4 - 4 * a;
}

inline std::uint8_t to_byte(double v) {
    v += 0.5;
    if (v <= 0.0) return 0;
    if (v >= 255.0) return 255;
    return static_cast<std::uint8_t>(v);
}

// Rows in blocks of kChunk taken in turn, fn(y0, y1) per block: the rows crossing the
// insert cost far more than the others, so a fixed split would leave cores idle.
template <typename Fn>
void for_rows_parallel(int rows, Fn&& fn) {
    constexpr int kChunk = 16;
    const int workers = std::min(hardware_workers(), (rows + kChunk - 1) / kChunk);
    std::atomic<int> next{0};
    auto run = [&] {
        for (;;) {
            const int y0 = next.fetch_add(kChunk);
            if (y0 >= rows) return;
            fn(y0, std::min(rows, y0 + kChunk));
        }
    };
    if (workers <= 1) {
        run();
        return;
    }
    std::vector<std::thread> pool;
    pool.reserve(workers - 1);
    for (int i = 0; i < workers - 1; ++i) pool.emplace_back(run);
    run();
    for (auto& t : pool) t.join();
}

// Writes row y of the warp into dst (3 bytes per pixel), only where mask_row is 255
// when a mask is given. Every caller walks the same incremental map, so the fused
// render and the plain warp agree to the bit.
void warp_row(const RgbImage& src, const PerspectiveCoeffs& c, int y, int out_w, std::uint8_t* dst,
              const std::uint8_t* mask_row) {
    const double sw = src.width, sh = src.height;
    // Points this close outside the poster still sample its edge, so that rounding in
    // the map never opens a black seam inside the mask.
    constexpr double kEdge = 1e-6;
    const int max_x = src.width - 1, max_y = src.height - 1;
    const std::size_t stride = static_cast<std::size_t>(src.width) * 3;
    const std::uint8_t* base = src.pixels.data();
    const double Y = y + 0.5;
    double nu = c[0] * 0.5 + c[1] * Y + c[2];
    double nv = c[3] * 0.5 + c[4] * Y + c[5];
    double dn = c[6] * 0.5 + c[7] * Y + 1.0;
    for (int x = 0; x < out_w; ++x, dst += 3, nu += c[0], nv += c[3], dn += c[6]) {
        if (mask_row && mask_row[x] != 255) continue;
        const double u = nu / dn, v = nv / dn;
        if (dn == 0.0 || !(u >= -kEdge && u <= sw + kEdge && v >= -kEdge && v <= sh + kEdge)) {
            dst[0] = dst[1] = dst[2] = 0;
            continue;
        }
        const double su = u - 0.5, sv = v - 0.5;
        const double fu = std::floor(su), fv = std::floor(sv);
        double wx[4], wy[4];
        cubic_weights(su - fu, wx);
        cubic_weights(sv - fv, wy);
        const int ix = static_cast<int>(fu), iy = static_cast<int>(fv);
        int cols[4];
        for (int k = 0; k < 4; ++k) cols[k] = std::clamp(ix - 1 + k, 0, max_x) * 3;
        double acc[3] = {0, 0, 0};
        for (int r = 0; r < 4; ++r) {
            const std::uint8_t* row = base + std::clamp(iy - 1 + r, 0, max_y) * stride;
            double racc[3] = {0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                const std::uint8_t* p = row + cols[k];
                racc[0] += wx[k] * p[0];
                racc[1] += wx[k] * p[1];
                racc[2] += wx[k] * p[2];
            }
            acc[0] += wy[r] * racc[0];
            acc[1] += wy[r] * racc[1];
            acc[2] += wy[r] * racc[2];
        }
        dst[0] = to_byte(acc[0]);
        dst[1] = to_byte(acc[1]);
        dst[2] = to_byte(acc[2]);
    }
}

}  // namespace

RgbImage warp_perspective(const RgbImage& src, int out_w, int out_h, const PerspectiveCoeffs& c) {
    RgbImage out(std::max(0, out_w), std::max(0, out_h));
    if (out.empty() || src.empty()) return out;
    for_rows_parallel(out.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) warp_row(src, c, y, out.width, out.at(0, y), nullptr);
    });
    return out;
}

namespace {

// Row y of the mask into row (w bytes, zero on entry); xs is scratch.
void polygon_mask_row(int y, int w, const std::vector<PointD>& polygon, std::vector<double>& xs,
                      std::uint8_t* row) {
    const std::size_t n = polygon.size();
    // A centre within this distance of the boundary counts as lying on it.
    constexpr double kOn = 1e-9;
    auto fill_span = [&](double xa, double xb) {
        if (!(xa <= xb)) return;  // also a NaN from corners far off the photo
        // Clamped before the cast: a corner may lie far outside any int column.
        const double lo = std::clamp(std::ceil(xa - 0.5 - kOn), -1.0, static_cast<double>(w));
        const double hi = std::clamp(std::floor(xb - 0.5 + kOn), -1.0, static_cast<double>(w));
        const int x0 = std::max(0, static_cast<int>(lo));
        const int x1 = std::min(w - 1, static_cast<int>(hi));
        if (x0 <= x1) std::fill(row + x0, row + x1 + 1, 255);
    };
    const double yc = y + 0.5;
    xs.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const PointD& p = polygon[i];
        const PointD& q = polygon[(i + 1) % n];
        const double lo = std::min(p.y, q.y), hi = std::max(p.y, q.y);
        if (p.y != q.y && yc >= lo && yc < hi) xs.push_back(p.x + (yc - p.y) * (q.x - p.x) / (q.y - p.y));
        // The half-open crossing rule leaves out centres lying exactly on the
        // boundary at an edge's lower end and on horizontal edges; add them here.
        if (yc < lo - kOn || yc > hi + kOn) continue;
        if (std::abs(q.y - p.y) <= kOn) {
            if (std::abs(yc - p.y) <= kOn) fill_span(std::min(p.x, q.x), std::max(p.x, q.x));
        } else if (std::abs(yc - hi) <= kOn) {
            const double x = p.y > q.y ? p.x : q.x;
            fill_span(x, x);
        }
    }
    std::sort(xs.begin(), xs.end());
    for (std::size_t k = 0; k + 1 < xs.size(); k += 2) fill_span(xs[k], xs[k + 1]);
}

}  // namespace

std::vector<std::uint8_t> polygon_mask(int w, int h, const std::vector<PointD>& polygon) {
    w = std::max(0, w);
    h = std::max(0, h);
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(w) * h, 0);
    if (polygon.size() < 3 || w == 0 || h == 0) return mask;
    std::vector<double> xs;
    for (int y = 0; y < h; ++y) polygon_mask_row(y, w, polygon, xs, mask.data() + static_cast<std::size_t>(y) * w);
    return mask;
}

std::array<PointD, 4> corners_in_pixels(const CornerFracs& corners_frac, int mw, int mh) {
    if (corners_frac.size() != 4)
        throw PerspectiveError("A mockup needs exactly four corners; this one has " +
                               std::to_string(corners_frac.size()) + ".");
    std::array<PointD, 4> out;
    for (int i = 0; i < 4; ++i) {
        const double fx = corners_frac[i][0], fy = corners_frac[i][1];
        if (!std::isfinite(fx) || !std::isfinite(fy))
            throw PerspectiveError("The mockup's corners are not finite numbers.");
        out[i] = {fx * mw, fy * mh};
    }
    return out;
}

namespace {

// The warp, evaluated only where the insert's mask lets it through, straight onto the
// photograph: the same pixels as warp + paste without a second full-size image. Each
// block of rows makes its own stretch of the mask as it goes.
RgbImage render_in_place(const RgbImage& poster, RgbImage photo, const CornerFracs& corners_frac) {
    if (poster.empty()) throw ImagingError("The poster image is empty.");
    if (photo.empty()) throw ImagingError("The frame photograph is empty.");
    const int mw = photo.width, mh = photo.height;
    const std::array<PointD, 4> dest = corners_in_pixels(corners_frac, mw, mh);
    const double pw = poster.width, ph = poster.height;
    const std::array<PointD, 4> src = {{{0, 0}, {pw, 0}, {pw, ph}, {0, ph}}};
    const PerspectiveCoeffs c = _find_perspective_coeffs(dest, src);
    const std::vector<PointD> polygon(dest.begin(), dest.end());
    for_rows_parallel(mh, [&](int y0, int y1) {
        std::vector<std::uint8_t> mask(static_cast<std::size_t>(y1 - y0) * mw, 0);
        std::vector<double> xs;
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* m = mask.data() + static_cast<std::size_t>(y - y0) * mw;
            polygon_mask_row(y, mw, polygon, xs, m);
            warp_row(poster, c, y, mw, photo.at(0, y), m);
        }
    });
    return photo;
}

}  // namespace

RgbImage render_mockup_onto(const RgbImage& poster, const RgbImage& frame_photo,
                            const CornerFracs& corners_frac) {
    return render_in_place(poster, frame_photo, corners_frac);
}

RgbImage render_mockup(const RgbImage& poster, const std::string& frame_photo_path,
                       const CornerFracs& corners_frac) {
    return render_in_place(poster, decode_rgb(frame_photo_path), corners_frac);
}

RgbImage render_mockup(const PosterMaker& make_poster, const std::string& frame_photo_path,
                       const CornerFracs& corners_frac) {
    std::future<RgbImage> photo;
    auto start_photo = [&] {
        if (!photo.valid())
            photo = std::async(std::launch::async, [&frame_photo_path] { return decode_rgb(frame_photo_path); });
    };
    RgbImage poster;
    try {
        poster = make_poster(start_photo);
    } catch (...) {
        if (photo.valid()) photo.wait();
        throw;
    }
    start_photo();
    return render_in_place(poster, photo.get(), corners_frac);
}

std::string resolve_mockup_photo(const std::string& file, const std::string& mockups_dir) {
    const fs::path p = fs_path(file);
    if (p.is_absolute()) return file;
    return utf8_of(fs_path(mockups_dir) / p);
}

std::string next_mockup_file_name(const std::string& dir, const std::string& size_label) {
    const std::string tag = size_tag(size_label);
    const fs::path folder = fs_path(dir);
    for (long long n = 1;; ++n) {
        std::string name = "mockup_" + tag + "_" + std::to_string(n) + ".png";
        std::error_code ec;
        if (!fs::exists(folder / fs_path(name), ec)) return name;
    }
}

namespace {

std::string save_mockup_preview(const RgbImage& out, const std::string& previews_dir,
                                const std::string& size_label) {
    // The folder may have been deleted since start-up.
    std::error_code ec;
    std::filesystem::create_directories(fs_path(previews_dir), ec);
    if (ec) throw ImagingError(previews_dir + ": " + ec.message());
    const std::string name = next_mockup_file_name(previews_dir, size_label);
    save_png(utf8_of(fs_path(previews_dir) / fs_path(name)), out, std::nullopt);
    return name;
}

}  // namespace

std::string render_mockup_file(const RgbImage& poster, const MockupEntry& entry,
                               const std::string& mockups_dir, const std::string& previews_dir,
                               const std::string& size_label) {
    const RgbImage out =
        render_mockup(poster, resolve_mockup_photo(entry.file, mockups_dir), entry.corners_frac);
    return save_mockup_preview(out, previews_dir, size_label);
}

std::string render_mockup_file(const PosterMaker& make_poster, const MockupEntry& entry,
                               const std::string& mockups_dir, const std::string& previews_dir,
                               const std::string& size_label) {
    const RgbImage out =
        render_mockup(make_poster, resolve_mockup_photo(entry.file, mockups_dir), entry.corners_frac);
    return save_mockup_preview(out, previews_dir, size_label);
}

}  // namespace tessory
