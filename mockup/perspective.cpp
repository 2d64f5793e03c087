#include "mockup/perspective.h"

#include "mockup/library.h"
#include "model/layouts.h"
#include "base/atomic_file.h"
#include "base/parallel.h"

#include <vips/vips8>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <optional>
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

// The light of the frame photograph over its insert: mean luminance on a coarse grid over
// the insert's bounding box, smoothed and divided by its mean, so that only the broad fall
// of light remains (a picture already in the frame averages out at this scale).
struct InsertShading {
    static constexpr int GRID = 10;
    double x0 = 0, y0 = 0, cell_w = 1, cell_h = 1;
    double gain[GRID][GRID] = {};
    // inner shadow: depth at the edge and its fall-off, in the poster's own pixels
    double top_depth = 0.30, left_depth = 0.22;
    double inv_fall_u = 0, inv_fall_v = 0;

    // gain[] interpolated down to row y (photo pixels), one value per grid column
    void row_gains(int y, double out[GRID]) const {
        const double gy = std::clamp((y + 0.5 - y0) / cell_h - 0.5, 0.0, GRID - 1.0);
        const int j = std::min(static_cast<int>(gy), GRID - 2);
        const double t = gy - j;
        for (int i = 0; i < GRID; ++i) out[i] = gain[j][i] * (1 - t) + gain[j + 1][i] * t;
    }
};

double luminance(const std::uint8_t* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; }

