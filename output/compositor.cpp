#include "output/compositor.h"

#include "output/fonts.h"
#include "base/parallel.h"
#include "base/paths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "base/memory.h"

namespace tessory {

namespace fs = std::filesystem;

namespace {

Rgb color_or_throw(const std::string& text) {
    Rgb c;
    if (!parse_hex_color(text, c)) throw ImagingError("unknown colour \"" + text + "\" (expected #rrggbb)");
    return c;
}

double finite_or(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

int floor_div(int a, int b) {
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::string strip_blanks(const std::string& s) {
    const char* ws = " \t\n\r\f\v";
    const size_t a = s.find_first_not_of(ws);
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(ws);
    return s.substr(a, b - a + 1);
}

bool valid_index(const ImageRef& ref, size_t image_count) {
    return ref.has_value() && *ref >= 0 && static_cast<size_t>(*ref) < image_count;
}

// One rectangle of the page to paint, in painting order. x, y, w, h lie on the trim;
// the ext_ sides say how far it runs on past them into the bleed.
struct Region {
    int x = 0, y = 0, w = 0, h = 0;
    int image = -1;  // -1: a plain fill
    bool fit = false;
    CellState state;
    double factor_x = 1.0, factor_y = 1.0;
    int ext_l = 0, ext_t = 0, ext_r = 0, ext_b = 0;
    int pw() const { return w + ext_l + ext_r; }  // the painted size
    int ph() const { return h + ext_t + ext_b; }
};

// A side this close to the trim edge touches it: the layouts' integer halves leave a
// pixel over on odd sizes.
constexpr int TRIM_TOUCH_PX = 2;

// Lets a region that touches a trim edge run on to the bleed's edge.
void extend_into_bleed(Region& r, int pw, int ph, int bleed) {
    if (bleed <= 0) return;
    if (r.x <= TRIM_TOUCH_PX) r.ext_l = bleed + std::max(0, r.x);
    if (r.y <= TRIM_TOUCH_PX) r.ext_t = bleed + std::max(0, r.y);
    if (r.x + r.w >= pw - TRIM_TOUCH_PX) r.ext_r = bleed + std::max(0, pw - r.x - r.w);
    if (r.y + r.h >= ph - TRIM_TOUCH_PX) r.ext_b = bleed + std::max(0, ph - r.y - r.h);
}

// Texts are placed and kept on the trim (tw x th at ox, oy of the painted image).
void draw_text_layer(RgbImage& page, int ox, int oy, int trim_w, int trim_h, const TextLayer& layer) {
    const std::string text = strip_blanks(layer.text);
    if (text.empty()) return;
    const Rgb color = color_or_throw(layer.color);
    const FontPtr font = _load_bold_ttf(layer.font_family, layer.size_pt);
    const InkBox box = font->ink_bbox(text);
    const int tw = box.width(), th = box.height();
    const double fx = finite_or(layer.pos_frac[0], 0.5), fy = finite_or(layer.pos_frac[1], 0.5);
    const int tx = ox + std::max(0, std::min(trim_w - tw, static_cast<int>(fx * trim_w) - tw / 2));
    const int ty = oy + std::max(0, std::min(trim_h - th, static_cast<int>(fy * trim_h) - th / 2));
    const int d = shadow_offset_for(layer.size_pt);
    font->draw(page, tx + d - box.left, ty + d - box.top, text, shadow_color_for(color));
    font->draw(page, tx - box.left, ty - box.top, text, color);
}

// The date grid's marks: translucent rectangles blended in, texts centred on their
// points by their ink.
// The marks are placed on the trim, whose corner is (ox, oy) in `page`.
void draw_grid_marks(RgbImage& page, int ox, int oy, const std::vector<GridMark>& marks, const std::string& family) {
    for (GridMark m : marks) {
        m.x += ox;
        m.y += oy;
        const Rgb c = color_or_throw(m.color);
        if (m.kind == GridMark::Kind::Rect) {
            const double a = std::clamp(m.alpha, 0.0, 1.0);
            const int x0 = std::max(0, m.x), y0 = std::max(0, m.y);
            const int x1 = std::min(page.width, m.x + m.w), y1 = std::min(page.height, m.y + m.h);
            for (int y = y0; y < y1; ++y) {
                std::uint8_t* p = page.at(x0, y);
                for (int x = x0; x < x1; ++x, p += 3) {
                    p[0] = static_cast<std::uint8_t>(std::lround(p[0] + (c.r - p[0]) * a));
                    p[1] = static_cast<std::uint8_t>(std::lround(p[1] + (c.g - p[1]) * a));
                    p[2] = static_cast<std::uint8_t>(std::lround(p[2] + (c.b - p[2]) * a));
                }
            }
            continue;
        }
        if (m.text.empty() || m.size_px < 1) continue;
        const FontPtr font = _load_bold_ttf(family, m.size_px);
        const InkBox box = font->ink_bbox(m.text);
        font->draw(page, m.x - box.width() / 2 - box.left, m.y - box.height() / 2 - box.top, m.text, c);
    }
}

}  // namespace

std::array<int, 4> fill_crop_box(int W, int H, int w, int h, double zoom, double pan_x, double pan_y) {
    const double r = static_cast<double>(w) / h;
    double bw, bh;
    if (static_cast<double>(W) / H > r) {
        bw = H * r;
        bh = H;
    } else {
        bw = W;
        bh = W / r;
    }
    const double z = std::isfinite(zoom) && zoom > 0 ? zoom : 1.0;
    const double cw = bw / z, ch = bh / z;
    const double cx = W / 2.0 + finite_or(pan_x, 0.0), cy = H / 2.0 + finite_or(pan_y, 0.0);
    const double left = std::max(0.0, std::min(cx - cw / 2, W - cw));
    const double top = std::max(0.0, std::min(cy - ch / 2, H - ch));
    int x0 = static_cast<int>(left), y0 = static_cast<int>(top);
    int x1 = static_cast<int>(std::min<double>(left + cw, W)), y1 = static_cast<int>(std::min<double>(top + ch, H));
    // A sliver narrower than a pixel still has to give the resampler something to read.
    if (x1 <= x0) x0 = std::max(0, (x1 = std::min(W, x0 + 1)) - 1);
    if (y1 <= y0) y0 = std::max(0, (y1 = std::min(H, y0 + 1)) - 1);
    return {x0, y0, x1, y1};
}

std::array<int, 4> bleed_crop_box(const std::array<int, 4>& box, int w, int h, int ext_l, int ext_t, int ext_r,
                                  int ext_b, int W, int H) {
    if (ext_l + ext_t + ext_r + ext_b == 0 || w <= 0 || h <= 0) return box;
    // Photo pixels per page pixel, as the trim's crop is resampled.
    const double sx = static_cast<double>(box[2] - box[0]) / w, sy = static_cast<double>(box[3] - box[1]) / h;
    const double cx = (box[0] + box[2]) / 2.0, cy = (box[1] + box[3]) / 2.0;
    // Reach of the extended crop from the trim crop's centre on each side.
    const double l = (box[2] - box[0]) / 2.0 + ext_l * sx, r = (box[2] - box[0]) / 2.0 + ext_r * sx;
    const double t = (box[3] - box[1]) / 2.0 + ext_t * sy, b = (box[3] - box[1]) / 2.0 + ext_b * sy;
    // Where the photo has no more pixels past an edge, the whole crop shrinks about its
    // centre just enough to stay inside: a slight enlargement, never a stretch or a mirror.
    double k = 1.0;
    if (l > 0) k = std::min(k, cx / l);
    if (r > 0) k = std::min(k, (W - cx) / r);
    if (t > 0) k = std::min(k, cy / t);
    if (b > 0) k = std::min(k, (H - cy) / b);
    int x0 = static_cast<int>(std::lround(cx - k * l)), x1 = static_cast<int>(std::lround(cx + k * r));
    int y0 = static_cast<int>(std::lround(cy - k * t)), y1 = static_cast<int>(std::lround(cy + k * b));
    x0 = std::clamp(x0, 0, W - 1);
    y0 = std::clamp(y0, 0, H - 1);
    x1 = std::clamp(x1, x0 + 1, W);
    y1 = std::clamp(y1, y0 + 1, H);
    return {x0, y0, x1, y1};
}

namespace {

// The fit rule painting straight into the page at (x, y): no cell-sized image of its
// own, so a page in flight holds little more than its own pixels.
void fit_region_into(RgbImage& dst, int x, int y, const RgbImage& src, int w, int h, int threads = 0,
                     const ColourConversion* colour = nullptr) {
    if (src.empty() || w <= 0 || h <= 0) throw ImagingError("height and width must be > 0");
    Rgb bg;
    parse_hex_color(FIT_BACKGROUND, bg);
    fill_rect(dst, x, y, x + w, y + h, bg);
    const double s = std::min(static_cast<double>(w) / src.width, static_cast<double>(h) / src.height);
    const int nw = std::max(1, static_cast<int>(src.width * s));
    const int nh = std::max(1, static_cast<int>(src.height * s));
    // nw <= w and nh <= h: the picture lies inside the cell, so clipping at the page's
    // edges is all that pasting a cell-sized image would do.
    resize_region_lanczos_into(dst, x + floor_div(w - nw, 2), y + floor_div(h - nh, 2), src, 0, 0, src.width,
                               src.height, nw, nh, threads, colour);
}

}  // namespace

RgbImage fill_region(const RgbImage& src, int w, int h, double zoom, double pan_x, double pan_y,
                     double pan_factor_x, double pan_factor_y) {
    if (src.empty() || w <= 0 || h <= 0) throw ImagingError("height and width must be > 0");
    const auto b = fill_crop_box(src.width, src.height, w, h, zoom, pan_x * pan_factor_x, pan_y * pan_factor_y);
    return resize_region_lanczos(src, b[0], b[1], b[2], b[3], w, h);
}

RgbImage fit_region(const RgbImage& src, int w, int h) {
    if (src.empty() || w <= 0 || h <= 0) throw ImagingError("height and width must be > 0");
    RgbImage out(w, h);
    fit_region_into(out, 0, 0, src, w, h);
    return out;
}

Rgb shadow_color_for(Rgb c) {
    // Integer weights: a luminance of exactly 128 must not come out a hair above it.
    const long lum1000 = 299L * c.r + 587L * c.g + 114L * c.b;
    return lum1000 > 128000 ? Rgb{0x11, 0x11, 0x11} : Rgb{0xdd, 0xdd, 0xdd};
}

int shadow_offset_for(int size_pt) { return std::max(2, floor_div(size_pt, 30)); }

bool page_has_valid_photo(const PageDescription& page) {
    for (size_t i = 0; i < page.cells.size() && i < page.cell_assignments.size(); ++i)
        if (valid_index(page.cell_assignments[i], page.images.size())) return true;
    return false;
}

namespace {

// The page's rectangles in painting order: grid cells first, then zones.
std::vector<Region> page_regions(const PageDescription& page) {
    const size_t n_images = page.images.size();
    std::vector<Region> regions;
    for (size_t i = 0; i < page.cells.size(); ++i) {
        const CellRect& c = page.cells[i];
        if (c.w() <= 0 || c.h() <= 0) continue;
        Region r{c.x(), c.y(), c.w(), c.h()};
        const ImageRef ref = i < page.cell_assignments.size() ? page.cell_assignments[i] : std::nullopt;
        if (!valid_index(ref, n_images)) {
            // Poster generation never gets here with an empty cell; the background shows.
            extend_into_bleed(r, page.pw, page.ph, page.bleed_px);
            if (page.calendar) regions.push_back(r);
            continue;
        }
        extend_into_bleed(r, page.pw, page.ph, page.bleed_px);
        r.image = *ref;
        r.state = i < page.cell_states.size() ? page.cell_states[i] : CellState{};
        r.fit = r.state.mode == "fit";
        const PageImageSource& src = page.images[static_cast<size_t>(*ref)];
        if (src.preview_w > 0 && src.preview_h > 0) {
            r.factor_x = -1.0;  // set from the photo's size
            r.factor_y = -1.0;
        }
        regions.push_back(r);
    }
    for (const PhotoZone& z : page.zones) {
        if (!valid_index(z.assignment, n_images)) continue;
        const auto& f = z.rect_frac;
        if (!std::all_of(f.begin(), f.end(), [](double v) { return std::isfinite(v); })) continue;
        Region r;
        r.x = static_cast<int>(f[0] * page.pw);
        r.y = static_cast<int>(f[1] * page.ph);
        r.w = std::max(1, static_cast<int>(f[2] * page.pw));
        r.h = std::max(1, static_cast<int>(f[3] * page.ph));
        r.image = *z.assignment;
        r.state = z.state;
        extend_into_bleed(r, page.pw, page.ph, page.bleed_px);
        regions.push_back(r);
    }
    return regions;
}

// What a region reads from its photo of W x H: all of it for fit, the fill rule's crop
// box otherwise (grid pans scaled from the preview's size to the photo's).
std::array<int, 4> region_source_box(const Region& r, const PageDescription& page, int W, int H) {
    if (r.fit) return {0, 0, W, H};
    double fx = r.factor_x, fy = r.factor_y;
    if (fx < 0) {
        const PageImageSource& src = page.images[static_cast<size_t>(r.image)];
        fx = static_cast<double>(W) / src.preview_w;
        fy = static_cast<double>(H) / src.preview_h;
    }
    const auto box = fill_crop_box(W, H, r.w, r.h, r.state.zoom, r.state.pan_x * fx, r.state.pan_y * fy);
    return bleed_crop_box(box, r.w, r.h, r.ext_l, r.ext_t, r.ext_r, r.ext_b, W, H);
}

bool box_empty(const std::array<int, 4>& b) { return b[2] <= b[0] || b[3] <= b[1]; }

}  // namespace

std::array<int, 4> union_box(const std::array<int, 4>& a, const std::array<int, 4>& b) {
    if (box_empty(a)) return b;
    if (box_empty(b)) return a;
    return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[2], b[2]), std::max(a[3], b[3])};
}

std::array<int, 4> photo_box_needed(const PageDescription& page, int image_index, int W, int H) {
    std::array<int, 4> box{0, 0, 0, 0};
    if (W <= 0 || H <= 0) return box;
    for (const Region& r : page_regions(page))
        if (r.image == image_index && r.w > 0 && r.h > 0) box = union_box(box, region_source_box(r, page, W, H));
    return box;
}

RgbImage _compose_poster_image(const PageDescription& page) {
    return _compose_poster_image(page, std::function<void()>{});
}

RgbImage _compose_poster_image(const PageDescription& page, const std::function<void()>& photos_decoded) {
    const PhotoSource own = [&page](int idx) {
        const std::string& path = page.images[static_cast<size_t>(idx)].path;
        int W = 0, H = 0;
        probe_size(path, W, H);
        const auto b = photo_box_needed(page, idx, W, H);
        return std::make_shared<const PhotoWindow>(decode_rgb_window(path, b[0], b[1], b[2], b[3], true));
    };
    return _compose_poster_image(page, own, photos_decoded);
}

RgbImage _compose_poster_image(const PageDescription& page, const PhotoSource& photos,
                               const std::function<void()>& photos_decoded) {
    const int bleed = std::max(0, page.bleed_px), margin = std::max(0, page.margin_px);
    const long long out_w = page.pw + 2LL * (bleed + margin), out_h = page.ph + 2LL * (bleed + margin);
    if (page.pw <= 0 || page.ph <= 0 || out_w * out_h > MAX_DECODE_PIXELS)
        throw ImagingError("invalid page size " + std::to_string(out_w) + " \u00d7 " + std::to_string(out_h));
    std::string bg_text = page.divider_color;
    if (page.calendar && bg_text.empty()) bg_text = CALENDAR_DEFAULT_BACKGROUND;
    const Rgb background = color_or_throw(bg_text);
    RgbImage out;
    if (margin == 0) {
        out = make_filled(static_cast<int>(out_w), static_cast<int>(out_h), background);
    } else {
        out = make_filled(static_cast<int>(out_w), static_cast<int>(out_h), Rgb{255, 255, 255});
        fill_rect(out, margin, margin, static_cast<int>(out_w) - margin, static_cast<int>(out_h) - margin, background);
    }
    // Where the trim's top-left corner lies in the painted image.
    const int origin = bleed + margin;
    std::vector<Region> regions = page_regions(page);

    // Each photo the page shows is decoded once, all of them at the same time, keeping
    // only the part the page reads.
    std::vector<int> distinct;
    for (const Region& r : regions)
        if (r.image >= 0 && std::find(distinct.begin(), distinct.end(), r.image) == distinct.end())
            distinct.push_back(r.image);
    std::map<int, std::shared_ptr<const PhotoWindow>> decoded;
    for (int idx : distinct) decoded[idx];
    parallel_for(static_cast<int>(distinct.size()), hardware_workers(), [&](int k) {
        const int idx = distinct[static_cast<size_t>(k)];
        auto win = photos(idx);
        // A file replaced since its size was read: read all of it for the new size.
        bool covered = true;
        for (const Region& r : regions)
            if (r.image == idx) {
                const auto b = region_source_box(r, page, win->full_w, win->full_h);
                covered = covered && win->covers(b[0], b[1], b[2], b[3]);
            }
        if (!covered)
            win = std::make_shared<const PhotoWindow>(
                decode_rgb_window(page.images[static_cast<size_t>(idx)].path, 0, 0, 0, 0, true));
        decoded.at(idx) = std::move(win);
    });
    if (photos_decoded) photos_decoded();

    // The regions resample side by side and share the cores between them.
    const int workers = hardware_workers();
    const auto with_photo = std::count_if(regions.begin(), regions.end(), [](const Region& r) { return r.image >= 0; });
    const int side_by_side = std::clamp(static_cast<int>(with_photo), 1, workers);
    const int threads_each = (workers + side_by_side - 1) / side_by_side;
    // Region r of the photo's window resampled to r's painted size, its painted top-left
    // corner at (x, y) of dst. A fitted photo stays inside the trim's part of the region.
    auto paint = [&](RgbImage& dst, int x, int y, const Region& r) {
        const PhotoWindow& win = *decoded.at(r.image);
        if (r.fit) {
            Rgb fit_bg;
            parse_hex_color(FIT_BACKGROUND, fit_bg);
            if (r.pw() != r.w || r.ph() != r.h) fill_rect(dst, x, y, x + r.pw(), y + r.ph(), fit_bg);
            fit_region_into(dst, x + r.ext_l, y + r.ext_t, win.pixels, r.w, r.h, threads_each, win.colour.get());
            return;
        }
        const auto b = region_source_box(r, page, win.full_w, win.full_h);
        resize_region_lanczos_into(dst, x, y, win.pixels, b[0] - win.x0, b[1] - win.y0, b[2] - win.x0,
                                   b[3] - win.y0, r.pw(), r.ph(), threads_each, win.colour.get());
    };
    // The painted rectangle of a region in the output image.
    auto px = [&](const Region& r) { return origin + r.x - r.ext_l; };
    auto py = [&](const Region& r) { return origin + r.y - r.ext_t; };
    Rgb grey;
    parse_hex_color(EMPTY_CELL_FILL, grey);
    auto overlap = [&](const Region& a, const Region& b) {
        return px(a) < px(b) + b.pw() && px(b) < px(a) + a.pw() && py(a) < py(b) + b.ph() && py(b) < py(a) + a.ph();
    };
    bool disjoint = true;
    for (size_t a = 0; a < regions.size() && disjoint; ++a)
        for (size_t b = a + 1; b < regions.size() && disjoint; ++b) disjoint = !overlap(regions[a], regions[b]);

    if (disjoint) {
        // Painting order cannot matter: every region resamples straight into the page.
        parallel_for(static_cast<int>(regions.size()), workers, [&](int k) {
            const Region& r = regions[static_cast<size_t>(k)];
            if (r.image < 0) fill_rect(out, px(r), py(r), px(r) + r.pw(), py(r) + r.ph(), grey);
            else paint(out, px(r), py(r), r);
        });
        decoded.clear();
    } else {
        // Overlapping zones: resampled side by side, painted in order.
        std::vector<RgbImage> parts(regions.size());
        parallel_for(static_cast<int>(regions.size()), workers, [&](int k) {
            const Region& r = regions[static_cast<size_t>(k)];
            if (r.image < 0 || r.w <= 0 || r.h <= 0) return;
            RgbImage part(r.pw(), r.ph());
            paint(part, 0, 0, r);
            parts[static_cast<size_t>(k)] = std::move(part);
        });
        decoded.clear();
        for (size_t k = 0; k < regions.size(); ++k) {
            const Region& r = regions[k];
            if (r.image < 0) fill_rect(out, px(r), py(r), px(r) + r.pw(), py(r) + r.ph(), grey);
            else paste(out, parts[k], px(r), py(r));
            parts[k] = RgbImage();
        }
    }
    draw_grid_marks(out, origin, origin, page.grid_marks, page.grid_font);
    for (const TextLayer& layer : page.text_layers) draw_text_layer(out, origin, origin, page.pw, page.ph, layer);
    return out;
}


std::string render_poster_file(const PageDescription& page, const std::string& posters_dir,
                               const std::string& size_label) {
    const RgbImage img = _compose_poster_image(page);
    // The folder may have been deleted since start-up.
    std::error_code ec;
    fs::create_directories(posters_dir, ec);
    if (ec) throw ImagingError(posters_dir + ": " + ec.message());
    const std::string name = next_free_name(posters_dir, "poster_" + size_tag(size_label) + "_", ".png");
    save_png((fs::path(posters_dir) / name).string(), img, 300);
    return name;
}

namespace {

// The photos of a calendar job, each decoded once by the first page that needs it and
// shared with the pages after it; dropped as soon as the last page using it is done,
// so memory follows the pages in flight, not the whole calendar.
class SharedPhotos {
public:
    // Each photo keeps the union of what every page reads of it. A header that cannot be
    // read leaves the box empty: the decode then fails on each page that needs the photo.
    explicit SharedPhotos(const std::vector<CalendarPageJob>& jobs) {
        std::map<std::string, std::array<int, 2>> sizes;
        for (const CalendarPageJob& job : jobs) {
            for (const std::string& path : paths_of(job)) ++entries_[path].users;
            if (!job.has_photo || !page_has_valid_photo(job.page)) continue;
            const PageDescription& p = job.page;
            for (size_t idx = 0; idx < p.images.size(); ++idx) {
                const std::string& path = p.images[idx].path;
                auto it = entries_.find(path);
                if (it == entries_.end()) continue;
                auto size = sizes.find(path);
                if (size == sizes.end()) {
                    int W = 0, H = 0;
                    try {
                        probe_size(path, W, H);
                    } catch (const ImagingError&) {
                    }
                    size = sizes.emplace(path, std::array<int, 2>{W, H}).first;
                }
                it->second.box = union_box(
                    it->second.box, photo_box_needed(p, static_cast<int>(idx), size->second[0], size->second[1]));
            }
        }
    }

    static std::vector<std::string> paths_of(const CalendarPageJob& job) {
        std::vector<std::string> out;
        if (!job.has_photo || !page_has_valid_photo(job.page)) return out;
        const PageDescription& p = job.page;
        auto add = [&](const ImageRef& ref) {
            if (!valid_index(ref, p.images.size())) return;
            const std::string& path = p.images[static_cast<size_t>(*ref)].path;
            if (std::find(out.begin(), out.end(), path) == out.end()) out.push_back(path);
        };
        for (size_t i = 0; i < p.cells.size() && i < p.cell_assignments.size(); ++i) add(p.cell_assignments[i]);
        for (const PhotoZone& z : p.zones) add(z.assignment);
        return out;
    }

    // A failed decode is not kept: each page that needs the photo tries again and
    // reports the failure as its own.
    std::shared_ptr<const PhotoWindow> get(const std::string& path) {
        std::shared_future<std::shared_ptr<const PhotoWindow>> fut;
        std::promise<std::shared_ptr<const PhotoWindow>> mine;
        bool decode_here = false;
        std::array<int, 4> box{};
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            Entry& e = entries_[path];
            if (!e.pending.valid()) {
                e.pending = mine.get_future().share();
                decode_here = true;
            }
            fut = e.pending;
            box = e.box;
        }
        if (decode_here) {
            try {
                mine.set_value(
                    std::make_shared<const PhotoWindow>(decode_rgb_window(path, box[0], box[1], box[2], box[3], true)));
            } catch (...) {
                mine.set_exception(std::current_exception());
                const std::lock_guard<std::mutex> lock(mutex_);
                entries_[path].pending = {};
                throw;
            }
        }
        return fut.get();
    }