// Writes row y of the warp into dst (3 bytes per pixel), only where mask_row is 255
// when a mask is given. Every caller walks the same incremental map, so the fused
// render and the plain warp agree to the bit; shading, when given, scales each pixel
// after sampling and changes nothing else.
void warp_row(const RgbImage& src, const PerspectiveCoeffs& c, int y, int out_w, std::uint8_t* dst,
              const std::uint8_t* mask_row, const InsertShading* shade = nullptr) {
    double row_gain[InsertShading::GRID];
    if (shade) shade->row_gains(y, row_gain);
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
        if (shade) {
            const double gx = std::clamp((x + 0.5 - shade->x0) / shade->cell_w - 0.5, 0.0,
                                         InsertShading::GRID - 1.0);
            const int i = std::min(static_cast<int>(gx), InsertShading::GRID - 2);
            const double t = gx - i;
            double f = row_gain[i] * (1 - t) + row_gain[i + 1] * t;
            // exp only near the two edges: beyond six fall-off lengths it is below 0.3 %
            const double eu = u * shade->inv_fall_u, ev = v * shade->inv_fall_v;
            double s = 1.0;
            if (ev < 6.0) s -= shade->top_depth * std::exp(-ev);
            if (eu < 6.0) s -= shade->left_depth * std::exp(-eu);
            f *= std::max(0.0, s);
            acc[0] *= f;
            acc[1] *= f;
            acc[2] *= f;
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

PointD lerp(PointD a, PointD b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

double distance(PointD a, PointD b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Taken from the photograph before the print covers it. Samples stay off the insert's
// rim, where a calibration a pixel out would pick up the mat or the moulding.
InsertShading measure_shading(const RgbImage& photo, const std::array<PointD, 4>& d, double pw, double ph) {
    constexpr int G = InsertShading::GRID;
    InsertShading sh;
    for (auto& row : sh.gain) std::fill(std::begin(row), std::end(row), 1.0);
    const double insert_w = (distance(d[0], d[1]) + distance(d[3], d[2])) / 2;
    const double insert_h = (distance(d[0], d[3]) + distance(d[1], d[2])) / 2;
    const double fall = std::max(1.0, 0.012 * std::min(insert_w, insert_h));
    sh.inv_fall_u = insert_w > 0 ? insert_w / (fall * pw) : 0;
    sh.inv_fall_v = insert_h > 0 ? insert_h / (fall * ph) : 0;

    double bx0 = photo.width, by0 = photo.height, bx1 = 0, by1 = 0;
    for (const PointD& p : d) {
        bx0 = std::min(bx0, p.x); by0 = std::min(by0, p.y);
        bx1 = std::max(bx1, p.x); by1 = std::max(by1, p.y);
    }
    bx0 = std::max(0.0, bx0); by0 = std::max(0.0, by0);
    bx1 = std::min<double>(photo.width, bx1); by1 = std::min<double>(photo.height, by1);
    if (!(bx1 - bx0 >= G && by1 - by0 >= G)) return sh;
    sh.x0 = bx0; sh.y0 = by0;
    sh.cell_w = (bx1 - bx0) / G;
    sh.cell_h = (by1 - by0) / G;

    // the polygon pulled in by 4 % towards its centre
    const PointD centre = lerp(lerp(d[0], d[2], 0.5), lerp(d[1], d[3], 0.5), 0.5);
    std::vector<PointD> inner;
    for (const PointD& p : d) inner.push_back(lerp(p, centre, 0.04));
    const int step = std::max(1, static_cast<int>(std::min(sh.cell_w, sh.cell_h) / 8));
    double sum[G][G] = {}, count[G][G] = {};
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(photo.width));
    std::vector<double> xs;
    for (int y = static_cast<int>(by0); y < static_cast<int>(by1); y += step) {
        std::fill(mask.begin(), mask.end(), 0);
        polygon_mask_row(y, photo.width, inner, xs, mask.data());
        const int j = std::clamp(static_cast<int>((y + 0.5 - by0) / sh.cell_h), 0, G - 1);
        for (int x = static_cast<int>(bx0); x < static_cast<int>(bx1); x += step) {
            if (!mask[static_cast<std::size_t>(x)]) continue;
            const int i = std::clamp(static_cast<int>((x + 0.5 - bx0) / sh.cell_w), 0, G - 1);
            sum[j][i] += luminance(photo.at(x, y));
            count[j][i] += 1;
        }
    }
    double total = 0, n = 0;
    for (int j = 0; j < G; ++j)
        for (int i = 0; i < G; ++i) {
            total += sum[j][i];
            n += count[j][i];
        }
    if (n == 0 || total / n < 8.0) return sh;  // nothing to measure, or a black backing
    double grid[G][G];
    for (int j = 0; j < G; ++j)
        for (int i = 0; i < G; ++i) grid[j][i] = count[j][i] > 0 ? sum[j][i] / count[j][i] : total / n;
    // two passes of a 3 x 3 mean leave only the broad light
    for (int pass = 0; pass < 2; ++pass) {
        double next[G][G];
        for (int j = 0; j < G; ++j)
            for (int i = 0; i < G; ++i) {
                double acc = 0;
                int k = 0;
                for (int dj = -1; dj <= 1; ++dj)
                    for (int di = -1; di <= 1; ++di) {
                        const int jj = std::clamp(j + dj, 0, G - 1), ii = std::clamp(i + di, 0, G - 1);
                        acc += grid[jj][ii];
                        ++k;
                    }
                next[j][i] = acc / k;
            }
        std::copy(&next[0][0], &next[0][0] + G * G, &grid[0][0]);
    }
    double mean = 0;
    for (int j = 0; j < G; ++j)
        for (int i = 0; i < G; ++i) mean += grid[j][i];
    mean /= G * G;
    for (int j = 0; j < G; ++j)
        for (int i = 0; i < G; ++i) sh.gain[j][i] = std::clamp(grid[j][i] / mean, 0.55, 1.2);
    return sh;
}

// The warp, evaluated only where the insert's mask lets it through, straight onto the
// photograph: the same pixels as warp + paste without a second full-size image. Each
// block of rows makes its own stretch of the mask as it goes.
RgbImage render_in_place(const RgbImage& poster, RgbImage photo, const CornerFracs& corners_frac, bool shading) {
    if (poster.empty()) throw ImagingError("The poster image is empty.");
    if (photo.empty()) throw ImagingError("The frame photograph is empty.");
    const int mw = photo.width, mh = photo.height;
    const std::array<PointD, 4> dest = corners_in_pixels(corners_frac, mw, mh);
    const double pw = poster.width, ph = poster.height;
    const std::array<PointD, 4> src = {{{0, 0}, {pw, 0}, {pw, ph}, {0, ph}}};
    const PerspectiveCoeffs c = _find_perspective_coeffs(dest, src);
    const std::vector<PointD> polygon(dest.begin(), dest.end());
    std::optional<InsertShading> shade;
    if (shading) shade = measure_shading(photo, dest, pw, ph);
    const InsertShading* sh = shade ? &*shade : nullptr;
    for_rows_parallel(mh, [&](int y0, int y1) {
        std::vector<std::uint8_t> mask(static_cast<std::size_t>(y1 - y0) * mw, 0);
        std::vector<double> xs;
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* m = mask.data() + static_cast<std::size_t>(y - y0) * mw;
            polygon_mask_row(y, mw, polygon, xs, m);
            warp_row(poster, c, y, mw, photo.at(0, y), m, sh);
        }
    });
    return photo;
}

}  // namespace

RgbImage render_mockup_onto(const RgbImage& poster, const RgbImage& frame_photo,
                            const CornerFracs& corners_frac, bool shading) {
    return render_in_place(poster, frame_photo, corners_frac, shading);
}

RgbImage render_mockup(const RgbImage& poster, const std::string& frame_photo_path,
                       const CornerFracs& corners_frac, bool shading) {
    return render_in_place(poster, decode_rgb(frame_photo_path), corners_frac, shading);
}

RgbImage render_mockup(const PosterMaker& make_poster, const std::string& frame_photo_path,
                       const CornerFracs& corners_frac, bool shading) {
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
    return render_in_place(poster, photo.get(), corners_frac, shading);
}

std::string resolve_mockup_photo(const std::string& file, const std::string& mockups_dir) {
    const fs::path p = fs_path(file);
    if (p.is_absolute()) return file;
    return utf8_of(fs_path(mockups_dir) / p);
}

const char* mockup_extension(MockupFormat format) { return format == MockupFormat::jpeg ? ".jpg" : ".png"; }

std::optional<MockupFormat> mockup_format_for(const std::string& path) {
    std::string ext = utf8_of(fs_path(path).extension());
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (ext == ".png") return MockupFormat::png;
    if (ext == ".jpg" || ext == ".jpeg") return MockupFormat::jpeg;
    return std::nullopt;
}

std::string next_mockup_file_name(const std::string& dir, const std::string& size_label, MockupFormat format) {
    const std::string tag = size_tag(size_label);
    const fs::path folder = fs_path(dir);
    // PNG and JPEG share one sequence, so that a number names one mockup.
    for (long long n = 1;; ++n) {
        const std::string stem = "mockup_" + tag + "_" + std::to_string(n);
        std::error_code ec;
        if (fs::exists(folder / fs_path(stem + ".png"), ec) || fs::exists(folder / fs_path(stem + ".jpg"), ec))
            continue;
        return stem + mockup_extension(format);
    }
}

void save_mockup_image(const std::string& path, const RgbImage& img, MockupFormat format) {
    if (format == MockupFormat::png) {
        save_png(path, img, std::nullopt);
        return;
    }
    if (img.empty() || img.pixels.size() != static_cast<std::size_t>(img.width) * img.height * 3)
        throw ImagingError("The mockup image is empty.");
    // No density: a mockup is for screens, not print.
    save_jpeg(path, img, MOCKUP_JPEG_QUALITY, std::nullopt);
}

std::string save_mockup_preview(const RgbImage& out, const std::string& previews_dir,
                                const std::string& size_label, MockupFormat format) {
    // The folder may have been deleted since start-up.
    std::error_code ec;
    std::filesystem::create_directories(fs_path(previews_dir), ec);
    if (ec) throw ImagingError(previews_dir + ": " + ec.message());
    const std::string name = next_mockup_file_name(previews_dir, size_label, format);
    save_mockup_image(utf8_of(fs_path(previews_dir) / fs_path(name)), out, format);
    return name;
}

std::string render_mockup_file(const RgbImage& poster, const MockupEntry& entry,
                               const std::string& mockups_dir, const std::string& previews_dir,
                               const std::string& size_label, bool shading, MockupFormat format) {
    const RgbImage out =
        render_mockup(poster, resolve_mockup_photo(entry.file, mockups_dir), entry.corners_frac, shading);
    return save_mockup_preview(out, previews_dir, size_label, format);
}

std::string render_mockup_file(const PosterMaker& make_poster, const MockupEntry& entry,
                               const std::string& mockups_dir, const std::string& previews_dir,
                               const std::string& size_label, bool shading, MockupFormat format) {
    const RgbImage out =
        render_mockup(make_poster, resolve_mockup_photo(entry.file, mockups_dir), entry.corners_frac, shading);
    return save_mockup_preview(out, previews_dir, size_label, format);
}

}  // namespace tessory