    void release(const CalendarPageJob& job) {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string& path : paths_of(job)) {
            auto it = entries_.find(path);
            if (it != entries_.end() && --it->second.users <= 0) entries_.erase(it);
        }
    }

private:
    struct Entry {
        int users = 0;
        std::array<int, 4> box{0, 0, 0, 0};
        std::shared_future<std::shared_ptr<const PhotoWindow>> pending;
    };
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

}  // namespace

RgbImage compose_calendar_page(const CalendarPageJob& job, const PageDescription& page, const PhotoSource& photos) {
    (void)job;  // the page's place in the calendar, for what it prints beside the photos
    PageDescription p = page;
    p.calendar = true;
    if (!photos) return _compose_poster_image(p, std::function<void()>{});
    return _compose_poster_image(p, photos);
}

bool calendar_page_is_written(const CalendarPageJob& job) {
    return (job.has_photo && page_has_valid_photo(job.page)) || !job.page.grid_marks.empty();
}

CalendarResult render_calendar_pages(const std::vector<CalendarPageJob>& jobs, const std::string& folder) {
    std::vector<std::optional<std::string>> saved(jobs.size()), errors(jobs.size());
    // Two pages at a time, taken in order: every page is already parallel inside, and a
    // page in flight costs about four times its pixels (page, resampled cells, encoder);
    // 2 A4 pages at once write 13 pages 25 % faster than one at a time, and 3 or 4 gain
    // little more for the memory.
    constexpr int pages_in_flight = 2;
    SharedPhotos photos(jobs);
    parallel_for(static_cast<int>(jobs.size()), std::min(pages_in_flight, hardware_workers()), [&](int i) {
        const CalendarPageJob& job = jobs[static_cast<size_t>(i)];
        if (!calendar_page_is_written(job)) return;
        try {
            const RgbImage img = compose_calendar_page(job, job.page, [&](int idx) {
                return photos.get(job.page.images[static_cast<size_t>(idx)].path);
            });
            char prefix[16];
            std::snprintf(prefix, sizeof prefix, "%02d_", job.page_idx);
            const std::string name = prefix + job.label + ".png";
            save_png((fs::path(folder) / name).string(), img, 300);
            saved[static_cast<size_t>(i)] = name;
        } catch (const std::exception& e) {
            errors[static_cast<size_t>(i)] = job.label + ": " + e.what();
        } catch (...) {
            errors[static_cast<size_t>(i)] = job.label + ": unknown error";
        }
        photos.release(job);
        release_free_memory();
    });
    CalendarResult result;
    for (auto& s : saved)
        if (s) result.saved.push_back(std::move(*s));
    for (auto& e : errors)
        if (e) result.errors.push_back(std::move(*e));
    return result;
}

}  // namespace tessory
